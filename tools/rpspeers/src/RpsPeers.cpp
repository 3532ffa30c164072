/*
 * Runs two loopback TCP listeners, each with an accept thread that starts one more thread per
 * connection. An access connection carries one HTTP request, whose session id and device port are
 * stored before the answer goes out; a relay connection looks that port up by the session id in
 * its handshake and then copies bytes both ways. Settings, counters, records, the session map and
 * the thread list are shared under m_mu, and changes to the counters wake WaitFor. Threads poll in
 * short steps so that Stop can join them.
 */
#include "rpspeers/RpsPeers.h"
#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "XsDeadline.h"

namespace rpspeers {
namespace {

// Binds port 0, so the system picks a free port, and getsockname then tells which one. Returns the
// listening descriptor, owned by the caller, or -1 with nothing left open.
int Listen(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, (sockaddr*)&a, sizeof a) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    socklen_t l = sizeof a;
    getsockname(fd, (sockaddr*)&a, &l);
    *port = ntohs(a.sin_port);
    return fd;
}

// Waits for fd to be readable while stop stays clear; false on stop or error.
bool WaitReadable(int fd, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        // The 50 ms limit is what lets a waiting thread notice stop. A hang-up also counts as
        // readable; the caller's recv then reports it.
        int r = poll(&p, 1, 50);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
    return false;
}

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into a
// false return instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += n;
    }
    return true;
}

// Gives an empty string for a missing or non-string item, and for a null object, so a body that
// fails to parse simply yields empty fields. A DestPort sent as a JSON number also reads as empty.
std::string Str(cJSON* o, const char* name) {
    cJSON* it = cJSON_GetObjectItemCaseSensitive(o, name);
    return cJSON_IsString(it) ? it->valuestring : "";
}

std::string LowerName(std::string s) {
    // The cast matters: tolower is undefined for negative char values.
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

} // namespace

RpsPeers::RpsPeers() {}
RpsPeers::~RpsPeers() { Stop(); }

int RpsPeers::Start() {
    m_stop = false;
    m_accessFd = Listen(&m_accessPort);
    m_relayFd = Listen(&m_relayPort);
    if (m_accessFd < 0 || m_relayFd < 0) {
        // No thread runs yet, so this only closes whichever listener did open.
        Stop();
        return -1;
    }
    std::lock_guard<std::mutex> g(m_mu); // the accept loops add their threads under it
    m_threads.emplace_back(&RpsPeers::AcceptLoop, this, m_accessFd, true);
    m_threads.emplace_back(&RpsPeers::AcceptLoop, this, m_relayFd, false);
    return 0;
}

void RpsPeers::Stop() {
    m_stop = true;
    // Joining lets the accept loops end; threads they started meanwhile are joined next.
    for (;;) {
        std::vector<std::thread> ts;
        {
            std::lock_guard<std::mutex> g(m_mu);
            // The list is taken out under the lock but joined outside it, because the threads
            // being joined need m_mu themselves to finish.
            ts.swap(m_threads);
        }
        if (ts.empty()) break;
        for (auto& t : ts)
            if (t.joinable()) t.join();
    }
    // Closed only after the joins, so no accept loop can poll a descriptor number that has been
    // reused.
    if (m_accessFd >= 0) close(m_accessFd);
    if (m_relayFd >= 0) close(m_relayFd);
    m_accessFd = m_relayFd = -1;
}

void RpsPeers::Update(const std::function<void(Behaviour&)>& fn) {
    std::lock_guard<std::mutex> g(m_mu);
    // fn runs with m_mu held, so it must not call back into Get, Update or the other locking
    // methods.
    fn(m_b);
}

Counters RpsPeers::Get() const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_c;
}

std::vector<AccessRequest> RpsPeers::AccessRequests() const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_access;
}

std::vector<Handshake> RpsPeers::Handshakes() const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_handshakes;
}

bool RpsPeers::WaitFor(const std::function<bool(const Counters&)>& pred, int timeoutMs) const {
    std::unique_lock<std::mutex> g(m_mu);
    // pred also runs under m_mu and should look only at the counters it is given.
    return m_cv.wait_for(g, xs::Deadline(std::chrono::milliseconds(timeoutMs)), [&] { return pred(m_c); });
}

void RpsPeers::AcceptLoop(int listenFd, bool access) {
    while (WaitReadable(listenFd, m_stop)) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> g(m_mu);
        if (access) m_c.accessConnections++;
        else m_c.relayConnections++;
        m_cv.notify_all();
        // Added under the lock while Stop is still joining this accept loop, so Stop's next round
        // finds the new thread.
        m_threads.emplace_back(access ? &RpsPeers::ServeAccess : &RpsPeers::ServeRelay, this, fd);
    }
}

void RpsPeers::ServeAccess(int fd) {
    std::string in;
    char buf[2048];
    size_t headEnd = std::string::npos;
    // -1 means that no Content-Length was seen.
    long need = -1;
    while (WaitReadable(fd, m_stop)) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, n);
        if (headEnd == std::string::npos) {
            headEnd = in.find("\r\n\r\n");
            if (headEnd == std::string::npos) continue;
            // Starts after the request line. The last header's line end is at headEnd itself, so
            // pos then becomes headEnd + 2 and the loop stops.
            size_t pos = in.find("\r\n") + 2;
            while (pos < headEnd) {
                size_t eol = in.find("\r\n", pos);
                std::string line = in.substr(pos, eol - pos);
                pos = eol + 2;
                size_t c = line.find(':');
                if (c != std::string::npos && LowerName(line.substr(0, c)) == "content-length")
                    need = atol(line.c_str() + c + 1);
            }
            // Without a length the end of the body is unknown, so the connection is closed with no
            // answer and no record.
            if (need < 0) break;
        }
        // Waits for the whole body: with headEnd 60 and need 100, 164 bytes must be there, 4 being
        // the blank line's marker.
        if (in.size() < headEnd + 4 + need) continue;
        AccessRequest r;
        std::string first = in.substr(0, in.find("\r\n"));
        r.method = first.substr(0, first.find(' '));
        r.url = first.substr(first.find(' ') + 1);
        r.url = r.url.substr(0, r.url.find(' '));
        size_t h = in.find("\r\nHost: ");
        // 8 is the length of the searched text, line break included; h + 2 skips that break so the
        // search finds the end of the Host line. With h 14 and the line ending at 30, 8 characters
        // are taken.
        if (h != std::string::npos && h < headEnd) r.host = in.substr(h + 8, in.find("\r\n", h + 2) - h - 8);
        cJSON* doc = cJSON_ParseWithLength(in.data() + headEnd + 4, need);
        cJSON* proto = cJSON_GetObjectItemCaseSensitive(doc, "AgentProtocol");
        cJSON* hd = cJSON_GetObjectItemCaseSensitive(proto, "Header");
        cJSON* bd = cJSON_GetObjectItemCaseSensitive(proto, "Body");
        r.version = Str(hd, "Version");
        r.messageType = Str(hd, "MessageType");
        r.authcode = Str(bd, "Authcode");
        r.serial = Str(bd, "SerialNumber");
        r.clientToken = Str(bd, "ClientToken");
        r.destPort = Str(bd, "DestPort");
        r.serviceType = Str(bd, "ServiceType");
        r.sessionId = Str(bd, "SessionId");
        cJSON_Delete(doc);
        Behaviour b;
        {
            std::lock_guard<std::mutex> g(m_mu);
            // A copy keeps this answer consistent if Update runs meanwhile, and lets the lock go
            // before any sending.
            b = m_b;
            m_access.push_back(r);
            // Stored before the reply, so a client that connects to the relay afterwards finds its
            // port. A repeated session id replaces the port; an empty DestPort stores 0, which
            // means echo.
            m_sessionPort[r.sessionId] = atoi(r.destPort.c_str());
            m_c.accessRequests++;
            m_cv.notify_all();
        }
        if (b.accessSilent) {
            WaitReadable(fd, m_stop); // hold the connection until the client leaves
            break;
        }
        cJSON* o = cJSON_CreateObject();
        cJSON* p = cJSON_AddObjectToObject(o, "AgentProtocol");
        cJSON* oh = cJSON_AddObjectToObject(p, "Header");
        cJSON_AddStringToObject(oh, "Version", "1.0");
        cJSON_AddStringToObject(oh, "MessageType", b.accessMessageType.c_str());
        cJSON_AddStringToObject(oh, "ErrorNum", b.accessErrorNum.c_str());
        cJSON_AddStringToObject(oh, "ErrorString", b.accessErrorNum == "200" ? "ok" : "refused");
        cJSON* ob = cJSON_AddObjectToObject(p, "Body");
        cJSON_AddStringToObject(ob, "AgentServerIp", b.relayIpOverride.empty() ? "127.0.0.1" : b.relayIpOverride.c_str());
        cJSON_AddStringToObject(ob, "AgentServerPort",
                                std::to_string(b.relayPortOverride ? b.relayPortOverride : m_relayPort).c_str());
        char* text = cJSON_PrintUnformatted(o);
        std::string body = text;
        cJSON_free(text);
        cJSON_Delete(o);
        // The length tells the client where the answer ends, since the connection stays open after
        // it.
        std::string reply = "HTTP/1.1 " + std::to_string(b.accessHttpStatus) + " OK\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body;
        SendAll(fd, reply);
        WaitReadable(fd, m_stop); // the client closes when it has the answer
        break;
    }
    close(fd);
}

void RpsPeers::ServeRelay(int fd) {
    std::string in;
    char buf[4096];
    size_t mark = std::string::npos;
    while (mark == std::string::npos && WaitReadable(fd, m_stop)) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            close(fd);
            return;
        }
        in.append(buf, n);
        // Searches everything received so far, so a marker split over two reads is still found.
        mark = in.find("XXEE");
    }
    if (mark == std::string::npos) {
        close(fd);
        return;
    }
    Handshake h;
    // Only the bytes before the marker are parsed; later ones are not JSON.
    cJSON* doc = cJSON_ParseWithLength(in.data(), mark);
    h.authCode = Str(doc, "AuthCode");
    h.destUuid = Str(doc, "DestUuid");
    h.srcUuid = Str(doc, "SrcUuid");
    h.sessionId = Str(doc, "SessionId");
    cJSON_Delete(doc);
    h.markerAfterLineFeed = mark > 0 && in[mark - 1] == '\n';
    Behaviour b;
    int port = 0;
    {
        std::lock_guard<std::mutex> g(m_mu);
        b = m_b;
        m_handshakes.push_back(h);
        m_c.handshakes++;
        auto it = m_sessionPort.find(h.sessionId);
        // An unknown session leaves port 0, which leads to echo below.
        if (it != m_sessionPort.end()) port = it->second;
        m_cv.notify_all();
    }
    if (b.relaySilent) {
        // Input is read and dropped so that the client's close is noticed.
        while (WaitReadable(fd, m_stop) && recv(fd, buf, sizeof buf, 0) > 0) {
        }
        close(fd);
        return;
    }
    std::string err = b.relayErrorNum;
    // A wrong code gives 401 whatever relayErrorNum says.
    if (!b.requiredAuthCode.empty() && h.authCode != b.requiredAuthCode) err = "401";
    std::string reply = "{\"ErrorNum\":\"" + err + "\"}XXEE";
    if (err == "200") reply += b.relayGreeting;
    // The reply goes out before the device is contacted, so a device port that refuses shows up to
    // the client as a close after "200".
    if (!SendAll(fd, reply) || err != "200") {
        close(fd);
        return;
    }
    int dev = -1;
    if (!b.echo && port > 0) {
        dev = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)port);
        if (connect(dev, (sockaddr*)&a, sizeof a) != 0) {
            close(dev);
            close(fd);
            return;
        }
    }
    {
        std::lock_guard<std::mutex> g(m_mu);
        m_c.relayedSessions++;
        m_cv.notify_all();
    }
    // Bytes that came after the marker already belong to the device.
    std::string early = in.substr(mark + 4);
    if (dev >= 0) {
        // Sent before Pump starts, to keep them ahead of later bytes; Pump's byte counters do not
        // include them.
        if (!early.empty()) SendAll(dev, early);
        Pump(fd, dev);
        close(dev);
    } else {
        if (!early.empty()) SendAll(fd, early);
        Pump(fd, fd);
    }
    close(fd);
}

// Copies a -> b and b -> a until either side closes (a == b: echo).
void RpsPeers::Pump(int a, int b) {
    char buf[8192];
    while (!m_stop) {
        pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // For echo one entry is enough: the bytes go back to the same descriptor and count as
        // bytesToDevice.
        int np = a == b ? 1 : 2;
        int r = poll(p, np, 50);
        if (r < 0 && errno != EINTR) return;
        for (int i = 0; i < np; i++) {
            // A hang-up also goes through recv, so data still queued is passed on before the 0
            // that ends the copying.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = recv(p[i].fd, buf, sizeof buf, 0);
            // One side closing ends both directions; the caller closes the descriptors.
            if (n <= 0) return;
            int to = i == 0 ? b : a;
            if (!SendAll(to, std::string(buf, n))) return;
            // Locked only after sending, so a slow receiver does not hold up the other threads.
            std::lock_guard<std::mutex> g(m_mu);
            if (i == 0) m_c.bytesToDevice += n;
            else m_c.bytesFromDevice += n;
            m_cv.notify_all();
        }
    }
}

} // namespace rpspeers
