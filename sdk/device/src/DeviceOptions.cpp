#include "device/DeviceOptions.h"
#include <cstring>
#include <string>
#include <cjson/cJSON.h>
#include "device/DeviceDefs.h"

int OptionReplyResult(const char* body, size_t len, int value, bool* ok) {
    int ret = -1;
    if (body && len > 0) {
        const std::string text(body, strnlen(body, len));
        if (cJSON* root = cJSON_Parse(text.c_str())) {
            const cJSON* r = cJSON_IsObject(root) ? cJSON_GetObjectItemCaseSensitive(root, "Ret") : nullptr;
            if (cJSON_IsNumber(r) && r->valuedouble >= 0 && r->valuedouble <= 100) ret = (int)r->valuedouble;
            cJSON_Delete(root);
        }
    }
    const bool good = ret >= 0 && ret <= 100;
    if (ok) *ok = good;
    if (!good) return EE_FAILED;
    return value == 2 ? ret : (ret == 100 ? 0 : EE_FAILED);
}
