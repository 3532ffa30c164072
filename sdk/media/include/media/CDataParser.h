#pragma once
#include <cstdint>
#include "base/XValues.h"

// Gathers length-framed records out of a byte stream cut at arbitrary points. Knows nothing
// of the records' format: subclasses tell the length of a record from its first bytes and
// where the next one starts after damage. Plain data, one owner, no lock.
class CDataParser {
public:
    explicit CDataParser(int headerCapacity);
    virtual ~CDataParser();
    CDataParser(const CDataParser&) = delete;
    CDataParser& operator=(const CDataParser&) = delete;

    virtual int PushData(const unsigned char* data, int len);
    virtual int SetTarget(int handle);
    virtual int SetSender(int handle);
    virtual int Reset();
    // A whole record; the base posts message 1 with it to the target.
    virtual int OnFrame(XData* frame);
    // >0 record length, 0 more bytes needed, <0 bad header.
    virtual int GetFrameLength(const unsigned char* held, int heldLen, const unsigned char* data,
                               int len);
    // Offset of the next sync point in held followed by data, or -1.
    virtual int FindSync(const unsigned char* held, int heldLen, const unsigned char* data,
                         int len);
    // How many of the last bytes to keep when no sync point was found: a sync mark that the
    // input's next piece completes may begin there. The first byte kept is one the search has
    // judged already (FindSync looks from offset 1 on).
    virtual int SyncMarkKept() const { return 0; }
    // Bytes dropped while no sync point was found (damage), for a subclass that counts where
    // its records lie in the stream.
    virtual void OnSkipped(int count) { (void)count; }

protected:
    int m_sender = -1;
    int m_target = 0;
    int m_held = 0;
    int m_headerCapacity;
    unsigned char* m_header;
    XAutoRef<XData> m_frame;
    int m_missing = 0;
    int m_filled = 0;
    bool m_seeking = false;  // the held bytes are the end of damage still being searched
};
