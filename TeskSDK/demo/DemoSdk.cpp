#include "DemoSdk.h"

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>

#include "TeskSDK/TeskErrorText.h"
#include "TeskSDK/XMainLoop.h"

namespace {
// As the phone chooses: Chinese when the current language names zh.
const char* Language() {
    const char* lang = std::getenv("LANG");
    return lang && std::strstr(lang, "zh") ? "zh" : "en";
}
} // namespace

std::string ErrorWords(int code) {
    char buf[128];
    return TESK_ErrorDescribe(code, Language(), buf, sizeof buf);
}

bool DemoSdk::Start(const char* prefix, ITeskSDKReceiver* recv) {
    std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
    if (!mkdtemp(tmpl.data())) return false;
    folder = tmpl;
    SInitParam init;
    std::memset(&init, 0, sizeof(init));
    init.appType = 4;
    std::strcpy(init.language, Language());
    TESK_Init(nullptr, &init, 0, nullptr, 0);
    receiver = TESK_RegisterReceiver(recv);
    TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, (folder + "/APPConfigs").c_str());
    TESK_SysInitLocalServer((folder + "/LocalDB.db").c_str());
    return true;
}

void DemoSdk::Stop() {
    TESK_UnRegisterReceiver(receiver);
    TESK_UnInit(1);
    XMainLoop::RunPending();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

SDBDeviceInfo DemoDeviceRecord(const MainJobOptions& d) {
    const std::string devId = d.host + ":" + std::to_string(d.port);
    SDBDeviceInfo rec;
    std::memset(&rec, 0, sizeof(rec));
    std::snprintf(rec.Devmac, sizeof(rec.Devmac), "%s", devId.c_str());
    std::snprintf(rec.Devname, sizeof(rec.Devname), "%s", devId.c_str());
    std::snprintf(rec.devIP, sizeof(rec.devIP), "%s", d.host.c_str());
    std::snprintf(rec.loginName, sizeof(rec.loginName), "%s", d.user.c_str());
    std::snprintf(rec.loginPsw, sizeof(rec.loginPsw), "%s", d.password.c_str());
    rec.nPort = d.port;
    return rec;
}
