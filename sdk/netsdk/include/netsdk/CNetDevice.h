#pragma once
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include "base/XValues.h"
#include "netsdk/CWaitMsgObject.h"
#include "netsdk/NetDefs.h"

namespace MNetSDK {

// The per-device network session: owns the command link (and, later, the media channels),
// logs in with the password hash or RSA, keeps the session alive and reports a lost link.
class CNetDevice : public CWaitMsgObject {
public:
    CNetDevice(int hLink, const SDevConnectInfo* info);
    ~CNetDevice() override;

    int OnMsg(XMSG* msg) override;
    int GetIntAttr(int attr) override;
    int SetIntAttr(int attr, int value) override;
    int SetAttr(int attr, void* value) override;
    int GetAttr(int attr, void* out) override;

    int LinkHandle() const { return m_link.load(); }
    // Keep-alive interval and dead time (20000 and 40000 ms); takes effect at the next
    // keep-alive start. Only demos and soak runs shorten them.
    void SetKeepAliveTimes(int intervalMs, int deadMs);
    // Wall-clock ms of the last keep-alive reply (or of the keep-alive start).
    int64_t LastKeepAlive() const { return m_lastKeepAlive.load(); }
    int LoginState() const { return m_loginState.load(); }

    static constexpr int KEEPALIVE_INTERVAL_MS = 20000;
    static constexpr int KEEPALIVE_DEAD_MS = 40000;
    static constexpr int KEEPALIVE_SEND_TIMEOUT_MS = 2000;
    static constexpr int DEFAULT_CMD_TIMEOUT_MS = 4000;

protected:
    void OnLogin(XMSG* req);
    void StartLogin(XMSG* req);
    void OnLinkConnected(XMSG* ev);
    void OnEncryptInfo(XMSG* ev);
    void OnLoginReply(XMSG* ev);
    void SendLoginPacket(XMSG* req);
    void OnLogout(XMSG* req);
    void OnLinkClosed(XMSG* ev);
    void OnKeepAliveTick();
    void StartKeepAlive();
    void StopKeepAlive();
    void OnDevCommand(XMSG* req);
    void OnCommandReply(XMSG* ev);
    void OnPlainTimeout(XMSG* ev);
    void DestroyChannels(int lastKind);

    // Media, commands and subscriptions.
    int GetMediaChannel(int mediaType, int channel);
    int FindMediaChannel(int mediaType, int channel);
    void OnMediaControl(XMSG* req);
    void OnChannelReady(XMSG* ev);
    void OnBusyRetry(XMSG* retry);
    void OnMediaReply(XMSG* ev);
    void OnTalkData(XMSG* req);
    void OnAlarmGuard(XMSG* req, bool guard);
    void OnAlarmGuardReply(XMSG* ev, bool guard);
    void OnAlarmReport(XMSG* ev);
    void OnSnap(XMSG* req);
    void OnPTZ(XMSG* req);
    void OnUploadSubscribe(XMSG* req);
    void OnUploadData(XMSG* ev);
    void OnTransSubscribe(XMSG* req);
    void OnTransData(XMSG* req);
    void OnTransReport(XMSG* ev);
    void OnPacketObject(XMSG* req);
    void OnPacketObjectReply(XMSG* ev);
    // Answers 15 unless logged in; true when logged in.
    bool RequireLogin(XMSG* req);

    // Firmware upgrade.
    void OnUpgradeControl(XMSG* req);
    void OnUpgradeReply(XMSG* ev);
    void OnUpgradeChunk(XMSG* ev);
    void OnUpgradeProgress(XMSG* ev);
    void SendNextChunk();
    // Ends an upgrade: closes the file, clears the running flag and resumes the keep-alive.
    void EndUpgrade();
    void CloseUpgradeFile();

    // Sends a packet on the command link (adopts pkt); keep-alive goes to the queue head.
    void SendPacket(XData* pkt, int timeoutMs, int seq, bool toHead = false);
    // A disconnect request of our own, whose 20013 answer is not a lost link.
    void DisconnectLink();
    // Posts req back to its requester with the result (the caller keeps its reference).
    void Answer(XMSG* req, int result);
    int CommandTimeout(int requested);
    uint32_t SessionId() { return (uint32_t)CMSGObject::GetIntAttr(EATTR_SESSION_ID); }
    int Variant() { return CMSGObject::GetIntAttr(EATTR_PTL_VARIANT); }

    std::string m_encryptInfo;
    XAutoRef<XData> m_loginReply;
    SDevConnectInfo m_connectInfo;
    std::atomic<int> m_link;
    std::map<int, int> m_channels[5];
    int m_keepAliveTimer;
    std::atomic<int> m_keepAliveInterval;
    std::atomic<int> m_deadTime;
    std::atomic<int64_t> m_lastKeepAlive;
    int m_owner;
    int m_alarmReceiver;
    std::map<int, int> m_uploadReceivers;
    std::map<int, int> m_uploadUserValues;
    std::map<int, int> m_transReceivers;
    int m_upgradeRequester;
    FILE* m_upgradeFile;

public:
    static constexpr int UPGRADE_CHUNK_BYTES = 32768;
    static constexpr int CHANNEL_BUSY_SECONDS = 3;
    static constexpr int CHANNEL_BUSY_RETRY_MS = 500;
    static constexpr int UPGRADE_CHUNK_TIMEOUT_MS = 1000;
protected:
    std::atomic<int> m_loginState;
    int m_loginWaitKey;
    int m_mediaKey;
    std::atomic<int> m_encrypted;
    std::atomic<int> m_ownDisconnects;
};

} // namespace MNetSDK
