// Configuration JSON from callers, wrapped into request bodies; the same bytes as a device's
// read reply, looked up for the member asked.
#include <cstdint>
#include <string>
#include "device/CDeviceConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    const std::string name = size ? text.substr(0, size % 24) : std::string();
    BuildSetConfigBody("Camera.Param", (int)(size % 3) - 1, text.c_str());
    BuildSetConfigBody(name.c_str(), 0, text.c_str());
    BuildGetConfigBody(name.c_str(), (int)(size % 5) - 1);
    ConfigReplyCarriesValues(text.c_str(), text.size(), "General.General", -1);
    ConfigReplyCarriesValues(text.c_str(), text.size(), "Camera.Param", (int)(size % 3));
    ConfigReplyCarriesValues((const char*)data, size, name, (int)(size % 4) - 1);
    return 0;
}
