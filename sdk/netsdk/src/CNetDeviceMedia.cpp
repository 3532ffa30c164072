// Media control, channel events, and the device requests besides login and upgrade.
#include <cstring>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "netsdk/CDownloadMediaChannel.h"
#include "netsdk/CDssChannel.h"
#include "netsdk/CMediaChannel.h"
#include "netsdk/CNet.h"
#include "netsdk/CNetDevice.h"
#include "netsdk/NetIPProtocol.h"

namespace MNetSDK {

namespace {
// Pictures share the table of downloads, so a picture request finds and reuses the channel a
// download opened, and the other way round.
int TableOf(int mediaType) { return mediaType == EMEDIA_PICTURES ? EMEDIA_DOWNLOAD : mediaType; }
// Live and cloud streams have one entry per camera channel; the other types have a single entry
// under key 0. Live on channel 3 gives key 3, while playback on channel 3 gives key 0 and so
// shares its media channel with playback on channel 5.
int KeyOf(int mediaType, int channel) {
    return mediaType == EMEDIA_LIVE || mediaType == EMEDIA_CLOUD ? channel : 0;
}
// Busy spans are measured, not shown: monotonic seconds.
int NowSeconds() { return (int)(XBASIC::MonoMs() / 1000); }
}

// On false the request has already been answered with ENET_NOT_LOGIN, so a caller just returns and
// must not answer it again.
bool CNetDevice::RequireLogin(XMSG* req) {
    if (m_loginState == ELOGIN_DONE) return true;
    Answer(req, ENET_NOT_LOGIN);
    return false;
}

// A pure lookup that yields 0 for an unknown type or when no channel was opened. Reply handling
// uses it because a late reply must not open a new channel, as GetMediaChannel would.
int CNetDevice::FindMediaChannel(int mediaType, int channel) {
    // The type indexes m_channels, so it is checked before TableOf and the array access.
    if (mediaType < 0 || mediaType > EMEDIA_PICTURES) return 0;
    auto& table = m_channels[TableOf(mediaType)];
    auto it = table.find(KeyOf(mediaType, channel));
    return it == table.end() ? 0 : it->second;
}

// Returns the handle of the channel already filed for this type and key, or creates one, files it
// and returns it. The result is 0 for a type out of range or when CreateNet gives no link; in both
// cases nothing is filed, so a later call tries again.
int CNetDevice::GetMediaChannel(int mediaType, int channel) {
    if (mediaType < 0 || mediaType > EMEDIA_PICTURES) return 0;
    if (int ch = FindMediaChannel(mediaType, channel)) return ch;
    if (mediaType == EMEDIA_CLOUD) {
        // No link: the stream comes from the cloud-media service, found by the device id.
        CDssChannel* dss = new CDssChannel();
        // The tables keep handles, not pointers, and later calls reach the channel through its
        // handle.
        const int ch = dss->GetHandle();
        dss->StoreStrAttr(EATTR_ADDRESS, GetStrAttr(EATTR_ADDRESS).c_str());
        dss->StoreStrAttr(EATTR_CLOUD_TEXT, GetStrAttr(EATTR_CLOUD_TEXT).c_str());
        m_channels[EMEDIA_CLOUD][KeyOf(mediaType, channel)] = ch;
        return ch;
    }
    // Media goes over the same kind of link as the device's main link; a negative kind falls back
    // to TCP below.
    const int linkKind = XBASIC::GetIntAttr(m_link.load(), EATTR_CONNECT_KIND);
    SZString address;
    int port;
    // With connect kind 4 the media has its own address, and talk has a port apart from the other
    // media types. For the other kinds the media link goes to the address and port of the device
    // itself.
    if (CWaitMsgObject::GetIntAttr(EATTR_CONNECT_KIND) == 4) {
        address = GetStrAttr(EATTR_SECOND_ADDRESS);
        if (mediaType == EMEDIA_TALK) {
            port = CWaitMsgObject::GetIntAttr(EATTR_RPS_VOIP_PORT);
            XLog_Message(3, 0, "SDK_LOG", "talk port[%d]\n", port);
        } else {
            port = CWaitMsgObject::GetIntAttr(EATTR_RPS_AV_PORT);
            XLog_Message(3, 0, "SDK_LOG", "media port[%d]\n", port);
        }
    } else {
        address = GetStrAttr(EATTR_ADDRESS);
        port = CWaitMsgObject::GetIntAttr(EATTR_PORT);
    }
    const int link = CreateNet(linkKind < 0 ? ENET_LINK_TCP : linkKind, address.c_str(), port);
    if (!link) return 0;
    // Playback alone gets the derived channel class here; downloads and pictures run on the plain
    // one.
    CMediaChannel* obj = mediaType == EMEDIA_PLAYBACK ? new CDownloadMediaChannel(link) : new CMediaChannel(link);
    const int ch = obj->GetHandle();
    const int variant = Variant();
    obj->StoreIntAttr(EATTR_PTL_VARIANT, variant);
    // Zero means idle: OnMediaControl treats a value above 0 as the second at which a start or
    // stop began.
    obj->StoreIntAttr(EATTR_CHANNEL_BUSY_TIME, 0);
    // The link gets the same variant as its channel, so that both work with the one the device's
    // own packets are built for.
    XBASIC::CallByHandle(link, 0, [&](XBASIC::CMSGObject* o) { return o->StoreIntAttr(EATTR_PTL_VARIANT, variant); });
    m_channels[TableOf(mediaType)][KeyOf(mediaType, channel)] = ch;
    return ch;
}

static void StoreChannelAttr(int ch, int attr, int value) {
    XBASIC::CallByHandle(ch, 0, [&](XBASIC::CMSGObject* o) { return o->StoreIntAttr(attr, value); });
}

// Checks the request, finds or opens its channel, then chooses a path by type and control. A start
// goes to the channel first and reaches the device from OnChannelReady; a stop goes to the device
// and the channel together; other controls of a non-cloud stream go to the device on the main
// link. The request waits under a sequence key until a reply or its time-out, except for controls
// 8 and 9, which file no wait here.
void CNetDevice::OnMediaControl(XMSG* req) {
    // A reply carries the requester's key (param1) in param2, as every reply to this request
    // does: a session finds its download by it, and one it cannot find stays in its table
    // for good, never told that its start or stop failed.
    auto refuse = [req, this](int code) {
        req->param2 = req->param1;
        Answer(req, code);
    };
    SNetMediaControlParam* rec = dynamic_cast<SNetMediaControlParam*>(req->pObject);
    if (!rec) {
        refuse(ENET_NO_DATA);
        return;
    }
    const int connectKind = CWaitMsgObject::GetIntAttr(EATTR_CONNECT_KIND);
    // The record itself is changed, not a copy, so OnMediaReply later looks in the live table too
    // and clears the busy mark of the right channel.
    if (rec->MediaType == EMEDIA_CLOUD && connectKind == 0) rec->MediaType = EMEDIA_LIVE;
    // A cloud stream does not run over the device link, so it needs no login.
    if (rec->MediaType != EMEDIA_CLOUD && m_loginState != ELOGIN_DONE) {
        refuse(ENET_NOT_LOGIN);
        return;
    }
    const int type = rec->MediaType;
    const int control = rec->Control;
    m_mediaKey = KeyOf(type, rec->Channel);
    const int ch = GetMediaChannel(type, rec->Channel);
    if (!ch) {
        refuse(ENET_CONNECT_FAILED);
        return;
    }
    // These two controls exist for cloud channels alone and are passed on without a wait: the
    // current sequence number goes along but is not advanced.
    if (control == 8 || control == 9) {
        if (type != EMEDIA_CLOUD) {
            refuse(ENET_NO_DATA);
            return;
        }
        XBASIC::PostNew(ch, E_NET_CHANNEL_CTRL, req->param1, 5000, 0, nullptr, rec, m_nextSeq, 0, GetHandle());
        return;
    }
    // A device without a usable time-out would leave the request waiting for ever.
    req->param2 = CommandTimeout(req->param2);
    if (type != EMEDIA_CLOUD && (control == EMCTRL_STOP || control == EMCTRL_START)) {
        // The mark is set when a start or stop is sent on and cleared by its reply. A mark older
        // than CHANNEL_BUSY_SECONDS no longer counts, so a reply that was lost cannot block the
        // channel for good. With a mark of 100, a request at second 100 + CHANNEL_BUSY_SECONDS
        // still waits and one a second later goes through.
        const int last = XBASIC::GetIntAttr(ch, EATTR_CHANNEL_BUSY_TIME);
        const int now = NowSeconds();
        if (last > 0 && now - last <= CHANNEL_BUSY_SECONDS) {
            // The previous start or stop is still under way: try again shortly. Meanwhile it
            // is a request of this link, waiting as the sent ones do: a lost link answers it
            // with them (FailWaits, after the owner heard of the loss), and it never goes out
            // on the link of a later login, where it would start or stop that login's stream.
            const int key = NextSeq();
            AddWait(key, req);
            // The request travels inside the retry message together with its key, so that
            // OnBusyRetry can check that this very request still waits under that key.
            auto retry = MakeRef<XMSG>(E_NET_BUSY_RETRY, 0, 0, 0, nullptr, nullptr, req, key, 0);
            retry->sender = -1;
            XBASIC::SetTimer(GetHandle(), retry.Get(), CHANNEL_BUSY_RETRY_MS);
            return;
        }
        XLog_Message(3, 0, "SDK_LOG", "N_CHANNEL_IS_BUSY00000---%d\n", control == EMCTRL_START ? 1 : 0);
        // Marked before the command is posted, so the next start or stop handled here already sees
        // the channel as busy.
        StoreChannelAttr(ch, EATTR_CHANNEL_BUSY_TIME, now);
    }
    const int key = NextSeq();
    AddWait(key, req);
    // Pausing a cloud stream is the channel's own work; no packet is built for the device.
    if (type == EMEDIA_CLOUD && (control == EMCTRL_PAUSE || control == EMCTRL_CONTINUE)) {
        XBASIC::PostNew(ch, E_NET_CHANNEL_CTRL, req->param1, 5000, 0, nullptr, rec, key, 0, GetHandle());
        return;
    }
    if (control == EMCTRL_STOP || control == EMCTRL_START) {
        // A stop tells the device here and the channel below, both under one key. A start sends
        // the device nothing yet, since its channel has to be ready first.
        if (control == EMCTRL_STOP && type != EMEDIA_CLOUD)
            SendPacket(BuildMediaControlPacket(Variant(), (uint32_t)key, SessionId(), *rec), req->param2, key);
        const int linkKind = XBASIC::GetIntAttr(m_link.load(), EATTR_CONNECT_KIND);
        XBASIC::PostNew(ch, E_NET_CHANNEL_CTRL, req->param1, req->param2, linkKind, nullptr, rec, key, 0,
                        GetHandle());
        return;
    }
    if (type == EMEDIA_CLOUD) return;  // answered by its time-out
    if (control == EMCTRL_PAUSE || control == EMCTRL_CONTINUE) {
        // The packet must name the stream the channel holds, which may differ from what the
        // requester filled in, so this has to come before the packet is built.
        rec->StreamType = XBASIC::GetIntAttr(ch, EATTR_STREAM_TYPE);
        // With this connect kind the channel is told as well, at the head of its queue, so the
        // pause or continue overtakes what is already waiting there. Key -1 and sender -1 mark it
        // as a message without a requester.
        if (connectKind == 4) {
            auto m = MakeRef<XMSG>(E_NET_CHANNEL_CTRL, 0, 0, 4, nullptr, nullptr, rec, -1, 0);
            m->sender = -1;
            // A result of 0 means the queue took the message. Otherwise the reference is kept and
            // releases the message at the end of the block.
            if (XBASIC::CallByHandle(ch, -1, [&](XBASIC::CMSGObject* o) { return o->PostMsgToHead(m.Get()); }) == 0)
                m.Detach(); // the channel's queue owns it now
        }
    }
    XData* pkt = BuildMediaControlPacket(Variant(), (uint32_t)key, SessionId(), *rec);
    if (!pkt) {
        // The wait is withdrawn before the refusal; left in place, its time-out would answer the
        // same request a second time.
        TakeWait(key);
        refuse(ENET_NO_PACKET);
        return;
    }
    SendPacket(pkt, req->param2, key);
}

// The retry of a request that waited for a busy channel: only while it still waits under its
// key (the key may since serve another request; one answered meanwhile is done).
void CNetDevice::OnBusyRetry(XMSG* retry) {
    auto it = m_waits.find(retry->seq);
    if (it == m_waits.end() || it->second.msg.Get() != retry->pObject) return;
    XAutoRef<XMSG> req = TakeWait(retry->seq);
    // The whole control runs again, including the login and busy checks. If the channel is still
    // busy, the request is filed under a new key with a new retry.
    OnMediaControl(req.Get());
}

// Second half of a start: the channel reports under the key it was given, and the media control
// packet now goes to the device. The reply to that packet ends in OnMediaReply, which answers the
// requester.
void CNetDevice::OnChannelReady(XMSG* ev) {
    auto req = TakeWaitOf(ev->seq, ECMD_MEDIA_CONTROL);
    if (!req) return;
    SNetMediaControlParam* rec = dynamic_cast<SNetMediaControlParam*>(req->pObject);
    if (ev->param1 == 0 && rec) {
        // TakeWaitOf has removed the first key, so the packet needs a key of its own for the
        // device's reply to find the request.
        const int key = NextSeq();
        XData* pkt = BuildMediaControlPacket(Variant(), (uint32_t)key, SessionId(), *rec);
        if (pkt) {
            AddWait(key, req.Get());
            SendPacket(pkt, req->param2, key);
        } else {
            req->param2 = req->param1;
            Answer(req.Get(), ENET_NO_PACKET);
        }
    } else if (ev->param1 != 0) {
        // A failure reported as a ready still reaches the requester.
        req->param2 = req->param1;
        Answer(req.Get(), ev->param1);
    }
}

// Ends a waiting request: clears the busy mark, undoes a failed start, keeps the talk state and
// answers the requester. A reply whose key is no longer waiting, because it was answered or timed
// out, is dropped.
void CNetDevice::OnMediaReply(XMSG* ev) {
    auto req = TakeWait(ev->seq);
    if (!req) return;
    XData* body = dynamic_cast<XData*>(ev->pObject);
    SNetMediaControlParam* rec = dynamic_cast<SNetMediaControlParam*>(req->pObject);
    if (req->id == ECMD_MEDIA_CONTROL && rec) {
        const int ch = FindMediaChannel(rec->MediaType, rec->Channel);
        const int code = ev->param1;
        if (rec->MediaType != EMEDIA_CLOUD && (rec->Control == EMCTRL_STOP || rec->Control == EMCTRL_START)) {
            XLog_Message(3, 0, "SDK_LOG", "N_CHANNEL_IS_BUSY11111---%d\n", rec->Control == EMCTRL_START ? 1 : 0);
            // Cleared on success and failure alike, because the device is done with the command
            // either way and the next start or stop may go ahead.
            if (ch) StoreChannelAttr(ch, EATTR_CHANNEL_BUSY_TIME, 0);
        }
        if (code != 0 && rec->Control == EMCTRL_START) {
            SZString info;
            if (ev->sender > 0 && XBASIC::GetObjectInfoStr(ev->sender, info) == 0) req->SetStr(info.c_str());
            // A lost media link is also posted to this device as a disconnect, apart from the
            // answer to the requester.
            if (code == ENET_MEDIA_LINK_LOST)
                XBASIC::PostNew(GetHandle(), E_NET_ON_DISCONNCET, ENET_MEDIA_LINK_LOST, 0, 0, nullptr, nullptr, -1,
                                0, -1);
            // After a failed start the channel may still be set up, so it is told to stop.
            // ENET_CONNECT_FAILED is left out, and so is a channel that is no longer filed.
            if (code != ENET_CONNECT_FAILED && ch) {
                // A copy, because the requester's own record goes back with the answer and the
                // code below still reads its Control as a start.
                SNetMediaControlParam* stop = new SNetMediaControlParam(*rec);
                stop->Control = EMCTRL_STOP;
                // The new key is not filed as a wait, so a reply to this stop finds no request and
                // is dropped.
                XBASIC::PostNew(ch, E_NET_CHANNEL_CTRL, 0, 1000, 0, ev->str, stop, NextSeq(), ev->hUser, GetHandle());
            }
        }
        // An accepted start opens the talk and any other accepted control closes it; a failure
        // leaves the state as it was. OnTalkData sends audio only while this is set.
        if (rec->MediaType == EMEDIA_TALK && code == 0)
            StoreIntAttr(EATTR_TALK_OPEN, rec->Control == EMCTRL_START ? 1 : 0);
        // The reply's bytes are copied into the record, as the answer carries the record. Requests
        // of another kind get the body itself as their object instead.
        if (body) rec->Attached.assign(body->data, body->data + body->len);
        XLog_Message(3, 0, "SDK_LOG",
                     "MediaControl: Dev %ld, Result %d, MediaType %d, Control %d, Channel %d, StreamType %d, "
                     "PlayBackMode %d, FileName[%s]\n",
                     (long)GetHandle(), code, rec->MediaType, rec->Control, rec->Channel, rec->StreamType,
                     rec->PlayBackMode, std::string(rec->FileName, strnlen(rec->FileName, sizeof(rec->FileName))).c_str());
    } else if (body) {
        XBASIC::SetMsgObject(req.Get(), body);
    }
    req->param2 = req->param1;
    Answer(req.Get(), ev->param1);
}

// Audio is passed to the channel without a wait or an answer. Before the talk is open, or without
// a data object, it is silently dropped.
void CNetDevice::OnTalkData(XMSG* req) {
    if (!RequireLogin(req)) return;
    XData* audio = dynamic_cast<XData*>(req->pObject);
    if (!CWaitMsgObject::GetIntAttr(EATTR_TALK_OPEN) || !audio) return;
    const int ch = GetMediaChannel(req->param1, 0);
    if (!ch) return;
    XBASIC::PostNew(ch, E_NET_TALK_DATA, req->param1, req->param2, 0, nullptr, audio, 0, 0, GetHandle());
}

void CNetDevice::OnAlarmGuard(XMSG* req, bool guard) {
    if (!RequireLogin(req)) return;
    req->param2 = CommandTimeout(req->param2);
    const int key = NextSeq();
    XData* pkt = guard ? BuildAlarmGuardPacket(Variant(), (uint32_t)key, SessionId())
                       : BuildAlarmUnguardPacket(Variant(), (uint32_t)key, SessionId());
    if (!pkt) {
        Answer(req, ENET_NO_PACKET);
        return;
    }
    // The wait is filed before the packet goes out, so that the reply finds it.
    AddWait(key, req);
    SendPacket(pkt, req->param2, key);
}

void CNetDevice::OnAlarmGuardReply(XMSG* ev, bool guard) {
    auto req = TakeWait(ev->seq);
    if (!req) return;
    // The receiver changes only when the device agrees: a refused guard sets none, and a refused
    // unguard leaves the present one receiving alarms.
    if (ev->param1 == 0) m_alarmReceiver = guard ? req->param1 : 0;
    XBASIC::SetMsgObject(req.Get(), dynamic_cast<XData*>(ev->pObject));
    Answer(req.Get(), ev->param1);
}

void CNetDevice::OnAlarmReport(XMSG* ev) {
    // The receiver may have been destroyed since it asked for alarms, so its handle is checked for
    // each report.
    if (!m_alarmReceiver || !XBASIC::IsValidHandle(m_alarmReceiver)) return;
    XBASIC::PostNew(m_alarmReceiver, EDEV_CMD_ALARM, 0, 0, 0, nullptr, ev->pObject, 0, 0, -1);
}

void CNetDevice::OnSnap(XMSG* req) {
    if (!RequireLogin(req)) return;
    req->param2 = CommandTimeout(req->param2);
    const int key = NextSeq();
    // Built before the keep-alive is stopped, so a snap that yields no packet leaves the
    // keep-alive running.
    XData* pkt = BuildSnapPacket(Variant(), (uint32_t)key, SessionId(), req->param1);
    if (!pkt) {
        Answer(req, ENET_NO_PACKET);
        return;
    }
    // A device busy taking a picture may miss keep-alives: none are sent until the reply.
    StopKeepAlive();
    AddWait(key, req);
    SendPacket(pkt, req->param2, key);
}

void CNetDevice::OnPTZ(XMSG* req) {
    if (!RequireLogin(req)) return;
    XData* data = dynamic_cast<XData*>(req->pObject);
    // The size must match exactly, since the bytes are copied as they are into the structure.
    if (!data || data->len != (int)sizeof(SPTZControlBlock)) {
        Answer(req, ENET_NO_DATA);
        return;
    }
    SPTZControlBlock ptz;
    memcpy(&ptz, data->data, sizeof(ptz));
    req->param2 = CommandTimeout(req->param2);
    const int key = NextSeq();
    XData* pkt = BuildPTZPacket(Variant(), (uint32_t)key, SessionId(), ptz);
    if (!pkt) {
        Answer(req, ENET_NO_PACKET);
        return;
    }
    AddWait(key, req);
    SendPacket(pkt, req->param2, key);
}

void CNetDevice::OnUploadSubscribe(XMSG* req) {
    if (!RequireLogin(req)) return;
    XData* data = dynamic_cast<XData*>(req->pObject);
    if (!data || data->len != (int)sizeof(SUpDataSubscribe)) {
        Answer(req, ENET_NO_DATA);
        return;
    }
    SUpDataSubscribe sub;
    memcpy(&sub, data->data, sizeof(sub));
    req->param2 = CommandTimeout(req->param2);
    const int key = NextSeq();
    XData* pkt = BuildUpDataPacket(Variant(), (uint32_t)key, SessionId(), sub.dataType, sub.stop != 0);
    if (!pkt) {
        Answer(req, ENET_NO_PACKET);
        return;
    }
    // The tables change before the packet goes out, so data arriving ahead of the reply already
    // has its receiver. A second subscription to a data type replaces the first.
    if (sub.stop) {
        m_uploadReceivers.erase(sub.dataType);
        m_uploadUserValues.erase(sub.dataType);
    } else {
        m_uploadReceivers[sub.dataType] = req->hUser;
        m_uploadUserValues[sub.dataType] = sub.userValue;
    }
    AddWait(key, req);
    SendPacket(pkt, req->param2, key);
}

// The data type in param2 picks the receiver and the user value stored with it. Data of a type
// nobody subscribed to is dropped.
void CNetDevice::OnUploadData(XMSG* ev) {
    auto r = m_uploadReceivers.find(ev->param2);
    auto u = m_uploadUserValues.find(ev->param2);
    if (r == m_uploadReceivers.end() || u == m_uploadUserValues.end()) return;
    XBASIC::PostNew(r->second, ECMD_UPLOAD_DATA, 1, ev->param2, 0, nullptr, ev->pObject, 0, u->second, -1);
}

void CNetDevice::OnTransSubscribe(XMSG* req) {
    if (!RequireLogin(req)) return;
    XData* data = dynamic_cast<XData*>(req->pObject);
    if (!data || data->len != (int)sizeof(STransComSubscribe)) {
        Answer(req, ENET_NO_DATA);
        return;
    }
    STransComSubscribe sub;
    memcpy(&sub, data->data, sizeof(sub));
    req->param2 = CommandTimeout(req->param2);
    const int key = NextSeq();
    XData* pkt = BuildTransPacket(Variant(), (uint32_t)key, SessionId(), sub.port, sub.stop != 0);
    if (!pkt) {
        Answer(req, ENET_NO_PACKET);
        return;
    }
    // The receiver here is named in the subscription block, whereas an upload subscription uses
    // the requester's hUser. There is one receiver per port and the latest wins.
    if (sub.stop)
        m_transReceivers.erase(sub.port);
    else
        m_transReceivers[sub.port] = sub.receiver;
    AddWait(key, req);
    SendPacket(pkt, req->param2, key);
}

void CNetDevice::OnTransData(XMSG* req) {
    if (!RequireLogin(req)) return;
    XData* data = dynamic_cast<XData*>(req->pObject);
    req->param2 = CommandTimeout(req->param2);
    const int key = NextSeq();
    XData* pkt = data ? BuildTransDataPacket(Variant(), (uint32_t)key, SessionId(), req->param1, data->data, data->len)
                      : nullptr;
    if (!pkt) {
        // Nothing to send: the requester would otherwise wait for a reply that cannot come.
        Answer(req, data ? ENET_NO_PACKET : ENET_NO_DATA);
        return;
    }
    AddWait(key, req);
    SendPacket(pkt, req->param2, key);
}

// param2 carries the port under which OnTransSubscribe stored the receiver; reports for other
// ports are dropped.
void CNetDevice::OnTransReport(XMSG* ev) {
    auto it = m_transReceivers.find(ev->param2);
    if (it == m_transReceivers.end()) return;
    XBASIC::PostNew(it->second, EDEV_CMD_ON_TRANSCOM_DATA, 1, ev->param2, 0, nullptr, ev->pObject, 0, 0, -1);
}

void CNetDevice::OnPacketObject(XMSG* req) {
    INetPacketObject* obj = dynamic_cast<INetPacketObject*>(req->pObject);
    if (!obj) {
        Answer(req, ENET_NO_DATA);
        return;
    }
    req->param2 = CommandTimeout(req->param2);
    // The object brings its own sequence number, so the wait is filed under that one and not under
    // NextSeq; otherwise the reply would not find the request.
    const int seq = obj->PacketSeq();
    XData* pkt = obj->MakePacket();
    if (!pkt) {
        Answer(req, ENET_NO_PACKET);
        return;
    }
    AddWait(seq, req);
    SendPacket(pkt, req->param2, seq);
}

// The reply's result, data pointer and object are put into the original request, which is posted
// back to its sender directly and not through Answer.
void CNetDevice::OnPacketObjectReply(XMSG* ev) {
    auto req = TakeWaitOf(ev->seq, ECMD_PACKET_OBJ);
    if (!req) return;
    req->param1 = ev->param1;
    req->pData = ev->pData;
    XBASIC::SetMsgObject(req.Get(), ev->pObject);
    // Read before the sender is overwritten with this device's handle and before the message is
    // moved away.
    const int to = req->sender;
    req->sender = GetHandle();
    XBASIC::PostMsg(to, std::move(req));
}

} // namespace MNetSDK
