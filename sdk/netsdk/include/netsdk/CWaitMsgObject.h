#pragma once
#include <cstdint>
#include <map>
#include "base/CMSGObject.h"

namespace MNetSDK {

// Keeps every request sent to a device until its reply arrives, keyed by the sequence
// written into the packet; a request older than its time-out (param2 ms) gets a synthetic
// reply with param1 1, so every request ends on exactly one answer path.
class CWaitMsgObject : public XBASIC::CMSGObject {
public:
    CWaitMsgObject();
    ~CWaitMsgObject() override;

    int OnMsg(XMSG* msg) override;

    // 16, 24, ..., 992, 8, 16, ...
    virtual int NextSeq();
    // Holds a reference to msg under seq (replacing any entry there).
    void AddWait(int seq, XMSG* msg);
    // Removes the entry of seq and hands over its reference (empty when there is none).
    XAutoRef<XMSG> TakeWait(int seq);
    // As TakeWait, but only an entry that is a request of this id.
    XAutoRef<XMSG> TakeWaitOf(int seq, int id);
    size_t WaitCount() const { return m_waits.size(); }
    bool CheckTimerRunning() const { return m_checkTimer != 0; }

    // Every pending request but the one under except (-1: none) ends now with code, through
    // the same synthetic replies as a time-out: its link is gone, no reply can come.
    void FailWaits(int code, int except = -1);

    // Synthetic reply id for a request id.
    static int TimeoutReplyId(int requestId);

protected:
    void CheckTimeouts();
    void ReleaseWaits();

    struct SWaitMsg {
        XAutoRef<XMSG> msg;
        int64_t startMs;
    };
    int m_nextSeq;
    std::map<int, SWaitMsg> m_waits;
    int m_checkTimer;
};

} // namespace MNetSDK
