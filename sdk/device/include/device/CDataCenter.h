#pragma once
#include <atomic>
#include <list>
#include <map>
#include <string>
#include <vector>
#include "base/CKeyValue.h"
#include "base/CMSGObject.h"
#include "base/SZString.h"
#include "base/XLock.h"
#include "device/CJSONDB.h"
#include "device/DeviceDefs.h"
#include "netsdk/NetDefs.h"

namespace TESKSDK_LIB {
class CLocServer;
}

// The process-wide device manager: device sessions by id, the device list and its stores,
// the account object of the login mode, the LAN search table and the SDK-wide attributes.
// State changes arrive as messages on its worker; the member functions below are called
// directly from any thread and take the lock that guards their data. Lock order: a
// manager lock before the runtime's table lock; the device-list lock before the key-value
// and password-store locks; the record-file lock before the key-value lock.
class CDataCenter : public XBASIC::CMSGObject {
public:
    // ---- process-wide ----
    static int Create(void* reserved, const SInitParam* init, unsigned loginMode, const char* prefix,
                      const char* server, int port);
    static void Destroy();
    // The manager, or null outside Create..Destroy.
    static CDataCenter* Instance();
    // Handle of the manager, or -1.
    static int Handle();

    // ---- network layer ----
    int InitNetSDK(int option);
    void UnInitNetSDK();
    // Starts the P2P server object, once per start of the network layer. Only what reaches
    // devices by serial number needs it (a session's P2P link, the cloud account): a client
    // whose devices are all known by address never waits for it nor sends it a datagram.
    void StartP2PServer();

    // ---- sessions ----
    int GetDevice(const char* devId);
    int GetDevice0(const char* devId);
    void DelDevice(const char* devId);
    void DelAllDevice();
    int GetDownloadDevice(const char* devId);
    void ReleaseDownloadDeviceLater(const char* devId);
    void ReconnectAllDevice();
    // Session factory: tests and later link kinds may replace how sessions are made.
    typedef int (*SessionFactory)(const char* devId, int mainObject);
    static void SetSessionFactory(SessionFactory f);

    // ---- login modes ----
    int InitServer(const char* serverList, int port);
    int InitLocalServer(const char* file, int mode);
    int GetLoginMode() const { return m_loginMode.load(); }
    int AccountHandle() const { return m_accountHandle.load(); }
    void GetLogUser(char* out);
    int GetAppType();
    void GetSource(SZString* out);
    void GetLanguage(SZString* out);
    SZString GetLanguageName();
    int GetUpgradeHandle(int flag);
    int GetEventListener() const { return m_eventListener.load(); }
    int GetAlarmReceiver() const { return m_alarmReceiver.load(); }
    int GetNetType() const { return m_netType.load(); }

    // ---- device list ----
    int SetDevList(SDBDeviceInfo* records, int count);
    int SetAPDevice(const SDBDeviceInfo* record);
    int AddDevInfo(const SDBDeviceInfo* record);
    int ChangeDevInfo(const SDBDeviceInfo* record);
    void RemoveDevInfo(const char* devId);
    int GetDevInfo(const char* devId, SDBDeviceInfo* out);
    void ClearDevList();
    int DevListCount();
    // A device of the list whose login its record could not hold (EE_USER_TOO_LONG,
    // EE_PASSWORD_TOO_LONG; 0 clears it): its session refuses to log in with that code rather
    // than send a login that is not the one given. A new list or a changed record clears it.
    void SetLoginRefusal(const char* devId, int code);
    int LoginRefusal(const char* devId);
    // 0 when the list holds the device, 1 when the record was made up.
    int GetLoginInfo(const char* devId, SDBDeviceInfo* out, SZString* user, SZString* password,
                     const char* defUser, const char* defPassword, int port);

    // ---- account ----
    void SetUserInfo(const char* user, const char* password);
    void GetUserInfo(SZString* user, SZString* password);

    // ---- key-value stores (kinds 1 to 6) ----
    int GetIntValue(int kind, const char* key, int dflt);
    SZString GetStrValue(int kind, const char* key);
    void SetIntValue(int kind, const char* key, int value, int delayMs);
    void SetStrValue(int kind, const char* key, const char* text, int delayMs);
    void RemoveValue(int kind, const char* key, int delayMs);
    void LoadStore(int kind, const char* path);

    // ---- other stores ----
    void GetTsKey(SZString* out, const char* devId);
    void MakeTsKey(SZString* out, const char* devId);
    int GetDssSupportHistory(const char* devId);
    void SetDssSupportHistory(const char* devId, int value);
    int AddDssPreReady(const char* devId);
    int PreOpenDssDevices();
    int SetDevPassword(const char* devId, const char* user, const char* password);
    SZString GetDevPassword(const char* devId);
    bool PasswordStoreOn() const { return m_pwdStoreOn.load() != 0; }

    // ---- per-device configuration files ----
    int WriteCfgFile(const char* devId, const char* name, const char* text);
    int ReadCfgFile(const char* devId, const char* name, SZString* out);
    // Forgets a kept text (0 also when there was none).
    int RemoveCfgFile(const char* devId, const char* name);
    // The file of (device id, name); ids and names are encoded so that it stays inside
    // the per-device folder.
    std::string CfgFilePath(const char* devId, const char* name);
    std::string ConfigFolder();

    // ---- record file ----
    int GetDeviceDB(const char* devId, SDeviceDB* out);
    int RemoveDeviceDB(const char* devId);
    int DelDeviceDB(const char* devId);

    // ---- LAN search table ----
    // Answer of 5126 / 4057: {request id, seq, param1 bytes or -100000, param2 count, records}.
    XAutoRef<XMSG> GetSearchByMsg(XMSG* req);
    void UpdateSearchTable(const SDevSearchInfo* records, int count);
    // 0 with a copy of the fresh record of the serial, else -100000. Before the first search
    // has finished it waits up to 3 s for it, unless waitForFirstSearch is false (callers that
    // hold a lock others wait on).
    int GetSearchResult(const char* serial, SDevSearchInfo* out, bool waitForFirstSearch = true);
    void OnDeleteDevsSearch(const char* serial);
    std::vector<SDevSearchInfo> SearchTable();

    // ---- message object ----
    int OnMsg(XMSG* msg) override;
    SZString GetStrAttr(int attr) override;
    int GetAttr(int attr, void* inout) override;

    // Runs one background LAN search now (message 4029's thread), for tests.
    static void* SearchThread(void* arg);

private:
    CDataCenter(const SInitParam* init);
    ~CDataCenter() override;

    // Destroys every session now, each after the message it is handling (shut-down only).
    void DestroySessionsNow();
    void OnIntAttr(int attr, int value);
    void OnStrAttr(int attr, const char* text);
    void SetConfigPath(const char* text);
    void SetNetType(int v);
    void EnablePasswordStore(const char* path);
    void OnDeviceRecord(XMSG* msg);
    void OnDevStateAnswer(XMSG* msg);
    void OnFoundJson(XMSG* msg);
    void OnWiFiConfig(XMSG* msg);
    void StartBackgroundSearch();
    CKeyValue* Store(int kind);
    void SaveStore(CKeyValue* kv, int kind, int delayMs);

    struct SDevEntry {
        int handle;
        int64_t loginId;
        std::string devId;
    };
    struct SDownloadEntry {
        std::string devId;
        int handle;
        int uses;
    };
    struct SSearchEntry {
        uint64_t time;
        SDevSearchInfo info;
    };

    XBASIC::CLock m_devLock;
    std::list<SDevEntry> m_devices;
    std::atomic<int> m_accountHandle{0};
    std::list<SDBDeviceInfo> m_devList;
    std::map<std::string, int> m_loginRefusals;  // under m_devListLock
    XBASIC::CLock m_devListLock;
    XBASIC::CLock m_searchLock;
    std::list<SSearchEntry> m_searchTable;
    std::atomic<int> m_upgradeHandle{-1};
    SZString m_text1;
    XBASIC::CLock m_recordLock;
    CJSONDB* m_recordFile = nullptr;
    int m_recordSavePending = 0;
    std::atomic<int> m_eventListener{0};
    std::atomic<int> m_lanSearchEnabled{1};
    std::atomic<int> m_netType{-1};
    std::atomic<uint64_t> m_lastSearchTime{0};
    XBASIC::CLock m_logLock;
    char m_logUser[128];
    SInitParam m_init;
    std::atomic<int> m_alarmReceiver{0};
    XBASIC::CLock m_pathLock;
    SZString m_configFolder;
    SZString m_folder9;
    SZString m_cfgFolder;
    std::map<int, CKeyValue*> m_stores;
    XBASIC::CLock m_kvLock;
    std::atomic<int> m_loginMode{0};
    std::atomic<bool> m_p2pStarted{false};
    TESKSDK_LIB::CLocServer* m_locServer = nullptr;
    CKeyValue m_tsKeys;
    XBASIC::CLock m_downloadLock;
    std::list<SDownloadEntry> m_downloads;
    int m_preReadyCount = 0;
    int m_preOpenCount = 0;
    CKeyValue m_preReady;
    std::atomic<int> m_pwdStoreOn{0};
    XBASIC::CLock m_pwdLock;
    CKeyValue m_pwdStore;
    std::atomic<int> m_suspend{0};
    int m_netOption = 0;
    CKeyValue m_dssHistory;
    MNetSDK::SNetSDKParam m_netParam{};
    SZString m_p2pServer;
    int m_p2pPort = 8765;
    XBASIC::CLock m_accountLock;
    SZString m_accountUser;
    SZString m_accountPassword;
    XBASIC::CLock m_cfgFileLock;
};

// The process-wide client id: letters and digits only, the same text on every call.
const char* GetClientUUID();
// Legacy record of a device's version text: the fourth to last dot parts joined.
char* VersionToDevID(const char* version, char* out);
char* FormatDate(time_t t, char* out, const char* format);
