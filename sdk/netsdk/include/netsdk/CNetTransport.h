#pragma once
#include <functional>
#include <string>
#include "netsdk/CNet.h"

namespace MNetSDK {

// The transport-relay link: every device packet goes to the relay server wrapped in a
// "POST /PrivateData" request naming source and destination and carrying the device's
// authorisation code; the relay's responses carry the device's byte stream.
class CNetTransport : public CNet {
public:
    CNetTransport(const char* destId, int port);
    ~CNetTransport() override;

    int OnMsg(XMSG* msg) override;
    int Connect(int timeoutMs, int userValue, int seq) override;
    int Close() override;
    int Send(const void* data, int len, int timeoutMs) override;
    int Recv(void* buf, int size, int timeoutMs) override;

    const std::string& SourceId() const { return m_source; }
    // The wrapped request of one packet (as Send puts it on the wire).
    std::string Wrap(const void* data, int len) const;

    enum { RESPONSE_BUF = 131072, READ_MAX = 32768 };

private:
    std::string m_dest;
    std::string m_source;
    std::string m_authCode;
    std::string m_host;
    int m_serverPort = 0;
    std::string m_raw;    // relay responses not complete yet
    std::string m_plain;  // unwrapped device bytes not handed out yet
    int m_connectSeq = 0;
};

// Cached authorisation code of a device for a service type (5: transport relay); empty when
// none. The account side installs the lookup; without one no code is known.
typedef std::function<std::string(const char* devId, int serviceType)> AuthCodeLookup;
void SetAuthCodeLookup(AuthCodeLookup fn);
std::string LookupAuthCode(const char* devId, int serviceType);

} // namespace MNetSDK
