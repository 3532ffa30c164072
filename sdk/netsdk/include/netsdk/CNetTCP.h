/*
 * Supplies the TCP transport calls that the link base drives; the base cuts the received bytes
 * into packets and posts them to its parent.
 */
#pragma once
#include "netsdk/CNet.h"

namespace MNetSDK {

// Direct TCP link to a device.
class CNetTCP : public CNet {
public:
    CNetTCP(const char* address, int port);
    ~CNetTCP() override;

    int OnMsg(XMSG* msg) override;
    int Connect(int timeoutMs, int userValue, int seq) override;
    int Close() override;
    int Send(const void* data, int len, int timeoutMs) override;
    // By the base's contract 0 means nothing yet, unlike POSIX recv, so a peer's close has to come
    // back negative.
    int Recv(void* buf, int size, int timeoutMs) override;

private:
    int m_connectSeq;
};

} // namespace MNetSDK
