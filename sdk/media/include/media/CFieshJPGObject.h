#pragma once
#include <vector>
#include "media/CFileObject.h"
#include "media/JpegFisheye.h"

// Source of a JPEG picture: posts its fisheye info frame once and the decoded picture
// every 500 ms (4099).
class CFieshJPGObject : public CFileObject {
public:
    CFieshJPGObject(int hParent, const char* path);
    ~CFieshJPGObject() override;
    int OnMsg(XMSG* msg) override;
    // 0; -99997 no file; -100000 the picture cannot be decoded.
    int Open() override;
    // The info frame the fisheye parameters give (the 12-byte default without any).
    static std::vector<unsigned char> InfoFrame(const FisheyeExifParams& p);

private:
    FisheyeExifParams m_params{};
    std::vector<unsigned char> m_i420;
    int m_width = 0, m_height = 0;
};
