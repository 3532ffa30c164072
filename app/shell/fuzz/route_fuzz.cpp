// The routing-table text read for the default gateway.
#include <cstddef>
#include <cstdint>
#include <string>
#include "shell/NetHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    uint32_t gw = 0;
    ParseDefaultGateway(text, "wlan0", &gw);
    ParseDefaultGateway(text, "", nullptr);
    return 0;
}
