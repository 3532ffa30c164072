// Reply side of the device session: answers and events of the network device (11000 to
// 11027) and the device-command replies by the pending request they answer.
#include <algorithm>
#include <cstring>
#include <map>
#include <cjson/cJSON.h>
#include "base/CXJson.h"
#include "base/DeviceText.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "device/CDataCenter.h"
#include "device/CDeviceV2.h"
#include "device/DevIdUtil.h"
#include "device/DeviceUtil.h"
#include "device/IDeviceCloud.h"
#include "netsdk/DssApi.h"
#include "netsdk/NetIPProtocol.h"
#include "netsdk/NetSDK.h"

using MNetSDK::SNetMediaControlParam;

// Device-command replies by the RequestId of their pending entry. New commands add a line.
const std::map<int, CDeviceV2::CmdReplyHandler>& CDeviceV2::CmdReplyTable() {
    static const std::map<int, CDeviceV2::CmdReplyHandler> table = [] {
        std::map<int, CDeviceV2::CmdReplyHandler> t;
        t[5100] = &CDeviceV2::OnChannelNamesReply;
        t[5101] = &CDeviceV2::OnFindFileReply;
        t[5102] = &CDeviceV2::OnMinuteMapReply;
        t[5128] = &CDeviceV2::OnConfigReply;
        t[5129] = &CDeviceV2::OnConfigReply;
        t[5131] = &CDeviceV2::OnCmdReply;
        t[EMSG_DEV_VERSION_CHECK] = &CDeviceV2::OnVersionReply;
        t[EMSG_DEV_SEARCH_PIC] = &CDeviceV2::OnPictureReply;
        t[EMSG_DEV_OPTION_CMD] = &CDeviceV2::OnOptionCmdReply;
        return t;
    }();
    return table;
}

int CDeviceV2::OnReply(XMSG* msg) {
    switch (msg->id) {
    case MNetSDK::ECMD_LOGIN: OnDevLoginReslt(msg); break;
    case MNetSDK::ECMD_MEDIA_CONTROL: OnMediaControlReply(msg); break;
    case MNetSDK::ECMD_DEV_PTL: OnDevPtlReply(msg); break;
    case MNetSDK::ECMD_LINK_LOST: OnLinkLost(msg); break;
    case MNetSDK::ECMD_ALARM_GUARD:
    case MNetSDK::ECMD_ALARM_UNGUARD: OnGuardReply(msg); break;
    case MNetSDK::EDEV_CMD_ALARM: OnAlarmEvent(msg); break;
    case MNetSDK::EDEV_CMD_UPGRADE_CONTROL: OnUpgradeControlReply(msg); break;
    case MNetSDK::ECMD_UPGRADE_PROCESS: OnUpgradeProgress(msg); break;
    case MNetSDK::ECMD_SNAP: OnSnapReply(msg); break;
    case MNetSDK::ECMD_PTZ_CONTROL: OnPTZReply(msg); break;
    case MNetSDK::ECMD_UPLOAD_SUBSCRIBE: OnUploadReply(msg); break;
    case MNetSDK::ECMD_UPLOAD_DATA: OnUploadData(msg); break;
    case MNetSDK::ECMD_TRANS_SUBSCRIBE:
    case MNetSDK::ECMD_TRANS_DATA: OnTransReply(msg); break;
    case MNetSDK::EDEV_CMD_ON_TRANSCOM_DATA: OnTransData(msg); break;
    case MNetSDK::ECMD_PACKET_OBJ: OnCarriedConfigReply(msg); break;
    default: break;
    }
    return 0;
}

void CDeviceV2::OnLinkLost(XMSG*) {
    if (m_loginHandle) OnDevDisconnect(-99993);
}

void CDeviceV2::OnDevPtlReply(XMSG* reply) {
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::ON ECMD_DEV_PTL PTLID=%d, result=%d\n", reply->param2, reply->param1);
    OnDevicePTL(reply);
    SPendingRequest* e = FindPending(reply->param3);
    if (!e) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::Cmd Not Found Seq[%d] ptlid[%d] name[%s]!!!\n", reply->param3,
                     reply->param2, reply->str);
        ReplayWaiting(MNetSDK::ECMD_DEV_PTL, reply->str, reply);
        return;
    }
    auto& t = CmdReplyTable();
    auto it = t.find(e->RequestId);
    if (it == t.end()) {
        // The session's own SystemInfo read (and any command nobody waits for) ends here.
        RemovePending(reply->param3);
        ReplayWaiting(MNetSDK::ECMD_DEV_PTL, reply->str, reply);
        return;
    }
    (this->*(it->second))(reply, *e);
}

// ---------------------------------------------------------------- media control

void CDeviceV2::OnMediaControlReply(XMSG* reply) {
    const int key = reply->param3;
    SPendingRequest* e = FindPending(key);
    if (!e) return;
    auto* p = dynamic_cast<SNetMediaControlParam*>(reply->pObject);
    if (!p) {
        RemovePending(key);
        return;
    }
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::ON ECMD_MEDIA_CONTROL media= %d, control=%d, channel=%d, stream=%d, result=%d\n",
                 p->MediaType, p->Control, p->Channel, p->StreamType, reply->param1);
    // On the cloud road the code of a refused playlist would read as a device's "no
    // permission"; it is the cloud's refusal.
    const bool cloudRefused = p->MediaType == MNetSDK::EMEDIA_CLOUD && reply->param1 == MNetSDK::DSS_START_REFUSED;
    const int r = reply->param1 == 0 ? 0 : cloudRefused ? MNetSDK::DSS_END_REFUSED : ErrorFromResult(reply->param1);
    SPendingRequest entry = *e; // the handlers may remove the entry
    switch (p->MediaType) {
    case MNetSDK::EMEDIA_LIVE:
    case MNetSDK::EMEDIA_CLOUD: OnLiveReply(reply, entry, p, r); break;
    case MNetSDK::EMEDIA_PLAYBACK: OnPlaybackReply(reply, entry, p, r); break;
    case MNetSDK::EMEDIA_DOWNLOAD:
    case MNetSDK::EMEDIA_PICTURES: OnDownloadReply(reply, entry, p, r); break;
    case MNetSDK::EMEDIA_TALK: OnTalkReply(reply, entry, p, r); break;
    default: break;
    }
    RemovePending(key);
}

void CDeviceV2::OnLiveReply(XMSG* reply, SPendingRequest& e, SNetMediaControlParam* p, int r) {
    auto it = m_realPlays.find(reply->seq);
    if (it == m_realPlays.end()) return;
    SRealPlayEntry& L = it->second;
    const int player = L.player;
    if (p->Control == MNetSDK::EMCTRL_STOP) {
        m_realPlays.erase(it);
        XBASIC::PostNew(player, 4023, r, 0, 0, nullptr, nullptr, e.UserSeq, 0, -1);
        return;
    }
    if (p->Control != MNetSDK::EMCTRL_START) return;
    // A relay-agent stream the device refused falls back to the cloud media server.
    if (r == -201117 && e.RequestMsg && L.linkKind == 5 && DeviceCloud()->GetDSSStatus(DeviceId()) >= 1 &&
        !InLanTable() && m_netType != 2) {
        m_realPlays.erase(it);
        RealPlay(e.RequestMsg.Get(), false);
        return;
    }
    // A stream its player asked again: refused (a failure's text names the link, not the ask),
    // it stays the player's, which asks once more later; the refusal is the answer to that ask.
    const bool askedAgain = L.restartAsked != 0;
    const bool reconnect = askedAgain || std::strcmp(reply->str, "Reconnect") == 0;
    if (askedAgain) {
        L.restartAsked = 0;
        if (r != 0) {
            XBASIC::PostNew(player, 4022, r, p->Channel, L.linkKind, "Reconnect", nullptr, e.UserSeq, 0, GetHandle());
            return;
        }
    }
    if (r == 0) {
        L.opened = 1;
        if (!reconnect) {
            L.playing = 1;
        } else {
            XBASIC::PostNew(player, 5514, 0, 1, 0, nullptr, nullptr, e.UserSeq, 0, -1);
            if (!L.playing) {
                auto* pause = new SNetMediaControlParam();
                pause->MediaType = 0;
                pause->Control = MNetSDK::EMCTRL_PAUSE;
                pause->Channel = L.channel;
                pause->StreamType = L.streamType;
                PostMediaControl(pause, L.requestParam1, m_timeout2, 0, "");
            }
        }
    }
    int K = m_netType;
    if (L.linkKind == 3 && p->MediaType == MNetSDK::EMEDIA_LIVE) L.linkKind = m_netType;
    if (L.linkKind == 3 && p->MediaType == MNetSDK::EMEDIA_CLOUD && r == 0) K = 3;
    // A cloud-media start that failed: the device's cloud status may have changed (it went to
    // sleep, off line, or to another media server), so it is asked for again.
    if (L.linkKind == 3 && p->MediaType == MNetSDK::EMEDIA_CLOUD && r != 0)
        DeviceCloud()->CheckDevStatus(m_loginRecord.Devmac, 0, 0, 5000, 0, -1);
    XBASIC::PostNew(player, 4022, r, p->Channel, K, reply->str, nullptr, e.UserSeq, 0, GetHandle());
    if (r != 0) {
        m_realPlays.erase(reply->seq);
        return;
    }
    int hint = -1;
    if (K == 4 || K == 5) hint = 7;
    else if (K == 2) {
        CDataCenter* dc = CDataCenter::Instance();
        bool lan = dc && (dc->GetLoginMode() == ELOGIN_MODE_AP || dc->GetSearchResult(DeviceId(), nullptr) == 0);
        hint = lan ? 0 : 1;
    }
    if (hint >= 0) XBASIC::PostNew(player, 4093, hint, 0, 0, nullptr, nullptr, e.UserSeq, 0, GetHandle());
}

void CDeviceV2::OnPlaybackReply(XMSG* reply, SPendingRequest& e, SNetMediaControlParam* p, int r) {
    switch (p->Control) {
    case MNetSDK::EMCTRL_STOP: {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::PlayBack stop reutrn %d", r);
        const int k = reply->param2;
        // A seek asked since this stop wants the playback again: its entry stays for the new
        // stream's answer (gone, that answer would reach no one and the seek never be answered).
        if (e.RequestId != 4050)
            if (auto it = m_playbackEntries.find(k); it != m_playbackEntries.end() && it->second.stopping)
                m_playbackEntries.erase(it);
        XBASIC::PostNew(k, 4023, 0, 0, 0, nullptr, nullptr, e.UserSeq, 0, -1);
        break;
    }
    case MNetSDK::EMCTRL_START: {
        const int k = reply->seq;
        auto it = m_playbackEntries.find(k);
        if (it == m_playbackEntries.end()) break;
        const int answerId = e.RequestId == 4050 ? 4051 : 4022;
        if (r != 0) {
            m_playbackEntries.erase(it);
            XBASIC::PostNew(k, answerId, r, 0, 0, nullptr, nullptr, e.UserSeq, 0, -1);
        } else if (e.RequestId == 4050) {
            // The decoder is not cleared here: the device may have sent the new position's
            // media before this answer was read, and it is already queued at the decoder. The
            // playback channel marks where the new stream begins in the decoder's own queue.
            XBASIC::PostNew(k, 4051, 0, it->second.state, 0, nullptr, nullptr, e.UserSeq, 0, -1);
        } else {
            it->second.state = 1;
            it->second.sourceState = 1;
            XBASIC::PostNew(k, 4022, 0, 1, 0, nullptr, nullptr, e.UserSeq, 0, -1);
            // The playback takes the link from a running thumbnail pass.
            StopSynImage();
        }
        break;
    }
    case MNetSDK::EMCTRL_PAUSE:
    case MNetSDK::EMCTRL_CONTINUE: {
        const bool resume = p->Control == MNetSDK::EMCTRL_CONTINUE;
        if (e.RequestId != 4048) {
            XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::PlayBack  %s return %d", resume ? "Continue" : "Pause", r);
            XBASIC::PostNew(reply->seq, 4046, resume ? 1 : 0, r, 0, nullptr, nullptr, e.UserSeq, 0, -1);
        } else if (resume) {
            XBASIC::PostNew(e.Requester, 4049, r, 1, 0, nullptr, nullptr, e.UserSeq, 0, -1);
        }
        break;
    }
    case MNetSDK::EMCTRL_LOCATE: XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::ENET_MEDIA_CONTROL_SEEK [%d]", r); break;
    default: break;
    }
}

void CDeviceV2::OnDownloadReply(XMSG* reply, SPendingRequest& e, SNetMediaControlParam* p, int r) {
    const int k = reply->param2;
    auto it = m_downloads.find(k);
    if (it == m_downloads.end()) return;
    if (p->Control == MNetSDK::EMCTRL_STOP) {
        if (r == 0) XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::Media DownLoad Stop");
        m_downloads.erase(it);
        m_downloadChannels.erase(k);
        XBASIC::PostNew(k, 4023, 0, 0, 0, nullptr, nullptr, e.UserSeq, 0, -1);
    } else if (p->Control == MNetSDK::EMCTRL_START) {
        const int a = p->MediaType == MNetSDK::EMEDIA_DOWNLOAD ? 4022 : 4100;
        if (r != 0) {
            m_downloads.erase(it);
            m_downloadChannels.erase(k);
            XBASIC::PostNew(k, a, -99995, 0, 0, p->Text, nullptr, reply->seq, 0, -1);
        } else {
            it->second = 1;
            XBASIC::PostNew(k, a, 0, 1, p->MediaType == MNetSDK::EMEDIA_PICTURES ? k : 0, p->Text, nullptr, reply->seq,
                            0, -1);
        }
    }
}

void CDeviceV2::OnTalkReply(XMSG* reply, SPendingRequest& e, SNetMediaControlParam* p, int r) {
    if (p->Control == MNetSDK::EMCTRL_STOP) {
        m_talkOpen = r != 0 ? 255 : 0;
        // One answer per close, carrying the device's result.
        XMSG* a = new XMSG(5113, r, 0, 0, nullptr, "", nullptr, e.UserSeq, reply->seq);
        a->sender = GetHandle();
        PostToUI(reply->seq, a);
    } else if (p->Control == MNetSDK::EMCTRL_START) {
        m_talkOpen = r == 0 ? 255 : 0;
        XBASIC::PostNew(reply->seq, 4022, r, r == 0 ? 255 : 0, 0, nullptr, nullptr, e.UserSeq, 0, -1);
    }
}

// ---------------------------------------------------------------- events and small replies

void CDeviceV2::OnGuardReply(XMSG* reply) {
    SPendingRequest* e = FindPending(reply->param3);
    if (!e) return;
    const int r = reply->param1 == 0 ? 0 : ErrorFromResult(reply->param1);
    if (r == 0) m_alarmGuard = e->Extra != 0 ? 1 : 0;
    XMSG* a = new XMSG(5110, r, e->Extra != 0 ? 1 : 0, 2, nullptr, "", nullptr, e->UserSeq, e->Receiver);
    a->sender = GetHandle();
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::ON ECMD_ALARM_GUARD |UNGUARD result[%d], nControl[%d]\n", r, e->Extra);
    PostToUI(e->Receiver, a);
    RemovePending(reply->param3);
}

void CDeviceV2::OnAlarmEvent(XMSG* reply) {
    auto* body = dynamic_cast<XData*>(reply->pObject);
    if (reply->param1 != 0 || !body || body->len <= 0) return;
    std::string text((const char*)body->data, strnlen((const char*)body->data, (size_t)body->len));
    if (text.empty()) return;
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EDEV_CMD_ALARM [%s] [%s]", DeviceId(), text.c_str());
    CDataCenter* dc = CDataCenter::Instance();
    const int receiver = dc ? dc->GetAlarmReceiver() : 0;
    auto* copy = new XData(body->data, body->len, 1);
    XMSG* a = new XMSG(5132, body->len, 0, 0, copy->data, DeviceId(), copy, 0, receiver);
    PostToUI(receiver, a);
}

void CDeviceV2::OnUpgradeControlReply(XMSG* reply) {
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EDEV_CMD_UPGRADE_CONTROL  msg->param1[%d]", reply->param1);
    reply->id = 5119;
    reply->param1 = reply->param1 == 0 ? 0 : EE_FAILED;
    reply->sender = GetHandle();
    PostToUI(m_upgradeReceiver, reply);
}

void CDeviceV2::OnUpgradeProgress(XMSG* reply) {
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::ECMD_UPGRADE_PROCESS Step:%d, Pos: %d", reply->param1, reply->param2);
    reply->id = 5120;
    reply->sender = GetHandle();
    if (reply->param1 != 0) {
        reply->param1 = 10;
        reply->param2 = EE_FAILED;
        m_sysInfoRefresh = 1;
        m_jsonCache.clear();
    } else if (reply->param2 == 0) {
        reply->param1 = 2;
        reply->param2 = reply->param3;
    } else if (reply->param2 == 1) {
        if (reply->param3 < 100) {
            reply->param1 = 3;
            reply->param2 = reply->param3;
        } else {
            reply->param1 = 10;
            reply->param2 = 0;
            m_sysInfoRefresh = 1;
            m_jsonCache.clear();
        }
    }
    PostToUI(m_upgradeReceiver, reply);
}

void CDeviceV2::OnPTZReply(XMSG* reply) {
    // The device's PTZ answer is JSON with a "Ret" a device sends: anything else is no success.
    // The answer keeps the network layer's codes.
    auto* body = dynamic_cast<XData*>(reply->pObject);
    if (ReplyRule::Verdict(Asked(ReplyRule::ERequest::Ptz, ""), reply->param1, body ? body->data : nullptr,
                           body ? (size_t)std::max(body->len, 0) : 0) == EE_BAD_REPLY)
        reply->param1 = MNetSDK::NET_RESULT_MALFORMED;
    PostToUI(reply->seq, reply);
}

void CDeviceV2::OnUploadReply(XMSG* reply) {
    SPendingRequest* e = FindPending(reply->param3);
    if (!e) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::Cmd Not Found Seq[%d] !!!\n", reply->param3);
        return;
    }
    reply->id = e->RequestId;
    reply->param1 = reply->param1 == 0 ? 0 : ErrorFromResult(reply->param1);
    reply->sender = GetHandle();
    const int receiver = e->Receiver;
    RemovePending(reply->param3);
    PostToUI(receiver, reply);
}

void CDeviceV2::OnUploadData(XMSG* reply) {
    auto* body = dynamic_cast<XData*>(reply->pObject);
    reply->id = 5137;
    reply->sender = GetHandle();
    if (body) {
        reply->param1 = body->len;
        reply->pData = body->data;
    } else {
        reply->param1 = -1;
    }
    PostToUI(reply->hUser, reply);
}

void CDeviceV2::OnTransReply(XMSG* reply) {
    SPendingRequest* e = FindPending(reply->param3);
    if (!e) return;
    if (reply->id == MNetSDK::ECMD_TRANS_SUBSCRIBE && reply->param1 == 0 && e->Extra == 5) m_transComOpen = 1;
    const int r = reply->param1 == 0 ? 0 : ErrorFromResult(reply->param1);
    XMSG* a = new XMSG(5122, r, 0, e->Extra, nullptr, "", nullptr, e->UserSeq, e->Receiver);
    a->sender = GetHandle();
    const int receiver = e->Receiver;
    RemovePending(reply->param3);
    PostToUI(receiver, a);
}

void CDeviceV2::OnTransData(XMSG* reply) {
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::qbt EDEV_CMD_ON_TRANSCOM_DATA");
    auto* body = dynamic_cast<XData*>(reply->pObject);
    if (!body || body->len <= 0) return;
    const int receiver = CMSGObject::GetIntAttr(123780);
    XMSG* a = new XMSG(5130, body->len, 0, 0, body->data, "", body, 0, receiver);
    a->sender = GetHandle();
    PostToUI(receiver, a);
}

void CDeviceV2::OnCarriedConfigReply(XMSG* reply) {
    auto* carried = dynamic_cast<MNetSDK::CCarriedRequest*>(reply->pObject);
    if (!carried || !carried->request) return;
    XAutoRef<XMSG> m = carried->request;
    m->param1 = reply->param1;
    m->param2 = reply->param2;
    m->param3 = reply->param3;
    m->pData = reply->pData;
    const char* text = (const char*)reply->pData;
    // The rule of every reply: success only through a readable "Ret". A reply without one (no
    // text, not JSON, JSON without "Ret", a body meant as JSON that cannot be read as sent) is
    // malformed; the link's own failure stays where it said more.
    const size_t n = text ? std::strlen(text) : 0;
    int ret = 0;
    cJSON* root = n && !MNetSDK::UnreadableJsonBody(text, n) ? cJSON_ParseWithLength(text, n) : nullptr;
    const bool hasRet = cJSON_IsObject(root) && MNetSDK::ReadRet(root, &ret) && ret >= 0;
    cJSON_Delete(root);
    if (hasRet) m->param1 = ErrorFromResult(ret);
    else if (reply->param1 == 0 || reply->param1 == MNetSDK::NET_RESULT_MALFORMED) m->param1 = EE_BAD_REPLY;
    // The body only where protocol bodies are logged, and never its secrets.
    const std::string body = MNetSDK::LogBodies() && text ? MNetSDK::MaskSecrets(text) : std::string();
    if (m->id == 5129)
        XLog_Message(3, 0, "SDK_LOG",
                     "CDeviceV2::---------EMSG_DEV_SET_CONFIG_JSON Result-------\n%s\n---------EMSG_DEV_SET_CONFIG_JSON2 "
                     "Result-------\n",
                     body.c_str());
    else
        XLog_Message(3, 0, "SDK_LOG",
                     "CDeviceV2::---------EMSG_DEV_GET_CONFIG_JSON Result-------\n%s\n---------EMSG_DEV_GET_CONFIG_JSON2 "
                     "Result-------\n",
                     body.c_str());
    SetMsgObject(m.Get(), carried->data.Get());
    m->sender = GetHandle();
    PostToUI(m->hUser, m.Get());
}

void CDeviceV2::OnChannelNamesReply(XMSG* reply, SPendingRequest& e) {
    const int key = reply->param3;
    const int receiver = e.Receiver;
    auto* body = dynamic_cast<XData*>(reply->pObject);
    XMSG* a = nullptr;
    // The names go through the rule every read goes through: a list short of the channels, or
    // one with an entry that is no name, is no list of names.
    const int verdict = !body && reply->param1 == 0
                            ? EE_FAILED
                            : ReplyRule::Verdict(Asked(ReplyRule::ERequest::ConfigRead, "ChannelTitle"), reply->param1,
                                                 body ? body->data : nullptr, body ? (size_t)std::max(body->len, 0) : 0);
    if (verdict != 0) {
        XLog_Message(6, 0, "SDK_LOG", "CDeviceV2::EMSG_DEV_GET_CHN_NAME error %d", verdict);
        a = new XMSG(5100, verdict, 0, 0, nullptr, DeviceId(), nullptr, reply->seq, receiver);
    } else {
        std::string text((const char*)body->data, strnlen((const char*)body->data, (size_t)body->len));
        cJSON* root = cJSON_Parse(text.c_str());
        cJSON* arr = root ? cJSON_GetObjectItem(root, "ChannelTitle") : nullptr;
        const int channels = m_sysInfo.VideoInChannel.Value() + m_sysInfo.DigChannel.Value();
        int n = arr && cJSON_IsArray(arr) ? cJSON_GetArraySize(arr) : 0;
        // Titles beyond the device's channels name nothing a user can open.
        if (channels > 0 && n > channels) n = channels;
        std::string block(4096, '\0');
        for (int i = 0; i < n && i < 64; i++) {
            cJSON* t = cJSON_GetArrayItem(arr, i);
            if (t && cJSON_IsString(t) && t->valuestring) OS::CopyUtf8(&block[(size_t)i * 64], 64, t->valuestring);
        }
        auto* d = new XData(block.data(), (int)block.size(), 1);
        a = new XMSG(5100, channels, m_netType, n, d->data, DeviceId(), d, reply->seq, receiver);
        if (root) cJSON_Delete(root);
    }
    a->sender = GetHandle();
    RemovePending(key);
    PostToUI(receiver, a);
}
