// Live streams and the wake-up server client of the device session.
#include <cstdio>
#include <cstring>
#include <string>
#include <cjson/cJSON.h>
#include "base/CXJson.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XSocket.h"
#include "base/XThread.h"
#include "device/CDataCenter.h"
#include "device/CDeviceV2.h"
#include "device/CWakeupEntry.h"
#include "device/DeviceUtil.h"
#include "device/IDeviceCloud.h"
#include "netsdk/NetIPProtocol.h"
#include "netsdk/NetSDK.h"

// Chooses the route by which a live view reaches a device and starts it, and sends requests to a
// wake-up server from a separate thread. A start request first passes OnRealPlayRequest, which
// parks it while the device's abilities are still unknown, and then RealPlay, which takes either
// the cloud stream or the session's own link. RealPlay records the start in m_realPlays under the
// player and files a pending entry under the posted sequence, so that the later reply finds its
// request. A hit in the LAN search table rules the cloud route out. The wake-up half hands a heap
// job to its thread, whose outcome comes back only as a message.
bool CDeviceV2::InLanTable() {
    CDataCenter* dc = CDataCenter::Instance();
    return dc && dc->GetSearchResult(DeviceId(), nullptr) == 0;
}

// The first matching test decides. A LAN entry gives true and a status without 0x08 gives true;
// 0x08 without 0x80 gives false, and with both bits the device's SupportRPSVideo ability decides.
// Off the LAN, mask 0x08 gives false, while 0x88 with an ability of 1 gives true.
bool CDeviceV2::IfNeedLoginDev_RealPlay(XMSG*) {
    const char* id = DeviceId();
    if (InLanTable()) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::CDeviceV2-->IfNeedLoginDev_RealPlay[%s]:本地局域网设备\r\n", id);
        return true;
    }
    const int mask = DeviceCloud()->GetStatusMask(id);
    if (!(mask & 0x08)) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::CDeviceV2-->IfNeedLoginDev_RealPlay[%s]:不支持DSS\r\n", id);
        return true;
    }
    if (!(mask & 0x80)) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::CDeviceV2-->IfNeedLoginDev_RealPlay[%s]:支持DSS && 不支持RPS\r\n",
                     id);
        return false;
    }
    // Must come before the ability is read: without a parsed SystemFunction GetAttr returns
    // -11306, which the test for a value above 0 would take as "not supported".
    if (!m_sysFuncItem) {
        XLog_Message(3, 0, "SDK_LOG",
                     "CDeviceV2::CDeviceV2-->IfNeedLoginDev_RealPlay[%s]:_pJosnSystemFunctionRoot==NULL\r\n", id);
        return true;
    }
    char path[] = "OtherFunction/SupportRPSVideo";
    const bool wait = GetAttr(100, path) > 0;
    if (wait)
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::CDeviceV2-->IfNeedLoginDev_RealPlay[%s]:SupportRPSVideo=true\r\n", id);
    else
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::CDeviceV2-->IfNeedLoginDev_RealPlay[%s]:FALSE\r\n", id);
    return wait;
}

// Needs both the device's ability and status bit 0x80. Until SystemFunction is parsed the answer
// is false, which is why OnRealPlayRequest waits for it.
bool CDeviceV2::UseRpsVideo() {
    char path[] = "OtherFunction/SupportRPSVideo";
    return GetAttr(100, path) > 0 && (DeviceCloud()->GetStatusMask(DeviceId()) & 0x80);
}

void CDeviceV2::OnRealPlayRequest(XMSG* msg) {
    const int mask = DeviceCloud()->GetStatusMask(DeviceId());
    // Waits only when the ability could still change the route: logged in, both 0x08 and 0x80 set,
    // SystemFunction not parsed and no LAN entry. A mask of 0x80 alone goes straight on.
    if (m_loginHandle && (mask & 0x88) == 0x88 && !m_sysFuncItem && !InLanTable()) {
        RequestSystemFunction();
        // ReplayWaiting compares both the id and the name, so this pair must stay equal to the one
        // used when the SystemFunction reply is handled.
        QueueWaiting(MNetSDK::ECMD_DEV_PTL, "SystemFunction", msg);
        return;
    }
    RealPlay(msg, UseRpsVideo());
}

// Takes a parked request up again. It works out the route afresh and calls RealPlay directly, so a
// request whose SystemFunction never came is not parked a second time.
void CDeviceV2::OnUserMsg(XMSG* msg, XMSG*) {
    if (msg->id != 4002) return;
    const bool rps = UseRpsVideo();
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::OnUserMsg[%d]\r\n", rps ? 1 : 0);
    RealPlay(msg, rps);
}

void CDeviceV2::RealPlay(XMSG* msg, bool rps) {
    const char* id = DeviceId();
    const int player = msg->sender;
    int32_t rec[2] = {0, 0};
    bool hasRec = false;
    if (msg->pData) {
        auto* d = dynamic_cast<XData*>(msg->pObject);
        // When the message carries an XData, all eight bytes of the channel and stream pair must
        // lie inside its buffer; otherwise hasRec stays false and the player gets EE_PARAM.
        if (!d || ((unsigned char*)msg->pData >= d->data && (unsigned char*)msg->pData + 8 <= d->data + d->len)) {
            std::memcpy(rec, msg->pData, sizeof(rec));
            hasRec = true;
        }
    }
    if (!*id || !hasRec) {
        XBASIC::PostNew(player, 4022, EE_PARAM, 0, 0, nullptr, nullptr, msg->seq, 0, -1);
        return;
    }
    const int channel = rec[0], requested = rec[1];
    bool cloud = false;
    int streamType = requested, level = -1, stream = requested;
    // The cloud route needs no device login, so m_loginHandle is tested only in the other branch.
    if (!rps && DeviceCloud()->GetDSSStatus(id) >= 1 && !InLanTable() && m_netType != 2) {
        int s = requested, firstState = 0;
        bool found = false;
        for (int i = 0; i < 8; i++) {
            // Tries all eight stream indexes, starting at the requested one and wrapping round: a
            // request for 6 tries 6, 7, 0, 1 and so on up to 5.
            const int index = (requested + i) % 8;
            const int lv = DeviceCloud()->GetDSSStreamLevel(id, channel, index);
            // s carries over between rounds: an index without a level is tested with the stream
            // mapped last, or with the requested one if none was mapped yet.
            if (lv != -1) s = DeviceCloud()->GetDSSLevelStream(id, channel, index);
            const int state = DeviceCloud()->GetDSSChnState(id, channel, s);
            if (i == 0) firstState = state;
            if (state >= 0) {
                streamType = index;
                level = lv;
                stream = s;
                found = true;
                break;
            }
        }
        if (!found) {
            // Reports the state of the stream that was asked for, not of the last fallback tried.
            // A first state of -1 becomes error -215120.
            const int err = firstState - 215119;
            XLog_Message(6, 0, "SDK_LOG", "CDeviceV2::EMSG_REAL_PLAY3:%s--Error[%d] NetType[%d]\n", id, err, m_netType);
            XBASIC::PostNew(player, 4022, err, 0, 0, nullptr, nullptr, msg->seq, 0, -1);
            return;
        }
        cloud = true;
    } else {
        if (!m_loginHandle) {
            XLog_Message(6, 0, "SDK_LOG", "CDeviceV2::EMSG_REAL_PLAY2:%s--Error[%d] NetType[%d]\n", id,
                         m_lastLoginError, m_netType);
            XBASIC::PostNew(player, 4022, m_lastLoginError, 0, 0, nullptr, nullptr, msg->seq, 0, -1);
            return;
        }
        // The transport relay carries the main stream as stream 1.
        streamType = (requested == 0 && m_netType == 1) ? 1 : requested;
    }
    auto* p = new MNetSDK::SNetMediaControlParam();
    p->MediaType = cloud ? MNetSDK::EMEDIA_CLOUD : MNetSDK::EMEDIA_LIVE;
    p->Control = MNetSDK::EMCTRL_START;
    p->Channel = channel;
    p->StreamType = streamType;
    p->Extra1 = level;
    p->Extra2 = stream;
    if (cloud) OS::StrSafeCopy(p->Text, DeviceCloud()->GetAuthCode(id, 1, false).c_str(), 64);
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_REAL_PLAY0[%s:%d-%s][NetType:%d]\n", id, channel,
                 cloud ? "DSS" : "NOT-DSS", m_netType);
    // The player's decoder checks cloud blocks against this device's stream key: it learns
    // whose stream it is before the first block can reach it.
    if (cloud) XBASIC::SetStrAttr(player, 10001, id);
    // The player is the key, so a second start from the same player overwrites its entry.
    SRealPlayEntry& L = m_realPlays[player];
    L.channel = channel;
    L.streamType = requested;
    // An entry that is not opened makes OnDevLoginReslt put off its configuration requests, and
    // ReopenStreams starts it again after a re-login.
    L.opened = 0;
    L.playing = 0;
    L.player = player;
    L.requestParam1 = msg->param1;
    L.mediaType = cloud ? MNetSDK::EMEDIA_CLOUD : MNetSDK::EMEDIA_LIVE;
    // Kind 3 marks a cloud stream, which OnDevDisconnect passes over because it does not run on
    // the lost device link.
    L.linkKind = cloud ? 3 : m_netType;
    int seq = PostMediaControl(p, msg->param1, m_timeout, player, "");
    SPendingRequest e;
    e.RequestId = msg->id;
    e.UserSeq = msg->seq;
    e.RequestMsg = XAutoRef<XMSG>(msg);
    AddPending(seq, e);
    if (cloud)
        if (CDataCenter* dc = CDataCenter::Instance())
            XBASIC::PostNew(dc->GetHandle(), EMSG_ADD_PRE_READY, 0, 0, 0, id);
    // The stream takes the link from a running thumbnail pass.
    StopSynImage();
}

// ---------------------------------------------------------------- wake-up server

namespace {

// Carries its own copies of the strings, since the caller returns while the thread still runs. The
// thread deletes the job; the sender does so only when no thread could be started.
struct SWakeupJob {
    int target;
    int notified;
    std::string serial;
    int seq;
    std::string body;
    int timeoutMs;
    int answerId;
    int answerReceiver;
};

// Runs one connect, send and receive exchange. No path returns early, so each job ends in one
// delivered message with the result in param1, RetNum in param2 and the received text.
void* WakeupThread(void* arg) {
    SWakeupJob* job = (SWakeupJob*)arg;
    int port = 0;
    const std::string host = DeviceCloud()->GetServerInfo(job->serial.c_str(), &port, 8);
    int result = -99993, retNum = -99994;
    std::string answer;
    int fd = host.empty() ? -1 : SKT_Connect(host.c_str(), port, job->timeoutMs, 0);
    if (fd < 0) {
        XLog_Message(6, 0, "SDK_LOG", "SendMsgToWakeupServer[%s:%d]-->Connect Error\r\n", host.c_str(), port);
    } else if (SKT_Send(fd, job->body.data(), (int)job->body.size(), job->timeoutMs) != 0) {
        XLog_Message(6, 0, "SDK_LOG", "SendMsgToWakeupServer[%s:%d]-->Send Error\r\n", host.c_str(), port);
        result = -99987;
    } else {
        // The request carries the device's authorisation code: the log shows "***" in its place.
        const std::string shown = MNetSDK::MaskSecrets(job->body.substr(0, job->body.size() - 4).c_str()) + "XXEE";
        XLog_Message(3, 0, "SDK_LOG", "SendMsgToWakeupServer[%s:%d]-->Send OK\r\n%s\r\n--------\r\n", host.c_str(), port,
                     shown.c_str());
        char buf[2048];
        int got = 0;
        const uint64_t start = XBASIC::MonoMs();
        result = -99993;
        // Bounded by the clock and by the number of empty polls (100 ms each).
        for (int polls = 0; polls < job->timeoutMs / 100 + 1;) {
            int n = SKT_Recv(fd, buf + got, (int)sizeof(buf) - 1 - got, 100);
            if (n < 0) {
                result = -99988;
                break;
            }
            if (n == 0) {
                polls++;
                if (XBASIC::MonoMs() - start >= (uint64_t)job->timeoutMs) break;
                continue;
            }
            got += n;
            buf[got] = 0;
            // Tests the end of everything received so far, so a marker split over two receives is
            // still found.
            if (got >= 4 && std::memcmp(buf + got - 4, "XXEE", 4) == 0) {
                answer.assign(buf, (size_t)got);
                XLog_Message(3, 0, "SDK_LOG", "SendMsgToWakeupServer[%s:%d]-->Recv OK\r\n%s\r\n--------\r\n",
                             host.c_str(), port, buf);
                result = 0;
                break;
            }
            if (got >= (int)sizeof(buf) - 1) {
                XLog_Message(6, 0, "SDK_LOG", "SendMsgToWakeupServer[%s:%d]-->Send Error\r\n", host.c_str(), port);
                result = -99994;
                break;
            }
        }
        if (result != 0 && answer.empty() && got > 0) answer.assign(buf, (size_t)got);
    }
    if (fd >= 0) SKT_Close(fd);
    if (result == 0) {
        std::string json = answer.substr(0, answer.size() - 4);
        if (cJSON* root = cJSON_Parse(json.c_str())) {
            // From here the server's verdict replaces the transport result: RetNum 0 stays 0,
            // another value becomes EE_FAILED with the number kept in retNum.
            retNum = XBASIC::CXJson::GetInt(root, "RetNum", -99994);
            result = retNum == 0 ? 0 : EE_FAILED;
            cJSON_Delete(root);
        }
    }
    XMSG* m = new XMSG(job->answerId, result, retNum, 0, nullptr, answer.c_str(), nullptr, job->seq, job->answerReceiver);
    m->sender = -1;
    {
        // The inner block ends the entry before the job, whose serial it was given, is deleted.
        CWakeupEntry entry(job->target, job->notified, job->serial.c_str(), m);
        entry.Deliver();
    }
    delete job;
    return nullptr;
}

} // namespace

// A return of 0 says only that the thread started; the server's answer arrives later as answerId
// at answerReceiver.
int CDeviceV2::SendMsgToWakeupServer(int target, int notified, const char* serial, int answerId, const char* msgType,
                                     int requestSeq, int answerReceiver) {
    std::string code = DeviceCloud()->GetOrApplyAuthCode(serial, 7);
    if (code.empty()) return -201121;
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "SerialNumber", serial ? serial : "");
    cJSON_AddStringToObject(o, "MsgType", msgType ? msgType : "");
    cJSON_AddStringToObject(o, "AuthCode", code.c_str());
    cJSON_AddStringToObject(o, "CSeq", std::to_string(requestSeq).c_str());
    char* t = cJSON_PrintUnformatted(o);
    std::string body = std::string(t ? t : "") + "XXEE";
    free(t);
    cJSON_Delete(o);
    // The limit includes the four marker bytes, so the JSON itself may take 1019. Checked before
    // the job exists, so nothing has to be released.
    if (body.size() > 1023) return EE_PARAM;
    auto* job = new SWakeupJob{target, notified, serial ? serial : "", requestSeq, body, 5000, answerId, answerReceiver};
    XBASIC::XThread th;
    if (!th.CreateThread(&WakeupThread, job, 1)) {
        delete job;
        return EE_FAILED;
    }
    return 0;
}
