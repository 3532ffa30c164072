#include <cstdio>
#include <cstring>

#include "ZQAccountAPI/CMediaDss.h"
#include "ZQAccountAPI/SDevStatus.h"

namespace ZQCloudAPI {

int ParsePlaylistServer(const char* body, std::string& host, int& port) {
    const char* at = body ? std::strstr(body, "http://") : nullptr;
    if (!at) return -3;
    char h[128] = {0};
    int p = 0;
    char slash = 0;
    if (std::sscanf(at, "http://%127[^:/\r\n]:%d%c", h, &p, &slash) != 3 || slash != '/' || p < 1 || p > 65535)
        return -3;
    // A playlist may only send the client to the cloud's own servers.
    if (!IsAllowedServer(h)) return -3;
    host = h;
    port = p;
    return 0;
}

}  // namespace ZQCloudAPI
