// The channel-name answer's data as a device or a broken SDK could fill it: the first byte
// picks the name count the answer claims, the rest is the data, in a buffer of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#include "list/ChannelNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int count = (int)(int8_t)data[0] * 3;
    std::vector<char> body(data + 1, data + size);
    const QStringList names = ChannelNames::parse(body.empty() ? nullptr : body.data(), body.size(), count);
    if (names.size() > ChannelNames::kMaxEntries) __builtin_trap();
    return 0;
}
