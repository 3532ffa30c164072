// Device ids as the status checker reads an address and a port from them ("host:port",
// "[v6]:port", a bare host): a split either fails or gives a host and a port 1..65535.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ZQAccountAPI/CDevStatusChecker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string id((const char*)data, size);
    std::string host;
    int port = 0;
    if (CDevStatusChecker::SplitAddress(id, host, port)) {
        if (host.empty() || port < 1 || port > 65535 || host.size() > id.size()) std::abort();
    }
    return 0;
}
