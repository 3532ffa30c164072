#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>
#include "base/CKeyValue.h"
#include "base/SZString.h"
#include "base/SystemInfo.h"
#include "base/XValues.h"
#include "device/CDeviceBase.h"
#include "device/DeviceDefs.h"
#include "device/Firmware.h"
#include "device/ReplyRule.h"
#include "netsdk/NetDefs.h"

// A request sent to the network device and not answered yet, keyed by the sequence that
// MNetSDK::PostMsg / SendDevPTL returned for it.
struct SPendingRequest {
    int RequestId = 0;      // the request id its answer belongs to (5128, 4002 ...)
    std::string Name;       // configuration or command name
    int Extra = 0;          // channel, sub-operation ...
    XAutoRef<IReferable> Data;  // kept with the entry (copies share it)
    int Requester = 0;      // requesting SDK object, 0 none
    int Receiver = -1;      // UI receiver id, -1 none
    int UserSeq = 0;        // the caller's seq
    XAutoRef<XMSG> RequestMsg;
};

// One device session: chooses the link (LAN search, relay agent, cloud status, address),
// logs in through its network device, keeps logging in while something needs the device,
// and turns requests into protocol requests.
//
// Extending: a new request id gets a handler in the request table (BuildRequestTable in
// CDeviceRequests.cpp, one line: id, member function, login-free flag); a device command
// whose reply needs its own answer registers the pending RequestId in the command-reply
// table (BuildCmdReplyTable in CDeviceReplies.cpp). Handlers run on the session's worker.
class CDeviceV2 : public CDeviceBase {
public:
    CDeviceV2(const char* devId, int mainObject);
    ~CDeviceV2() override;

    int OnMsg(XMSG* msg) override;
    // id 100: the integer at a "/" path of the device's SystemFunction (-11306 without it).
    int GetAttr(int attr, void* inout) override;

    int MainObject() const { return m_mainObject; }
    bool LoggedIn() const { return m_loginHandle != 0; }
    int NetType() const { return m_netType; }
    int LastLoginError() const { return m_lastLoginError; }
    int NetDeviceHandle() const { return m_hNetDevice; }
    int TickInterval() const { return m_tickInterval; }
    int CommandTimeout() const { return m_timeout2; }
    const MNetSDK::SDevConnectInfo& ConnectInfo() const { return m_connectInfo; }
    bool KeepConnecting() const { return m_keepConnecting != 0; }
    size_t PendingCount() const { return m_pending.size(); }
    size_t WaitingCount() const { return m_waiting.size(); }
    std::string CachedJson(const char* name) const;
    // Firmware state (tests and the upgrade requests).
    int UpgradeState() const { return m_upgradeState; }
    int UpgradeReceiver() const { return m_upgradeReceiver; }
    bool HasLocalFirmware() const { return m_hasLocalFirmware; }
    bool HasCloudFirmware() const { return m_hasCloudFirmware; }
    size_t SubFirmwareCount() const { return m_subFirmware.size(); }
    // Picture requests queued (5133) and the transparent serial channel.
    size_t PictureQueueSize() const { return m_picQueue.size(); }
    std::vector<int> PictureQueueSeqs() const;
    bool TransComOpen() const { return m_transComOpen != 0; }
    bool HasRecImageSync() const { return m_synImage != nullptr; }
    // The device port behind the relay server of the binds in use (0: none).
    int AgentDevicePort() const { return m_agentDevicePort; }

    // LAN search (one at a time in the process).
    static bool SearchDevices(char* buf, int size, int* outLen, int windowMs);

    // ---- login (CDeviceV2.cpp) ----
    int LoginDevice(int sendLogin, int timeoutMs);
    void OnDevLoginReslt(XMSG* msg);
    // Whether the login reply's channel counts are ones a device can have (missing counts as 0).
    static bool LoginReplyUsable(XData* body);
    void OnDevicePTL(XMSG* msg);
    void Logout();
    void SetTickTimer(int intervalMs);
    int RefreshLoginInfo();
    // ---- tick and link (CDeviceV2.cpp) ----
    void Tick(int64_t nowSec);
    void OnDevDisconnect(int code);
    void LanCheck();
    void ReplayWaiting(int waitId, const char* waitName, XMSG* cause);
    void ReleaseStreams();
    // Tells every download that its link is gone (4019) and forgets them all.
    void DropDownloads();
    void ReopenStreams();
    bool IsIdle() const;
    // Asks the wake-up server on a thread of its own; 0 when handed over, -201121 without
    // the device's authorisation code. The answer comes to target as answerId.
    int SendMsgToWakeupServer(int target, int notifiedReceiver, const char* serial, int answerId,
                              const char* msgType, int requestSeq, int answerReceiver);
    // A parked request released by an event (the reply that released it in cause).
    void OnUserMsg(XMSG* msg, XMSG* cause);
    // Whether a live request must wait for the login (CDeviceStreams.cpp).
    bool IfNeedLoginDev_RealPlay(XMSG* msg);
    bool UseRpsVideo();
    void RealPlay(XMSG* msg, bool rps);
    size_t RealPlayCount() const { return m_realPlays.size(); }
    size_t DownloadCount() const { return m_downloads.size(); }
    size_t DownloadChannelCount() const { return m_downloadChannels.size(); }
    bool RealPlayOpened(int player) const {
        auto it = m_realPlays.find(player);
        return it != m_realPlays.end() && it->second.opened;
    }

    // ---- requests (CDeviceRequests.cpp) ----
    int TeskSDK(XMSG* msg, int checkLogin);
    static bool IsLoginFree(int id);
    // ---- replies (CDeviceReplies.cpp) ----
    int OnReply(XMSG* msg);

    typedef void (CDeviceV2::*RequestHandler)(XMSG* msg);
    typedef void (CDeviceV2::*CmdReplyHandler)(XMSG* reply, SPendingRequest& entry);

protected:
    // The request table (CDeviceRequests.cpp) and the device-command reply table
    // (CDeviceReplies.cpp): the places where new ids plug in.
    static const std::map<int, RequestHandler>& RequestTable();
    static const std::map<int, CmdReplyHandler>& CmdReplyTable();

    struct SRealPlayEntry {
        int channel = 0;
        int streamType = 0;
        int opened = 0;
        int playing = 0;
        int player = -1;
        int requestParam1 = 0;
        int mediaType = 0;
        int linkKind = 0;
        int restartAsked = 0;  // the player asked the stream again (its media stopped, the link up)
        int pauseOrder = 0;    // the number of the player's last pause taken
    };
    struct SWaiting {
        int waitId;
        std::string name;
        XAutoRef<XMSG> msg;
    };

    // Request handlers.
    void OnTickMsg(XMSG* msg);
    void OnStatusChange(XMSG* msg);
    void OnReconnect(XMSG* msg);
    void OnLanCheckMsg(XMSG* msg);
    void OnLoginQuery(XMSG* msg);
    void OnLoginStateQuery(XMSG* msg);
    void OnWakeupAnswer(XMSG* msg);
    void OnRealPlayRequest(XMSG* msg);
    bool InLanTable();

    // Configuration and commands (CDeviceConfig.cpp).
    void OnGetConfig(XMSG* msg);
    void OnSetConfig(XMSG* msg);
    void OnDevCmd(XMSG* msg);
    void OnConfigReply(XMSG* reply, SPendingRequest& e);
    void OnCmdReply(XMSG* reply, SPendingRequest& e);
    // What a request asked for, as the reply rule takes it (the device's channels included).
    ReplyRule::SAsked Asked(ReplyRule::ERequest request, const std::string& name, int channel = -1);
    // Answers a new message to the UI receiver, else to the requesting object (not itself).
    void AnswerRequester(XAutoRef<XMSG> a, int receiver, int requester);

    // Media, PTZ, talk, attributes (CDeviceMedia.cpp).
    void OnStopRealPlay(XMSG* msg);
    void OnPauseRealPlay(XMSG* msg);
    void OnRealPlayStalled(XMSG* msg);
    void OnRealPlaySound(XMSG* msg);
    void OnPlayBack(XMSG* msg);
    void OnStopPlayBack(XMSG* msg);
    void OnPlayBackSource(XMSG* msg);
    void OnPausePlayBack(XMSG* msg);
    void OnSeekPercent(XMSG* msg);
    void OnSeekTime(XMSG* msg);
    void OnDownload(XMSG* msg);
    void OnStopDownload(XMSG* msg);
    void OnPictureList(XMSG* msg);
    void OnStartTalk(XMSG* msg);
    void OnTalkData(XMSG* msg);
    void OnStopTalk(XMSG* msg);
    void OnPTZ(XMSG* msg);
    void OnGetAttr(XMSG* msg);
    void OnSetAttr(XMSG* msg);
    void OnChannelNames(XMSG* msg);
    void OnFindFile(XMSG* msg);
    void OnFindMinuteMap(XMSG* msg);
    // Firmware (CDeviceUpgrade.cpp).
    void OnUpgrade(XMSG* msg);
    void OnStopUpgrade(XMSG* msg);
    void OnCheckUpgrade(XMSG* msg);
    void OnVersionCheck(XMSG* msg);
    void OnVersionReply(XMSG* reply, SPendingRequest& e);
    int PostUpgradeControl(const MNetSDK::SDevUpgradeBlock& b, int start, int param2, const char* text);
    void PostUpgradeProgress(int param1, int param2);
    int AskUpgradeObject(const char* version, const char* serial, int receiver);
    // Options, pictures, sleep, upload, thumbnails (CDeviceOptions.cpp).
    void OnOption(XMSG* msg);
    void OnOptionCmdReply(XMSG* reply, SPendingRequest& e);
    void OnSnapReply(XMSG* reply);
    void OnSearchPicture(XMSG* msg);
    void OnSearchPictureStop(XMSG* msg);
    void OnPictureReply(XMSG* reply, SPendingRequest& e);
    void StartNextPicture();
    bool AnswerPictureFromFile(XMSG* req);
    void ClearPictureQueue();
    void OnSleep(XMSG* msg);
    void OnSleepResult(XMSG* msg);
    void OnUploadRequest(XMSG* msg, int stop);
    void OnStartUploadData(XMSG* msg) { OnUploadRequest(msg, 0); }
    void OnStopUploadData(XMSG* msg) { OnUploadRequest(msg, 1); }
    void OnStartSynImage(XMSG* msg);
    void OnStopSynImage(XMSG* msg);
    // Waits for a running thumbnail pass (before downloads take the link).
    void StopSynImage();
    void OnPlaySpeed(XMSG* msg);
    void AnswerMediaLoginError(XMSG* msg);
    std::string DeviceInfoBlock();
    int PostMediaControl(MNetSDK::SNetMediaControlParam* p, int param1, int param2, int seq,
                         const char* text = nullptr);
    void Pending(int seq, int requestId, int userSeq, int requester = 0, int receiver = -1);

    // Reply handlers (CDeviceReplies.cpp).
    void OnLinkLost(XMSG* reply);
    void OnDevPtlReply(XMSG* reply);
    void OnMediaControlReply(XMSG* reply);
    void OnLiveReply(XMSG* reply, SPendingRequest& e, MNetSDK::SNetMediaControlParam* p, int r);
    void OnPlaybackReply(XMSG* reply, SPendingRequest& e, MNetSDK::SNetMediaControlParam* p, int r);
    void OnDownloadReply(XMSG* reply, SPendingRequest& e, MNetSDK::SNetMediaControlParam* p, int r);
    void OnTalkReply(XMSG* reply, SPendingRequest& e, MNetSDK::SNetMediaControlParam* p, int r);
    void OnGuardReply(XMSG* reply);
    void OnAlarmEvent(XMSG* reply);
    void OnUpgradeControlReply(XMSG* reply);
    void OnUpgradeProgress(XMSG* reply);
    void OnPTZReply(XMSG* reply);
    void OnUploadReply(XMSG* reply);
    void OnUploadData(XMSG* reply);
    void OnTransReply(XMSG* reply);
    void OnTransData(XMSG* reply);
    // 11020: a configuration answer that carries its request message back.
    void OnCarriedConfigReply(XMSG* reply);
    void OnChannelNamesReply(XMSG* reply, SPendingRequest& e);
    void OnFindFileReply(XMSG* reply, SPendingRequest& e);
    void OnMinuteMapReply(XMSG* reply, SPendingRequest& e);

    // Pending requests.
    int AddPending(int seq, const SPendingRequest& e);
    SPendingRequest* FindPending(int seq);
    void RemovePending(int seq);
    // Parks a request until an event (11001 login, 11005 SystemFunction).
    void QueueWaiting(int waitId, const char* name, XMSG* msg);
    // Answers a request message in place to its UI receiver (or, with hUser -1, its sender).
    void AnswerInPlace(XMSG* msg, int param1);
    // Answers with the last login error.
    void AnswerLoginError(XMSG* msg);
    // Answers a request whose configuration or command name does not fit a request.
    void RefuseLongName(XMSG* msg, const std::string& name, int channel);
    // Sends a device command; returns the request sequence (or a negative post result).
    int SendDevCmd(int cmdId, const char* json, int timeoutMs, const char* name, int seq);
    void RequestSystemFunction();
    // SystemInfo and SystemFunction after a login, when the session lacks them.
    void RequestSessionInfo();
    // RequestSessionInfo when a live start put it off.
    void SendDueSessionInfo();
    bool ParseSystemFunction(const char* text);
    bool LanDeviceMismatch(const std::string& text);
    // The relay agent's three binds for a serial: 0 with their local ports, else the failed
    // step (-1 no relay status, -2 no relay server, -3..-5 the bind of the first..third service).
    int AgentBinds(const char* serial, int ports[3]);
    // Destroys the binds kept in the agent members, if any, and clears them.
    void ReleaseAgentBinds();
    const char* DeviceId();
    int64_t NowSec() const;

    SZString m_devId;
    SZString m_user;
    SZString m_password;
    int64_t m_loginHandle = 0;
    int m_netType = 0;
    int m_agentError = 0; // EE_NO_RELAY_AGENT when the last login could not use the relay agent
    // The relay agent's binds in use: server, its port and the device port behind it (above 0
    // while binds exist).
    std::string m_agentServer;
    int m_agentServerPort = 0;
    int m_agentDevicePort = 0;
    SDBDeviceInfo m_loginRecord;
    int m_lastLoginError = -100000;
    SZString m_lastLoginErrorText;
    std::map<int64_t, SRealPlayEntry> m_realPlays;
    struct SPlaybackEntry {
        int notified = 0;    // end and disconnect notices go here
        int dataHandle = 0;
        int channel = 0;
        int sourceState = 0;
        int state = 0;
        int streamType = 0;
        int stopping = 0;    // its player asked to stop it: nothing to open again after a lost link
        int holdOrder = 0;   // the number of the player's last hold or run of the transfer taken
    };
    std::map<int64_t, SPlaybackEntry> m_playbackEntries; // by player handle
    std::vector<int> m_lostPlaybacks;  // players whose playback the lost link cut, told at re-login
    std::map<int64_t, int> m_downloads;                  // download object handle -> state
    std::map<int64_t, int> m_downloadChannels;           // download object handle -> channel
    std::vector<unsigned char> m_talkBuffer;
    int m_talkOpen = 0;
    int m_upgradeReceiver = 0;
    int m_upgradeState = 0;
    SLocalUpgradeFile m_localFirmware{};
    bool m_hasLocalFirmware = false;
    SCloudUpgradeInfo m_cloudFirmware{};
    bool m_hasCloudFirmware = false;
    std::map<std::string, SCloudUpgradeInfo> m_subFirmware; // by sub-device serial
    std::list<XAutoRef<XMSG>> m_picQueue;  // 5133 requests
    int m_picLimit = 40;
    bool m_picBusy = false;       // a picture request is out at the device
    class CSynDevRecImage* m_synImage = nullptr;
    int m_tickTimer = 0;
    int m_transComOpen = 0;
    int m_transComType = 0;
    cJSON* m_sysFuncItem = nullptr;
    cJSON* m_sysFuncRoot = nullptr;
    SystemInfo m_sysInfo;
    int m_hNetDevice = 0;
    std::list<SWaiting> m_waiting;
    int m_timeout = 20000;
    int m_timeout2 = 20000;
    std::map<int, SPendingRequest> m_pending;
    int m_devTypeIndex = 0;
    int m_linkCenter = -1;
    std::map<std::string, std::string> m_jsonCache; // last SystemInfo / SystemFunction texts
    SZString m_sessionIdText;
    int m_sessionId = 0;
    MNetSDK::SDevConnectInfo m_connectInfo;
    int m_alarmGuard = 0;
    int m_mainObject;
    int m_lanCheck = 1;
    int m_sysInfoRefresh = 1;
    int m_keepConnecting = 0;
    int m_tickInterval = 0;
    int m_activeLogin = 0;
    // SystemInfo and SystemFunction of a login that sent a waiting live start: the next tick.
    int m_sessionInfoDue = 0;
    int64_t m_loginCycleStart = 0;
    int64_t m_reconnectTime = 0;
    int m_statusCheck = 1;
    int64_t m_statusCheckTime = 0;
    int64_t m_wakeupTime = 0;
};

// Device PTZ code of a command index 0 to 13; -1 for any other index.
int PTZ_ToDeviceCommand(int index);

// Client-kind text of a device login for the SDK's application type.
const char* ClientKindText(int appType);
