/*
 * Runs a simulated cloud in-process: accept threads take plain and TLS connections, and each
 * connection gets its own thread that reads requests, offers them to the registered services in
 * order and writes the reply. Before a service answers, the request is logged and any configured
 * fault is looked up. Two main locks split the shared data: m_logLock guards services, faults,
 * counters and the log, while m_state guards accounts, devices and the other simulated content.
 * Start must succeed before the two main ports answer, and Stop joins every thread before it frees
 * what they use.
 */
#include "cloudsim/CloudSim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <thread>

#include "SimCert.h"
#include "XsDeadline.h"
#include "XsQuietPeer.h"

namespace cloudsim {

namespace {

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes above 127 have where char is signed.
std::string Lower(std::string s) {
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

// Strips only spaces and tabs, not line ends. Text made of nothing else comes back empty.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// A status outside the list, such as one forced through a fault, still gets a non-empty phrase, so
// the status line keeps its three parts.
const char* ReasonOf(int status) {
    switch (status) {
    case 200: return "OK";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Multipart text parts of a body, in order.
Fields ParseMultipart(const std::string& body, const std::string& contentType) {
    Fields out;
    // The search runs on a lowered copy, but the boundary is cut from the original because its
    // case matters. Both strings have equal length, so the offset fits both; 9 is the length of
    // "boundary=".
    size_t b = Lower(contentType).find("boundary=");
    if (b == std::string::npos) return out;
    std::string boundary = "--" + Trim(contentType.substr(b + 9));
    size_t pos = body.find(boundary);
    while (pos != std::string::npos) {
        pos += boundary.size();
        // Two dashes right after a boundary mark the end of the whole body, so nothing behind them
        // is read as a part.
        if (body.compare(pos, 2, "--") == 0) break;
        if (body.compare(pos, 2, "\r\n") == 0) pos += 2;
        size_t headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos) break;
        std::string head = body.substr(pos, headEnd - pos);
        // The line break before the next boundary belongs to the delimiter and not to the value,
        // so it is part of the search text and is left out of the value.
        size_t next = body.find("\r\n" + boundary, headEnd + 4);
        if (next == std::string::npos) break;
        std::string value = body.substr(headEnd + 4, next - headEnd - 4);
        std::string name;
        size_t n = head.find("name=\"");
        if (n != std::string::npos) {
            size_t e = head.find('"', n + 6);
            if (e != std::string::npos) name = head.substr(n + 6, e - n - 6);
        }
        // A part without a name is kept under an empty name, so the number and order of parts
        // match the body.
        out.emplace_back(name, value);
        // Skips only the line break, which leaves pos on the boundary itself, where the top of the
        // loop expects it.
        pos = next + 2;
    }
    return out;
}

// Strips scheme and host from an absolute target and splits off the query.
void SplitTarget(const std::string& target, std::string& path, std::string& query) {
    std::string t = target;
    size_t scheme = t.find("://");
    if (scheme != std::string::npos && scheme < t.find('/')) {
        size_t slash = t.find('/', scheme + 3);
        t = slash == std::string::npos ? "/" : t.substr(slash);
    }
    size_t q = t.find('?');
    path = t.substr(0, q);
    query = q == std::string::npos ? "" : t.substr(q + 1);
}

}  // namespace

// ---- Request accessors ----

std::string Request::Header(const std::string& name) const {
    // Names are compared without regard to case and the first match wins. A missing header and an
    // empty one both give an empty string; HasHeader tells them apart.
    std::string l = Lower(name);
    for (auto& h : headers)
        if (Lower(h.first) == l) return h.second;
    return "";
}

bool Request::HasHeader(const std::string& name) const {
    std::string l = Lower(name);
    for (auto& h : headers)
        if (Lower(h.first) == l) return true;
    return false;
}

// Unlike header names, form names must match exactly in case. If a name repeats, this gives the
// first value and FormAll gives them all in body order.
std::string Request::Form(const std::string& name) const {
    for (auto& f : form)
        if (f.first == name) return f.second;
    return "";
}

std::vector<std::string> Request::FormAll(const std::string& name) const {
    std::vector<std::string> v;
    for (auto& f : form)
        if (f.first == name) v.push_back(f.second);
    return v;
}

std::vector<std::string> Request::FormNames() const {
    std::vector<std::string> v;
    for (auto& f : form) v.push_back(f.first);
    return v;
}

// Walks the query piece by piece between ampersands. For "a=1&b=x%20y" and name "b", the second
// piece matches and yields "x y". The name is compared as sent, only the value is decoded, and a
// name without "=" gives an empty string.
std::string Request::QueryParam(const std::string& name) const {
    size_t pos = 0;
    // Equality is allowed because a trailing ampersand puts pos exactly at the end, where substr
    // still validly returns an empty piece.
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        std::string kv = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        size_t eq = kv.find('=');
        if (kv.substr(0, eq) == name) return eq == std::string::npos ? "" : wire::PercentDecode(kv.substr(eq + 1));
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return "";
}

// ---- Server core ----

struct CloudSim::Listener {
    std::string tag;
    uint16_t port = 0;
    int fd = -1;
    // Set by CloseListener and polled by this listener's accept thread, hence atomic. It also
    // marks the entry as one that ReopenListener may revive.
    std::atomic<bool> closed{false};
    std::thread thread;
};

// State shared between the caller's thread, the accept threads and the connection threads.
// connLock guards conns and live, and wakeLock serves only the wait on wake.
struct CloudSim::Impl {
    SSL_CTX* ctx = nullptr;
    std::string caFile;
    std::string dir;
    // True only when Start made the directory itself, so Stop never removes one named in the
    // options.
    bool ownDir = false;
    int listenHttp = -1;
    int listenHttps = -1;
    std::atomic<bool> stop{false};
    std::thread acceptHttp;
    std::thread acceptHttps;
    // A list, because accept threads hold the address of an entry's closed flag, and adding
    // further entries must not move it.
    std::list<Listener> extra;
    mutable std::mutex connLock;
    // Finished threads stay here until Stop joins them, so the list grows by one for each accepted
    // connection.
    std::list<std::thread> conns;
    std::multimap<std::string, int> live;  // open connections by tag
    xs::QuietPeer quiet;  // exchanges under way, by tag
    std::condition_variable wake;  // interrupts fault delays at Stop
    std::mutex wakeLock;
};

// The order matters: Serve takes the first service whose Match returns a non-empty name.
// AddService inserts at the front, ahead of these.
CloudSim::CloudSim(Options o) : m_opt(std::move(o)), m_impl(new Impl) {
    m_services.push_back(std::make_shared<MiService>(*this));
    m_services.push_back(std::make_shared<AppService>(*this));
    m_services.push_back(std::make_shared<SquareService>(*this));
    m_services.push_back(std::make_shared<StatusService>(*this));
    m_services.push_back(std::make_shared<AlarmService>(*this));
    m_services.push_back(std::make_shared<CssService>(*this));
}

// The threads capture this object, so they have to be joined before its members are destroyed.
CloudSim::~CloudSim() { Stop(); }

// Returns a listening descriptor, or -1 with got left unchanged. With want 0 the system picks a
// free port, which getsockname then reads back. The address must be a dotted IPv4 address, since
// inet_pton does not resolve names.
static int Listen(const std::string& addr, uint16_t want, uint16_t& got) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int one = 1;
    // Lets ReopenListener bind its old port again while connections from before the close are
    // still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(want);
    if (inet_pton(AF_INET, addr.c_str(), &a.sin_addr) != 1 || ::bind(fd, (sockaddr*)&a, sizeof a) != 0 ||
        ::listen(fd, 128) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t l = sizeof a;
    getsockname(fd, (sockaddr*)&a, &l);
    got = ntohs(a.sin_port);
    return fd;
}

// Returns 0 when running, also if it already was, and -1 on failure. It can be called again after
// Stop, which resets the listening descriptors to -1.
int CloudSim::Start() {
    if (m_impl->listenHttp >= 0) return 0;
    // A client that gives up closes its end while a delayed reply is still to be written.
    std::signal(SIGPIPE, SIG_IGN);
    // Has to be cleared before the accept threads start, because after an earlier Stop they would
    // otherwise see it set and return at once.
    m_impl->stop = false;
    m_impl->dir = m_opt.certDir;
    if (m_impl->dir.empty()) {
        // mkdtemp overwrites the X characters in place, so the template must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/cloudsim_XXXXXX";
        if (!mkdtemp(tmpl)) return -1;
        m_impl->dir = tmpl;
        m_impl->ownDir = true;
    }
    m_impl->ctx = MakeServerContext(m_impl->dir, m_opt.bindAddress, m_impl->caFile);
    if (!m_impl->ctx) return -1;
    m_impl->listenHttp = Listen(m_opt.bindAddress, m_opt.httpPort, m_httpPort);
    m_impl->listenHttps = Listen(m_opt.bindAddress, m_opt.httpsPort, m_httpsPort);
    // Both ports are needed. If just one could be opened, Stop closes it and frees the TLS context
    // and the temporary directory.
    if (m_impl->listenHttp < 0 || m_impl->listenHttps < 0) {
        Stop();
        return -1;
    }
    int h = m_impl->listenHttp, s = m_impl->listenHttps;
    {
        // Both listeners are registered before their accept threads exist, so no connection can be
        // taken from a listener that quiet does not know yet.
        std::lock_guard<std::mutex> g(m_impl->quiet.Lock());
        m_impl->quiet.AddListenerLocked(h);
        m_impl->quiet.AddListenerLocked(s);
    }
    m_impl->acceptHttp = std::thread([this, h] { AcceptLoop(h, false, ""); });
    m_impl->acceptHttps = std::thread([this, s] { AcceptLoop(s, true, ""); });
    return 0;
}

// The order is what makes this work: accept threads end first so that no new connection appears,
// then connection threads are joined, and only then are the context and files released. A second
// call finds nothing left to do.
void CloudSim::Stop() {
    m_impl->stop = true;
    {
        // A waiting thread tests stop while holding wakeLock. Taking the lock after setting the
        // flag means the notification cannot fall between that test and the start of the wait.
        std::lock_guard<std::mutex> g(m_impl->wakeLock);
        m_impl->wake.notify_all();
    }
    if (m_impl->acceptHttp.joinable()) m_impl->acceptHttp.join();
    if (m_impl->acceptHttps.joinable()) m_impl->acceptHttps.join();
    for (auto& e : m_impl->extra) {
        if (e.thread.joinable()) e.thread.join();
        // The descriptor is -1 if CloseListener already closed it, and then its number may belong
        // to something else.
        if (e.fd >= 0) m_impl->quiet.RemoveListener(e.fd), ::close(e.fd);
    }
    m_impl->extra.clear();
    // Each thread is moved out under connLock but joined after it is released. Serve takes the
    // same lock when it unlists its connection, so joining with the lock held would deadlock.
    for (;;) {
        std::thread t;
        {
            std::lock_guard<std::mutex> g(m_impl->connLock);
            if (m_impl->conns.empty()) break;
            t = std::move(m_impl->conns.front());
            m_impl->conns.pop_front();
        }
        if (t.joinable()) t.join();
    }
    if (m_impl->listenHttp >= 0) m_impl->quiet.RemoveListener(m_impl->listenHttp), ::close(m_impl->listenHttp);
    if (m_impl->listenHttps >= 0) m_impl->quiet.RemoveListener(m_impl->listenHttps), ::close(m_impl->listenHttps);
    m_impl->listenHttp = m_impl->listenHttps = -1;
    // Safe to free only at this point, as Serve creates its TLS sessions from this context.
    if (m_impl->ctx) SSL_CTX_free(m_impl->ctx);
    m_impl->ctx = nullptr;
    if (m_impl->ownDir && !m_impl->dir.empty()) {
        // rmdir removes only an empty directory, so the certificate file goes first.
        std::remove(m_impl->caFile.c_str());
        ::rmdir(m_impl->dir.c_str());
        m_impl->ownDir = false;
    }
}

std::string CloudSim::CaFile() const { return m_impl->caFile; }

// Opens an extra plain-text port and returns its number, or 0 on failure. The tag travels with
// each connection into Request::listener, by which services such as CssService recognise their
// traffic.
uint16_t CloudSim::AddListener(const std::string& tag) {
    uint16_t port = 0;
    int fd = Listen(m_opt.bindAddress, 0, port);
    if (fd < 0) return 0;
    Listener& l = m_impl->extra.emplace_back();
    l.tag = tag;
    l.port = port;
    l.fd = fd;
    {
        std::lock_guard<std::mutex> g(m_impl->quiet.Lock());
        m_impl->quiet.AddListenerLocked(fd, tag);
    }
    l.thread = std::thread([this, fd, tag, &l] { AcceptLoop(fd, false, tag, &l.closed); });
    // ReopenListener binds the same port number again, so this value stays right across a close
    // and reopen.
    if (tag == "kss") m_kssPort = port;
    return port;
}

// Stops accepting on every open listener with this tag, then breaks its live connections. The
// accept threads are joined first, so no connection can slip in after the live table has been
// walked. The join usually waits for at most one 50 ms poll.
void CloudSim::CloseListener(const std::string& tag) {
    for (auto& l : m_impl->extra) {
        if (l.tag != tag || l.closed) continue;
        l.closed = true;
        if (l.thread.joinable()) l.thread.join();
        m_impl->quiet.RemoveListener(l.fd);
        ::close(l.fd);
        l.fd = -1;
    }
    std::lock_guard<std::mutex> g(m_impl->connLock);
    auto range = m_impl->live.equal_range(tag);
    // Only shut down, not closed: the descriptor belongs to its Serve thread, whose read or write
    // then fails and which closes it. Holding connLock ensures that a listed number has not been
    // closed and reused yet.
    for (auto it = range.first; it != range.second; ++it) ::shutdown(it->second, SHUT_RDWR);
}

// Revives the first closed listener with this tag on its former port and returns that port. It
// returns 0 if there is none or the bind fails; the entry then stays closed, so the call can be
// repeated.
uint16_t CloudSim::ReopenListener(const std::string& tag) {
    for (auto& l : m_impl->extra) {
        if (l.tag != tag || !l.closed) continue;
        uint16_t got = 0;
        int fd = Listen(m_opt.bindAddress, l.port, got);
        if (fd < 0) return 0;
        l.fd = fd;
        // Must be cleared before the new thread starts, since AcceptLoop leaves as soon as it sees
        // the flag set.
        l.closed = false;
        {
            std::lock_guard<std::mutex> g(m_impl->quiet.Lock());
            m_impl->quiet.AddListenerLocked(fd, tag);
        }
        l.thread = std::thread([this, fd, tag, &l] { AcceptLoop(fd, false, tag, &l.closed); });
        return got;
    }
    return 0;
}

// Counts a connection from its accept until Serve unlists it, idle ones included. The main HTTP
// and HTTPS ports share the empty tag.
int CloudSim::OpenConnections(const std::string& tag) const {
    std::lock_guard<std::mutex> g(m_impl->connLock);
    return (int)m_impl->live.count(tag);
}

bool CloudSim::Quiet(const std::string& tag) const { return m_impl->quiet.Quiet(tag); }

void CloudSim::SetStatusReply(const std::string& road, const std::string& serial, const std::string& members) {
    std::lock_guard<std::mutex> g(m_state);
    m_statusReplies[road + "|" + serial] = members;
}

// Methods ending in Locked take no lock themselves, so the caller must already hold m_state. An
// unknown pair gives an empty string.
std::string CloudSim::StatusReplyLocked(const std::string& road, const std::string& serial) const {
    auto it = m_statusReplies.find(road + "|" + serial);
    return it == m_statusReplies.end() ? "" : it->second;
}

void CloudSim::SetAlarmPicture(const std::string& bytes) {
    std::lock_guard<std::mutex> g(m_state);
    m_alarmPicture = bytes;
}

void CloudSim::AddAlarm(const std::string& serial, const std::string& members) {
    std::lock_guard<std::mutex> g(m_state);
    m_alarms[serial].push_back(members);
}

// Returns a copy, so a caller can go through it while deleting alarms from the original.
std::vector<std::string> CloudSim::AlarmsLocked(const std::string& serial) const {
    auto it = m_alarms.find(serial);
    return it == m_alarms.end() ? std::vector<std::string>() : it->second;
}

void CloudSim::DeleteAlarmLocked(const std::string& serial, const std::string& id) {
    auto& v = m_alarms[serial];
    // Matches on the stored JSON text, so the member must be written without spaces around the
    // colon. The closing quote keeps id "7" from matching "70". Only the first match is erased.
    std::string key = "\"AlarmID\":\"" + id + "\"";
    for (size_t i = 0; i < v.size(); i++)
        if (v[i].find(key) != std::string::npos) {
            v.erase(v.begin() + (long)i);
            return;
        }
}

std::map<std::string, std::string> CloudSim::Subscriptions() const {
    std::lock_guard<std::mutex> g(m_state);
    return m_subs;
}

// The token is used only when switching on; switching off drops the entry, and doing so twice does
// no harm.
void CloudSim::SetSubscriptionLocked(const std::string& serial, const std::string& token, bool on) {
    if (on)
        m_subs[serial] = token;
    else
        m_subs.erase(serial);
}

void CloudSim::AddStoredSegment(const std::string& serial, const std::string& stream, const std::string& mark,
                                const std::string& day, const StoredSegment& seg) {
    std::lock_guard<std::mutex> g(m_state);
    // The key joins four parts, and segments with the same key line up in the order they were
    // added.
    m_storage[serial + "|" + stream + "|" + mark + "|" + day].push_back(seg);
}

std::map<std::string, std::vector<StoredSegment>> CloudSim::StorageLocked(const std::string& serial) const {
    std::map<std::string, std::vector<StoredSegment>> out;
    // The bar is part of the comparison, so serial "cam1" does not pick up "cam10|s|m|d". For
    // "cam1|s|m|d" the key in the result is "s|m|d", which CssService splits again.
    for (auto& e : m_storage)
        if (e.first.compare(0, serial.size() + 1, serial + "|") == 0) out[e.first.substr(serial.size() + 1)] = e.second;
    return out;
}

void CloudSim::SetDnsServer(const std::string& serial, const std::string& server) {
    std::lock_guard<std::mutex> g(m_state);
    m_dns[serial] = server;
}

std::string CloudSim::DnsServerLocked(const std::string& serial) const {
    auto it = m_dns.find(serial);
    return it == m_dns.end() ? "" : it->second;
}

// Runs on its own thread until Stop or, for an extra listener, until its closed flag is set. The
// main listeners pass no flag.
void CloudSim::AcceptLoop(int listenFd, bool tls, std::string tag, const std::atomic<bool>* closed) {
    while (!m_impl->stop && !(closed && *closed)) {
        pollfd pf{listenFd, POLLIN, 0};
        // Waits at most 50 ms at a time so that the flags in the loop condition are noticed soon.
        // A timeout and a poll error both just go round again.
        if (::poll(&pf, 1, 50) <= 0) continue;
        // Accepted and listed as one step for Quiet (the listener does not block: a client that
        // gave up meanwhile leaves nothing to accept).
        std::lock_guard<std::mutex> q(m_impl->quiet.Lock());
        // On Linux the accepted socket does not inherit the listener's non-blocking mode. It
        // blocks, which is why the timeouts set in Serve take effect.
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        m_impl->quiet.AddLocked(fd, tag);
        // Taken while the quiet lock is held. Code that needs both must use this order to avoid a
        // deadlock.
        std::lock_guard<std::mutex> g(m_impl->connLock);
        // Listed before its thread starts, so the thread is sure to find the entry when it unlists
        // itself.
        m_impl->live.emplace(tag, fd);
        m_impl->conns.emplace_back([this, fd, tls, tag] { Serve(fd, tls, tag); });
    }
}

namespace {

// One connection's byte stream, plain or TLS, with bounded waits.
struct Conn {
    int fd;
    SSL* ssl = nullptr;
    xs::QuietPeer* quiet = nullptr;
    // Returns a positive byte count or -1; end of stream, error, timeout and Stop all look the
    // same to the caller. It polls in 50 ms slices, 100 of them for 5000 ms, to notice stop, and
    // then tries the read anyway, bounded by the socket timeout.
    int Read(char* buf, int n, const std::atomic<bool>& stop) {
        for (int waited = 0; waited < 5000 && !stop;) {
            // Bytes already decrypted sit inside the TLS session, where poll on the socket cannot
            // see them. Without this test the loop could wait for data it already has.
            if (ssl && SSL_pending(ssl) > 0) break;
            pollfd pf{fd, POLLIN, 0};
            int r = ::poll(&pf, 1, 50);
            if (r > 0) break;
            if (r < 0) return -1;
            waited += 50;
        }
        if (stop) return -1;
        // Busy before the bytes leave the socket's queue: Quiet sees one or the other.
        if (quiet) quiet->Busy(fd, true);
        if (ssl) {
            int r = SSL_read(ssl, buf, n);
            return r > 0 ? r : -1;
        }
        ssize_t r = ::recv(fd, buf, n, 0);
        return r > 0 ? (int)r : -1;
    }
    // Repeats until everything is sent, because one call may take only part. MSG_NOSIGNAL covers
    // plain sockets, whereas TLS writes rely on Start having ignored SIGPIPE. On false, part of
    // the data may already be out.
    bool Write(const std::string& s) {
        size_t off = 0;
        while (off < s.size()) {
            int r;
            if (ssl)
                r = SSL_write(ssl, s.data() + off, (int)(s.size() - off));
            else
                r = (int)::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (r <= 0) return false;
            off += (size_t)r;
        }
        return true;
    }
};

}  // namespace

// Owns the descriptor from here to the close at the end. Each round collects one complete request,
// picks a service, applies faults and writes the reply, and the connection ends when a round does
// not earn another.
void CloudSim::Serve(int fd, bool tls, const std::string& tag) {
    // Leaves the open-connection table before the descriptor is closed (and its number reused).
    auto unlist = [&] {
        m_impl->quiet.Remove(fd);
        std::lock_guard<std::mutex> g(m_impl->connLock);
        auto range = m_impl->live.equal_range(tag);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == fd) {
                m_impl->live.erase(it);
                break;
            }
    };
    // A stalled client is dropped after 5 s, longer under sanitizers and in CI (XsDeadline.h),
    // where a sound client may read that slowly.
    const int stallMs = xs::DeadlineMs(5000);
    // Splits milliseconds into seconds and microseconds: 7500 becomes 7 s and 500000 µs.
    timeval tv{stallMs / 1000, (stallMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    Conn c{fd};
    c.quiet = &m_impl->quiet;
    if (tls) {
        c.ssl = SSL_new(m_impl->ctx);
        SSL_set_fd(c.ssl, fd);
        // A handshake counts as work under way, so Quiet does not overlook a client that is still
        // connecting.
        m_impl->quiet.Busy(fd, true);
        const int accepted = SSL_accept(c.ssl);
        m_impl->quiet.Busy(fd, false);
        if (accepted != 1) {
            SSL_free(c.ssl);
            unlist();
            ::close(fd);
            return;
        }
    }
    // Head, then a Content-Length body (requests here never come chunked); several requests
    // on one connection when the service keeps it open.
    std::string in;
    char buf[16384];
    // Cleared at the start of each round and set again only after a full reply on a connection
    // that stays open. Every other way out of the round therefore closes the connection.
    for (bool more = true; more;) {
        more = false;
        size_t headEnd = std::string::npos;
        size_t need = 0;
        bool ok = false;
        for (;;) {
            if (headEnd == std::string::npos) {
                headEnd = in.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    need = headEnd + 4;
                    std::string lower = Lower(in.substr(0, headEnd));
                    size_t cl = lower.find("\ncontent-length:");
                    // The leading newline ties the match to the start of a header line, and 16 is
                    // the length of the search text. With the head ending at offset 100 and a
                    // length of 20, need becomes 100 + 4 + 20 = 124.
                    if (cl != std::string::npos) need += (size_t)std::strtoul(lower.c_str() + cl + 16, nullptr, 10);
                } else if (in.size() > 65536) {
                    // No end of head within 64 KiB: ok stays false and the connection is closed
                    // without a reply.
                    break;
                }
            }
            if (headEnd != std::string::npos && in.size() >= need) {
                ok = true;
                break;
            }
            // Caps the buffer at about 16 MiB. The test comes after the completeness check, so a
            // request that has fully arrived is still served.
            if (in.size() >= (16u << 20)) break;
            // Everything read is answered: idle until the next request.
            if (in.empty() && (!c.ssl || SSL_pending(c.ssl) == 0)) m_impl->quiet.Busy(fd, false);
            int n = c.Read(buf, sizeof buf, m_impl->stop);
            if (n <= 0) break;
            in.append(buf, (size_t)n);
        }
        if (ok) {
            Request req;
            req.tls = tls;
            req.listener = tag;
            std::string head = in.substr(0, headEnd);
            size_t lineEnd = head.find("\r\n");
            std::string line = head.substr(0, lineEnd);
            // Using the first and the last space keeps a target that itself contains spaces in one
            // piece. A line with fewer than two spaces leaves method and target empty.
            size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
            if (sp1 != std::string::npos && sp2 > sp1) {
                req.method = line.substr(0, sp1);
                req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
            }
            size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
            while (pos < head.size()) {
                size_t e = head.find("\r\n", pos);
                if (e == std::string::npos) e = head.size();
                std::string h = head.substr(pos, e - pos);
                size_t colon = h.find(':');
                if (colon != std::string::npos) req.headers.emplace_back(h.substr(0, colon), Trim(h.substr(colon + 1)));
                pos = e + 2;
            }
            req.body = in.substr(headEnd + 4, need - headEnd - 4);
            // Removes just this request. Bytes of a following one that arrived in the same read
            // stay for the next round.
            in.erase(0, need);
            SplitTarget(req.target, req.path, req.query);
            std::string ct = req.Header("Content-Type");
            if (Lower(ct).find("multipart/form-data") != std::string::npos) req.form = ParseMultipart(req.body, ct);

            std::shared_ptr<Service> svc;
            {
                // Match runs under m_logLock, so it must not call methods that take that lock.
                // Handle runs after its release, because it may ask for FaultsFor, and the shared
                // pointer keeps the service alive meanwhile.
                std::lock_guard<std::mutex> g(m_logLock);
                for (auto& s : m_services) {
                    req.service = s->Match(req);
                    if (!req.service.empty()) {
                        svc = s;
                        break;
                    }
                }
            }
            // Recorded before the delay and the faults, so a request that is refused or never
            // answered still counts.
            Record(req);
            Faults f = FaultsFor(req.service);
            Reply rep;
            if (f.delayMs > 0) {
                std::unique_lock<std::mutex> g(m_impl->wakeLock);
                // Stop cuts the delay short through wake; the predicate also keeps a spurious
                // wake-up from ending it early.
                m_impl->wake.wait_for(g, std::chrono::milliseconds(f.delayMs), [this] { return m_impl->stop.load(); });
            }
            if (!f.closeEarly && !m_impl->stop) {
                // A refusal skips the service, so nothing in the simulated state changes. With
                // replyStatus further down, the service does its work and only the reported status
                // is replaced.
                if (f.refuseStatus)
                    rep.status = f.refuseStatus;
                else if (svc)
                    svc->Handle(req, rep);
                else
                    rep.status = 404;
                if (f.emptyBody) rep.body.clear();
                if (f.replyStatus) rep.status = f.replyStatus;
                // Compressed before the headers are built, so that Content-Length and the chunk
                // sizes describe the bytes actually sent.
                std::string body = rep.gzip ? wire::Gzip(rep.body) : rep.body;
                std::string out = "HTTP/1.1 " + std::to_string(rep.status) + " " + ReasonOf(rep.status) + "\r\n";
                for (auto& h : rep.headers) out += h.first + ": " + h.second + "\r\n";
                if (rep.gzip) out += "Content-Encoding: gzip\r\n";
                if (rep.chunked) {
                    out += "Transfer-Encoding: chunked\r\n";
                } else if (!rep.noLength || !body.empty()) {
                    // noLength takes effect only for an empty body; a body with bytes always
                    // announces its size.
                    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
                }
                // A cut body forces a close, since the client would otherwise wait on an open
                // connection for the missing bytes.
                const bool keep = rep.keepAlive && !f.cutBody && Lower(req.Header("Connection")) != "close";
                out += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
                if (rep.chunked) {
                    // Chunks of at most 1000 bytes, so a reply spans several.
                    for (size_t off = 0; off < body.size(); off += 1000) {
                        // Chunk sizes are written in hexadecimal: a body of 2500 bytes goes out as
                        // 3e8, 3e8 and 1f4. An empty body sends just the closing zero chunk.
                        size_t n = std::min<size_t>(1000, body.size() - off);
                        char sz[16];
                        std::snprintf(sz, sizeof sz, "%zx\r\n", n);
                        out += sz + body.substr(off, n) + "\r\n";
                    }
                    out += "0\r\n\r\n";
                } else {
                    out += body;
                }
                // Drops half of the body's size from the end after the full length has been
                // announced: 100 bytes lose 50. At least one byte goes, so an empty body loses the
                // end of its header block.
                if (f.cutBody) out.resize(out.size() - std::max<size_t>(1, body.size() / 2));
                more = c.Write(out) && keep && !m_impl->stop;
            }
        }
    }
    if (c.ssl) {
        SSL_shutdown(c.ssl);
        SSL_free(c.ssl);
    }
    unlist();
    ::close(fd);
}

// Only the log is capped, at the newest 2000 requests. Count and Total run on, so they can exceed
// what Requests returns.
void CloudSim::Record(const Request& r) {
    std::lock_guard<std::mutex> g(m_logLock);
    m_total++;
    m_counts[r.service]++;
    m_log.push_back(r);
    if (m_log.size() > 2000) m_log.erase(m_log.begin());
}

void CloudSim::AddService(std::shared_ptr<Service> s) {
    std::lock_guard<std::mutex> g(m_logLock);
    m_services.insert(m_services.begin(), std::move(s));
}

// ---- State ----

void CloudSim::AddAccount(const Account& a) {
    std::lock_guard<std::mutex> g(m_state);
    m_accounts[a.user] = a;
}

bool CloudSim::GetAccount(const std::string& user, Account& out) const {
    std::lock_guard<std::mutex> g(m_state);
    auto it = m_accounts.find(user);
    if (it == m_accounts.end()) return false;
    out = it->second;
    return true;
}

// The callback runs with m_state held, so it must not call methods that lock it again. Returns
// false without calling it for an unknown user.
bool CloudSim::EditAccount(const std::string& user, const std::function<void(Account&)>& f) {
    std::lock_guard<std::mutex> g(m_state);
    auto it = m_accounts.find(user);
    if (it == m_accounts.end()) return false;
    f(it->second);
    return true;
}

// The pointer leads into m_accounts, so use it only while m_state is held.
Account* CloudSim::FindAccountLocked(const std::string& user) {
    auto it = m_accounts.find(user);
    return it == m_accounts.end() ? nullptr : &it->second;
}

Account* CloudSim::FindAccountByTargetLocked(const std::string& target) {
    // Without this check an empty target would match the first account that lacks a phone or an
    // email.
    if (target.empty()) return nullptr;
    for (auto& a : m_accounts)
        if (a.second.phone == target || a.second.email == target) return &a.second;
    return nullptr;
}

// Searches the devices of all accounts for an exact match. owner may be null and is written only
// when a device is found.
Device* CloudSim::FindDeviceLocked(const std::string& mac, Account** owner) {
    for (auto& a : m_accounts)
        for (auto& d : a.second.devices)
            if (d.mac == mac) {
                if (owner) *owner = &a.second;
                return &d;
            }
    return nullptr;
}

void CloudSim::SetFaults(const std::string& service, const Faults& f) {
    std::lock_guard<std::mutex> g(m_logLock);
    m_faults[service] = f;
}

void CloudSim::ClearFaults() {
    std::lock_guard<std::mutex> g(m_logLock);
    m_faults.clear();
}

// A service's own entry replaces the "*" entry as a whole; the two are not merged. Setting default
// Faults for one service therefore exempts it from a fault set for "*".
Faults CloudSim::FaultsFor(const std::string& service) const {
    std::lock_guard<std::mutex> g(m_logLock);
    auto it = m_faults.find(service);
    if (it != m_faults.end()) return it->second;
    it = m_faults.find("*");
    return it != m_faults.end() ? it->second : Faults();
}

void CloudSim::SetLoginCookies(const std::vector<std::string>& values) {
    std::lock_guard<std::mutex> g(m_state);
    m_loginCookies = values;
}

std::vector<std::string> CloudSim::LoginCookies() const {
    std::lock_guard<std::mutex> g(m_state);
    return m_loginCookies;
}

std::string CloudSim::VerificationCode(const std::string& target) const {
    std::lock_guard<std::mutex> g(m_state);
    return VerificationCodeLocked(target);
}

std::string CloudSim::VerificationCodeLocked(const std::string& target) const {
    auto it = m_verify.find(target);
    return it == m_verify.end() ? "" : it->second;
}

void CloudSim::SetGzipLists(bool on) {
    std::lock_guard<std::mutex> g(m_state);
    m_gzipLists = on;
}

bool CloudSim::GzipLists() const {
    std::lock_guard<std::mutex> g(m_state);
    return m_gzipLists;
}

int CloudSim::Count(const std::string& service) const {
    std::lock_guard<std::mutex> g(m_logLock);
    auto it = m_counts.find(service);
    return it == m_counts.end() ? 0 : it->second;
}

int CloudSim::Total() const {
    std::lock_guard<std::mutex> g(m_logLock);
    return m_total;
}

// An empty name selects every logged request. The copies come oldest first.
std::vector<Request> CloudSim::Requests(const std::string& service) const {
    std::lock_guard<std::mutex> g(m_logLock);
    std::vector<Request> v;
    for (auto& r : m_log)
        if (service.empty() || r.service == service) v.push_back(r);
    return v;
}

// Searches from the newest backwards and returns a default Request if nothing matches. Here an
// empty name is no wildcard: it finds requests that no service claimed.
Request CloudSim::Last(const std::string& service) const {
    std::lock_guard<std::mutex> g(m_logLock);
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it)
        if (it->service == service) return *it;
    return Request();
}

SquareState CloudSim::Square() const {
    std::lock_guard<std::mutex> g(m_state);
    return m_square;
}

// As with EditAccount, the callback holds m_state and must not call back into methods that lock
// it.
void CloudSim::EditSquare(const std::function<void(SquareState&)>& f) {
    std::lock_guard<std::mutex> g(m_state);
    f(m_square);
}

void CloudSim::ResetSquare() {
    std::lock_guard<std::mutex> g(m_state);
    m_square = SquareState();
}

// Clears the log along with both counters so that they agree again; faults and services stay.
void CloudSim::ResetCounters() {
    std::lock_guard<std::mutex> g(m_logLock);
    m_counts.clear();
    m_total = 0;
    m_log.clear();
}

}  // namespace cloudsim
