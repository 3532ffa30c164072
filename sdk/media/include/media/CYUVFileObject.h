#pragma once
#include "media/CFileObject.h"

// Source of a "yuv" picture file: posts the first picture every 500 ms (4099).
class CYUVFileObject : public CFileObject {
public:
    CYUVFileObject(int hParent, const char* path);
    ~CYUVFileObject() override;
    int OnMsg(XMSG* msg) override;
    int Open() override;
    int PictureSize() const { return m_picture; }

private:
    void ReadPicture();
    void SeekTo(int64_t offset);
    unsigned char m_head[64] = {0};
    int m_width = 0, m_height = 0, m_headSize = 0;
    int64_t m_time = 0;
    int m_picture = 0;
};
