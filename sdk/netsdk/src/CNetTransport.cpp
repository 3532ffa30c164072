/*
 * Runs a link through a relay server that speaks HTTP-style messages. Connect fetches an
 * authorisation code and opens a socket to the relay; Send wraps each block in a POST request that
 * names both ends, and Recv cuts the incoming stream into responses and hands out the bodies
 * addressed to this link. Between calls m_raw holds bytes not yet parsed and m_plain holds payload
 * not yet read. Both are emptied by Close and before a new connect is started.
 */
#include "netsdk/CNetTransport.h"
#include <sys/random.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XSocket.h"
#include "netsdk/CNetServer.h"
#include "netsdk/NetDefs.h"

namespace MNetSDK {

namespace {
// Guards g_auth, which one thread may replace while another is looking up a code.
std::mutex g_authLock;
AuthCodeLookup g_auth;

unsigned RandomNumber() {
    unsigned v = 0;
    // Without system randomness the millisecond clock is used, scrambled by an unsigned
    // multiplication that may wrap. The value just helps to tell links apart.
    if (getrandom(&v, sizeof v, 0) != (ssize_t)sizeof v) v = (unsigned)XBASIC::MonoMs() * 2654435761u;
    return v;
}

// Folds ASCII letters alone, independent of the locale, so that header names compare equal in any
// letter case.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

// One relay response at the front of raw: 1 complete (head length, body length and the
// DestUuid value filled), 0 incomplete, -1 malformed.
int ParseResponse(const std::string& raw, size_t* headLen, size_t* bodyLen, std::string* dest) {
    size_t end = raw.find("\r\n\r\n");
    // No blank line yet means the header is still arriving. Past 8192 bytes it is given up as
    // malformed instead of being awaited further.
    if (end == std::string::npos) return raw.size() > 8192 ? -1 : 0;
    *headLen = end + 4;
    bool haveLength = false;
    dest->clear();
    // Starting at the first line break skips the status line. In the loop pos is the break before
    // a header line and next the one after it; the walk ends when pos reaches end, the break that
    // opens the blank line.
    size_t pos = raw.find("\r\n");
    while (pos != std::string::npos && pos < end) {
        size_t next = raw.find("\r\n", pos + 2);
        std::string line = raw.substr(pos + 2, next - pos - 2);
        pos = next;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = Lower(line.substr(0, colon));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value[0] == ' ' || value[0] == '\t')) value.erase(0, 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
        if (name == "content-length") {
            char* e = nullptr;
            long v = strtol(value.c_str(), &e, 10);
            // A length with trailing characters such as "12x", a negative one, or one above
            // 2147483647 makes the whole response malformed.
            if (!e || *e || v < 0 || v > 0x7fffffff) return -1;
            *bodyLen = (size_t)v;
            haveLength = true;
        } else if (name == "destuuid") {
            *dest = value;
        }
    }
    if (!haveLength) return -1;
    // With a head of 80 bytes and a body of 20, 99 bytes in raw still give 0 and 100 or more give
    // 1. Both lengths are already filled in either case.
    return raw.size() >= *headLen + *bodyLen ? 1 : 0;
}
} // namespace

void SetAuthCodeLookup(AuthCodeLookup fn) {
    std::lock_guard<std::mutex> g(g_authLock);
    g_auth = std::move(fn);
}

// Copies the function under the lock and calls it after the lock is released. A slow lookup
// therefore blocks nobody, and a lookup that calls SetAuthCodeLookup itself does not deadlock. The
// result is empty when no function is set.
std::string LookupAuthCode(const char* devId, int serviceType) {
    AuthCodeLookup fn;
    {
        std::lock_guard<std::mutex> g(g_authLock);
        fn = g_auth;
    }
    return fn ? fn(devId ? devId : "", serviceType) : std::string();
}

CNetTransport::CNetTransport(const char* destId, int port) : CNet(destId, port), m_dest(destId ? destId : "") {
    char id[160];
    long long self = (long long)(intptr_t)this;
    // The address is made non-negative so that the remainder below prints without a minus sign.
    if (self < 0) self = -self;
    // Builds this link's own id: 15 digits from random numbers, the clock and the object address,
    // followed by the destination id. The cut to 63 characters leaves room for the first 48
    // characters of the destination. Recv compares the DestUuid of each response with this id.
    snprintf(id, sizeof id, "%02d%02d%d%06d%04d%s", (int)(RandomNumber() % 100), (int)(RandomNumber() % 100),
             (int)(RandomNumber() % 10), (int)(XBASIC::NowMs() % 100000), (int)(self % 10000), m_dest.c_str());
    m_source = std::string(id).substr(0, 63);
    StoreIntAttr(EATTR_CONNECT_KIND, ENET_LINK_TRANSPORT);
}

CNetTransport::~CNetTransport() {
    XLog_Message(3, 0, "SDK_LOG", "NET-->%s\n", "~CNetTransport");
    CMSGObject::Stop();
    CNetTransport::Close();
}

// The caller's time-out and user value are not used on this kind of link; the socket connect gets
// a fixed 8000 ms and a user value of 0.
int CNetTransport::Connect(int, int, int seq) {
    m_state = STATE_CONNECTING;
    m_connectSeq = seq;
    SNetServerParam p;
    // If no server parameters are available, host and port keep the values they had before.
    if (CNetServer::GetServerParam(1, &p)) {
        // The host field may fill its array without a terminating zero, so its length is bounded
        // by the array size.
        m_host.assign(p.host, strnlen(p.host, sizeof p.host));
        m_serverPort = p.port;
    }
    m_authCode = LookupAuthCode(m_dest.c_str(), 5);
    if (m_authCode.empty()) {
        // No code, no connection: the login ends by its time-out.
        m_state = STATE_CLOSED;
        return ENET_NO_AUTH_CODE;
    }
    // Bytes left from an earlier connection would otherwise be parsed as the start of the first
    // new response.
    m_raw.clear();
    m_plain.clear();
    return SKT_ConnectAsyn(GetHandle(), m_host.c_str(), m_serverPort, 0, seq, 8000, 1);
}

int CNetTransport::Close() {
    CNet::Close();
    m_raw.clear();
    m_plain.clear();
    if (m_socket >= 0) {
        SKT_Close(m_socket);
        m_socket = -1;
        return 0;
    }
    return -1;
}

// Content-Length counts the payload alone. DestUuid names the peer and SrcUuid this link; in a
// response the roles are swapped, so there DestUuid carries our id.
std::string CNetTransport::Wrap(const void* data, int len) const {
    std::string r = "POST /PrivateData HTTP/1.1\r\n";
    r += "CSeq: 1\r\n";
    r += "Host: " + m_host + ":" + std::to_string(m_serverPort) + "\r\n";
    r += "Connection: Keep-Alive\r\n";
    r += "Content-Encoding: UTF-8\r\n";
    r += "AuthCode: " + m_authCode + "\r\n";
    r += "DestUuid: " + m_dest + "\r\n";
    r += "SrcUuid: " + m_source + "\r\n";
    r += "User-Agent: Moblie IOS APP\r\n";
    r += "Content-Type: application/octet-stream\r\n";
    r += "Content-Length: " + std::to_string(len > 0 ? len : 0) + "\r\n\r\n";
    if (data && len > 0) r.append((const char*)data, len);
    return r;
}

int CNetTransport::Send(const void* data, int len, int timeoutMs) {
    std::string req = Wrap(data, len);
    int r = SKT_Send(m_socket, req.data(), (int)req.size(), timeoutMs);
    // The caller learns the size of its own payload, not of the longer request: 100 bytes sent
    // return 100, whatever the header added. Negative socket errors pass through and a positive
    // result becomes -1.
    return r == 0 ? len : (r < 0 ? r : -1);
}

// Returns -1 without a socket or on an unusable stream, 0 when no payload is ready, otherwise the
// number of bytes copied. The time-out argument is ignored: the socket is read with a time-out of
// 0.
int CNetTransport::Recv(void* buf, int size, int) {
    if (m_socket < 0) return -1;
    // Read only what the response buffer can hold; the rest waits in the socket.
    int room = RESPONSE_BUF - (int)m_raw.size();
    if (room > READ_MAX) room = READ_MAX;
    // Nothing more is read while m_plain is full, so a slow reader leaves data in the socket and
    // does not make the buffers grow.
    if (room > 0 && (int)m_plain.size() < RESPONSE_BUF) {
        char tmp[READ_MAX];
        int n = SKT_Recv(m_socket, tmp, room, 0);
        if (n < 0) return n;
        if (n > 0) m_raw.append(tmp, n);
    }
    // One read may bring several responses or just the end of one. Whole responses are taken off
    // the front until the remainder is incomplete.
    for (;;) {
        size_t head = 0, body = 0;
        std::string dest;
        int r = ParseResponse(m_raw, &head, &body, &dest);
        // An incomplete response that already fills the buffer could not finish, because room
        // would stay 0 on each later call. It is treated like a malformed one.
        if (r < 0 || (r == 0 && m_raw.size() >= (size_t)RESPONSE_BUF)) {
            XLog_Message(6, 0, "SDK_LOG", "CNetTransport: relay response unusable\n");
            return -1;
        }
        if (r == 0) break;
        // A response for another link is not ours.
        if (dest == m_source && body > 0) m_plain.append(m_raw, head, body);
        // Head and body leave the buffer together even if the response was not for this link;
        // otherwise the loop would meet it again forever.
        m_raw.erase(0, head + body);
    }
    int n = (int)m_plain.size() < size ? (int)m_plain.size() : size;
    if (n > 0) {
        memcpy(buf, m_plain.data(), n);
        // What does not fit stays for the next call: 150 bytes of payload read with a size of 100
        // give 100, then 50.
        m_plain.erase(0, n);
    }
    return n;
}

int CNetTransport::OnMsg(XMSG* msg) {
    XLog_Message(3, 0, "SDK_LOG", "CNetTransport::OnMsg[%d]\n", msg->id);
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
        // From here on this object owns the socket and Close has to release it.
        m_socket = sock;
        m_state = STATE_CONNECTED;
        WatchSocket();
        code = 0;
    }
    XBASIC::PostNew(m_parent, E_NET_ON_CONNECT, code, sock, 0, nullptr, nullptr, msg->seq, 0, GetHandle());
    return 0;
}

} // namespace MNetSDK
