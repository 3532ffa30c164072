#pragma once
#include <cstdint>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace cloud_internal {

// One connection of an exchange: plain TCP over the socket layer, or TLS on top of it
// with the certificate chain and the host name verified.
class HttpTransport {
public:
    explicit HttpTransport(bool tls) : m_tls(tls) {}
    ~HttpTransport() { Close(); }
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // 0, or -99993 when the connection or the TLS handshake and checks failed.
    int Connect(const char* host, int port, int timeoutMs);
    // 0 when all bytes went out within timeoutMs, else -1.
    int Send(const void* data, int len, int timeoutMs);
    // Bytes read (waiting up to waitMs), 0 when nothing came, -1 when the peer closed the
    // connection in order, -2 on an error (the connection is then unusable).
    int Recv(void* buf, int size, int waitMs);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int WaitFd(bool forWrite, int ms);
    bool m_tls;
    int m_fd = -1;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
};

// Handshakes of this process that resumed an earlier session (for tests and benchmarks).
int HttpTlsResumedCount();

// Called by an exchange each time a wait for reply bytes ended empty and it goes on
// waiting, with the reply bytes read so far and the monotonic time its limits were checked
// at: lets a test move a manual clock once the exchange is waiting (null: none).
using HttpWaitHook = void (*)(long long received, uint64_t monoMs);
void SetHttpWaitHook(HttpWaitHook hook);

} // namespace cloud_internal
