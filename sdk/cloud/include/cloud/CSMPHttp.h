#pragma once
#include "base/XValues.h"
#include "cloud/CHttpProtocol.h"

// Result codes of an HTTP exchange.
enum {
    EHTTP_OK = 0,
    EHTTP_NO_HOST = -99999,
    EHTTP_CONNECT = -99993,
    EHTTP_SEND = -99987,
    EHTTP_RECV = -99988,
    EHTTP_SAVE_FILE = -99997,
    EHTTP_BAD_REPLY = -100000,
};

// Upload-progress message ids of multipart requests.
enum { EHTTP_MSG_UPLOAD_4 = 5030, EHTTP_MSG_UPLOAD_6_TAG1 = 6601, EHTTP_MSG_UPLOAD_6_TAG2 = 6603 };

// One blocking exchange on the calling thread; a new connection per call.
class CSMPHttp {
public:
    // A size of 100 or less means 2048000 bytes.
    explicit CSMPHttp(int bufferSize = 0);
    virtual ~CSMPHttp() {}

    // Plain TCP. out (may be null) receives a new XData with the reply content and one
    // reference, once the exchange got as far as receiving.
    int HttpTalk(CHttpProtocol* protocol, int timeoutMs, XData** out);
    // The same over TLS; the server's certificate chain and host name are verified.
    int HttpsTalk(CHttpProtocol* protocol, int timeoutMs, XData** out);

    int BufferSize() const { return m_bufferSize; }

private:
    int Talk(CHttpProtocol* protocol, int timeoutMs, XData** out, bool tls);
    int m_bufferSize;
};
