#pragma once
#include "media/CStream.h"

// Parser of the device media frame format: gathers frames, checks each header, skips damage
// up to the next audio or key frame and drops P frames until a key frame has passed.
class CSTDStream : public CStream {
public:
    CSTDStream();
    ~CSTDStream() override;

    int OnFrame(XData* frame) override;
    int GetFrameLength(const unsigned char* held, int heldLen, const unsigned char* data,
                       int len) override;
    int FindSync(const unsigned char* held, int heldLen, const unsigned char* data,
                 int len) override;
    FRAME_INFO* GetNextFrameFlush() override;
    // A start code's three bytes may be split from its type byte: those three are kept, with
    // the byte before them, which the search has judged.
    int SyncMarkKept() const override { return 4; }
    void OnSkipped(int count) override { m_pos += count; }

    // Fills a record whose pFrame points at a whole frame; updates the stream's key-frame
    // state and time base. 0, or -1 for a frame that is not one.
    int ParseHeader(FRAME_INFO* info);
    // A new record (reference count 0) over a new buffer with a header built from info and
    // the payload behind it; null when the payload does not fit its length field.
    static FRAME_INFO* BuildFrame(const FRAME_INFO* info, const void* payload, int length);

    int64_t StreamPos() const { return m_pos; }
    bool WaitingForKey() const { return m_waitKey; }
    bool HasPending() const { return m_pending.Get() != nullptr; }

private:
    void ParsePending();

    unsigned char m_scratch[16];
    bool m_waitKey = true;
    XAutoRef<XData> m_pending;
    int64_t m_pos = 0;
    int m_codec = 0;
    int m_rate = 0;
    int m_width = 0;
    int m_height = 0;
    int64_t m_timeBase = 0;
    int m_pCount = 0;
};
