// A datagram answering the LAN search.
#include <cstdint>
#include <cstring>
#include "device/LanSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SDevSearchInfo rec;
    // The source is taken from the first bytes so that the address check is exercised.
    unsigned src = 0;
    if (size >= 4) std::memcpy(&src, data, 4);
    LanSearch::ParseAnswer(data, (int)size, src, &rec);
    LanSearch::ParseAnswer(data, (int)size, 0x0100007F, &rec);
    return 0;
}
