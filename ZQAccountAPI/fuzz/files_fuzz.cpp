// Server replies of the file services: firmware check replies, server-given file names,
// cloud-media playlists. First byte picks the parser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ZQAccountAPI/CDevUpgradeFileV2.h"
#include "ZQAccountAPI/CMediaDss.h"

// The bytes are copied into a string to give the parsers a terminated text; a zero byte inside the
// input ends what they see early. Apart from the file name, results are not checked: the parsers
// only have to survive the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: {
        SUpgradeInfo rec("k");
        std::string digest;
        ParseUpgradeReply(text.c_str(), rec, digest);
        break;
    }
    case 1: {
        std::string s = SafeFileName(text.c_str());
        // A name holding either could lead out of the folder it is joined to.
        if (s.find("..") != std::string::npos || s.find('/') != std::string::npos) __builtin_trap();
        break;
    }
    default: {
        std::string host;
        int port = 0;
        ZQCloudAPI::ParsePlaylistServer(text.c_str(), host, port);
        ZQCloudAPI::ParsePlaylistDateMs(text.c_str());
        ZQCloudAPI::ParsePlaylistTargetMs(text.c_str());
        break;
    }
    }
    return 0;
}
