/*
 * Queues parsed frames in arrival order and hands them out one at a time, or null when none is
 * left.
 */
#include "media/CStream.h"
#include "base/XLog.h"

CStream::CStream(int headerCapacity) : CDataParser(headerCapacity) {
    m_target = 0;
    m_sender = -1;
}

CStream::~CStream() = default;

int CStream::Push(const unsigned char* data, int len) { return PushData(data, len); }

void CStream::Queue(FRAME_INFO* f) { m_frames.emplace_back(f); }

// Frames ahead of the first key frame are dropped for good; without one the queue ends up empty.
FRAME_INFO* CStream::GetNextKeyFrame() {
    while (!m_frames.empty()) {
        XAutoRef<FRAME_INFO> f = std::move(m_frames.front());
        m_frames.pop_front();
        if (f->IsKeyFrame()) return f.Detach();
    }
    return nullptr;
}

FRAME_INFO* CStream::GetNextFrame() {
    if (m_frames.empty()) return nullptr;
    // Detach passes the queue's reference to the caller, so pop_front releases nothing.
    FRAME_INFO* f = m_frames.front().Detach();
    m_frames.pop_front();
    return f;
}

FRAME_INFO* CStream::GetNextFrameFlush() { return GetNextFrame(); }

int CStream::Reset() {
    XLOG_TRACE("decoder CStream::Reset000dd00000\n");
    m_frames.clear();
    XLOG_TRACE("decoder CStream::Reset111111111111111\n");
    return CDataParser::Reset();
}
