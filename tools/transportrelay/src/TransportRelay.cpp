/*
 * Accepts loopback connections, forwards the body of each accepted request to a device port, and
 * sends the device's bytes back wrapped as HTTP responses. Start binds the socket and launches
 * AcceptLoop on a thread; AcceptLoop starts one Serve thread per connection, and Serve moves data
 * both ways until either side ends. The behaviour, counters, request log, device map and thread
 * list are shared under m_mu. The loops wait in 50 ms polls, so they notice m_stop soon after Stop
 * sets it.
 */
#include "transportrelay/TransportRelay.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace transportrelay {
namespace {

// Loops because send may accept only part of the data. MSG_NOSIGNAL turns a closed peer into a
// false return instead of a SIGPIPE that would end the process. An empty string succeeds without
// any send.
bool SendAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += n;
    }
    return true;
}

// The leading line break in the key makes the name match only at the start of a line, and the
// match is case-sensitive. In "\r\nCSeq: 7\r\n" the key is 8 characters long, so the value is the
// single character after it. A missing header gives an empty string.
std::string Header(const std::string& head, const char* name) {
    std::string key = std::string("\r\n") + name + ": ";
    size_t at = head.find(key);
    if (at == std::string::npos) return "";
    size_t start = at + key.size();
    return head.substr(start, head.find("\r\n", start) - start);
}

std::string Response(const std::string& dest, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nDestUuid: " + dest + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

} // namespace

TransportRelay::TransportRelay() {}
TransportRelay::~TransportRelay() { Stop(); }

// Returns 0 once the accept thread runs, or -1 with the socket closed when bind or listen fails.
int TransportRelay::Start() {
    m_stop = false;
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_fd, (sockaddr*)&a, sizeof a) != 0 || listen(m_fd, 16) != 0) {
        close(m_fd);
        m_fd = -1;
        return -1;
    }
    // The port was left at 0 for bind, so the kernel picked a free one; it has to be read back
    // before Port() can report it.
    socklen_t l = sizeof a;
    getsockname(m_fd, (sockaddr*)&a, &l);
    m_port = ntohs(a.sin_port);
    std::lock_guard<std::mutex> g(m_mu);
    m_threads.emplace_back(&TransportRelay::AcceptLoop, this);
    return 0;
}

// Threads are joined outside the lock, because AcceptLoop and Serve take m_mu themselves and would
// deadlock against a join made under it. The swap repeats since AcceptLoop may add a Serve thread
// after the first one. The listening socket is closed last, when no thread polls it.
void TransportRelay::Stop() {
    m_stop = true;
    for (;;) {
        std::vector<std::thread> ts;
        {
            std::lock_guard<std::mutex> g(m_mu);
            ts.swap(m_threads);
        }
        if (ts.empty()) break;
        for (auto& t : ts)
            if (t.joinable()) t.join();
    }
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

void TransportRelay::AddDevice(const std::string& uuid, int port) {
    std::lock_guard<std::mutex> g(m_mu);
    m_devices[uuid] = port;
}

// fn runs with m_mu held, so it must not call the relay's locking methods. Open connections see
// the change too, as Serve copies the behaviour afresh for each request and chunk.
void TransportRelay::Update(const std::function<void(Behaviour&)>& fn) {
    std::lock_guard<std::mutex> g(m_mu);
    fn(m_b);
}

Counters TransportRelay::Get() const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_c;
}

std::vector<Request> TransportRelay::Requests() const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_requests;
}

void TransportRelay::AcceptLoop() {
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        std::lock_guard<std::mutex> g(m_mu);
        m_c.connections++;
        m_threads.emplace_back(&TransportRelay::Serve, this, c);
    }
}

void TransportRelay::Serve(int fd) {
    std::string in;
    int dev = -1;
    std::string src;
    char buf[16384];
    bool ok = true;
    while (!m_stop && ok) {
        // Until a device is connected only the first entry is polled, and p[1].revents stays 0.
        pollfd p[2] = {{fd, POLLIN, 0}, {dev, POLLIN, 0}};
        int r = poll(p, dev >= 0 ? 2 : 1, 50);
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;
        if (p[0].revents) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, n);
            // One read may hold several requests or part of one; complete ones are consumed here
            // and the rest stays in the buffer.
            for (;;) {
                size_t he = in.find("\r\n\r\n");
                if (he == std::string::npos) break;
                // Keeps the last header's line break, which Header needs to find the end of the
                // value.
                std::string head = in.substr(0, he + 2);
                int len = atoi(Header(head, "Content-Length").c_str());
                // With the blank line found at 100 and a length of 20, 124 bytes must have
                // arrived. A missing Content-Length counts as 0.
                if (in.size() < he + 4 + (size_t)len) break;
                Request q;
                q.authCode = Header(head, "AuthCode");
                q.destUuid = Header(head, "DestUuid");
                q.srcUuid = Header(head, "SrcUuid");
                q.host = Header(head, "Host");
                q.cseq = Header(head, "CSeq");
                q.contentType = Header(head, "Content-Type");
                q.userAgent = Header(head, "User-Agent");
                q.bodyLength = len;
                std::string body = in.substr(he + 4, len);
                in.erase(0, he + 4 + len);
                Behaviour b;
                int port = 0;
                {
                    // Logged and counted before the checks below, so refused requests show up as
                    // well.
                    std::lock_guard<std::mutex> g(m_mu);
                    m_requests.push_back(q);
                    m_c.requests++;
                    b = m_b;
                    auto it = m_devices.find(q.destUuid);
                    if (it != m_devices.end()) port = it->second;
                }
                if ((!b.requiredAuthCode.empty() && q.authCode != b.requiredAuthCode) || head.rfind("POST /PrivateData ", 0) != 0) {
                    ok = false;
                    break;
                }
                src = q.srcUuid;
                // The first accepted request picks the device; later ones on this link reuse the
                // connection, whatever their DestUuid.
                if (dev < 0) {
                    if (!port) {
                        ok = false;
                        break;
                    }
                    dev = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    sockaddr_in a{};
                    a.sin_family = AF_INET;
                    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    a.sin_port = htons((uint16_t)port);
                    if (connect(dev, (sockaddr*)&a, sizeof a) != 0) {
                        ok = false;
                        break;
                    }
                }
                if (!SendAll(dev, body)) {
                    ok = false;
                    break;
                }
            }
        }
        if (ok && dev >= 0 && (p[1].revents)) {
            ssize_t n = recv(dev, buf, sizeof buf, 0);
            if (n <= 0) break;
            Behaviour b;
            {
                std::lock_guard<std::mutex> g(m_mu);
                b = m_b;
            }
            std::string chunk(buf, n), out;
            if (b.strayResponses) out += Response(src, "") + Response("someone-else", "garbage-bytes");
            // A 5-byte chunk becomes responses of 2 and 3 bytes; a single byte cannot be split and
            // goes out whole.
            if (b.splitResponses && chunk.size() > 1) {
                out += Response(src, chunk.substr(0, chunk.size() / 2));
                out += Response(src, chunk.substr(chunk.size() / 2));
            } else {
                out += Response(src, chunk);
            }
            if (!SendAll(fd, out)) break;
        }
    }
    if (dev >= 0) close(dev);
    close(fd);
}

} // namespace transportrelay
