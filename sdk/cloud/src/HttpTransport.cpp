#include "HttpTransport.h"
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <chrono>
#include <cstring>
#include "base/XLog.h"
#include "base/XSocket.h"
#include "cloud/CCloudSettings.h"

namespace cloud_internal {

namespace {
// Real time bounds the socket waits; the exchange's own time rules read the SDK clock.
uint64_t RealMs() {
    using namespace std::chrono;
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IsIpLiteral(const char* host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host, buf) == 1 || inet_pton(AF_INET6, host, buf) == 1;
}
} // namespace

int HttpTransport::WaitFd(bool forWrite, int ms) {
    pollfd pf{m_fd, (short)(forWrite ? POLLOUT : POLLIN), 0};
    return poll(&pf, 1, ms < 0 ? 0 : ms);
}

int HttpTransport::Connect(const char* host, int port, int timeoutMs) {
    Close();
    m_fd = SKT_Connect(host, port, timeoutMs, 1);
    if (m_fd < 0) return -99993;
    if (!m_tls) return 0;

    m_ctx = SSL_CTX_new(TLS_client_method());
    if (!m_ctx) {
        XLog_Message(6, 0, "SDK_LOG", "CSMPHttp::HttpsTalk SSL_CTX_new[%ld]\n", (long)ERR_get_error());
        Close();
        return -99993;
    }
    SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(m_ctx);
    std::string ca = CCloudSettings::Instance().CaFile();
    if (!ca.empty() && SSL_CTX_load_verify_locations(m_ctx, ca.c_str(), nullptr) != 1)
        XLog_Message(6, 0, "SDK_LOG", "CSMPHttp::HttpsTalk CA file[%s] not loaded\n", ca.c_str());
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
        Close();
        return -99993;
    }
    X509* cert = SSL_get1_peer_certificate(m_ssl);
    if (!cert || SSL_get_verify_result(m_ssl) != X509_V_OK) {
        if (cert) X509_free(cert);
        Close();
        return -99993;
    }
    char subject[256], issuer[256];
    X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof subject);
    X509_NAME_oneline(X509_get_issuer_name(cert), issuer, sizeof issuer);
    XLog_Message(3, 0, "SDK_LOG", "CSMPHttp::HttpsTalk peer[%s] issuer[%s]\n", subject, issuer);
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
    if (SSL_pending(m_ssl) <= 0 && WaitFd(false, waitMs) <= 0) return 0;
    int r = SSL_read(m_ssl, buf, size);
    if (r > 0) return r;
    int e = SSL_get_error(m_ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return 0;
    ERR_clear_error();
    // Only a close_notify ends the stream in order; a bare TCP close may be a truncation.
    return e == SSL_ERROR_ZERO_RETURN ? -1 : -2;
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
