// A device's answer to a command sent as a device option.
#include <cstdint>
#include <initializer_list>
#include "device/DeviceOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool ok = false;
    for (int value : {0, 2}) (void)OptionReplyResult(reinterpret_cast<const char*>(data), size, value, &ok);
    return 0;
}
