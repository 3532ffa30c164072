/*
 * Gives tests a small loopback TCP server and a port that refuses connections. The constructor
 * binds, listens and starts one thread, which accepts a connection, optionally reads its request,
 * stores it for LastRequest and calls the handler. The destructor stops and joins that thread, so
 * a handler that never returns blocks it; long handlers can watch stop.
 */
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A TCP server on 127.0.0.1 with a free port; each accepted connection runs the handler
// on the server thread, one after another.
class LoopServer {
public:
    using Handler = std::function<void(int fd, const std::string& request)>;
    // With readRequest false the handler gets an empty string and reads the socket itself.
    explicit LoopServer(Handler h, bool readRequest = true) : m_handler(std::move(h)), m_read(readRequest) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, (sockaddr*)&a, sizeof a);
        socklen_t l = sizeof a;
        // The bind used port 0, so the system chose the port and it has to be asked for here.
        getsockname(m_listen, (sockaddr*)&a, &l);
        port = ntohs(a.sin_port);
        ::listen(m_listen, 64);
        m_thread = std::thread([this] { Loop(); });
    }
    ~LoopServer() {
        stop = true;
        // The loop notices stop within about 20 ms when idle. The listening socket is closed only
        // after the join, as the thread still polls it.
        m_thread.join();
        ::close(m_listen);
    }
    std::string LastRequest() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_last;
    }

    // Reads a request head and its Content-Length body (1 s at most).
    static std::string ReadRequest(int fd) {
        std::string s;
        char buf[65536];
        size_t want = std::string::npos;
        // Counts quiet 10 ms polls over the whole read and is not reset when data arrives. On
        // running out, or when the peer closes, the part read so far is returned.
        for (int idle = 0; idle < 100;) {
            pollfd pf{fd, POLLIN, 0};
            if (poll(&pf, 1, 10) <= 0) { idle++; continue; }
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            s.append(buf, (size_t)n);
            size_t he = s.find("\r\n\r\n");
            if (he != std::string::npos && want == std::string::npos) {
                // The name must match exactly and lie before the end of the head, so body text is
                // not mistaken for it. A head ending at offset 76 with length 5 gives 76 + 4 + 5 =
                // 85 bytes.
                size_t cl = s.find("Content-Length: ");
                want = he + 4 + (cl != std::string::npos && cl < he ? std::stoul(s.substr(cl + 16)) : 0);
            }
            if (want != std::string::npos && s.size() >= want) break;
        }
        return s;
    }
    static void SendAll(int fd, const std::string& s) {
        size_t off = 0;
        while (off < s.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
            // would end the test process.
            ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += (size_t)n;
        }
    }

    int port = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};

private:
    void Loop() {
        while (!stop) {
            pollfd pf{m_listen, POLLIN, 0};
            if (poll(&pf, 1, 20) <= 0) continue;
            int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            accepted++;
            std::string req = m_read ? ReadRequest(fd) : std::string();
            {
                std::lock_guard<std::mutex> g(m_mutex);
                // Stored before the handler runs, so LastRequest is already current once a client
                // sees the reply.
                m_last = req;
            }
            // The loop closes fd after the handler, so the handler must not close it.
            m_handler(fd, req);
            ::close(fd);
        }
    }
    Handler m_handler;
    bool m_read;
    int m_listen = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_last;
};

// A loopback port with nothing listening.
inline int ClosedPort() {
    // The socket is bound to obtain a free port number but never listens.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, (sockaddr*)&a, sizeof a);
    socklen_t l = sizeof a;
    getsockname(s, (sockaddr*)&a, &l);
    ::close(s);
    return ntohs(a.sin_port);
}
