#pragma once
#include <deque>
#include <string>
#include "base/XValues.h"
#include "netsdk/CNet.h"

namespace MNetSDK {

// The P2P link: a device reached by serial number through the NAT-traversal library. Connects
// on a thread of its own, sends with the library's reliable send, and gets data through the
// library's callbacks as messages.
class CNetZQP2P : public CNet {
public:
    CNetZQP2P(const char* serial, int port);
    ~CNetZQP2P() override;

    int OnMsg(XMSG* msg) override;
    int Connect(int timeoutMs, int userValue, int seq) override;
    int Close() override;
    int Send(const void* data, int len, int timeoutMs) override;
    int Recv(void* buf, int size, int timeoutMs) override;
    int ConnectType() const { return m_connectType; }

    // The library's callbacks (on its threads).
    static void OnNatConnected(int id);
    static void OnNatClosed(int id, int status);
    static void OnNatRecv(int id, const void* data, unsigned len);
    // Links known for a connection id (tests).
    static int LinkOfConnection(int id);

    enum { MAX_P2P_RECV = 65536, MAX_PIECES = 1024, CONNECT_CAP_MS = 10000 };

private:
    static void* ConnectThread(void* arg);
    void CloseConnection(int id);

    int m_attempt = 0;
    int m_connectType = 0;
    int m_userValue = 0;
    int m_connectSeq = 0;
    std::deque<XAutoRef<XData>> m_pieces;
    int m_pieceOffset = 0; // bytes of the first piece already handed out
};

} // namespace MNetSDK
