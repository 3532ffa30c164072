/*
 * Forwards calls to the SDK's receiver, log and language functions. LogInit() has one replaceable
 * path: a function set through SetLogInitForTests() takes its place until an empty one is set.
 */
#include "shell/SdkSeam.h"
#include "TeskSDK/UIBridge.h"
#include "base/CLanguage.h"
#include "base/XLogClient.h"

namespace SdkSeam {

namespace {
LogInitFn& Hook() {
    static LogInitFn f;
    return f;
}
} // namespace

int RegisterReceiver(IUIObject* obj) { return IOS_RegisterReceiver(obj, TESK_RESULT_SELECTOR); }

void UnRegisterReceiver(int id) {
    // Id 0 stands for no registration, so it can be passed here without effect.
    if (id) IOS_UnRegisterReceiver(id);
}

int LogInit(int receiver, const char* server, int port, const char* logFile, int flags) {
    if (Hook()) return Hook()(receiver, server, port, logFile, flags);
    return XBASIC::XLogClient::Init(receiver, server, port, logFile, flags);
}

void SetLogInitForTests(LogInitFn fn) { Hook() = std::move(fn); }

int InitLanguage(const char* path) { return CLanguage::Instance()->SetLangFile(path); }

const char* TS(const char* key, const char* dflt) { return CLanguage::Instance()->GetText(key, dflt); }

} // namespace SdkSeam
