#pragma once
#include "media/CFileObject.h"

class CFFMPEGFile;

// Source of an MP4 file: up to four Annex B H.264 frames (4056) per permission.
class CH264File : public CFileObject {
public:
    CH264File(int hParent, const char* path);
    ~CH264File() override;
    int OnMsg(XMSG* msg) override;
    // 0; -99997 the file cannot be opened; -100000 no stream information.
    int Open() override;
    int Close() override;

private:
    void ReadFrames();
    CFFMPEGFile* m_reader = nullptr;
};
