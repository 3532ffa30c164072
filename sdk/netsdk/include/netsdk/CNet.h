#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include "base/CMSGObject.h"
#include "base/SZString.h"

namespace MNetSDK {

// Link base: connects and disconnects on request, reads its connection on the worker pool
// when the runtime's socket watcher reports it readable, cuts the byte stream into packets
// and posts one event per packet to its parent.
// Subclasses supply the transport (Connect, Close, Send, Recv).
class CNet : public XBASIC::CMSGObject {
public:
    CNet(const char* address, int port);
    ~CNet() override;

    int OnRun() override;
    int OnMsg(XMSG* msg) override;

    virtual int Connect(int timeoutMs, int userValue, int seq) = 0;
    // Base: closed state, buffer emptied; 0.
    virtual int Close();
    // Bytes sent, or a negative code.
    virtual int Send(const void* data, int len, int timeoutMs) = 0;
    // Bytes read, 0 for nothing yet, negative when the connection is gone.
    virtual int Recv(void* buf, int size, int timeoutMs) = 0;
    virtual void OnData();

    enum { STATE_CLOSED = 0, STATE_CONNECTING = 1, STATE_CONNECTED = 2, STATE_FAILED = 3 };
    int State() const { return m_state; }
    int64_t Capacity() const { return m_capacity; }

protected:
    // Posts an event to the parent, copying len body bytes when there are any.
    void PostEvent(int id, int param1, int param2, int param3, int seq, const void* body, int len);
    void FramingError();
    // Has the socket watcher report m_socket (after a connect).
    void WatchSocket();
    // Something may be waiting in Recv (a transport without a watched socket says so when
    // it gets data); read at the end of this turn.
    void MoreToRead() { m_readPending = true; }
    // Reads what is waiting (bounded per turn) and cuts it into packets. True when the bound
    // was reached and more may wait: the link then takes another turn.
    bool ReadSocket();

    int m_socket;
    SZString m_address;
    int m_port;
    int m_state;
    std::unique_ptr<unsigned char[]> m_recv; // capacity + 1 bytes (room for a NUL)
    std::unique_ptr<unsigned char[]> m_body;
    int64_t m_capacity;
    int64_t m_count;
    int m_session;
    int m_errorFlag;
    // The device wrote its last JSON text beyond ASCII in GB 18030: what is sent to it goes so
    // too. A text in UTF-8 beyond ASCII turns it off.
    bool m_deviceGb18030 = false;
public:
    // Media bytes this link posted that their receivers still hold; each body gives its
    // bytes back when it is released. Reading pauses while they exceed the limit, and the
    // release that brings them under it has the link read again.
    struct SBacklog {
        std::atomic<int64_t> bytes{0};
        std::atomic<bool> paused{false};
        int link = -1; // handle, fixed after construction
    };

protected:
    std::shared_ptr<SBacklog> m_backlog;
    int m_watchedFd = -1;
    int m_watchGen = 0;
    bool m_readPending = false;
};

// Media bytes a link lets its receivers hold before it stops reading its socket (default
// 4 MB): a slow receiver then slows the device through TCP instead of filling memory.
void SetMediaBacklogLimit(int64_t bytes);
int64_t MediaBacklogLimit();
// The largest backlog any link had since the last reset (reset: start over from 0).
int64_t MediaBacklogPeak(bool reset = false);

// Creates a link of a kind (0 direct TCP); returns its handle, or 0 when the kind has no
// link here.
int CreateNet(int kind, const char* address, int port);

} // namespace MNetSDK
