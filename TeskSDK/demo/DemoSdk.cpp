/*
 * Sets up and tears down the SDK for the demo programs, and turns result codes and device options
 * into the forms they use. Start makes the folder, then hands the SDK three callbacks that share
 * one mutex-guarded map of passwords. Stop undoes this in order: the SDK ends first, then the
 * callbacks are withdrawn, the map is wiped and the folder is deleted.
 */
#include "DemoSdk.h"

#include <strings.h>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "TeskSDK/TeskErrorText.h"
#include "base/OSUtil.h"
#include "TeskSDK/XMainLoop.h"

namespace {
// As the phone chooses: Chinese when the current language names zh.
const char* Language() {
    const char* lang = std::getenv("LANG");
    return lang && std::strstr(lang, "zh") ? "zh" : "en";
}
// The device list's passwords stay in this process's memory: the list's file holds none, so a
// run that is killed leaves no password behind in its working folder.
std::mutex g_secretsLock;
std::map<std::string, std::string> g_secrets;

// Uses explicit_bzero because a plain memset before a free may be optimised away. The length stays
// as it was; callers hold g_secretsLock.
void Wipe(std::string& s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
}

int KeepSecret(void*, const char* kind, const char* id, const char* secret) {
    if (!kind || !id || !secret) return -1;
    std::lock_guard<std::mutex> g(g_secretsLock);
    // The newline keeps the two parts apart: "a" with "bc" and "ab" with "c" give different keys.
    std::string& slot = g_secrets[std::string(kind) + '\n' + id];
    // Cleared first, since the assignment may free the old buffer or overwrite only part of it.
    Wipe(slot);
    slot = secret;
    return 0;
}

int OpenSecret(void*, const char* kind, const char* id, char* out, int size) {
    if (!kind || !id || !out || size <= 0) return -1;
    std::lock_guard<std::mutex> g(g_secretsLock);
    auto it = g_secrets.find(std::string(kind) + '\n' + id);
    if (it == g_secrets.end()) return -1;
    // Cut to leave room for the NUL: a 10-byte secret with size 8 copies 7 bytes and returns 7. An
    // empty secret returns 0, an unknown one -1.
    const int n = (int)std::min<size_t>(it->second.size(), (size_t)size - 1);
    std::memcpy(out, it->second.data(), (size_t)n);
    out[n] = 0;
    return n;
}

void ForgetSecret(void*, const char* kind, const char* id) {
    if (!kind || !id) return;
    std::lock_guard<std::mutex> g(g_secretsLock);
    auto it = g_secrets.find(std::string(kind) + '\n' + id);
    if (it == g_secrets.end()) return;
    Wipe(it->second);
    g_secrets.erase(it);
}

void ForgetAllSecrets() {
    std::lock_guard<std::mutex> g(g_secretsLock);
    for (auto& [k, v] : g_secrets) Wipe(v);
    g_secrets.clear();
}

// TMPDIR when set (as mkdtemp's callers usually honour it), else /tmp.
std::string TempRoot() {
    const char* t = std::getenv("TMPDIR");
    return t && *t == '/' ? std::string(t) : std::string("/tmp");
}
} // namespace

std::string ErrorWords(int code) {
    char buf[128];
    return TESK_ErrorDescribe(code, Language(), buf, sizeof buf);
}

bool DemoSdk::Start(const char* prefix, ITeskSDKReceiver* recv) {
    std::string tmpl = TempRoot() + "/" + prefix + "_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so tmpl holds the real name only after this succeeds.
    if (!mkdtemp(tmpl.data())) return false;
    folder = tmpl;
    SInitParam init;
    std::memset(&init, 0, sizeof(init));
    init.appType = 4;
    std::strcpy(init.language, Language());
    TESK_Init(nullptr, &init, 0, nullptr, 0);
    receiver = TESK_RegisterReceiver(recv);
    TESK_SetSecretKeeper(&KeepSecret, &OpenSecret, &ForgetSecret, nullptr);
    TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, (folder + "/APPConfigs").c_str());
    TESK_SysInitLocalServer((folder + "/LocalDB.db").c_str());
    return true;
}

void DemoSdk::Stop() {
    TESK_UnRegisterReceiver(receiver);
    TESK_UnInit(1);
    // Runs what is still queued while the callbacks, the passwords and the folder exist.
    XMainLoop::RunPending();
    TESK_SetSecretKeeper(nullptr, nullptr, nullptr, nullptr);
    ForgetAllSecrets();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

SDBDeviceInfo DemoDeviceRecord(const MainJobOptions& d) {
    const std::string devId = d.host + ":" + std::to_string(d.port);
    SDBDeviceInfo rec;
    std::memset(&rec, 0, sizeof(rec));
    // This is host:port, the same string the demos pass as the device id in later calls.
    std::snprintf(rec.Devmac, sizeof(rec.Devmac), "%s", devId.c_str());
    std::snprintf(rec.Devname, sizeof(rec.Devname), "%s", devId.c_str());
    std::snprintf(rec.devIP, sizeof(rec.devIP), "%s", d.host.c_str());
    // 16 bytes fill a field without a NUL (longer ones were refused when given).
    OS::FieldCopy(rec.loginName, sizeof(rec.loginName), d.user.c_str());
    OS::FieldCopy(rec.loginPsw, sizeof(rec.loginPsw), d.password.c_str());
    rec.nPort = d.port;
    return rec;
}
