// Start, stop, attributes, account-mode switches and texts of the C API.
#include <cstdio>
#include <cstring>
#include "TeskApiCore.h"
#include "TeskSDK/TeskSDK.h"
#include "agent/CDeviceAgent.h"
#include "base/CLanguage.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XLogClient.h"
#include "base/XWorkers.h"
#include "media/CAudioPlayer.h"
#include "media/CDecoder.h"
#include "media/CDemuxer.h"
#include "media/FFmpegLog.h"
#include "media/IDecoder.h"
#include "cloud/CAppConfig.h"
#include "device/CDataCenter.h"
#include "device/CLocServer.h"
#include "device/CDeviceSettings.h"
#include "netsdk/NetLogin.h"
#include "netsdk/NetSDK.h"
#include "ZQAccountAPI/CCloudDeviceSide.h"
#include "ZQAccountAPI/CMpsClientV2.h"
#include "ZQAccountAPI/CNetDirectory.h"

namespace {

// Set by TESK_Init, cleared by TESK_UnInit; never both at once (the application stops the
// library, on a worker or the main thread, and starts it again after that has returned).
bool g_inited = false;

// How long TESK_UnInit waits for request threads still under way.
constexpr int kWorkerWaitMs = 5000;

void Trace(const char* entry) { std::printf("%s/%s\n", __FILE__, entry); }

// Cloud-media blocks are checked against the device's stream key, which the device manager
// keeps: the stored key first, then one made anew from the current login password.
std::string StreamKey(const std::string& devId, int attempt) {
    CDataCenter* dc = CDataCenter::Instance();
    if (!dc || devId.empty()) return std::string();
    SZString key;
    if (attempt == 0) dc->GetTsKey(&key, devId.c_str());
    else dc->MakeTsKey(&key, devId.c_str());
    return key.c_str();
}

void InstallStreamKeys() {
    char empty[9] = {0};
    MNetSDK::HashLoginPassword(empty, "");
    CDemuxer::SetEmptyPasswordKey(empty);
    CDemuxer::SetStreamKeySource(StreamKey);
}

// A live decoder takes its buffer profile from the device manager's login mode when it is
// made (the access-point mode plays with the short one): the decoder is told each mode the
// manager takes.
int FollowLoginMode(int result) {
    CDataCenter* dc = CDataCenter::Instance();
    TESKSDK_LIB::CDecoder::SetLoginMode(dc ? dc->GetLoginMode() : ELOGIN_MODE_LOCAL);
    return result;
}

} // namespace

bool TeskApi::Inited() { return g_inited; }

extern "C" {

int Tesk_LogInit(int receiver, const char* logServer, int logPort, const char* logFile, int flags) {
    Trace("Tesk_LogInit");
    return XBASIC::XLogClient::Init(receiver, logServer, logPort, logFile, flags);
}

int TESK_Init(const void* reserved, const SInitParam* init, int loginMode, const char* server, int port) {
    if (g_inited) return 0;
    g_inited = true;
    XBASIC::XBasicInit(5);
    // What FFmpeg prints (format dumps, codec warnings) joins the library's log.
    FFmpegLogToLibraryLog();
    std::printf("TeskSDK Version Time[%s %s]\n", __DATE__, __TIME__);
    std::string host;
    if (!server || !*server) {
        host = CDeviceSettings::Instance().P2PServerHost();
        port = 8765;
    } else {
        host = server;
    }
    // The device layer reaches the cloud (status, codes, the cloud account object) through this.
    ZQAccountAPI::InstallCloudDeviceSide();
    const unsigned mode = (loginMode >= 0 && loginMode <= 4) ? (unsigned)loginMode : 0u;
    const int r = CDataCenter::Create(const_cast<void*>(reserved), init, mode, "", host.c_str(), port);
    InstallStreamKeys();
    CDeviceAgent::Instance();
    return FollowLoginMode(r);
}

void TESK_UnInit(int flags) {
    Trace("TESK_UnInit");
    g_inited = false;
    // A P2P start under way would hold the shut-down for its time-outs: it gives up now.
    MNetSDK::AbortServerStarts();
    // Bit 0 alone would keep the push client, but a non-zero flags value also stops the
    // runtime it lives in: it goes in every case so nothing points into a deleted runtime.
    CMpsClientV2::ReleaseInstance();
    CDeviceAgent::ReleaseInstance();
    CNetDirectory::ReleaseInstance();
    CDemuxer::SetStreamKeySource(nullptr);
    CDataCenter::Destroy();
    FollowLoginMode(0);
    TESKSDK_LIB::CAppConfig::ReleaseInstance();
    // The request threads (cloud exchanges, look-ups, closing recordings) end before the
    // library does; one still waiting on a silent server after the limit is left to its own
    // time-out.
    if (const int left = XBASIC::JoinWorkers(kWorkerWaitMs))
        XLog_Message(3, 0, "SDK_LOG", "TESK_UnInit: %d request threads still running\n", left);
    if (flags != 0) {
        XBASIC::XBasicUnInit();
        // The players' decoders went with the runtime: their shared worker threads and the
        // sound device go too, so no thread outlives the library.
        ReleaseDecDriver();
        CAudioPlayer::CloseDevice();
        // The relay-proxy agent's threads and management socket end with the library too;
        // the next TESK_Init starts it again.
        CDeviceAgent::StopAgent();
    }
}

int TESK_InitNetSDK(int option) {
    Trace("TESK_InitNetSDK");
    CDataCenter* dc = CDataCenter::Instance();
    return dc ? dc->InitNetSDK(option) : -1;
}

int TESK_UnInitNetSDK() {
    Trace("TESK_UnInitNetSDK");
    if (CDataCenter* dc = CDataCenter::Instance()) dc->UnInitNetSDK();
    CNetDirectory::ReleaseInstance();
    return 0;
}

int TESK_CrashLog(const char* report) {
    CDataCenter* dc = CDataCenter::Instance();
    if (!dc) return 0;
    char tag[128];
    dc->GetLogUser(tag);
    tag[sizeof(tag) - 1] = 0;
    return XBASIC::XLogClient::CrashLog(tag, report ? report : "");
}

int TESK_InitLanguage(const char* path) { return CLanguage::Instance()->SetLangFile(path); }

const char* TESK_TS(const char* key, const char* dflt) { return CLanguage::Instance()->GetText(key, dflt); }

int TESK_RegisterReceiver(IUIObject* obj) { return IOS_RegisterReceiver(obj, TESK_RESULT_SELECTOR); }

void TESK_UnRegisterReceiver(int receiver) { IOS_UnRegisterReceiver(receiver); }

int TESK_GetIntAttr(int handle, int attr) { return XBASIC::GetIntAttr(handle, attr); }

int TESK_SetIntAttr(int handle, int attr, int value) { return XBASIC::SetIntAttr(handle, attr, value); }

int TESK_SetTeskIntAttr(int attr, int value) {
    std::printf("%s/%s[%d/%d]\n", __FILE__, "TESK_SetTeskIntAttr", attr, value);
    return XBASIC::SetIntAttr(CDataCenter::Handle(), attr, value);
}

int TESK_SetTeskStrAttr(int attr, const char* text) {
    std::printf("%s/%s[%d/%s]\n", __FILE__, "TESK_SetTeskStrAttr", attr, text ? text : "");
    return XBASIC::SetStrAttr(CDataCenter::Handle(), attr, text);
}

int TESK_SysInitServer(const char* serverList, int port) {
    CDataCenter* dc = CDataCenter::Instance();
    return dc ? FollowLoginMode(dc->InitServer(serverList, port)) : -1;
}

int TESK_SysInitLocalServer(const char* path) {
    CDataCenter* dc = CDataCenter::Instance();
    return dc ? FollowLoginMode(dc->InitLocalServer(path, 0)) : -1;
}

int TESK_SysInitAPServer(const char* path) {
    CDataCenter* dc = CDataCenter::Instance();
    if (!dc) return -1;
    char file[512];
    std::snprintf(file, sizeof(file), "%s.ap", path ? path : "");
    return FollowLoginMode(dc->InitLocalServer(file, 1));
}

void TESK_SetSecretKeeper(TESK_SecretKeep keep, TESK_SecretOpen open, TESK_SecretForget forget, void* ctx) {
    TESKSDK_LIB::SLocalSecretKeeper k;
    k.keep = keep;
    k.open = open;
    k.forget = forget;
    k.ctx = ctx;
    TESKSDK_LIB::SetLocalSecretKeeper(k);
}

} // extern "C"
