#pragma once
#include <cstdint>
#include <string>

// Still pictures of decoded I420 frames (Y, then U and V of (width / 2) x (height / 2) each:
// a picture of an odd size has no chroma for its last column or row, and is read no further).

// Saves by the ending of path: ".jpg" (or no ending: ".jpg" added) as JPEG, "yuv" endings
// (".yuv", ".fyuv") as a "yuv" picture file; ".bmp" and other endings -99994. time: capture
// time in seconds for "yuv" files (now when 0 or less).
int SaveYUVImage(const char* path, const unsigned char* i420, int width, int height, int64_t time);
// The JPEG file SaveYUVImage makes for path: path itself for ".jpg", path + ".jpg" for a name
// without an ending (a "." in a folder's name is no ending), else "" (not a JPEG).
std::string JpegNameOf(const char* path);
// One JPEG through FFmpeg's single-image muxer. 0, -1 encoder failure, -99997 no output.
int EncodeJPEG(const char* path, const unsigned char* i420, int width, int height);
// "yuv" picture file: 64-byte header (0, 64, 1, width, height, time, info length, info frame
// of at most 39 bytes) and the planes. 0, or -99994 when the file cannot be created.
int WriteYuvPictureFile(const char* path, const unsigned char* i420, int width, int height,
                        int64_t time, const unsigned char* info, int infoLen);

// Thumbnails: scale a picture down (this class) or cut a region out of it (CHYUVToJPEG),
// then save it with SaveYUVImage.
class CConvertToJPEG {
public:
    virtual ~CConvertToJPEG() {}
    // JPEG of the first key frame of a raw recording; an existing target of 100 bytes or more
    // is kept.
    virtual int ConvertFile(const char* source, const char* target);
    virtual int Convert(const unsigned char* i420, int width, int height, const char* target);
};

class CHYUVToJPEG : public CConvertToJPEG {
public:
    // JPEG from a "yuv" picture file.
    int ConvertFile(const char* source, const char* target) override;
    int Convert(const unsigned char* i420, int width, int height, const char* target) override;
};
