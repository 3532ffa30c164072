/*
 * Runs a plain HTTP exchange on its own thread and reports through messages. Start creates the
 * object and its thread; Run repeats TalkOnce while failures are worth retrying, then fills in and
 * sends the final message. One message object is rewritten at every stage, and Notify sends copies
 * of it to the parent and the UI receiver. Destruction clears m_running, which both the retry and
 * receive loops poll, and then waits for the thread.
 */
#include "cloud/CXHttpTalker.h"
#include <cstring>
#include <memory>
#include "HttpLog.h"
#include "HttpTransport.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "cloud/CSMPHttp.h"

using cloud_internal::HttpTransport;

CXHttpTalker::CXHttpTalker(int hParent, XMSG* resultMsg, CHttpProtocol* protocol, int uiReceiver, int maxTries,
                           int seconds)
    : CMSGObject(hParent, XBASIC::GetRunDriver()), m_protocol(protocol), m_maxTries(maxTries), m_seconds(seconds),
      m_running(1), m_uiReceiver(uiReceiver), m_msg(resultMsg) {}

CXHttpTalker::~CXHttpTalker() {
    m_running.store(0);
    m_thread.Join();  // before the members go: the thread uses them
}

// Returns the new object's handle, which Stop takes, or -1 when an argument is null or the thread
// cannot be created.
int CXHttpTalker::Start(int hParent, XMSG* resultMsg, CHttpProtocol* protocol, int uiReceiver, int maxTries,
                        int seconds) {
    if (!resultMsg || !protocol) return -1;
    CXHttpTalker* t = new CXHttpTalker(hParent, resultMsg, protocol, uiReceiver, maxTries, seconds);
    int h = t->GetHandle();
    if (!t->m_thread.CreateThread(&CXHttpTalker::ThreadEntry, t, 0)) {
        t->m_running.store(0);
        // Destruction goes through the handle first; the direct delete is only for the case where
        // that call returns nonzero, so the object is not left behind.
        if (XBASIC::DestroyObject(h) != 0) delete t;
        return -1;
    }
    return h;
}

int CXHttpTalker::Stop(int& handle) {
    int r = XBASIC::DestroyObject(handle);
    // Zeroed whatever the result, so the caller's variable no longer names the object.
    handle = 0;
    return r;
}

void* CXHttpTalker::ThreadEntry(void* arg) {
    static_cast<CXHttpTalker*>(arg)->Run();
    return nullptr;
}

// The deadline is compared with the start, not with the clock: a positive budget lets the
// attempts and a reception that keeps receiving go on for as long as they need (a firmware
// file over a slow line takes longer than any fixed budget); zero or less permits neither.
bool CXHttpTalker::InTime() const { return m_deadlineMs > m_startMs; }

void CXHttpTalker::Notify() {
    XMSG* m = m_msg.Get();
    // Receivers get separate copies because the worker goes on rewriting m_msg for later stages; a
    // shared object could change while a receiver reads it.
    auto copy = [m]() {
        auto c = MakeRef<XMSG>(m->id, m->param1, m->param2, m->param3, m->pData, m->str, m->pObject, m->seq, m->hUser);
        c->sender = m->sender;
        return c;
    };
    int parent = GetParent();
    if (parent != -1 && XBASIC::IsValidHandle(parent)) XBASIC::PostMsg(parent, copy());
    if (m_uiReceiver != -1) XBASIC::SendToUI(m_uiReceiver, copy().Get());
}

void CXHttpTalker::Run() {
    m_startMs = XBASIC::MonoMs();
    // A budget of 30 puts the deadline 30000 ms after the start. Zero or less makes both equal, so
    // InTime is false: there is one attempt, and the reply must finish within its first read. The
    // cast comes before the multiplication to keep large values from overflowing int.
    m_deadlineMs = m_startMs + (m_seconds > 0 ? (uint64_t)m_seconds * 1000 : 0);
    int tries = 0;
    int r;
    for (;;) {
        r = TalkOnce();
        tries++;
        // Only connect, send and receive failures are repeated; success, a bad reply or a file or
        // size error would gain nothing from another attempt. The count is tested after the
        // attempt, so even m_maxTries of 0 allows one.
        if (r != EHTTP_CONNECT && r != EHTTP_RECV && r != EHTTP_SEND) break;
        if (!m_running.load() || tries >= m_maxTries || !InTime()) break;
        // Also drops a partly written download.
        m_protocol->ResetReply();
    }
    m_msg->param3 = EHTTP_STAGE_DONE;
    m_msg->param1 = r;
    m_msg->param2 = m_protocol->GetMode();
    int mode = m_protocol->GetMode();
    if (mode == CHttpProtocol::MODE_FILE) {
        m_msg->SetStr(m_protocol->GetSaveFile());
    } else if (XData* d = m_protocol->PeekData()) {
        if (mode == CHttpProtocol::MODE_DATA) {
            // In this mode param1 changes from the result code to the byte count. pData points
            // into the data block, so the message must own a reference before taken drops its own
            // at the end of this scope.
            auto taken = XAutoRef<XData>::Adopt(m_protocol->TakeData());
            d = taken.Get();
            XBASIC::SetMsgObject(m_msg.Get(), d);  // the message holds its own reference
            m_msg->param1 = d->len;
            m_msg->pData = d->data;
        } else {
            // The block is counted by length, so the temporary string supplies the terminating
            // zero.
            m_msg->SetStr(std::string((const char*)d->data, (size_t)d->len).c_str());
        }
    }
    m_running.store(0);
    Notify();
}

int CXHttpTalker::TalkOnce() {
    std::unique_ptr<char[]> buf(new char[kRecvBuffer]);
    int used = 0;
    int stage = EHTTP_STAGE_CONNECT;
    int r = EHTTP_RECV;
    // Each attempt starts by announcing the connect stage, so a retry shows up as that stage being
    // reported again.
    m_msg->param1 = 0;
    m_msg->param3 = EHTTP_STAGE_CONNECT;
    Notify();
    HttpTransport t(false);
    if (!*m_protocol->GetHost()) {
        // EHTTP_BAD_REPLY is not among the results Run retries, so an empty host ends the work
        // after one attempt.
        r = EHTTP_BAD_REPLY;
    } else if (t.Connect(m_protocol->GetHost(), m_protocol->GetPort(), kConnectMs) != 0) {
        r = EHTTP_CONNECT;
    } else {
        int len = 0;
        const char* packet = m_protocol->GetPacket(len);
        stage = EHTTP_STAGE_SEND;
        m_msg->param1 = 0;
        m_msg->param2 = len;
        m_msg->param3 = stage;
        Notify();
        XLog_Message(3, 0, "SDK_LOG", "CXHttpTalker send[%s] %d bytes\n",
                     cloud_internal::HttpLogLine(m_protocol.Get()).c_str(), len);
        if (t.Send(packet, len, kConnectMs) != 0) {
            r = EHTTP_SEND;
        } else {
            stage = EHTTP_STAGE_RECV;
            m_msg->param1 = 0;
            m_msg->param2 = 0;
            m_msg->param3 = stage;
            Notify();
            uint64_t last = XBASIC::MonoMs();
            for (;;) {
                int room = kRecvBuffer - 1 - used;
                // A full buffer that the parser has neither consumed nor completed ends the
                // attempt as a receive failure, which Run may retry.
                if (room <= 0) { r = EHTTP_RECV; break; }
                int n = t.Recv(buf.get() + used, room, 40);
                if (n < 0) {
                    r = (n == -1 && m_protocol->ParseClose(buf.get(), used) == 1) ? EHTTP_OK : EHTTP_RECV;
                    break;
                }
                if (n == 0) {
                    XBASIC::SleepMs(1);
                } else {
                    m_msg->param1 += n;
                    used += n;
                    buf[used] = 0;
                    int pr = m_protocol->Parse(buf.get(), used);
                    // The length is asked for until it is nonzero and then kept as the total.
                    // Progress goes out only once it is positive; param1 counts every byte
                    // received, head included.
                    if (m_msg->param2 == 0) m_msg->param2 = m_protocol->GetContentLen();
                    if (m_msg->param2 > 0) Notify();
                    last = XBASIC::MonoMs();
                    if (pr == EHTTP_PARSE_DONE) {
                        XLog_Message(3, 0, "SDK_LOG", "CXHttpTalker reply[%s] status %d\n",
                                     cloud_internal::HttpLogLine(m_protocol.Get()).c_str(),
                                     m_protocol->GetStatusCode());
                        r = EHTTP_OK;
                        break;
                    }
                    // Consumed bytes are dropped by restarting at the front; other non-negative
                    // results keep them for the next Parse.
                    if (pr == EHTTP_PARSE_CONSUMED) used = 0;
                    else if (pr < 0) {
                        r = (pr == EHTTP_PARSE_FILE || pr == EHTTP_PARSE_TOO_BIG) ? EHTTP_SAVE_FILE : EHTTP_BAD_REPLY;
                        break;
                    }
                }
                // Tested after every pass that did not finish, including silent ones, so a stop
                // request is noticed even when no data arrives. Reads with bytes restart the idle
                // clock through last.
                if (!m_running.load() || !InTime() || XBASIC::MonoMs() - last >= (uint64_t)kIdleMs) {
                    r = EHTTP_RECV;
                    break;
                }
            }
        }
    }
    t.Close();
    if (r != EHTTP_OK) {
        // The failure message carries the error code and the stage that was reached. Run still
        // sends its EHTTP_STAGE_DONE message after the last attempt, so this one is not the end.
        m_msg->param1 = r;
        m_msg->param3 = stage;
        Notify();
        XLog_Message(6, 0, "SDK_LOG", "\n-------------RecvFileBuffer Error--------END--------------\n");
    }
    return r;
}
