#include "shell/SdkSeam.h"
#include "TeskSDK/TeskSDK.h"

// Only the public C API: the application links either the SDK or the test double under it.
namespace SdkSeam {

namespace {
LogInitFn& Hook() {
    static LogInitFn f;
    return f;
}
} // namespace

int RegisterReceiver(IUIObject* obj) { return TESK_RegisterReceiver(obj); }

void UnRegisterReceiver(int id) {
    if (id > 0) TESK_UnRegisterReceiver(id);
}

int LogInit(int receiver, const char* server, int port, const char* logFile, int flags) {
    if (Hook()) return Hook()(receiver, server, port, logFile, flags);
    return Tesk_LogInit(receiver, server, port, logFile, flags);
}

void SetLogInitForTests(LogInitFn fn) { Hook() = std::move(fn); }

int InitLanguage(const char* path) { return TESK_InitLanguage(path); }

const char* TS(const char* key, const char* dflt) { return TESK_TS(key, dflt); }

} // namespace SdkSeam
