#pragma once
// The account object of cloud mode: serves the account requests of the C entry points with
// the account web services, the cloud login with the device list (5000) and the list
// refresh (5061). Each request runs on a thread of its own while it holds one of the
// process's two busy slots, so at most two blocking exchanges run at once; a request that
// finds both taken comes back to the object 50 ms later.
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "ZQAccountAPI/DevListWebService.h"
#include "device/CLocServer.h"

namespace TESKSDK_LIB {

class CServer : public CAccountServer {
public:
    enum { ATTR_SERVER_LIST = 10002, ATTR_SERVER_PORT = 10003, ATTR_SERVER_CHANGE = 10004 };

    CServer(const char* serverList, int port);
    ~CServer() override;
    int OnMsg(XMSG* msg) override;

    // The account's user id as the list service gave it for the stored user.
    static std::string GetUserId();
    // The 396-byte block that starts the transport server for the account: kind 1, user,
    // password, an empty field, user id, access host, port 6604, zeros.
    static std::vector<unsigned char> TransportStartBlock(const std::string& user, const std::string& pwd,
                                                          const std::string& userId, const std::string& host);
    // The add service's item for a device record; an empty address becomes "0.0.0.0".
    static ZQAccountAPI::SDevAddItem AddItemFromRecord(const SDBDeviceInfo& r);
    // Credentials and addresses, shared with the request threads.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Delay (ms) before a request that found no free busy slot is handled again.
constexpr int kBusyRetryMs = 50;

} // namespace TESKSDK_LIB
