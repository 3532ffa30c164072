#pragma once
#include <atomic>
#include <cstdint>
#include "base/CMSGObject.h"
#include "base/XMSG.h"
#include "base/XThread.h"
#include "cloud/CHttpProtocol.h"

// Stages reported in param3 of the talker's messages.
enum { EHTTP_STAGE_CONNECT = 0, EHTTP_STAGE_SEND = 1, EHTTP_STAGE_RECV = 2, EHTTP_STAGE_DONE = 3 };

// An HTTP exchange on a thread of its own, retried after connect, send and receive
// failures. Copies of the starter's result message go to the parent (and to a UI receiver)
// at every stage, with progress while receiving, and once more at the end with stage 3.
class CXHttpTalker : public XBASIC::CMSGObject {
public:
    // Takes ownership of protocol, adds a reference to resultMsg; uiReceiver -1 for none.
    // Returns the talker's handle, or -1 when its thread cannot start.
    static int Start(int hParent, XMSG* resultMsg, CHttpProtocol* protocol, int uiReceiver, int maxTries,
                     int seconds);
    // Destroys the talker (ending a running exchange and joining its thread); handle
    // becomes 0. Returns the destroy result.
    static int Stop(int& handle);

    ~CXHttpTalker() override;
    int OnMsg(XMSG* msg) override { return CMSGObject::OnMsg(msg); }

    // Receive buffer of one attempt; replies kept in memory are limited to one byte less.
    static constexpr int kRecvBuffer = 40960;
    static constexpr int kConnectMs = 8000;
    static constexpr int kIdleMs = 2000;

private:
    CXHttpTalker(int hParent, XMSG* resultMsg, CHttpProtocol* protocol, int uiReceiver, int maxTries, int seconds);
    static void* ThreadEntry(void* arg);
    void Run();
    int TalkOnce();
    void Notify();
    bool InTime() const;

    XBASIC::XThread m_thread;
    XAutoRef<CHttpProtocol> m_protocol;
    int m_maxTries;
    int m_seconds;
    std::atomic<int> m_running;
    uint64_t m_startMs = 0;
    uint64_t m_deadlineMs = 0;
    int m_uiReceiver;
    XAutoRef<XMSG> m_msg;
};
