/*
 * Turns the "Ret" of a device's reply into the caller's result; a reply that cannot be read, or a
 * Ret outside 0 to 100, gives EE_FAILED.
 */
#include "device/DeviceOptions.h"
#include <cstring>
#include <string>
#include <cjson/cJSON.h>
#include "base/CXJson.h"
#include "device/DeviceDefs.h"
#include "netsdk/NetIPProtocol.h"

int OptionReplyResult(const char* body, size_t len, int value, bool* ok) {
    int ret = -1;
    if (body && len > 0) {
        const std::string text(body, strnlen(body, len));
        if (cJSON* root = cJSON_Parse(text.c_str())) {
            // "Ret" as every reply's is read (the one reader).
            int v = -1;
            if (MNetSDK::ReadRet(root, &v)) ret = v;
            cJSON_Delete(root);
        }
    }
    const bool good = ret >= 0 && ret <= 100;
    if (ok) *ok = good;
    if (!good) return EE_FAILED;
    // For value 2 the caller gets Ret itself, so 5 stays 5; otherwise only 100 counts as success.
    return value == 2 ? ret : (ret == 100 ? 0 : EE_FAILED);
}
