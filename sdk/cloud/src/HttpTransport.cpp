#include "HttpTransport.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <cstring>
#include "base/XLog.h"
#include "base/XSocket.h"
#include "cloud/CCloudSettings.h"

namespace cloud_internal {

namespace {
std::atomic<int> g_resumed{0};
// Real time bounds the socket waits; the exchange's own time rules read the SDK clock.
uint64_t RealMs() {
    using namespace std::chrono;
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IsIpLiteral(const char* host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host, buf) == 1 || inet_pton(AF_INET6, host, buf) == 1;
}

// One client context for the whole process: loading the system CA store costs tens of
// milliseconds, far more than a request on a near server. It is rebuilt when the CA file
// setting changes. Sessions are kept per host and port for resumption; the SSL object's
// application data names the key a new session belongs to.
struct TlsShared {
    std::mutex lock;
    SSL_CTX* ctx = nullptr;
    std::string ca;
    std::map<std::string, SSL_SESSION*> sessions;
    int keyIndex = -1;

    void DropSessions() {
        for (auto& kv : sessions) SSL_SESSION_free(kv.second);
        sessions.clear();
    }
};

TlsShared& Tls() {
    static TlsShared* t = new TlsShared;  // lives to the end: exchanges may run at exit
    return *t;
}

void FreeKey(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<std::string*>(ptr); }

int OnNewSession(SSL* ssl, SSL_SESSION* sess) {
    TlsShared& t = Tls();
    auto* key = static_cast<std::string*>(SSL_get_ex_data(ssl, t.keyIndex));
    if (!key) return 0;
    std::lock_guard<std::mutex> g(t.lock);
    if (SSL_get_SSL_CTX(ssl) != t.ctx) return 0;  // from a context since replaced
    auto it = t.sessions.find(*key);
    if (it != t.sessions.end()) SSL_SESSION_free(it->second);
    t.sessions[*key] = sess;
    return 1;  // the cache keeps the reference
}

// The current context with a reference for the caller, built or rebuilt as needed.
SSL_CTX* AcquireContext() {
    TlsShared& t = Tls();
    std::string ca = CCloudSettings::Instance().CaFile();
    std::lock_guard<std::mutex> g(t.lock);
    if (t.keyIndex < 0) t.keyIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeKey);
    if (!t.ctx || ca != t.ca) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) {
            XLog_Message(6, 0, "SDK_LOG", "CSMPHttp::HttpsTalk SSL_CTX_new[%ld]\n", (long)ERR_get_error());
            return nullptr;
        }
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_default_verify_paths(ctx);
        if (!ca.empty() && SSL_CTX_load_verify_locations(ctx, ca.c_str(), nullptr) != 1)
            XLog_Message(6, 0, "SDK_LOG", "CSMPHttp::HttpsTalk CA file[%s] not loaded\n", ca.c_str());
        ERR_clear_error();
        // Whole socket reads into a larger buffer: fewer system calls on bulk transfers.
        SSL_CTX_set_read_ahead(ctx, 1);
        SSL_CTX_set_default_read_buffer_len(ctx, 65536);
        SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(ctx, OnNewSession);
        if (t.ctx) SSL_CTX_free(t.ctx);  // connections still using it hold their own reference
        t.ctx = ctx;
        t.ca = ca;
        t.DropSessions();  // verified under the old trust settings
    }
    SSL_CTX_up_ref(t.ctx);
    return t.ctx;
}

// A session of an earlier connection to key (a reference for the caller), or null.
SSL_SESSION* TakeSession(SSL_CTX* ctx, const std::string& key) {
    TlsShared& t = Tls();
    std::lock_guard<std::mutex> g(t.lock);
    if (ctx != t.ctx) return nullptr;
    auto it = t.sessions.find(key);
    if (it == t.sessions.end()) return nullptr;
    SSL_SESSION* s = it->second;
    // TLS 1.3 tickets are meant for one use: the server sends a fresh one each time.
    if (SSL_SESSION_get_protocol_version(s) >= TLS1_3_VERSION) {
        t.sessions.erase(it);
        return s;
    }
    SSL_SESSION_up_ref(s);
    return s;
}

void ForgetSession(const std::string& key) {
    TlsShared& t = Tls();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.sessions.find(key);
    if (it == t.sessions.end()) return;
    SSL_SESSION_free(it->second);
    t.sessions.erase(it);
}
} // namespace

int HttpTlsResumedCount() { return g_resumed.load(); }

int HttpTransport::WaitFd(bool forWrite, int ms) {
    pollfd pf{m_fd, (short)(forWrite ? POLLOUT : POLLIN), 0};
    return poll(&pf, 1, ms < 0 ? 0 : ms);
}

int HttpTransport::Connect(const char* host, int port, int timeoutMs) {
    Close();
    // The kernel sizes the receive buffer of HTTP sockets itself (autotuning).
    m_fd = SKT_Connect(host, port, timeoutMs, SKT_NONBLOCK | SKT_KERNEL_RCVBUF);
    if (m_fd < 0) return -99993;
    // A request goes out in one write, or right after the handshake's last flight: Nagle
    // would hold it for the peer's delayed acknowledgement (40 ms a request).
    int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!m_tls) return 0;

    m_ctx = AcquireContext();
    if (!m_ctx) {
        Close();
        return -99993;
    }
    m_ssl = SSL_new(m_ctx);
    if (!m_ssl) {
        XLog_Message(6, 0, "SDK_LOG", "CSMPHttp::HttpsTalk SSL_new[%ld]\n", (long)ERR_get_error());
        Close();
        return -99993;
    }
    if (SSL_set_fd(m_ssl, m_fd) != 1) {
        XLog_Message(6, 0, "SDK_LOG", "CSMPHttp::HttpsTalk SSL_set_fd[%d]\n", (int)ERR_get_error());
        Close();
        return -99993;
    }
    if (IsIpLiteral(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), host);
    } else {
        SSL_set_tlsext_host_name(m_ssl, host);
        SSL_set1_host(m_ssl, host);
    }
    const std::string key = std::string(host) + ":" + std::to_string(port);
    SSL_set_ex_data(m_ssl, Tls().keyIndex, new std::string(key));
    if (SSL_SESSION* sess = TakeSession(m_ctx, key)) {
        SSL_set_session(m_ssl, sess);
        SSL_SESSION_free(sess);
    }
    uint64_t start = RealMs();
    int limit = timeoutMs > 0 ? timeoutMs : 8000;
    for (;;) {
        int r = SSL_connect(m_ssl);
        if (r == 1) break;
        int e = SSL_get_error(m_ssl, r);
        int left = limit - (int)(RealMs() - start);
        if ((e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) && left > 0) {
            WaitFd(e == SSL_ERROR_WANT_WRITE, left);
            continue;
        }
        long vr = SSL_get_verify_result(m_ssl);
        XLog_Message(6, 0, "SDK_LOG", "CSMPHttp::HttpsTalk SSL_connect[%d] verify[%ld:%s]\n", e, vr,
                     X509_verify_cert_error_string(vr));
        ERR_clear_error();
        ForgetSession(key);
        Close();
        return -99993;
    }
    X509* cert = SSL_get1_peer_certificate(m_ssl);
    if (!cert || SSL_get_verify_result(m_ssl) != X509_V_OK) {
        if (cert) X509_free(cert);
        ForgetSession(key);
        Close();
        return -99993;
    }
    if (SSL_session_reused(m_ssl)) g_resumed.fetch_add(1);
    X509_free(cert);
    return 0;
}

int HttpTransport::Send(const void* data, int len, int timeoutMs) {
    if (m_fd < 0) return -1;
    if (!m_tls) return SKT_Send(m_fd, data, len, timeoutMs);
    const char* p = static_cast<const char*>(data);
    int sent = 0;
    uint64_t start = RealMs();
    while (sent < len) {
        int r = SSL_write(m_ssl, p + sent, len - sent);
        if (r > 0) {
            sent += r;
            continue;
        }
        int e = SSL_get_error(m_ssl, r);
        int left = timeoutMs - (int)(RealMs() - start);
        if ((e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) && left > 0) {
            WaitFd(e == SSL_ERROR_WANT_WRITE, left);
            continue;
        }
        ERR_clear_error();
        return -1;
    }
    return 0;
}

int HttpTransport::Recv(void* buf, int size, int waitMs) {
    if (m_fd < 0) return -2;
    if (size <= 0) return 0;
    if (!m_tls) {
        int r = SKT_Recv(m_fd, buf, size, waitMs);
        return r < 0 ? -1 : r;
    }
    // Read first and wait only when the TLS layer has nothing: records already in its
    // buffer need no system call.
    for (int attempt = 0;; attempt++) {
        int r = SSL_read(m_ssl, buf, size);
        if (r > 0) return r;
        int e = SSL_get_error(m_ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (attempt > 0 || WaitFd(e == SSL_ERROR_WANT_WRITE, waitMs) <= 0) return 0;
            continue;
        }
        ERR_clear_error();
        // Only a close_notify ends the stream in order; a bare TCP close may be a truncation.
        return e == SSL_ERROR_ZERO_RETURN ? -1 : -2;
    }
}

void HttpTransport::Close() {
    if (m_ssl) {
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_ctx) {
        SSL_CTX_free(m_ctx);
        m_ctx = nullptr;
    }
    ERR_clear_error();
    if (m_fd >= 0) SKT_Close(m_fd);
    m_fd = -1;
}

} // namespace cloud_internal
