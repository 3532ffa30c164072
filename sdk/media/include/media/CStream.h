#pragma once
#include <deque>
#include "media/CDataParser.h"
#include "media/FrameInfo.h"

// A data parser with a queue of parsed frame records (one reference held per record).
class CStream : public CDataParser {
public:
    explicit CStream(int headerCapacity);
    ~CStream() override;

    virtual int Push(const unsigned char* data, int len);
    // Pops and releases records up to the next video key frame, which it returns.
    virtual FRAME_INFO* GetNextKeyFrame();
    // The oldest record; the caller takes over the queue's reference.
    virtual FRAME_INFO* GetNextFrame();
    virtual FRAME_INFO* GetNextFrameFlush();
    int Reset() override;

    size_t QueuedCount() const { return m_frames.size(); }

protected:
    void Queue(FRAME_INFO* f);
    std::deque<XAutoRef<FRAME_INFO>> m_frames;
};
