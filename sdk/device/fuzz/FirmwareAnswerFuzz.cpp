// A device's answers to the firmware version checks ("OPVersionList" and "OPVersionReq").
#include <cstdint>
#include <string>
#include "device/Firmware.h"

// Feeds the same bytes to both version parsers. Only a parser that returns 1 passes its filled
// record on to the matching block builder, so a builder never gets a refused answer's record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    SLocalUpgradeFile f;
    if (Firmware::CheckVersionList(text, size, "2020-01-01 00:00:00", &f) == 1)
        (void)Firmware::LocalBlock(f, 1700000000);
    SCloudUpgradeInfo c;
    std::string rep;
    if (Firmware::CheckVersionRep(text, size, "2020-01-01 00:00:00", "0123456789abcdef", &c, &rep) == 1)
        (void)Firmware::CloudBlock(c, "sub");
    return 0;
}
