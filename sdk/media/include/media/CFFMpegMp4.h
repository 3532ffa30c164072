#pragma once
#include "media/CMediaFile.h"

namespace FILE_LIB {

// MP4 recording writer. Until the MP4 muxer is built here it refuses to open, so that a
// recording asked for as ".mp4" fails visibly instead of leaving an empty file behind.
class CFFMpegMp4 : public CMediaFile {
public:
    using CMediaFile::CMediaFile;
    int Open() override;
    int WriteFrame(FRAME_INFO* frame) override;
    int GetFileType() override { return EMEDIA_FILE_MP4; }
};

} // namespace FILE_LIB
