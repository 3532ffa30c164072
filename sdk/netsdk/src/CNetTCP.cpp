/*
 * Runs a link over a plain TCP socket. Connect just starts an asynchronous connect; the outcome
 * comes back as a message to OnMsg, which takes the socket over, moves the state on and informs
 * the parent. Send and Recv then work directly on that socket until Close gives it back.
 */
#include "netsdk/CNetTCP.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XSocket.h"
#include "netsdk/NetDefs.h"

namespace MNetSDK {

CNetTCP::CNetTCP(const char* address, int port) : CNet(address, port), m_connectSeq(0) {
    StoreIntAttr(EATTR_CONNECT_KIND, ENET_LINK_TCP);
}

CNetTCP::~CNetTCP() {
    XLog_Message(3, 0, "SDK_LOG", "NET-->%s\n", "~CNetTCP");
    // Message handling stops before the socket is closed, so a late connect result cannot store a
    // new socket in an object that is going away.
    CMSGObject::Stop();
    CNetTCP::Close();
}

int CNetTCP::Connect(int timeoutMs, int userValue, int seq) {
    // The number travels with the request and returns in the result, where OnMsg compares it.
    m_connectSeq = seq;
    return SKT_ConnectAsyn(GetHandle(), m_address.c_str(), m_port, userValue, seq, timeoutMs, 1);
}

int CNetTCP::Close() {
    CNet::Close();
    if (m_socket >= 0) {
        SKT_Close(m_socket);
        m_socket = -1;
        return 0;
    }
    return -1;
}

int CNetTCP::Send(const void* data, int len, int timeoutMs) {
    // SKT_Send answers 0 for success, so the caller gets either the full len or -1, not a partial
    // count.
    return SKT_Send(m_socket, data, len, timeoutMs) == 0 ? len : -1;
}

int CNetTCP::Recv(void* buf, int size, int timeoutMs) {
    return SKT_Recv(m_socket, buf, size, timeoutMs);
}

int CNetTCP::OnMsg(XMSG* msg) {
    if (msg->id != ESKT_CONNECT_RESULT) return CNet::OnMsg(msg);
    // A result of an earlier connect (closed or superseded since) is not ours any more: its
    // socket closes with the message.
    if (m_state != STATE_CONNECTING || msg->seq != m_connectSeq) return 0;
    int sock = SKT_TakeConnected(msg);
    int code;
    if (sock < 0) {
        m_state = STATE_FAILED;
        code = ENET_CONNECT_FAILED;
    } else {
        m_socket = sock;
        m_state = STATE_CONNECTED;
        WatchSocket();
        code = 0;
    }
    // Both outcomes end here, so the parent gets one message per accepted result; msg->seq lets it
    // match the answer to its own request.
    XBASIC::PostNew(m_parent, E_NET_ON_CONNECT, code, sock, 0, nullptr, nullptr, msg->seq, 0,
                    GetHandle());
    return 0;
}

} // namespace MNetSDK
