/*
 * Plays an MP4 file through the same message protocol as CFileObject, but sends whole video frames
 * as 4056 instead of raw chunks. Request 4017 opens the reader and sends the first batch; each
 * further batch waits for a 4020 whose param1 is 1. Seek requests are refused or ignored.
 */
#include "media/CH264File.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XValues.h"
#include "media/CFFMPEGFile.h"

CH264File::CH264File(int hParent, const char* path) : CFileObject(hParent, path) {}

CH264File::~CH264File() { CH264File::Close(); }

int CH264File::Open() {
    if (m_reader) return 0;
    m_reader = new CFFMPEGFile(m_path.c_str());
    int r = m_reader->Open();
    if (r != 0) {
        delete m_reader;
        m_reader = nullptr;
        return r;
    }
    if (m_reader->VideoIndex() >= 0) {
        const AVStream* st = m_reader->Input()->streams[m_reader->VideoIndex()];
        XLOG_TRACE("timestamp: %lld,%lld\n", (long long)st->start_time, (long long)st->duration);
    }
    return 0;
}

int CH264File::Close() {
    delete m_reader;
    m_reader = nullptr;
    return CFileObject::Close();
}

// Posts up to four frames, then sets m_outstanding to m_limit, which blocks further calls until
// the parent grants more. At the end of the file the reader is closed, so only a new 4017 starts
// it again, from the beginning.
void CH264File::ReadFrames() {
    if (!m_reader || m_outstanding >= m_limit) return;
    int posted = 0;
    while (posted < 4) {
        FRAME_INFO* f = m_reader->NextVideoFrame();
        if (!f) {
            if (m_reader->Packet() && m_reader->Packet()->data) continue;  // empty filter output
            PostToParent(4019, -99995, 0);
            Close();
            return;
        }
        FRAME_INFO* out = new FRAME_INFO();
        // A copy is posted, so the rate and time set below do not touch the reader's own frame.
        // The time is the current clock, not the one in the file.
        out->CopyFrom(f);
        out->nFrameRate = 25;
        out->SetTime((int64_t)XBASIC::NowMs());
        XLOG_TRACE("Packet:%02x %02x %02x %02x %02x\n", out->pFrame[0], out->nFrameLength > 1 ? out->pFrame[1] : 0,
                   out->nFrameLength > 2 ? out->pFrame[2] : 0, out->nFrameLength > 3 ? out->pFrame[3] : 0,
                   out->nFrameLength > 4 ? out->pFrame[4] : 0);
        XBASIC::PostNew(m_parent, 4056, (int)out->nFrameLength, 0, 0, nullptr, out, 0, 0, -1, out->pFrame);
        ++posted;
    }
    m_outstanding = m_limit;
    PostToParent(4020, 0, 0);
}

int CH264File::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case 4017: {
        int r = Open();
        if (r != 0) {
            Reply(msg, 4017, r);
            return 0;
        }
        m_outstanding = 0;
        ReadFrames();
        return 0;
    }
    case 4020:
        if (msg->param1 == 1) {
            m_outstanding = 0;
            ReadFrames();
            return 0;
        }
        // param1 is not 1 here, so the base method takes its refusal branch and asks again later.
        m_outstanding = m_limit;
        OnPermission(msg);
        return 0;
    // Swallowed here because the base class would answer 2, 4047 and 5510 by reading raw bytes of
    // the file.
    case 5502: case 2: case 4047: case 5510: case 5511:
        return 0;
    // The MP4 reader cannot seek. The player waits for the answer (with its decoder held
    // still for a time seek), so it is told so rather than left waiting.
    case 4048:
        Reply(msg, 4049, -99994, msg->seq);
        return 0;
    case 4050:
    case 4054:
        Reply(msg, 4051, -99994, msg->seq);
        return 0;
    default:
        return CFileObject::OnMsg(msg);
    }
}
