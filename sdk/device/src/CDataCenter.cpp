/*
 * Keeps what a process knows about its devices: one session handle per device id, the device list
 * with its logins, key-value stores, per-device files and the table of devices found on the LAN.
 * Create puts up the single manager and starts the network layer; InitServer or InitLocalServer
 * then chooses the login mode and the account object. Requests, timers, search results and status
 * answers arrive as messages in OnMsg, which updates this state and answers the UI or the sending
 * object. Other threads also call the methods directly, so each group of state has a lock of its
 * own. Slow work, such as the background search and the Wi-Fi set-up, runs on separate threads
 * that report back through handles.
 */
#include "device/CDataCenter.h"
#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <ctime>
#include <mutex>
#include <string>
#include "base/CXJson.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XLogClient.h"
#include "base/XThread.h"
#include "base/XTimer.h"
#include "device/CDeviceSettings.h"
#include "device/CDeviceV2.h"
#include "device/CLocServer.h"
#include "device/CSynDevRecImage.h"
#include "device/DevIdUtil.h"
#include "device/DeviceUtil.h"
#include "device/IDeviceCloud.h"
#include "netsdk/CNetTransport.h"
#include "device/LanSearch.h"
#include "device/StoredPwd.h"
#include "netsdk/NetLogin.h"
#include "netsdk/NetSDK.h"

namespace {

// Written under g_createLock but read without it by Instance and Handle, hence atomic; null means
// there is no manager.
std::atomic<CDataCenter*> g_center{nullptr};
std::mutex g_createLock;

// Gives back a handle, not the pointer: the session is later ended through its handle. mainObject
// is 1 for the sessions of GetDevice and 0 for those of GetDownloadDevice.
int DefaultSessionFactory(const char* devId, int mainObject) {
    auto* d = new CDeviceV2(devId, mainObject);
    return d->GetHandle();
}
std::atomic<CDataCenter::SessionFactory> g_factory{&DefaultSessionFactory};

// A null source counts as an empty text.
void CopyField(char* dst, const char* src, int size) { OS::StrSafeCopy(dst, src ? src : "", size); }

// A user or password into its 16-byte field, whole or not at all: a value cut short would log in
// with another password, so one the field cannot hold leaves it empty and is said.
void PutLogin(char* field, size_t size, const char* value, const char* devId) {
    if (OS::FieldCopy(field, size, value) != 0)
        XLog_Message(6, 0, "SDK_LOG", "CDataCenter: a login of %s is longer than its %d bytes; not used\n",
                     devId ? devId : "", (int)size);
}

} // namespace

// ---------------------------------------------------------------- process-wide

int CDataCenter::Create(void*, const SInitParam* init, unsigned loginMode, const char* prefix, const char* server,
                        int port) {
    std::lock_guard<std::mutex> g(g_createLock);
    // A second Create succeeds without effect: the running manager keeps the parameters of the
    // first call.
    if (g_center.load()) return 0;
    auto* c = new CDataCenter(init);
    // Published before InitNetSDK, so Instance and Handle already answer while the network layer
    // comes up.
    g_center = c;
    // Without a server the constructor's host and port from the settings stay, and port is not
    // looked at; with one, port 0 means 80.
    if (server) {
        c->m_p2pServer = server;
        c->m_p2pPort = port == 0 ? 80 : port;
    }
    std::memset(&c->m_netParam, 0, sizeof(c->m_netParam));
    // A mode above 4 leaves the zeroed parameters, that is mode 0 and no prefix. The type is
    // unsigned, so a -1 passed in is a huge number and ends up here too.
    if (loginMode <= 4) {
        c->m_netParam.loginMode = (int)loginMode;
        OS::StrSafeCopy(c->m_netParam.prefix, prefix ? prefix : "", 32);
    }
    c->InitNetSDK(0);
    return 0;
}

void CDataCenter::Destroy() {
    std::lock_guard<std::mutex> g(g_createLock);
    CDataCenter* c = g_center.load();
    if (!c) return;
    // Sessions go first and each after the turn it may be running: a session handling a
    // reply holds the manager and would use it after it is deleted.
    c->DestroySessionsNow();
    // Lets go of sessions again, which catches one made since the line above, and then takes down
    // the network servers.
    c->UnInitNetSDK();
    if (const int waitMs = CDeviceSettings::Instance().ShutdownWaitMs()) XBASIC::SleepMs(waitMs);
    // Cleared before the object is destroyed, so a later Instance gives null and not a pointer to
    // a deleted manager.
    g_center = nullptr;
    XBASIC::DestroyObject(c->GetHandle());
}

CDataCenter* CDataCenter::Instance() { return g_center.load(); }

int CDataCenter::Handle() {
    CDataCenter* c = g_center.load();
    return c ? c->GetHandle() : -1;
}

// Concerns sessions made from now on; existing ones stay as they are. Null puts the default
// factory back.
void CDataCenter::SetSessionFactory(SessionFactory f) { g_factory = f ? f : &DefaultSessionFactory; }

CDataCenter::CDataCenter(const SInitParam* init) : XBASIC::CMSGObject(XBASIC::GetRunDriver(), 0, 0) {
    std::memset(m_logUser, 0, sizeof(m_logUser));
    m_logUser[0] = 'I';
    m_logUser[1] = '_';
    std::memset(&m_init, 0, sizeof(m_init));
    // Holds only when no init record is given: the copy on the next line replaces the whole
    // structure, appType included.
    m_init.appType = 4;
    if (init) std::memcpy(&m_init, init, sizeof(m_init));
    m_p2pServer = CDeviceSettings::Instance().P2PServerHost().c_str();
    m_p2pPort = CDeviceSettings::Instance().P2PServerPort();
    m_accountUser = CDeviceSettings::Instance().AccountUser().c_str();
    m_accountPassword = CDeviceSettings::Instance().AccountPassword().c_str();
    // Starts the periodic search: the handler of this message sets a 30 s timer for the next one,
    // so a single post keeps the cycle going.
    XBASIC::PostNew(GetHandle(), EMSG_LAN_SEARCH_PERIODIC);
}

CDataCenter::~CDataCenter() {
    // The handle is given up before the members are taken down, and -1 marks it as already freed.
    if (m_handle != -1) {
        XBASIC::FreeHandle(m_handle);
        m_handle = -1;
    }
    Stop();
    // Taking the handle and clearing it is one atomic step, so it is destroyed at most once. Both
    // -1 and 0 stand for no object.
    int up = m_upgradeHandle.exchange(-1);
    if (up > 0) XBASIC::DestroyObject(up);
    int acc = m_accountHandle.exchange(0);
    if (acc > 0) XBASIC::DestroyObject(acc);
    // Only a borrowed pointer: the local server is the object behind m_accountHandle and went with
    // it.
    m_locServer = nullptr;
    {
        XBASIC::XAutoLock g(m_recordLock);
        if (m_recordFile) {
            // The 6 s save timer of OnDeviceRecord can no longer be served, so records still
            // waiting for it are written here.
            if (m_recordSavePending) m_recordFile->Save();
            delete m_recordFile;
            m_recordFile = nullptr;
        }
    }
    {
        XBASIC::XAutoLock g(m_searchLock);
        m_searchTable.clear();
    }
    DelAllDevice();
    {
        XBASIC::XAutoLock g(m_downloadLock);
        for (auto& d : m_downloads) XBASIC::DestroyObjectAsyn(d.handle);
        m_downloads.clear();
    }
    XBASIC::XAutoLock g(m_kvLock);
    for (auto& kv : m_stores) delete kv.second;
    m_stores.clear();
}

// ---------------------------------------------------------------- network layer

int CDataCenter::InitNetSDK(int option) {
    // Lets PreOpenDssDevices begin again at "dss0", since earlier preparations do not outlive a
    // restart of the network layer.
    m_preOpenCount = 0;
    // Remembered so that the restart in OnMsg, when the app becomes active again, uses the same
    // option.
    m_netOption = option;
    MNetSDK::Init(&m_netParam);
    // The transport-relay link asks for the device's cached authorisation code.
    MNetSDK::SetAuthCodeLookup(
        [](const char* id, int kind) { return DeviceCloud()->GetAuthCode(id, kind, true); });
    // After a fresh Init the P2P server has to be started again, hence the reset before the call.
    // Outside cloud mode it stays off until InitServer starts it.
    m_p2pStarted = false;
    if (m_loginMode == ELOGIN_MODE_CLOUD) StartP2PServer();
    XLog_Message(3, 0, "SDK_LOG", "CDataCenter::InitNetSDK\n");
    return 0;
}

void CDataCenter::StartP2PServer() {
    // Only the caller that turns the flag from false to true posts the start. InitNetSDK and
    // UnInitNetSDK clear it, which allows the next start.
    if (m_p2pStarted.exchange(true)) return;
    // The P2P server object answers 11015; the server host travels as text, its port in param1.
    MNetSDK::PostMsg(MNetSDK::GetServerHandle(0), GetHandle(), MNetSDK::ECMD_START_STARTSERVER, m_p2pPort, 10000,
                     m_p2pServer.c_str(), nullptr, 0, 0);
}

void CDataCenter::UnInitNetSDK() {
    XLog_Message(3, 0, "SDK_LOG", "CDataCenter::UnInitNetSDK\n");
    // Sessions are let go before the servers go down. The cloud side's status and authorisation
    // codes are dropped last, so they are asked for anew after a restart.
    DelAllDevice();
    m_p2pStarted = false;
    MNetSDK::UnInitServers();
    DeviceCloud()->ClearStatus();
    DeviceCloud()->ClearAuthCodes();
}

// ---------------------------------------------------------------- sessions

int CDataCenter::GetDevice(const char* devId) {
    if (!devId) {
        XLog_Message(6, 0, "SDK_LOG", "CDataCenter::GetDevice Params Error\n");
        return 0;
    }
    // Held while the factory runs, so two threads asking for the same new id get one session. A
    // factory must therefore not wait for a thread that needs m_devLock.
    XBASIC::XAutoLock g(m_devLock);
    for (auto& e : m_devices)
        if (e.devId == devId) return e.handle;
    int h = g_factory.load()(devId, 1);
    if (h <= 0) return 0;
    m_devices.push_back({h, 0, devId});
    return h;
}

// Looks up only and creates nothing, which lets UpdateSearchTable notify open sessions without
// making one for each device found on the LAN.
int CDataCenter::GetDevice0(const char* devId) {
    if (!devId) {
        XLog_Message(6, 0, "SDK_LOG", "CDataCenter::GetDevice0 Params Error\n");
        return 0;
    }
    XBASIC::XAutoLock g(m_devLock);
    for (auto& e : m_devices)
        if (e.devId == devId) return e.handle;
    return 0;
}

// The entry leaves the list under the lock and the destruction is requested after it is released,
// so a GetDevice that follows makes a new session and does not get the dying one.
void CDataCenter::DelDevice(const char* devId) {
    if (!devId) return;
    int h = 0;
    {
        XBASIC::XAutoLock g(m_devLock);
        for (auto it = m_devices.begin(); it != m_devices.end(); ++it)
            if (it->devId == devId) {
                h = it->handle;
                m_devices.erase(it);
                break;
            }
    }
    if (h) XBASIC::DestroyObjectAsyn(h);
}

// Takes the handles of both lists first and destroys them with no lock held. DestroyObject waits
// for a running turn of the session, and that turn may itself call GetDevice; waiting under
// m_devLock would block both.
void CDataCenter::DestroySessionsNow() {
    std::vector<int> handles;
    {
        XBASIC::XAutoLock g(m_devLock);
        for (auto& e : m_devices) handles.push_back(e.handle);
        m_devices.clear();
    }
    {
        XBASIC::XAutoLock g(m_downloadLock);
        for (auto& d : m_downloads) handles.push_back(d.handle);
        m_downloads.clear();
    }
    for (int h : handles) XBASIC::DestroyObject(h);
}

// Takes one session at a time and releases the lock before asking for its destruction, so sessions
// added meanwhile are caught as well. Download sessions are in another list and stay.
void CDataCenter::DelAllDevice() {
    for (;;) {
        int h;
        {
            XBASIC::XAutoLock g(m_devLock);
            if (m_devices.empty()) break;
            h = m_devices.front().handle;
            m_devices.pop_front();
        }
        XBASIC::DestroyObjectAsyn(h);
    }
    m_preOpenCount = 0;
}

// Counted sessions kept apart from those of GetDevice. Each successful call needs one
// ReleaseDownloadDeviceLater; the handle stays valid as long as uses are left.
int CDataCenter::GetDownloadDevice(const char* devId) {
    if (!devId) return 0;
    XBASIC::XAutoLock g(m_downloadLock);
    for (auto& d : m_downloads)
        if (d.devId == devId) {
            d.uses++;
            return d.handle;
        }
    int h = g_factory.load()(devId, 0);
    if (h <= 0) return 0;
    m_downloads.push_back({devId, h, 1});
    return h;
}

// The use is given back only after 60 s, which keeps the session for a download that soon follows.
// Example: get (uses 1), release, get again within the minute (uses 2); the timer brings it to 1
// and the session lives on. At 0, OnMsg removes and destroys it.
void CDataCenter::ReleaseDownloadDeviceLater(const char* devId) {
    if (!devId) return;
    XBASIC::SetTimer(GetHandle(), new XMSG(EMSG_RELEASE_DOWNLOAD_DEVICE, 0, devId), 60000);
}

// Only posts to the sessions; each reconnects when it handles the message.
void CDataCenter::ReconnectAllDevice() {
    XLog_Message(3, 0, "SDK_LOG", "[%s]\n", "ReconnectAllDevice");
    XBASIC::XAutoLock g(m_devLock);
    for (auto& e : m_devices) XBASIC::PostNew(e.handle, EMSG_RECONNECT);
}

// ---------------------------------------------------------------- login modes

int CDataCenter::InitServer(const char* serverList, int port) {
    XLog_Message(3, 0, "SDK_LOG", "InitServer-%s[%s:%d]\n", "InitServer", serverList ? serverList : "", port);
    // AddDssPreReady fills its list from "dss0" again after a change of server.
    m_preReadyCount = 0;
    // Already in cloud mode with an account object: nothing changes, and a different serverList or
    // port is not taken over.
    if (m_loginMode == ELOGIN_MODE_CLOUD && m_accountHandle != 0) return 0;
    m_loginMode = ELOGIN_MODE_CLOUD;
    // Cleared before the account object is destroyed below, because the pointer may lead into that
    // very object.
    m_locServer = nullptr;
    DelAllDevice();
    ClearDevList();
    int old = m_accountHandle.exchange(0);
    if (old > 0) XBASIC::DestroyObject(old);
    m_accountHandle = DeviceCloud()->CreateCloudServer(serverList, port);
    StartP2PServer();
    return 0;
}

int CDataCenter::InitLocalServer(const char* file, int mode) {
    XLog_Message(3, 0, "SDK_LOG", "InitServer-%s[%d][%s]\n", "InitLocalServer", mode, file ? file : "");
    m_preReadyCount = 0;
    // Any mode other than 0 means AP. As in InitServer, a repeated call for the current mode
    // returns 0 and ignores a different file.
    int want = mode ? ELOGIN_MODE_AP : ELOGIN_MODE_LOCAL;
    if (want == m_loginMode && m_accountHandle != 0) return 0;
    DelAllDevice();
    ClearDevList();
    m_locServer = nullptr;
    int old = m_accountHandle.exchange(0);
    if (old > 0) XBASIC::DestroyObject(old);
    m_loginMode = want;
    auto* s = new TESKSDK_LIB::CLocServer(file, mode);
    m_locServer = s;
    m_accountHandle = s->GetHandle();
    // A damaged file is only reported: the mode has been switched and the new server is in use
    // either way.
    return s->FileWasDamaged() ? EE_STORE_DAMAGED : 0;
}

// Copies the whole m_logUser field, so out must have room for that many bytes.
void CDataCenter::GetLogUser(char* out) {
    if (!out) return;
    XBASIC::XAutoLock g(m_logLock);
    std::memcpy(out, m_logUser, sizeof(m_logUser));
}

int CDataCenter::GetAppType() { return m_init.appType; }

void CDataCenter::GetSource(SZString* out) {
    if (!out) return;
    char s[65];
    // Cut to at most 64 characters and ended with a NUL before it is used as text; an empty one
    // gives the default below.
    OS::StrSafeCopy(s, m_init.source, sizeof(s));
    *out = s[0] ? s : "zqshop";
}

void CDataCenter::GetLanguage(SZString* out) {
    if (!out) return;
    char s[33];
    OS::StrSafeCopy(s, m_init.language, sizeof(s));
    *out = s[0] ? s : "zh";
}

SZString CDataCenter::GetLanguageName() {
    SZString l;
    GetLanguage(&l);
    // Exactly "en" gives English; any other code, the default "zh" included, gives Chinese.
    return SZString(l == "en" ? "English" : "Chinese");
}

// A flag other than 0 gives 0. Otherwise the handle is -1 until ETESK_ATTR_UPDATE_FILE_PATH has
// created the upgrade object.
int CDataCenter::GetUpgradeHandle(int flag) { return flag ? 0 : m_upgradeHandle.load(); }

// ---------------------------------------------------------------- device list

int CDataCenter::SetDevList(SDBDeviceInfo* records, int count) {
    ClearDevList();
    std::string serials;
    {
        // Held while m_kvLock and m_pwdLock are taken below. To avoid a deadlock, code holding one
        // of those two must not ask for m_devListLock.
        XBASIC::XAutoLock g(m_devListLock);
        for (int i = 0; records && i < count; i++) {
            SDBDeviceInfo& r = records[i];
            // The id is used as text from here on, so a field filled to its last byte is ended
            // here.
            r.Devmac[sizeof(r.Devmac) - 1] = 0;
            // Only serial numbers go into the DNS query, joined as "id1;id2;"; devices known by
            // address are left out.
            if (GetDevIdKind(r.Devmac) == EDEVID_SERIAL) {
                serials += r.Devmac;
                serials += ";";
            }
            if (PasswordStoreOn()) {
                // Store 6 maps device ids to user names; SetDevPassword writes it. A stored name
                // replaces the one in the record.
                SZString user = GetStrValue(6, r.Devmac);
                if (!user.Empty()) PutLogin(r.loginName, sizeof(r.loginName), user, r.Devmac);
                // GetDevPassword takes m_pwdLock again on this thread, so the lock must allow
                // nested use.
                XBASIC::XAutoLock p(m_pwdLock);
                // Without a stored password the record keeps its own, so logins still work.
                if (m_pwdStore.Has(r.Devmac)) {
                    SZString pwd = GetDevPassword(r.Devmac);
                    PutLogin(r.loginPsw, sizeof(r.loginPsw), pwd, r.Devmac);
                }
                XLog_Message(3, 0, "SDK_LOG", "-password-set[%s/%s]\n", r.Devmac, "***");
            }
            if (!r.loginName[0]) CopyField(r.loginName, "admin", sizeof(r.loginName));
            m_devList.push_back(r);
        }
    }
    // In AP mode neither the DNS query nor the cloud media preparation is started.
    if (m_loginMode != ELOGIN_MODE_AP) {
        DeviceCloud()->StartDNSQuery(serials.c_str());
        PreOpenDssDevices();
    }
    return 0;
}

// Makes the list exactly one device long. A record the local server has under the same Devname
// replaces the given one as a whole, its login too.
int CDataCenter::SetAPDevice(const SDBDeviceInfo* record) {
    if (!record || m_loginMode != ELOGIN_MODE_AP || !m_locServer) return -1;
    DelAllDevice();
    SDBDeviceInfo r;
    std::memcpy(&r, record, sizeof(r));
    r.Devname[sizeof(r.Devname) - 1] = 0;
    SDBDeviceInfo stored;
    if (m_locServer->FindByName(r.Devname, &stored)) std::memcpy(&r, &stored, sizeof(r));
    SetDevList(&r, 1);
    return 0;
}

// Appends the record as it is. The stored login and the "admin" default are left to GetLoginInfo,
// which applies them when the login is read.
int CDataCenter::AddDevInfo(const SDBDeviceInfo* record) {
    if (!record) return -1;
    XBASIC::XAutoLock g(m_devListLock);
    m_devList.push_back(*record);
    return 0;
}

// Finds the record whose Devmac equals either the new record's Devmac or its Devname. The second
// test finds a device whose Devmac changes, when the old id travels in Devname.
int CDataCenter::ChangeDevInfo(const SDBDeviceInfo* record) {
    if (!record) return EE_FAILED;
    XBASIC::XAutoLock g(m_devListLock);
    for (auto& r : m_devList)
        if (strncmp(r.Devmac, record->Devmac, sizeof(r.Devmac)) == 0 ||
            strncmp(r.Devmac, record->Devname, sizeof(r.Devmac)) == 0) {
            // A changed record may carry another login, so the remembered refusal no longer
            // counts. It is erased under the old id, before the copy below overwrites it; strnlen
            // copes with an id that fills its field without a NUL.
            m_loginRefusals.erase(std::string(r.Devmac, strnlen(r.Devmac, sizeof(r.Devmac))));
            std::memcpy(&r, record, sizeof(r));
            return 0;
        }
    return EE_FAILED;
}

void CDataCenter::RemoveDevInfo(const char* devId) {
    if (!devId) return;
    XBASIC::XAutoLock g(m_devListLock);
    for (auto it = m_devList.begin(); it != m_devList.end(); ++it)
        if (strncmp(it->Devmac, devId, sizeof(it->Devmac)) == 0) {
            m_devList.erase(it);
            return;
        }
}

// With out null it only tells whether the device is listed. On failure out is left untouched.
int CDataCenter::GetDevInfo(const char* devId, SDBDeviceInfo* out) {
    if (!devId) return EE_FAILED;
    XBASIC::XAutoLock g(m_devListLock);
    for (auto& r : m_devList)
        if (strncmp(r.Devmac, devId, sizeof(r.Devmac)) == 0) {
            if (out) std::memcpy(out, &r, sizeof(r));
            return 0;
        }
    return EE_FAILED;
}

void CDataCenter::ClearDevList() {
    XBASIC::XAutoLock g(m_devListLock);
    m_devList.clear();
    m_loginRefusals.clear();
}

// Code 0 forgets the refusal. The map shares m_devListLock with the list because ClearDevList and
// ChangeDevInfo drop refusals together with records.
void CDataCenter::SetLoginRefusal(const char* devId, int code) {
    if (!devId) return;
    XBASIC::XAutoLock g(m_devListLock);
    if (code == 0) m_loginRefusals.erase(devId);
    else m_loginRefusals[devId] = code;
}

int CDataCenter::LoginRefusal(const char* devId) {
    if (!devId) return 0;
    XBASIC::XAutoLock g(m_devListLock);
    auto it = m_loginRefusals.find(devId);
    return it == m_loginRefusals.end() ? 0 : it->second;
}

int CDataCenter::DevListCount() {
    XBASIC::XAutoLock g(m_devListLock);
    return (int)m_devList.size();
}

// Gathers the login of a device: 0 when it is in the list, 1 when the record had to be built from
// the defaults. out, user and password may each be null.
int CDataCenter::GetLoginInfo(const char* devId, SDBDeviceInfo* out, SZString* user, SZString* password,
                              const char* defUser, const char* defPassword, int port) {
    SDBDeviceInfo tmp;
    if (!out) out = &tmp;
    if (!devId) devId = "";
    int result = 0;
    if (GetDevInfo(devId, out) != 0) {
        std::memset(out, 0, sizeof(*out));
        CopyField(out->Devmac, devId, sizeof(out->Devmac));
        CopyField(out->Devname, devId, sizeof(out->Devname));
        PutLogin(out->loginName, sizeof(out->loginName), defUser, devId);
        PutLogin(out->loginPsw, sizeof(out->loginPsw), defPassword, devId);
        // A port of 0 or more is taken as given. With -1, a device known by IPv4 address or domain
        // name gets 34567, while a serial number keeps the zeroed nPort.
        if (port >= 0 || IsIPv4Address(devId) || IsDomainName(devId)) out->nPort = port >= 0 ? port : 34567;
        result = 1;
    }
    // The record's user and password fill their 16 bytes without a NUL when they are that long.
    if (!PasswordStoreOn()) {
        if (!out->loginName[0]) CopyField(out->loginName, "admin", sizeof(out->loginName));
        if (user) *user = OS::FieldText(out->loginName, sizeof(out->loginName)).c_str();
        if (password) *password = OS::FieldText(out->loginPsw, sizeof(out->loginPsw)).c_str();
        return result;
    }
    // With the password store on, the user name comes from store 6, then from defUser, then
    // "admin", and replaces the one in the record.
    SZString u = GetStrValue(6, devId);
    if (u.Empty()) u = (defUser && *defUser) ? defUser : "admin";
    PutLogin(out->loginName, sizeof(out->loginName), u, devId);
    if (user) *user = OS::FieldText(out->loginName, sizeof(out->loginName)).c_str();
    bool stored;
    {
        XBASIC::XAutoLock g(m_pwdLock);
        // Asked separately because GetDevPassword gives an empty text both for a missing entry and
        // for one that cannot be decoded.
        stored = m_pwdStore.Has(devId);
    }
    // Without a stored password the record's own stays in use.
    if (stored) PutLogin(out->loginPsw, sizeof(out->loginPsw), GetDevPassword(devId), devId);
    if (password) *password = OS::FieldText(out->loginPsw, sizeof(out->loginPsw)).c_str();
    return result;
}

// ---------------------------------------------------------------- account

void CDataCenter::SetUserInfo(const char* user, const char* password) {
    XBASIC::XAutoLock g(m_accountLock);
    m_accountUser = user ? user : "";
    m_accountPassword = password ? password : "";
}

void CDataCenter::GetUserInfo(SZString* user, SZString* password) {
    XBASIC::XAutoLock g(m_accountLock);
    if (user) *user = m_accountUser;
    if (password) *password = m_accountPassword;
}

// ---------------------------------------------------------------- key-value stores

CKeyValue* CDataCenter::Store(int kind) {
    auto it = m_stores.find(kind);
    if (it != m_stores.end()) return it->second;
    auto* kv = new CKeyValue();
    m_stores[kind] = kv;
    return kv;
}

// Delay 0 writes now. A positive delay posts EMSG_SAVE_KEY_VALUES to the manager with the kind,
// and OnMsg then saves. A negative delay leaves the change in memory until some later save of the
// same store.
void CDataCenter::SaveStore(CKeyValue* kv, int kind, int delayMs) {
    if (delayMs == 0) kv->Save();
    else if (delayMs > 0) kv->DelaySave(GetHandle(), EMSG_SAVE_KEY_VALUES, kind, delayMs);
}

int CDataCenter::GetIntValue(int kind, const char* key, int dflt) {
    if (!key) return dflt;
    XBASIC::XAutoLock g(m_kvLock);
    return Store(kind)->GetIntValue(key, dflt);
}

SZString CDataCenter::GetStrValue(int kind, const char* key) {
    if (!key) return SZString();
    XBASIC::XAutoLock g(m_kvLock);
    return Store(kind)->GetValue(key, "");
}

void CDataCenter::SetIntValue(int kind, const char* key, int value, int delayMs) {
    if (!key) return;
    XBASIC::XAutoLock g(m_kvLock);
    CKeyValue* kv = Store(kind);
    kv->SetIntValue(key, value);
    SaveStore(kv, kind, delayMs);
}

void CDataCenter::SetStrValue(int kind, const char* key, const char* text, int delayMs) {
    if (!key) return;
    XBASIC::XAutoLock g(m_kvLock);
    CKeyValue* kv = Store(kind);
    kv->SetValue(key, text ? text : "");
    SaveStore(kv, kind, delayMs);
}

void CDataCenter::RemoveValue(int kind, const char* key, int delayMs) {
    if (!key) return;
    XBASIC::XAutoLock g(m_kvLock);
    CKeyValue* kv = Store(kind);
    kv->Remove(key);
    SaveStore(kv, kind, delayMs);
}

void CDataCenter::LoadStore(int kind, const char* path) {
    XBASIC::XAutoLock g(m_kvLock);
    Store(kind)->SetFile(path);
}

// ---------------------------------------------------------------- other stores

void CDataCenter::GetTsKey(SZString* out, const char* devId) {
    if (!out || !devId) return;
    // Default answer for an id without a key; keys are at most 8 characters long, so none can
    // equal it.
    const char* marker = "PWD_IS_NULL_***$$$$&&&&&";
    {
        XBASIC::XAutoLock g(m_kvLock);
        *out = m_tsKeys.GetValue(devId, marker);
    }
    // Called after m_kvLock is released: MakeTsKey reaches m_devListLock through GetLoginInfo, and
    // SetDevList takes these two locks in the opposite order.
    if (*out == marker) MakeTsKey(out, devId);
}

void CDataCenter::MakeTsKey(SZString* out, const char* devId) {
    if (!out || !devId) return;
    SZString user, pwd;
    GetLoginInfo(devId, nullptr, &user, &pwd, "", "", -1);
    // Eight characters of hash and a NUL.
    char h[9] = {0};
    MNetSDK::HashLoginPassword(h, pwd.c_str());
    std::string hash(h, 8);
    {
        XBASIC::XAutoLock g(m_kvLock);
        m_tsKeys.SetValue(devId, hash.c_str());
        m_tsKeys.Save();
    }
    *out = hash.c_str();
}

int CDataCenter::GetDssSupportHistory(const char* devId) {
    if (!devId) return -1;
    XBASIC::XAutoLock g(m_kvLock);
    // -1 means nothing has been recorded for the device yet.
    return m_dssHistory.GetIntValue(devId, -1);
}

void CDataCenter::SetDssSupportHistory(const char* devId, int value) {
    if (!devId) return;
    XBASIC::XAutoLock g(m_kvLock);
    m_dssHistory.SetIntValue(devId, value);
    m_dssHistory.Save();
}

// Remembers up to three ids under "dss0" to "dss2". The result is 1 for an id just added and also
// when three are already held, 0 for a null id or one already listed. Example: with one id held,
// the same id gives 0; another is stored as "dss1", the count becomes 2 and the result is 1.
int CDataCenter::AddDssPreReady(const char* devId) {
    if (!devId) return 0;
    XBASIC::XAutoLock g(m_kvLock);
    if (m_preReadyCount > 2) return 1;
    char key[16];
    for (int i = 0; i < m_preReadyCount; i++) {
        std::snprintf(key, sizeof(key), "dss%d", i);
        if (m_preReady.GetValue(key, "") == devId) return 0;
    }
    std::snprintf(key, sizeof(key), "dss%d", m_preReadyCount);
    m_preReady.SetValue(key, devId);
    m_preReady.Save();
    m_preReadyCount++;
    return 1;
}

// Prepares cloud media for the remembered ids, including those read back from the file of an
// earlier run. It goes on where the last call stopped and ends at the first empty key: with "dss0"
// and "dss1" filled, the first call opens two and returns 2, and a repeat opens nothing more.
int CDataCenter::PreOpenDssDevices() {
    if (m_loginMode == ELOGIN_MODE_AP) return m_preOpenCount;
    for (int i = m_preOpenCount; i <= 2; i++) {
        char key[16];
        std::snprintf(key, sizeof(key), "dss%d", i);
        SZString v;
        {
            // Held for the lookup only, so the cloud call below runs without it.
            XBASIC::XAutoLock g(m_kvLock);
            v = m_preReady.GetValue(key, "");
        }
        if (v.Empty()) break;
        m_preOpenCount++;
        DeviceCloud()->DssPreOpenHls(v, 0, 1);
    }
    return m_preOpenCount;
}

int CDataCenter::SetDevPassword(const char* devId, const char* user, const char* password) {
    if (!devId || !user || !password) return -1;
    // Written before m_pwdLock is taken, so m_kvLock is not requested while holding it. The user
    // name goes to store 6, the scrambled password to a store of its own; both are saved at once.
    SetStrValue(6, devId, user, 0);
    XBASIC::XAutoLock g(m_pwdLock);
    XLog_Message(3, 0, "SDK_LOG", "setdev-password[%s/%s]\n", devId, "***");
    char buf[128];
    std::memset(buf, 0, sizeof(buf));
    StoredPwdEncode(buf, password);
    m_pwdStore.SetValue(devId, buf);
    m_pwdStore.Save();
    return 0;
}

// An empty text for a device without a stored password, and also for a stored text that does not
// decode.
SZString CDataCenter::GetDevPassword(const char* devId) {
    if (!devId) return SZString();
    XBASIC::XAutoLock g(m_pwdLock);
    SZString v = m_pwdStore.GetValue(devId, "");
    if (v.Empty()) return v;
    char buf[128];
    std::memset(buf, 0, sizeof(buf));
    StoredPwdDecode(buf, v, sizeof(buf));
    return SZString(buf);
}

void CDataCenter::EnablePasswordStore(const char* path) {
    XLog_Message(3, 0, "SDK_LOG", "-password---ETESK_ATTR_USER_PWD_DB\n");
    XBASIC::XAutoLock g(m_pwdLock);
    m_pwdStoreOn = 1;
    OS::MakeDirs(path);
    m_pwdStore.SetFile(path);
    // The maker's test devices get their passwords only where a deployment names their host.
    std::string host = CDeviceSettings::Instance().TestDeviceHost();
    if (host.empty()) return;
    std::string first = host + ":34565";
    // The first entry shows that the seeding was done before. Passwords changed since then are
    // therefore not overwritten on the next start.
    if (!m_pwdStore.GetValue(first.c_str(), "").Empty()) return;
    const char* const seeds[][2] = {{":34565", "374374"}, {":34566", "385385"}, {":34678", "396396"}};
    for (auto& s : seeds) {
        char buf[128];
        std::memset(buf, 0, sizeof(buf));
        // A setting named "TestDevicePassword" plus the port suffix takes the place of the
        // built-in value.
        StoredPwdEncode(buf, CDeviceSettings::Instance().Get(std::string("TestDevicePassword") + s[0], s[1]).c_str());
        m_pwdStore.SetValue((host + s[0]).c_str(), buf);
    }
    m_pwdStore.Save();
}

// ---------------------------------------------------------------- per-device files

std::string CDataCenter::ConfigFolder() {
    XBASIC::XAutoLock g(m_pathLock);
    return m_configFolder.c_str();
}

std::string CDataCenter::CfgFilePath(const char* devId, const char* name) {
    std::string folder;
    {
        XBASIC::XAutoLock g(m_pathLock);
        folder = m_cfgFolder.c_str();
    }
    // Device "ab" with name "Record" gives ".ab_Record.txt" in the configuration folder. Both
    // parts go through SafeFileText, so an id with a path separator stays inside it. Paths are
    // limited to 511 characters.
    std::string f = folder + "." + SafeFileText(devId) + "_" + SafeFileText(name) + ".txt";
    if (f.size() >= 512) f.resize(511);
    return f;
}

int CDataCenter::WriteCfgFile(const char* devId, const char* name, const char* text) {
    if (!text) return -1;
    std::string path = CfgFilePath(devId, name);
    XBASIC::XAutoLock g(m_cfgFileLock);
    XLog_Message(3, 0, "SDK_LOG", "CDataCenter::WriteCfgFile[%s]\r\n", text);
    size_t n = std::strlen(text);
    // Gives the number of bytes written, or 0 when writing failed; a null text has already
    // returned -1.
    return OS::WriteFileAtomic(path.c_str(), text, n) == 0 ? (int)n : 0;
}

int CDataCenter::RemoveCfgFile(const char* devId, const char* name) {
    std::string path = CfgFilePath(devId, name);
    XBASIC::XAutoLock g(m_cfgFileLock);
    // A file that is not there counts as removed.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : -1;
}

int CDataCenter::ReadCfgFile(const char* devId, const char* name, SZString* out) {
    std::string path = CfgFilePath(devId, name);
    XBASIC::XAutoLock g(m_cfgFileLock);
    char* text = nullptr;
    long n = OS::ReadFile(path.c_str(), &text);
    if (out) *out = (n > 0 && text) ? text : "";
    if (n > 0 && text) XLog_Message(3, 0, "SDK_LOG", "CDataCenter::ReadCfgFile[%s]\r\n", text);
    // ReadFile's buffer belongs to this method and is released on each path; deleting null is
    // harmless. A missing or empty file gives an empty text and 0.
    delete[] text;
    return n > 0 ? (int)n : 0;
}

// ---------------------------------------------------------------- record file

int CDataCenter::GetDeviceDB(const char* devId, SDeviceDB* out) {
    if (!devId || !out) return -1;
    XBASIC::XAutoLock g(m_recordLock);
    if (!m_recordFile) return -1;
    if (m_recordFile->GetItem(devId, out) == 0) return 0;
    if (IsSerialNumber(devId)) return -1;
    SZString sn = GetStrValue(5, devId);
    if (sn.Empty()) return -1;
    // The record must itself name this serial number, otherwise it is not taken as the device's.
    if (m_recordFile->GetItem(sn, out) == 0 && out->serial == sn.c_str()) return 0;
    return -1;
}

int CDataCenter::RemoveDeviceDB(const char* devId) {
    if (!devId) return -1;
    XBASIC::XAutoLock g(m_recordLock);
    if (!m_recordFile) return -1;
    // Setting a null record removes the entry. If there is none under devId, the serial number
    // from store 5 is tried as in GetDeviceDB.
    if (m_recordFile->SetItem(devId, nullptr) == 0) {
        m_recordFile->Save();
        return 0;
    }
    if (IsSerialNumber(devId)) return -1;
    SZString sn = GetStrValue(5, devId);
    if (sn.Empty()) return -1;
    SDeviceDB rec;
    if (m_recordFile->GetItem(sn, &rec) == 0 && rec.serial == sn.c_str() && m_recordFile->SetItem(sn, nullptr) == 0) {
        m_recordFile->Save();
        return 0;
    }
    return -1;
}

int CDataCenter::DelDeviceDB(const char* devId) {
    // Has to come first: it needs the address-to-serial entry of store 5 that the next line
    // removes.
    RemoveDeviceDB(devId);
    RemoveValue(5, devId, 0);
    return 0;
}

// ---------------------------------------------------------------- LAN search table

XAutoRef<XMSG> CDataCenter::GetSearchByMsg(XMSG* req) {
    auto a = MakeRef<XMSG>(req->id, 0, 0, 0, nullptr, "", nullptr, req->seq, req->hUser);
    a->sender = -1;
    if (req->param1 == 0 && m_lastSearchTime.load() != 0) {
        std::vector<SDevSearchInfo> t = SearchTable();
        if (!t.empty()) {
            int bytes = (int)(t.size() * sizeof(SDevSearchInfo));
            // The last argument 1 makes a copy, since t is gone when this method returns.
            auto* d = new XData(t.data(), bytes, 1);
            SetMsgObject(a.Get(), d);
            a->pData = d->data;
            a->param1 = bytes;
            a->param2 = (int)t.size();
            return a;
        }
    }
    // The listening time in milliseconds: 0 or less gives 400, and more than 1000 is cut to 1000,
    // so 5000 becomes 1000.
    int window = req->param1 <= 0 ? 400 : (req->param1 > 1000 ? 1000 : req->param1);
    const int cap = 64 * (int)sizeof(SDevSearchInfo);
    char* buf = new char[cap];
    std::memset(buf, 0, (size_t)cap);
    int len = 0;
    const int rc = LanSearch::Search(buf, cap, &len, window);
    const bool ok = rc == 0;
    XLog_Message(3, 0, "SDK_LOG", "CDataCenter::GetSearchByMsg: SearchDevices() return [%d]\n", ok ? 1 : 0);
    if (ok && len > 0) UpdateSearchTable((SDevSearchInfo*)buf, len / (int)sizeof(SDevSearchInfo));
    // The last argument 0 hands buf over to the XData, so it is not deleted here.
    auto* d = new XData(buf, cap, 0);
    SetMsgObject(a.Get(), d);
    a->pData = d->data;
    // A busy answer port is reported as such; every other search failure becomes EE_FAILED.
    a->param1 = ok ? len : (rc == EE_SEARCH_PORT_BUSY ? rc : EE_FAILED);
    a->param2 = len / (int)sizeof(SDevSearchInfo);
    return a;
}

// Merges found devices into the table, keyed by MAC, and tells their open sessions. Calls with
// null and 0 are meaningful too: they record that a search has finished, which ends the waiting in
// GetSearchResult.
void CDataCenter::UpdateSearchTable(const SDevSearchInfo* records, int count) {
    std::vector<std::string> found;
    {
        XBASIC::XAutoLock g(m_searchLock);
        uint64_t now = XBASIC::NowMs();
        for (int i = 0; records && i < count; i++) {
            SDevSearchInfo r;
            // Works on a copy, so the text fields can be ended without touching the caller's const
            // records.
            std::memcpy(&r, &records[i], sizeof(r));
            r.MAC[sizeof(r.MAC) - 1] = 0;
            r.SN[sizeof(r.SN) - 1] = 0;
            r.HostName[sizeof(r.HostName) - 1] = 0;
            // Without a MAC there is no key, and without a TCP port no way to connect.
            if (!r.MAC[0] || r.TCPPort <= 0) continue;
            bool replaced = false;
            for (auto& e : m_searchTable)
                if (std::strcmp(e.info.MAC, r.MAC) == 0) {
                    e.info = r;
                    e.time = now;
                    replaced = true;
                    break;
                }
            // A record with this serial number can refresh an entry but is not added as a new one.
            if (!replaced && std::strcmp(r.SN, "1368e9a2601b037d") != 0) m_searchTable.push_back({now, r});
            found.push_back(r.SN);
        }
        m_lastSearchTime = XBASIC::NowMs();
        // 0 is reserved for "no search has finished yet", so a clock reading of 0 is stored as 1.
        if (m_lastSearchTime == 0) m_lastSearchTime = 1;
    }
    // Runs after m_searchLock is released, because GetDevice0 takes another lock. Only devices
    // with an open session are told, at the head of the session's queue.
    for (auto& sn : found) {
        int h = GetDevice0(sn.c_str());
        if (!h) continue;
        auto m = MakeRef<XMSG>(EMSG_LAN_CHECK, 0, nullptr, 0, 0);
        int r = XBASIC::CallByHandle(h, -1, [&](XBASIC::CMSGObject* o) { return o->PostMsgToHead(m.Get()); });
        if (r == 0) m.Detach(); // the queue owns it now
    }
}

int CDataCenter::GetSearchResult(const char* serial, SDevSearchInfo* out, bool waitForFirstSearch) {
    if (!serial || !*serial) return EE_FAILED;
    // The search finds devices by serial number: a device known by its address is never
    // found by waiting for the first search, so it is looked up once.
    const int looks = IsSerialNumber(serial) && waitForFirstSearch ? 60 : 1;
    // At most 60 looks 50 ms apart: also ends under a clock that does not move.
    uint64_t start = XBASIC::MonoMs();
    for (int look = 0; look < looks; look++) {
        {
            XBASIC::XAutoLock g(m_searchLock);
            for (auto& e : m_searchTable)
                if (std::strcmp(e.info.SN, serial) == 0) {
                    // An entry counts for 64 s, a little over two of the 30 s search rounds, so
                    // one missed answer does not drop a device.
                    if (XBASIC::NowMs() - e.time < 64000) {
                        if (out) std::memcpy(out, &e.info, sizeof(*out));
                        return 0;
                    }
                    return EE_FAILED;
                }
            // A search has finished without this device, so waiting longer is pointless.
            if (m_lastSearchTime.load() != 0) return EE_FAILED;
        }
        if (look + 1 == looks || XBASIC::MonoMs() - start >= 3000) break;
        XBASIC::SleepMs(50);
    }
    if (looks == 1) return EE_FAILED;
    uint64_t expected = 0;
    // Nothing finished within the wait. A time is set so that later callers fail at once and do
    // not wait 3 s each; the exchange acts only on 0 and so keeps a time that a search has just
    // stored.
    m_lastSearchTime.compare_exchange_strong(expected, XBASIC::NowMs() ? XBASIC::NowMs() : 1);
    return EE_FAILED;
}

void CDataCenter::OnDeleteDevsSearch(const char* serial) {
    if (!serial) return;
    XLog_Message(3, 0, "SDK_LOG", "CDataCenter::OnDeleteDevsSearch[%s]\n", serial);
    XBASIC::XAutoLock g(m_searchLock);
    for (auto it = m_searchTable.begin(); it != m_searchTable.end(); ++it)
        if (std::strcmp(it->info.SN, serial) == 0) {
            m_searchTable.erase(it);
            return;
        }
}

std::vector<SDevSearchInfo> CDataCenter::SearchTable() {
    XBASIC::XAutoLock g(m_searchLock);
    std::vector<SDevSearchInfo> v;
    for (auto& e : m_searchTable) v.push_back(e.info);
    return v;
}

// Three searches of 1 s, each reported by its own message. The thread holds the manager's handle,
// not its pointer, so the manager may be destroyed meanwhile; the failing post then ends the loop.
void* CDataCenter::SearchThread(void* arg) {
    int h = (int)(intptr_t)arg;
    for (int round = 0; round < 3; round++) {
        const int cap = 20 * (int)sizeof(SDevSearchInfo);
        char* buf = new char[cap];
        std::memset(buf, 0, (size_t)cap);
        int len = 0;
        LanSearch::SearchDevices(buf, cap, &len, 1000);
        int posted;
        if (len > 0) {
            auto* d = new XData(buf, cap, 0);
            posted = XBASIC::PostNew(h, EMSG_LAN_SEARCH_RESULT, len, 0, 0, nullptr, d, 0, 0, -1, d->data);
        } else {
            delete[] buf;
            // An empty round is reported too, because the table has to learn that a search took
            // place.
            posted = XBASIC::PostNew(h, EMSG_LAN_SEARCH_RESULT, 0);
        }
        // The data center has gone (the library is shutting down): nobody wants the rest.
        if (posted != 0) break;
    }
    return nullptr;
}

void CDataCenter::StartBackgroundSearch() {
    // Needs all three: search enabled by message, app state 0 and the setting for periodic
    // searches.
    if (m_lanSearchEnabled != 1 || m_suspend != 0) return;
    if (!CDeviceSettings::Instance().PeriodicLanSearch()) return;
    XBASIC::XThread t;
    t.CreateThread(&CDataCenter::SearchThread, (void*)(intptr_t)GetHandle(), 1);
}

// ---------------------------------------------------------------- attributes

SZString CDataCenter::GetStrAttr(int attr) {
    if (attr == ETESK_ATTR_RECORD_FILE_TEXT) {
        XBASIC::XAutoLock g(m_recordLock);
        const char* t = m_recordFile ? m_recordFile->ToString() : nullptr;
        return SZString(t ? t : "");
    }
    return XBASIC::CMSGObject::GetStrAttr(attr);
}

int CDataCenter::GetAttr(int attr, void* inout) {
    if (attr == ETESK_ATTR_SEARCH_HOST && inout) {
        char* io = (char*)inout;
        char serial[64];
        // The same buffer brings the serial number in and takes the address out, so the serial
        // number is copied first. The caller's buffer must hold at least 16 bytes.
        OS::StrSafeCopy(serial, io, sizeof(serial));
        SDevSearchInfo rec;
        int r = GetSearchResult(serial, &rec);
        if (r == 0) IPToText(rec.HostIP, io, 16);
        return r;
    }
    return XBASIC::CMSGObject::GetAttr(attr, inout);
}

void CDataCenter::OnIntAttr(int attr, int value) {
    switch (attr) {
    case ETESK_ATTR_AUTO_DOWNLOAD:
        XBASIC::PostNew(m_upgradeHandle.load(), EMSG_UPGRADE_AUTO_DOWNLOAD, value);
        break;
    case ETESK_ATTR_EVENT_LISTENER: m_eventListener = value; break;
    case ETESK_ATTR_SET_NET_TYPE: SetNetType(value); break;
    default: break; // 11 (forced login encryption) is read back from the attribute map
    }
}

void CDataCenter::OnStrAttr(int attr, const char* text) {
    switch (attr) {
    case ETESK_ATTR_TEXT1: m_text1 = text; break;
    case ETESK_ATTR_CONFIG_PATH: SetConfigPath(text); break;
    case ETESK_ATTR_UPDATE_FILE_PATH:
        XLog_Message(3, 0, "SDK_LOG", "ETESK_ATTR_UPDATE_FILE_PATH[%s]\n", text);
        // The upgrade object is made once; a later path does not replace it. When creation gave
        // -1, the next path tries again.
        if (m_upgradeHandle.load() == -1) m_upgradeHandle = DeviceCloud()->CreateUpgradeObject(text);
        break;
    case ETESK_ATTR_FOLDER9:
        m_folder9 = text;
        OS::MakeDirs(text);
        break;
    case ETESK_ATTR_USER_PWD_DB: EnablePasswordStore(text); break;
    default: break;
    }
}

void CDataCenter::SetConfigPath(const char* text) {
    if (!text) text = "";
    char folder[512];
    size_t n = std::strlen(text);
    // Brings the path to the form with a separator at its end, since file names are simply
    // appended below.
    if (n && (text[n - 1] == '/' || text[n - 1] == '\\')) std::snprintf(folder, sizeof(folder), "%s", text);
    else std::snprintf(folder, sizeof(folder), "%s/", text);
    XLog_Message(3, 0, "SDK_LOG", "ETESK_ATTR_CONFIG_PATH[%s]\n", folder);
    OS::MakeDirs(folder);
    std::string cfg = std::string(folder) + "XConfigFiles/";
    OS::MakeDirs(cfg.c_str());
    {
        XBASIC::XAutoLock g(m_pathLock);
        m_configFolder = folder;
        m_cfgFolder = cfg.c_str();
    }
    {
        XBASIC::XAutoLock g(m_recordLock);
        // Opened once: a later path moves the stores below but not the record file.
        if (!m_recordFile) m_recordFile = new CJSONDB((std::string(folder) + "DeviceDBEx.txt").c_str());
    }
    XBASIC::XAutoLock g(m_kvLock);
    char path[600];
    // Kinds 1 to 6 get files here; a store of another kind gets one only through LoadStore.
    for (int k = 1; k <= 6; k++) {
        std::snprintf(path, sizeof(path), "%sKEY_VALUES_%d.txt", folder, k);
        Store(k)->SetFile(path);
    }
    std::snprintf(path, sizeof(path), "%sts_keys.txt", folder);
    m_tsKeys.SetFile(path);
    std::snprintf(path, sizeof(path), "%sdss_pre_ready.txt", folder);
    m_preReady.SetFile(path);
    std::snprintf(path, sizeof(path), "%sdss_support_history.txt", folder);
    m_dssHistory.SetFile(path);
}

// Takes over a new network type: reconnects sessions, empties the search table, searches at once
// and sets the direct proxy. The search runs in this call and can hold it up for about a second.
void CDataCenter::SetNetType(int v) {
    XLog_Message(3, 0, "SDK_LOG", "ETESK_ATTR_SET_NET_TYPE[%d]\n", v);
    int old = m_netType.load();
    // Not on the first setting, when the old value is still -1. The reconnect is posted, so it
    // runs after this call has set the new type.
    if (old != -1 && old != v) XBASIC::PostNew(GetHandle(), EMSG_RECONNECT);
    {
        XBASIC::XAutoLock g(m_searchLock);
        m_searchTable.clear();
    }
    XLog_Message(3, 0, "SDK_LOG", "ETESK_ATTR_SET_NET_TYPE[old %d,%d]\n", old, v);
    m_netType = v;
    bool search;
    // Type 0 or bit 0 set means search; otherwise bit 2 decides. Examples: 1 and 4 search, 2 does
    // not, 6 does.
    if (v == 0 || (v & 1)) {
        XLog_Message(3, 0, "SDK_LOG", "ETESK_ATTR_SET_NET_TYPE[Cur %d]\n", 1);
        search = true;
    } else {
        XLog_Message(3, 0, "SDK_LOG", "ETESK_ATTR_SET_NET_TYPE[Cur %d]\n", (v >> 2) & 1);
        search = (v & 4) != 0;
    }
    if (search && CDeviceSettings::Instance().PeriodicLanSearch()) {
        const int cap = 64 * (int)sizeof(SDevSearchInfo);
        std::string buf((size_t)cap, '\0');
        int len = 0;
        bool ok = LanSearch::SearchDevices(&buf[0], cap, &len, 1000);
        XLog_Message(3, 0, "SDK_LOG", "ETESK_ATTR_SET_NET_TYPE Result[%d,%d]\n", ok ? 1 : 0, len);
        // Nothing was found in the first second, so three more rounds run in the background.
        if (len <= 0) XBASIC::PostNew(GetHandle(), EMSG_LAN_SEARCH_ONCE);
        else UpdateSearchTable((const SDevSearchInfo*)buf.data(), len / (int)sizeof(SDevSearchInfo));
    }
    if (old != v) {
        // Bit 1 turns the direct proxy off: type 2 or 6 gives 0, type 1 or 4 gives 1.
        const int proxy = (v & 2) ? 0 : 1;
        XLog_Message(3, 0, "SDK_LOG", "H264_Direct_Proxy[nProxy = %d]\n", proxy);
        SetDirectProxy(proxy);
    }
}

// ---------------------------------------------------------------- messages

void CDataCenter::OnDeviceRecord(XMSG* msg) {
    XBASIC::XAutoLock g(m_recordLock);
    auto* rec = dynamic_cast<SDeviceDB*>(msg->pObject);
    if (!m_recordFile || !rec) return;
    // The record is filed by serial number, and one without name, serial number or version is not
    // stored.
    if (rec->name.Empty() || rec->serial.Empty() || rec->version.Empty()) {
        XLog_Message(6, 0, "SDK_LOG", "Device Info Error[name:%s,ver:%s,sn:%s]\n", rec->name.c_str(),
                     rec->version.c_str(), rec->serial.c_str());
        return;
    }
    rec->isAPModel = m_loginMode == ELOGIN_MODE_AP ? 1 : 0;
    m_recordFile->SetItem(rec->serial, rec);
    // In AP mode the file is written at once. Otherwise the first change sets a 6 s timer and the
    // flag keeps further changes from setting more, so a burst of records costs one write.
    if (m_loginMode == ELOGIN_MODE_AP) {
        m_recordFile->Save();
    } else if (!m_recordSavePending) {
        XBASIC::SetTimer(GetHandle(), new XMSG(EMSG_SAVE_RECORD_FILE), 6000);
        m_recordSavePending = 1;
    }
    XBASIC::PostNew(m_upgradeHandle.load(), EMSG_DEVICE_RECORD, 0, 0, 0, msg->str, rec, msg->seq, msg->hUser);
}

// Handles one device's status mask: answers the UI, remembers the kind of link, prepares cloud
// media and passes the status on to the session.
void CDataCenter::OnDevStateAnswer(XMSG* msg) {
    const int mask = msg->param1;
    std::string id = msg->str;
    XMSG* a = new XMSG(EMSG_SYS_GET_DEV_STATE, mask, msg->param2, msg->param3, nullptr, id.c_str(), nullptr, msg->seq,
                       msg->hUser);
    a->sender = GetHandle();
    XLog_Message(3, 0, "SDK_LOG", "EMSG_ON_SYS_GET_DEV_STATE[%s][%d]\n", id.c_str(), mask);
    PostToUI(msg->hUser, a);
    DeviceCloud()->PrintStatus(id.c_str());
    // Picks one link kind by rank, with the bits numbered as in IDeviceCloud: RPS (0x80) gives 5,
    // TPS (0x04) gives 1, P2P or P2P_V0 (0x21) gives 2. A mask of 0x05 has TPS and P2P and gives
    // 1.
    int kind = (mask & 0x80) ? 5 : (mask & 0x04) ? 1 : (mask & 0x21) ? 2 : 0;
    if (kind != 0) {
        int stored = GetIntValue(2, id.c_str(), 0);
        // A stored 5 is kept; other values follow the new kind. Stored 1 with kind 2 becomes 2,
        // stored 5 with kind 2 stays 5. The 5 s delay gathers the changes of many devices into
        // fewer writes.
        if (stored == 0 || (stored != 5 && stored != kind)) SetIntValue(2, id.c_str(), kind, 5000);
    }
    // Bit 3 is DSS. No more is prepared once the count has passed 2.
    if (m_preOpenCount <= 2 && (mask & 0x08) && AddDssPreReady(id.c_str()) == 1) {
        DeviceCloud()->DssPreOpenHls(id.c_str(), 0, 1);
        m_preOpenCount++;
    }
    // Makes the session if the device has none yet.
    int h = GetDevice(id.c_str());
    // 0xA5 joins the bits tested for kind above (0x80, 0x04, 0x21). The message about links is
    // posted ahead of the result.
    if (mask & 0xA5) XBASIC::PostNew(h, EMSG_DEV_STATUS_LINKS, 0, 0, 2000, id.c_str(), nullptr, msg->seq, msg->hUser);
    XBASIC::PostNew(h, EMSG_DEV_STATUS_RESULT, 0, 0, 2000, id.c_str(), nullptr, msg->seq, msg->hUser);
}

void CDataCenter::OnFoundJson(XMSG* msg) {
    auto* d = dynamic_cast<XData*>(msg->pObject);
    if (!d) {
        // An announcement without data still counts as a finished search.
        UpdateSearchTable(nullptr, 0);
        return;
    }
    // Read as a search answer is: one reader, the same ranges.
    std::string text((const char*)d->data, strnlen((const char*)d->data, (size_t)std::max(d->len, 0)));
    SDevSearchInfo r;
    if (LanSearch::ParseSearchInfo(text.c_str(), &r)) UpdateSearchTable(&r, 1);
}

int CDataCenter::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case 3: return 0;
    case EMSG_APP_STATE:
        // Only a change of state acts. A value other than 0 just holds back the background search;
        // the return to 0 drops all sessions and restarts the network layer.
        if (msg->param1 != m_suspend) {
            m_suspend = msg->param1;
            if (msg->param1 == 0) {
                UnInitNetSDK();
                InitNetSDK(m_netOption);
            }
        }
        return 0;
    case XBASIC::EOBJ_MSG_INT_ATTR_CHANGED: OnIntAttr(msg->param1, msg->param3); return 0;
    case XBASIC::EOBJ_MSG_STR_ATTR_CHANGED: OnStrAttr(msg->param1, msg->str); return 0;
    case EMSG_SAVE_RECORD_FILE: {
        XBASIC::XAutoLock g(m_recordLock);
        if (m_recordFile) m_recordFile->Save();
        m_recordSavePending = 0;
        return 0;
    }
    case EMSG_LAN_SEARCH_PERIODIC:
        StartBackgroundSearch();
        // Set again even when no search was started, so searching resumes by itself once the
        // conditions hold.
        XBASIC::SetTimer(GetHandle(), new XMSG(EMSG_LAN_SEARCH_PERIODIC), 30000);
        return 0;
    case EMSG_LAN_SEARCH_ONCE: StartBackgroundSearch(); return 0;
    case EMSG_LAN_SEARCH_RESULT:
        if (msg->param1 > 0 && msg->pData) {
            auto* d = dynamic_cast<XData*>(msg->pObject);
            // The length in the message is limited by what the object really holds, and without an
            // XData nothing is read.
            int bytes = d ? std::min(msg->param1, d->len) : 0;
            UpdateSearchTable((const SDevSearchInfo*)msg->pData, bytes / (int)sizeof(SDevSearchInfo));
        } else {
            UpdateSearchTable(nullptr, 0);
        }
        return 0;
    case EMSG_LAN_FOUND_JSON: OnFoundJson(msg); return 0;
    case EMSG_DEVICE_RECORD: OnDeviceRecord(msg); return 0;
    case EMSG_ECHO: {
        // The echo waits for the record lock, so it is answered only after any use of the record
        // file by another thread has ended.
        XBASIC::XAutoLock g(m_recordLock);
        XBASIC::PostNew(msg->sender, EMSG_ECHO, 0, 0, 0, nullptr, nullptr, 0, 0, GetHandle());
        return 0;
    }
    case EMSG_DEV_STATUS_RESULT:
    case EMSG_ON_SYS_GET_DEV_STATE: OnDevStateAnswer(msg); return 0;
    case EMSG_LAN_SEARCH_ENABLE: m_lanSearchEnabled = 1; return 0;
    case EMSG_LAN_SEARCH_DISABLE: m_lanSearchEnabled = 0; return 0;
    case EMSG_GET_SEARCH: {
        auto a = GetSearchByMsg(msg);
        a->sender = GetHandle();
        XBASIC::PostMsg(msg->sender, std::move(a));
        return 0;
    }
    case EMSG_RECONNECT: ReconnectAllDevice(); return 0;
    case EMSG_DEL_SEARCH_ENTRY: OnDeleteDevsSearch(msg->str); return 0;
    case EMSG_RELEASE_DEC_DRIVER: return 0; // the media pipeline owns its decoder driver
    case EMSG_RELEASE_DOWNLOAD_DEVICE: {
        int h = 0;
        {
            XBASIC::XAutoLock g(m_downloadLock);
            for (auto it = m_downloads.begin(); it != m_downloads.end(); ++it)
                if (it->devId == msg->str) {
                    // One use less for each timer that ReleaseDownloadDeviceLater has set; the
                    // session goes with the last one, after the lock is released.
                    if (--it->uses <= 0) {
                        h = it->handle;
                        m_downloads.erase(it);
                    }
                    break;
                }
        }
        if (h) XBASIC::DestroyObjectAsyn(h);
        return 0;
    }
    case EMSG_ADD_PRE_READY: AddDssPreReady(msg->str); return 0;
    case EMSG_SAVE_KEY_VALUES: {
        XBASIC::XAutoLock g(m_kvLock);
        Store(msg->param1)->Save();
        return 0;
    }
    case EMSG_SYS_GET_DEV_STATE:
        if (!msg->str[0]) {
            // An empty id cannot be asked for, so the request itself goes back with the error in
            // param1.
            msg->param1 = EE_PARAM;
            PostToUI(msg->hUser, msg);
        } else {
            DeviceCloud()->CheckDevStatus(msg->str, GetHandle(), msg->hUser, 10000, msg->seq, -1);
        }
        return 0;
    case EMSG_SYS_CLEAR_STATUS:
        DeviceCloud()->ClearStatus();
        DelAllDevice();
        return 0;
    case EMSG_DEV_SEARCH_DEVICES: {
        auto a = GetSearchByMsg(msg);
        PostToUI(msg->hUser, a.Get());
        return 0;
    }
    case EMSG_DEV_SET_WIFI_CFG: OnWiFiConfig(msg); return 0;
    case EMSG_DEV_ALARM_RECEIVER: m_alarmReceiver = msg->hUser; return 0;
    case MNetSDK::ECMD_START_STARTSERVER:
        XLog_Message(3, 0, "SDK_LOG", "OnMsg - ECMD_START_STARTSERVER, result = %d", msg->param1);
        return 0;
    default: return XBASIC::CMSGObject::OnMsg(msg);
    }
}

// ---------------------------------------------------------------- Wi-Fi configuration

namespace {

// Copies of all the thread needs, because the message is not kept. The thread owns the job and
// deletes it on each way out; OnWiFiConfig deletes it only when the thread did not start.
struct SWiFiJob {
    int hUser;
    int seq;
    int waitSeconds;
    std::string user;
    std::string password;
    std::string record;
};

void* WiFiConfigThread(void* arg) {
    SWiFiJob* job = (SWiFiJob*)arg;
    const uint64_t start = XBASIC::MonoMs();
    unsigned char info[816];
    std::memset(info, 0, sizeof(info));
    int error = 0;
    int64_t login = 0;
    // Bounded by the clock and by the number of tries (500 ms apart over 20 s). The legacy
    // direct-device interface has no body in this system: its login never succeeds.
    for (int attempt = 0; attempt < 41; attempt++) {
        {
            XBASIC::XCallTrace trace("H264_DVR_Login(CDataCenter:EMSG_DEV_SET_WIFI_CFG)", "UserName = %s, Password = %s",
                                     job->user.c_str(), "***");
            login = H264_DVR_Login("192.168.10.1", 34567, job->user.c_str(), job->password.c_str(), info, &error);
        }
        if (login != 0) break;
        // These three errors end the tries at once; others are tried again.
        if (error == -11301 || error == -11302 || error == -11303) break;
        if (XBASIC::MonoMs() - start >= 20000) break;
        XBASIC::SleepMs(500);
    }
    if (login == 0) {
        XLog_Message(6, 0, "SDK_LOG", "EMSG_DEV_SET_WIFI_CFG[H264_DVR_Login ERRROR(%d)]\n", error);
        // A failed login is reported with -1 in param1 and the login error in param2.
        XMSG* m = new XMSG(EMSG_DEV_SET_WIFI_CFG, -1, error, 0, nullptr, "", nullptr, 0, job->hUser);
        PostToUI(job->hUser, m);
        delete job;
        return nullptr;
    }
    char serial[65];
    // The serial number is read from byte 224 of the login answer, at most 64 characters.
    OS::StrSafeCopy(serial, (const char*)info + 224, sizeof(serial));
    XLog_Message(3, 0, "SDK_LOG", "EMSG_DEV_SET_WIFI_CFG[%s]\n", serial);
    int r;
    {
        XBASIC::XCallTrace trace("H264_DVR_SetDevConfig(CDataCenter:EMSG_DEV_SET_WIFI_CFG)",
                                 "LoginId = %ld, InBufferSize = %d", (long)login, (int)job->record.size());
        r = H264_DVR_SetDevConfig(login, 66, -100000, job->record.data(), (int)job->record.size(), 500);
    }
    XLog_Message(3, 0, "SDK_LOG", "EMSG_DEV_SET_WIFI_CFG[H264_DVR_SetDevConfig ERRROR(%d)]", r);
    {
        XBASIC::XCallTrace trace("H264_DVR_Logout(CDataCenter:EMSG_DEV_SET_WIFI_CFG)", "%ld", (long)login);
        H264_DVR_Logout(login);
    }
    PostSimpleToUI(job->hUser, EMSG_DEV_SET_WIFI_CFG, 1, 0);
    // Waiting times of 1 to 200 seconds are used, others give 70 s. The limit counts from the
    // start of the thread, so the login tries are part of it.
    const uint64_t limit = (job->waitSeconds >= 1 && job->waitSeconds <= 200) ? job->waitSeconds * 1000ULL : 70000ULL;
    const int cap = 64 * (int)sizeof(SDevSearchInfo);
    std::string buf((size_t)cap, '\0');
    // The number of rounds is bounded as well, in case the clock stands still: a limit of 70000 ms
    // allows 36 searches of 2 s.
    for (int round = 0; XBASIC::MonoMs() - start < limit && round < (int)(limit / 2000) + 1; round++) {
        int len = 0;
        LanSearch::SearchDevices(&buf[0], cap, &len, 2000);
        const SDevSearchInfo* recs = (const SDevSearchInfo*)buf.data();
        for (int i = 0; i < len / (int)sizeof(SDevSearchInfo); i++)
            if (std::strcmp(recs[i].SN, serial) == 0) {
                PostSimpleToUI(job->hUser, EMSG_DEV_SET_WIFI_CFG, (int)sizeof(SDevSearchInfo), job->seq, &recs[i],
                               (int)sizeof(SDevSearchInfo));
                delete job;
                return nullptr;
            }
    }
    PostSimpleToUI(job->hUser, EMSG_DEV_SET_WIFI_CFG, EE_NOT_FOUND, 0);
    XLog_Message(6, 0, "SDK_LOG", "EMSG_DEV_SET_WIFI_CFG[EE_TIMEOUT]\n");
    delete job;
    return nullptr;
}

} // namespace

void CDataCenter::OnWiFiConfig(XMSG* msg) {
    auto* job = new SWiFiJob();
    job->hUser = msg->hUser;
    job->seq = msg->seq;
    job->waitSeconds = msg->param3;
    if (auto* objs = dynamic_cast<XRefObjS*>(msg->pObject)) {
        // The slots are told apart by type, not position: an XData is the configuration record, an
        // XString holds the user at 0 and the password at 1.
        for (int i = 0; i < 4; i++) {
            if (auto* d = dynamic_cast<XData*>(objs->objs[i])) {
                // param1 may shorten the record but not lengthen it: with 200 bytes of data, 120
                // takes 120, while 0 or 300 takes all 200.
                int n = msg->param1 > 0 && msg->param1 < d->len ? msg->param1 : d->len;
                job->record.assign((const char*)d->data, (size_t)n);
            } else if (auto* s = dynamic_cast<XString*>(objs->objs[i])) {
                job->user = s->Get(0);
                job->password = s->Get(1);
            }
        }
    }
    XLog_Message(3, 0, "SDK_LOG", "EMSG_DEV_SET_WIFI_CFG[%d][%s,%s]\n", msg->param3, job->user.c_str(), "***");
    // The exchange takes up to minutes: it runs on a thread of its own, not on the manager's worker.
    XBASIC::XThread t;
    if (!t.CreateThread(&WiFiConfigThread, job, 1)) {
        PostSimpleToUI(job->hUser, EMSG_DEV_SET_WIFI_CFG, -1, 0);
        delete job;
    }
}

// ---------------------------------------------------------------- helpers

const char* GetClientUUID() {
    static std::mutex lock;
    static char uuid[128];
    static bool made = false;
    std::lock_guard<std::mutex> g(lock);
    if (made) return uuid;
    char raw[256];
    std::snprintf(raw, sizeof(raw), "%s%llua%llu", DeviceUUID().c_str(), (unsigned long long)XBASIC::NowMs(),
                  (unsigned long long)(uintptr_t)uuid);
    raw[127] = 0;
    int j = 0;
    for (int i = 0; raw[i] && j < 127; i++) {
        // Only ASCII letters and digits are kept; one place in the buffer is left for the NUL.
        char c = raw[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) uuid[j++] = c;
    }
    uuid[j] = 0;
    made = true;
    return uuid;
}

char* VersionToDevID(const char* version, char* out) {
    if (!out) return out;
    out[0] = 0;
    if (!version) return out;
    OS::StrArray parts(version, ".");
    // Needs at least six parts separated by dots, as the first three are dropped: "1.2.3.4.5.6"
    // gives "456", "1.2.3.4.5" gives an empty text. out must hold 64 bytes.
    if (parts.GetCount() <= 5) return out;
    std::string s;
    for (int i = 3; i < parts.GetCount(); i++) s += parts.GetAt(i);
    OS::StrSafeCopy(out, s.c_str(), 64);
    return out;
}

char* FormatDate(time_t t, char* out, const char* format) {
    if (!out) return out;
    struct tm tmv;
    localtime_r(&t, &tmv);
    // A format of the caller's receives exactly three ints: year, month and day in local time. out
    // must have room for the result, 11 bytes for the default format and a four-digit year.
    std::sprintf(out, format ? format : "%04d-%02d-%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
    return out;
}
