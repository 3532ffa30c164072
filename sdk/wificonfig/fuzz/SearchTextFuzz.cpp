// Device announcements and configuration texts as the quick configuration reads them.
#include <cstddef>
#include <cstdint>
#include <string>
#include "wificonfig/ConfigSearchRecord.h"
#include "wificonfig/QuickConfigSend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    QCFG::SearchRecord rec;
    QCFG::ParseSearchText(text.c_str(), &rec);
    if (rec.SN[sizeof rec.SN - 1] != 0 || rec.MAC[sizeof rec.MAC - 1] != 0) __builtin_trap();
    QuickConfigBlock b{};
    if (ParseConfigTextPlain(text.c_str(), &b) == 0) {
        if (b.nameLen > 32 || b.passwordLen > 32 || b.nameLen < 0 || b.passwordLen < 0) __builtin_trap();
        int lengths[kConfigMaxLengths];
        int n = concrete_package(lengths, &b);
        if (n > kConfigMaxLengths) __builtin_trap();
    }
    int l[4096];
    if (size < 1000) ConfigCycleLengths(text.c_str(), 76, l, 4096);
    return 0;
}
