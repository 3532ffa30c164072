#include <cstdio>
#include <cstring>

#include "ZQAccountAPI/CMediaDss.h"
#include "ZQAccountAPI/SDevStatus.h"
#include "ZQAccountAPI/ZQUtil.h"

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

int DssStreamNumber(int channel, int levelStream) { return channel * 2 + levelStream; }

std::string DssStreamName(int channel, int level, int levelStream) {
    int n = DssStreamNumber(channel, levelStream);
    return level == -1 ? std::to_string(n) : std::to_string(n) + "_" + std::to_string(level);
}

std::string DssPlaylistPath(const char* code, const char* serial, const char* clientId, const std::string& name) {
    return "/hls/" + ZQAccountAPI::EncodePathField(code) + "/" + ZQAccountAPI::EncodePathField(serial) + "/" +
           ZQAccountAPI::EncodePathField(clientId) + "/" + name + ".m3u8";
}

std::string DssPiecePath(const char* code, const char* serial, int number) {
    return "/download/" + ZQAccountAPI::EncodePathField(code) + "/" + ZQAccountAPI::EncodePathField(serial) + "/" +
           std::to_string(number) + ".ts";
}

}  // namespace ZQCloudAPI
