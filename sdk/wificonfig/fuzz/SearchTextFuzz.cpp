// Configuration texts as the quick configuration senders read them.
#include <cstddef>
#include <cstdint>
#include <string>
#include "wificonfig/QuickConfigSend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The copy adds the terminating zero that the raw input lacks; a zero inside the data ends the
    // text early.
    std::string text((const char*)data, size);
    QuickConfigBlock b{};
    if (ParseConfigTextPlain(text.c_str(), &b) == 0) {
        // Both arrays of the block hold 32 bytes, so a length outside 0 to 32 would send
        // concrete_package beyond them.
        if (b.nameLen > 32 || b.passwordLen > 32 || b.nameLen < 0 || b.passwordLen < 0) __builtin_trap();
        int lengths[kConfigMaxLengths];
        int n = concrete_package(lengths, &b);
        if (n > kConfigMaxLengths) __builtin_trap();
    }
    int l[4096];
    if (size < 1000) ConfigCycleLengths(text.c_str(), 76, l, 4096);
    return 0;
}
