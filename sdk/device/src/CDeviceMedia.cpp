// Media, PTZ, talk, attribute and channel-name requests of the device session.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include "base/CXJson.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XLogClient.h"
#include "device/CDataCenter.h"
#include "device/CDeviceV2.h"
#include "device/DevIdUtil.h"
#include "devvalue/Times.h"
#include "device/DeviceRecords.h"
#include "device/DeviceUtil.h"
#include "device/G711.h"
#include "netsdk/NetSDK.h"

using MNetSDK::SNetMediaControlParam;

namespace {

// Maps the caller's PTZ index to the device's command code, so index 1 gives 8. The position in
// the list is the index: reordering the list changes what callers get. The bound in
// PTZ_ToDeviceCommand must follow its length.
const int kPtzCodes[14] = {2, 8, 4, 6, 1, 7, 3, 9, 14, 15, 13, 12, 11, 10};

// This and SysToTime turn the two time layouts found in the request records into the one 64-bit
// time that media requests carry. Both go through OS::ToTimeT, so times from either kind of record
// can be compared.
int64_t SixToTime(const SDVRTime6& t) {
    OS::SDateTime dt{t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond};
    return (int64_t)OS::ToTimeT(dt);
}

int64_t SysToTime(const SDK_SYSTEM_TIME& t) {
    OS::SDateTime dt{t.year, t.month, t.day, t.hour, t.minute, t.second};
    return (int64_t)OS::ToTimeT(dt);
}

// A time of 0 or below becomes 31 December 2014, 00:00:00 local time.
int64_t OrDefaultTime(int64_t t) {
    if (t > 0) return t;
    struct tm tmv {};
    tmv.tm_year = 2015 - 1900;
    tmv.tm_mon = 0;
    // Day 0 of January makes mktime step back to the last day of December. The -1 below lets it
    // work out by itself whether daylight saving applies.
    tmv.tm_mday = 0;
    tmv.tm_isdst = -1;
    return (int64_t)mktime(&tmv);
}

// Falls back to a fixed sample path when there is no name, so that FileName is filled in either
// way. The extension of that path depends on FileKind, so a caller that sets FileKind must do so
// before this call.
void SetFileName(SNetMediaControlParam* p, const char* name) {
    if (name && *name) {
        OS::StrSafeCopy(p->FileName, name, 128);
        return;
    }
    OS::StrSafeCopy(p->FileName,
                    p->FileKind == 7 ? "/idea0/2015-10-20/001/00.00.00-00.00.09[H][@bff][0].mp4"
                                     : "/idea0/2015-10-20/001/00.00.00-00.00.09[H][@bff][0].h264",
                    128);
}

// Type 7 is sent as 3 and other types are unchanged. Stop and pause requests do not pass through
// here: they put the kind from the message in as it is.
int FileKind(int type) { return type == 7 ? 3 : type; }

const char* ModeText(int playBackMode) { return playBackMode ? "ByTime" : "ByFile"; }

// Gives the message's data as a T, or null when there is none or when it would run past the end of
// its XData: 20 bytes into 100, a T of up to 80 bytes fits. Without an XData the sender answers
// for the length. The pointer is good for as long as the message's data is.
template <class T>
const T* Record(XMSG* msg) {
    if (!msg->pData) return nullptr;
    if (auto* d = dynamic_cast<XData*>(msg->pObject))
        if ((unsigned char*)msg->pData >= d->data &&
            (unsigned char*)msg->pData + sizeof(T) > d->data + d->len)
            return nullptr; // shorter than the record
    return (const T*)msg->pData;
}

} // namespace

// An index outside 0 to 13 gives -1 instead of reading past the table.
int PTZ_ToDeviceCommand(int index) { return (index >= 0 && index < 14) ? kPtzCodes[index] : -1; }

// Posts a media request to the network device with this session as the one to answer, and returns
// the sequence number under which the caller then files its pending entry. Callers that pass a
// plain new object do not touch it again after this call.
int CDeviceV2::PostMediaControl(SNetMediaControlParam* p, int param1, int param2, int seq, const char* text) {
    return MNetSDK::PostMsgObj(m_hNetDevice, GetHandle(), MNetSDK::ECMD_MEDIA_CONTROL, param1, param2, text, p, seq);
}

// Files the entry that matches the device's answer to the request behind it. requestId need not be
// the id of the message received: both requests of a seek by time are filed under 4050, for
// example.
void CDeviceV2::Pending(int seq, int requestId, int userSeq, int requester, int receiver) {
    SPendingRequest e;
    e.RequestId = requestId;
    e.UserSeq = userSeq;
    e.Requester = requester;
    e.Receiver = receiver;
    AddPending(seq, e);
}

// ---------------------------------------------------------------- live control

void CDeviceV2::OnStopRealPlay(XMSG* msg) {
    // Live streams are kept under the handle of the player, which is the sender of these messages.
    // A sender without an entry gets no answer from here.
    auto it = m_realPlays.find(msg->sender);
    if (it == m_realPlays.end()) return;
    auto* p = new SNetMediaControlParam();
    p->MediaType = it->second.mediaType;
    p->Control = MNetSDK::EMCTRL_STOP;
    p->Channel = it->second.channel;
    p->StreamType = it->second.streamType;
    // The reply finds the stream by the player's handle in seq; with 0 it would find none and
    // the stop would never be answered nor the entry removed.
    int seq = PostMediaControl(p, 0, m_timeout2, msg->sender);
    Pending(seq, msg->id, msg->seq);
}

void CDeviceV2::OnPauseRealPlay(XMSG* msg) {
    auto it = m_realPlays.find(msg->sender);
    if (it == m_realPlays.end()) return;
    // A numbered pause older than the last taken was overtaken by it at the queue's front: the
    // device keeps the state the player asked last.
    if (msg->param3 > 0) {
        // With 5 as the last one taken, a late 4 or a repeated 5 is dropped without an answer and
        // 6 goes through. A number of 0 or below skips this check and leaves the stored order
        // alone.
        if (msg->param3 <= it->second.pauseOrder) return;
        it->second.pauseOrder = msg->param3;
    }
    it->second.playing = msg->param2 != 1 ? 1 : 0;
    XBASIC::XCallTrace trace("ENET_MEDIA_REALPALY - ENET_MEDIA_CONTROL_PAUSE(CDeviceV2:EMSG_PAUSE_REAL_PLAY)",
                             "bPause = %d", msg->param2);
    auto* p = new SNetMediaControlParam();
    p->MediaType = it->second.mediaType;
    p->Control = msg->param2 != 0 ? MNetSDK::EMCTRL_PAUSE : MNetSDK::EMCTRL_CONTINUE;
    p->Channel = it->second.channel;
    p->StreamType = it->second.streamType;
    int seq = PostMediaControl(p, 0, m_timeout2, msg->sender);
    Pending(seq, msg->id, msg->seq);
}

// The player's stream stopped while the session stays logged in (its media link closed, or no
// media came): the stream is opened again as after a re-login, with the same answers (5514 and
// 4022 "Reconnect"), paused again when it was paused. Not logged in, the re-login opens it.
void CDeviceV2::OnRealPlayStalled(XMSG* msg) {
    auto it = m_realPlays.find(msg->sender);
    if (it == m_realPlays.end()) {
        // The player is told at once that the session has no such stream, as no later answer would
        // come for it.
        XBASIC::PostNew(msg->sender, 4022, EE_NOT_FOUND, msg->param2, 0, nullptr, nullptr, 0, 0, GetHandle());
        return;
    }
    SRealPlayEntry& L = it->second;
    if (L.linkKind == 3) {
        // A cloud-media stream is not the device's to open again: its start carries the cloud's
        // key. The player goes on saying that its stream is away; a new start opens it.
        XBASIC::PostNew(msg->sender, 4022, EE_FAILED, L.channel, 3, "Reconnect", nullptr, 0, 0, GetHandle());
        return;
    }
    // The entry stays as it is and nothing is sent, which leaves the opening to the re-login.
    if (!m_loginHandle) return;
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::RealPlay asked again [%s:%d]\n", DeviceId(), L.channel);
    L.opened = 0;
    L.restartAsked = 1;
    auto* p = new SNetMediaControlParam();
    p->MediaType = L.mediaType;
    p->Control = MNetSDK::EMCTRL_START;
    p->Channel = L.channel;
    p->StreamType = L.streamType;
    // The start is rebuilt from the entry, with the first parameter and the player handle kept
    // there, because the message that reports the stall does not carry them.
    const int seq = PostMediaControl(p, L.requestParam1, m_timeout2, L.player, "Reconnect");
    SPendingRequest e;
    e.RequestId = 4002;
    AddPending(seq, e);
}

void CDeviceV2::OnRealPlaySound(XMSG* msg) {
    auto it = m_realPlays.find(msg->sender);
    if (it == m_realPlays.end()) return;
    auto* p = new SNetMediaControlParam();
    p->MediaType = it->second.mediaType;
    // A first parameter of 1 or more picks control 8, anything else 9.
    p->Control = msg->param1 >= 1 ? 8 : 9;
    p->Channel = it->second.channel;
    p->StreamType = it->second.streamType;
    // The returned number is not filed as pending, unlike that of stop and pause, so no entry
    // waits for the device's answer to a sound switch.
    PostMediaControl(p, 0, m_timeout2, msg->sender);
}

// ---------------------------------------------------------------- playback

void CDeviceV2::AnswerMediaLoginError(XMSG* msg) {
    // Players get the stored login error as a 4022 message that carries their own sequence number,
    // so they can tell which request failed. Playback and file downloads share this answer.
    XBASIC::PostNew(msg->sender, 4022, m_lastLoginError, 0, 0, m_lastLoginErrorText, nullptr, msg->seq, 0, -1);
}

void CDeviceV2::OnPlayBack(XMSG* msg) {
    if (!m_loginHandle) {
        AnswerMediaLoginError(msg);
        return;
    }
    // Held by a reference because the function can still return further down without posting it;
    // the reference then frees it.
    auto p = MakeRef<SNetMediaControlParam>();
    int channel = 0;
    // Id 4006 asks for a span of time and brings a find record; other ids ask for one file and
    // bring a file record. The record type has to follow the id, as the two lay out their fields
    // differently.
    if (msg->id == 4006) {
        const auto* f = Record<H264_DVR_FINDINFO>(msg);
        if (f) {
            channel = f->nChannelN0;
            p->StreamType = f->StreamType;
            p->PlayBackMode = 1;
            p->FileKind = FileKind(f->nFileType);
            p->BeginTime = OrDefaultTime(SixToTime(f->startTime));
            p->EndTime = OrDefaultTime(SixToTime(f->endTime));
            // Playback by time has no file of its own, so the sample path is sent. FileKind is set
            // above because the path's extension depends on it.
            SetFileName(p.Get(), nullptr);
        }
    } else {
        const auto* f = Record<H264_DVR_FILE_DATA>(msg);
        if (f) {
            channel = f->ch;
            XLog_Message(3, 0, "SDK_LOG",
                         "CDeviceV2::EMSG_NET_FILE_PLAY[%d][chn:%04d-%02d-%02d %02d:%02d:%02d~%04d-%02d-%02d "
                         "%02d:%02d:%02d]\n",
                         channel, f->stBeginTime.year, f->stBeginTime.month, f->stBeginTime.day, f->stBeginTime.hour,
                         f->stBeginTime.minute, f->stBeginTime.second, f->stEndTime.year, f->stEndTime.month,
                         f->stEndTime.day, f->stEndTime.hour, f->stEndTime.minute, f->stEndTime.second);
            p->StreamType = f->StreamType;
            p->PlayBackMode = 0;
            char name[109];
            OS::StrSafeCopy(name, f->sFileName, sizeof(name));
            SetFileName(p.Get(), name);
            p->BeginTime = OrDefaultTime(SysToTime(f->stBeginTime));
            p->EndTime = OrDefaultTime(SysToTime(f->stEndTime));
        }
    }
    // One playback per channel: the earlier one ends.
    for (auto it = m_playbackEntries.begin(); it != m_playbackEntries.end(); ++it)
        if (it->second.channel == channel) {
            // The object named when the earlier playback started is told that it was displaced.
            XBASIC::PostNew(it->second.notified, 4019);
            // Erasing makes the iterator invalid, so the loop has to end here; going on would
            // advance an erased iterator.
            m_playbackEntries.erase(it);
            break;
        }
    if (!msg->pData || (msg->id == 4006 ? !Record<H264_DVR_FINDINFO>(msg) : !Record<H264_DVR_FILE_DATA>(msg)))
        return;
    p->MediaType = MNetSDK::EMEDIA_PLAYBACK;
    p->Control = MNetSDK::EMCTRL_START;
    p->Channel = channel;
    XLog_Message(3, 0, "SDK_LOG",
                 "CDeviceV2::TeskSDK PlayBack_ByFile Start ChannelNo %d, nPlayMode: %s, Control %d, StreamType %d, FileName %s",
                 channel, p->PlayBackMode ? "ByTime" : "ByFile", p->Control, p->StreamType, p->FileName);
    // Taken before the reference is given up below, as the playback entry still needs it.
    const int streamType = p->StreamType;
    int seq = PostMediaControl(p.Get(), msg->param1, m_timeout2, msg->sender);
    p.Reset();
    Pending(seq, msg->id, msg->seq);
    // A whole new entry replaces one the same player may have left, so an old stop mark or hold
    // order cannot affect the new playback. The entry is stored under the player's handle, by
    // which stop, pause and seek look it up.
    SPlaybackEntry b;
    b.notified = msg->param2;
    b.dataHandle = msg->param1;
    b.channel = channel;
    b.streamType = streamType;
    b.state = 1;
    m_playbackEntries[msg->sender] = b;
}

void CDeviceV2::OnStopPlayBack(XMSG* msg) {
    // A playback stopped while the link was away wants nothing at the re-login.
    m_lostPlaybacks.erase(std::remove(m_lostPlaybacks.begin(), m_lostPlaybacks.end(), msg->sender),
                          m_lostPlaybacks.end());
    // A player without an entry gets no answer, but its place in the list of lost playbacks has
    // already been cleared above. That order matters, because a lost playback may have no entry
    // any more.
    auto it = m_playbackEntries.find(msg->sender);
    if (it == m_playbackEntries.end()) return;
    it->second.state = 1;
    // Until the device answers, a lost link finds the entry still here: it is not a playback to
    // open again (a player that played to its end lives on and would keep the session logging in).
    it->second.stopping = 1;
    auto* p = new SNetMediaControlParam();
    p->MediaType = MNetSDK::EMEDIA_PLAYBACK;
    p->Control = MNetSDK::EMCTRL_STOP;
    p->Channel = msg->param2;
    p->StreamType = it->second.streamType;
    // Stop has its own pair of ids: 4008 ends a playback by time, other ids one by file. The
    // channel and the file kind come from the message, the stream type from the entry.
    p->PlayBackMode = msg->id == 4008 ? 1 : 0;
    p->FileKind = msg->param3;
    SetFileName(p, nullptr);
    XLog_Message(3, 0, "SDK_LOG",
                 "CDeviceV2::TeskSDK PlayBack Stop ChannelNo %d, nPlayMode: %s, Control %d, StreamType %d, FileName %s",
                 p->Channel, ModeText(p->PlayBackMode), p->Control, p->StreamType, p->FileName);
    // The player's handle travels as the first parameter here and the sequence is 0, the reverse
    // of a live stop. The entry is not erased in this method, so a repeated stop still finds it.
    int seq = PostMediaControl(p, msg->sender, m_timeout2, 0);
    Pending(seq, msg->id, msg->seq);
}

void CDeviceV2::OnPlayBackSource(XMSG* msg) {
    // Looked up by the second parameter, not by the sender, so that is where the player's handle
    // has to be. OnSeekTime reads the stored state to decide whether a playback must be stopped
    // first.
    auto it = m_playbackEntries.find(msg->param2);
    if (it != m_playbackEntries.end()) it->second.sourceState = msg->param1;
}

void CDeviceV2::OnPausePlayBack(XMSG* msg) {
    auto it = m_playbackEntries.find(msg->sender);
    if (it == m_playbackEntries.end()) {
        // Unlike a live pause, a hold for an unknown playback is answered, with 4046 and a
        // failure, so the player does not wait for it.
        XBASIC::PostNew(msg->sender, 4046, msg->param1, EE_FAILED, 0, nullptr, nullptr, msg->seq, 0, -1);
        return;
    }
    // The player numbers its holds and runs in the sequence (they go to the front of the queue,
    // so one asked later may come first): one older than the last taken is not sent, and the
    // device keeps the state the player asked last. An unnumbered one is always sent.
    if (msg->seq > 0) {
        // After 7 has been taken, 6 or another 7 is dropped and 8 is sent.
        if (msg->seq <= it->second.holdOrder) return;
        it->second.holdOrder = msg->seq;
    }
    auto* p = new SNetMediaControlParam();
    p->MediaType = MNetSDK::EMEDIA_PLAYBACK;
    // The sense is the opposite of the live pause: here 1 runs the playback and 0 holds it, while
    // in OnPauseRealPlay a non-zero value pauses.
    p->Control = msg->param1 != 0 ? MNetSDK::EMCTRL_CONTINUE : MNetSDK::EMCTRL_PAUSE;
    p->Channel = it->second.channel;
    p->StreamType = it->second.streamType;
    // The message id is the same for both modes, so the second parameter says which it is: 4008
    // stands for playback by time, as it does as the id of a stop.
    p->PlayBackMode = msg->param2 == 4008 ? 1 : 0;
    p->FileKind = msg->param3;
    SetFileName(p, nullptr);
    XLog_Message(3, 0, "SDK_LOG",
                 "CDeviceV2::TeskSDK PlayBack_Control ChannelNo %d, nPlayMode: %s, Control %d, StreamType %d, FileName %s",
                 p->Channel, ModeText(p->PlayBackMode), p->Control, p->StreamType, p->FileName);
    int seq = PostMediaControl(p, 0, m_timeout2, msg->sender);
    Pending(seq, msg->id, msg->seq);
}

void CDeviceV2::OnSeekPercent(XMSG* msg) {
    auto it = m_playbackEntries.find(msg->sender);
    const auto* f = Record<H264_DVR_FILE_DATA>(msg);
    // The position is a percentage from 0 to 100. Anything outside, an unknown playback or a
    // record that is too short ends the request without an answer.
    if (it == m_playbackEntries.end() || msg->param1 < 0 || msg->param1 > 100 || !f) return;
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_SET_PLAY_POS lPlayHandle = %ld, pos = %d", (long)msg->sender,
                 msg->param1);
    // Common to the three requests below. Each of them posts a copy of its own, since each needs a
    // different control and an object that was posted is no longer ours to change.
    SNetMediaControlParam base;
    base.MediaType = MNetSDK::EMEDIA_PLAYBACK;
    base.Channel = it->second.channel;
    base.StreamType = it->second.streamType;
    base.PlayBackMode = 0;
    char name[109];
    OS::StrSafeCopy(name, f->sFileName, sizeof(name));
    SetFileName(&base, name);
    const int64_t begin = SysToTime(f->stBeginTime), end = SysToTime(f->stEndTime);
    base.BeginTime = begin;
    base.EndTime = end;
    // Percent times length, not yet divided by 100, in 64 bits so that a long recording cannot
    // overflow it.
    const int64_t d = (int64_t)msg->param1 * (end - begin);
    // The order counts: the device is held, moved to the new place and then set running again.
    const int controls[3] = {MNetSDK::EMCTRL_PAUSE, MNetSDK::EMCTRL_LOCATE, MNetSDK::EMCTRL_CONTINUE};
    for (int i = 0; i < 3; i++) {
        auto* p = new SNetMediaControlParam(base);
        p->Control = controls[i];
        // For a recording of 3600 seconds and position 25, d is 90000 and the new begin lies 900
        // seconds in. With d at 99 or less the offset is under one second, and the begin of the
        // recording is kept.
        if (i == 1 && d > 99) p->BeginTime = begin + d / 100;
        int seq = PostMediaControl(p, 0, m_timeout2, 0);
        // One entry per sequence number, each owned by its key.
        Pending(seq, 4048, msg->seq, msg->sender);
    }
}

// Starts a playback by time at the wanted moment. An unknown player gets a new entry first, a
// playback that is active is stopped before the new start, and an idle entry goes straight to the
// start.
void CDeviceV2::OnSeekTime(XMSG* msg) {
    const auto* f = Record<H264_DVR_FINDINFO>(msg);
    if (!f) return;
    auto it = m_playbackEntries.find(msg->sender);
    if (it == m_playbackEntries.end()) {
        SPlaybackEntry b;
        b.notified = msg->param2;
        b.dataHandle = msg->param1;
        b.channel = f->nChannelN0;
        b.streamType = f->StreamType;
        // The iterator is set to the new entry because the start below reads its data handle and
        // then marks it active.
        it = m_playbackEntries.emplace(msg->sender, b).first;
    } else if (it->second.sourceState || it->second.state) {
        it->second.stopping = 0;  // wanted again
        auto* p = new SNetMediaControlParam();
        p->MediaType = MNetSDK::EMEDIA_PLAYBACK;
        p->Control = MNetSDK::EMCTRL_STOP;
        p->Channel = f->nChannelN0;
        p->StreamType = f->StreamType;
        p->PlayBackMode = 1;
        p->FileKind = FileKind(f->nFileType);
        SetFileName(p, nullptr);
        XLog_Message(3, 0, "SDK_LOG",
                     "CDeviceV2::EMSG_SET_PLAY_TIME TeskSDK PlayBack Stop ChannelNo %d, nPlayMode: %s, Control %d, "
                     "StreamType %d, FileName %s",
                     p->Channel, ModeText(p->PlayBackMode), p->Control, p->StreamType, p->FileName);
        // Posted before the start, so that the device is asked to end the old playback first. Stop
        // and start are each filed under 4050 with the caller's sequence number, so two answers
        // belong to one seek.
        int seq = PostMediaControl(p, msg->sender, m_timeout2, 0);
        Pending(seq, 4050, msg->seq);
    }
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::H264_DVR_PlayBackByTime:%d-%d-%d %d:%d:%d\n", f->startTime.dwYear,
                 f->startTime.dwMonth, f->startTime.dwDay, f->startTime.dwHour, f->startTime.dwMinute,
                 f->startTime.dwSecond);
    auto* p = new SNetMediaControlParam();
    p->MediaType = MNetSDK::EMEDIA_PLAYBACK;
    p->Control = MNetSDK::EMCTRL_START;
    p->Channel = f->nChannelN0;
    p->StreamType = f->StreamType;
    p->PlayBackMode = 1;
    p->FileKind = FileKind(f->nFileType);
    p->BeginTime = OrDefaultTime(SixToTime(f->startTime));
    p->EndTime = OrDefaultTime(SixToTime(f->endTime));
    SetFileName(p, nullptr);
    // The data handle comes from the entry, not from the message, so a playback that is already
    // known keeps the handle it was started with.
    int seq = PostMediaControl(p, it->second.dataHandle, m_timeout2, msg->sender);
    Pending(seq, 4050, msg->seq);
    // Marks the playback active, so that the next seek sends a stop before its start.
    it->second.sourceState = 1;
    it->second.state = 1;
}

// ---------------------------------------------------------------- downloads

void CDeviceV2::OnDownload(XMSG* msg) {
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_FILE_DWONLOAD   Enter\n");
    if (!m_loginHandle) {
        AnswerMediaLoginError(msg);
        return;
    }
    // Done before the request is built, here and at the start of a picture list.
    StopSynImage();
    auto p = MakeRef<SNetMediaControlParam>();
    p->MediaType = MNetSDK::EMEDIA_DOWNLOAD;
    p->Control = MNetSDK::EMCTRL_START;
    // Any non-zero second parameter means a download by time with a find record; 0 means one file
    // with a file record.
    if (msg->param2 != 0) {
        const auto* f = Record<H264_DVR_FINDINFO>(msg);
        // Leaves before the download maps are touched, so a bad record makes no entry that a later
        // stop would find.
        if (!f) return;
        p->Channel = f->nChannelN0;
        p->StreamType = f->StreamType;
        p->BeginTime = OrDefaultTime(SixToTime(f->startTime));
        p->EndTime = OrDefaultTime(SixToTime(f->endTime));
        p->PlayBackMode = 1;
        SetFileName(p.Get(), nullptr);
        XLog_Message(3, 0, "SDK_LOG",
                     "CDeviceV2::TeskSDK DownLoad_ByTime Start BeginTime[%04d-%02d-%02d %02d:%02d:%02d],EndTime[%04d-%02d-"
                     "%02d %02d:%02d:%02d],ChannelNo %d,nPlayMode: %s, Control %d, StreamType %d, FileName %s",
                     f->startTime.dwYear, f->startTime.dwMonth, f->startTime.dwDay, f->startTime.dwHour,
                     f->startTime.dwMinute, f->startTime.dwSecond, f->endTime.dwYear, f->endTime.dwMonth,
                     f->endTime.dwDay, f->endTime.dwHour, f->endTime.dwMinute, f->endTime.dwSecond, p->Channel,
                     ModeText(p->PlayBackMode), p->Control, p->StreamType, p->FileName);
    } else {
        const auto* f = Record<H264_DVR_FILE_DATA>(msg);
        if (!f) return;
        p->Channel = f->ch;
        p->StreamType = f->StreamType;
        char name[109];
        OS::StrSafeCopy(name, f->sFileName, sizeof(name));
        SetFileName(p.Get(), name);
        p->BeginTime = OrDefaultTime(SysToTime(f->stBeginTime));
        p->EndTime = OrDefaultTime(SysToTime(f->stEndTime));
        p->PlayBackMode = 0;
        XLog_Message(3, 0, "SDK_LOG",
                     "CDeviceV2::TeskSDK DownLoad_ByFile Start ChannelNo %d, nPlayMode: %s, Control %d, StreamType %d, "
                     "FileName %s",
                     p->Channel, ModeText(p->PlayBackMode), p->Control, p->StreamType, p->FileName);
    }
    // The value is 0 until the request is posted and filed, then 1. OnStopDownload looks only for
    // the key, so a stop is accepted in either state.
    m_downloads[msg->sender] = 0;
    // Kept because the stop takes its channel from here and not from its own record.
    m_downloadChannels[msg->sender] = p->Channel;
    int seq = PostMediaControl(p.Get(), msg->sender, m_timeout2, msg->seq);
    Pending(seq, 4035, msg->seq);
    m_downloads[msg->sender] = 1;
}

void CDeviceV2::OnStopDownload(XMSG* msg) {
    if (!m_downloads.count(msg->sender)) return;
    auto* p = new SNetMediaControlParam();
    p->MediaType = MNetSDK::EMEDIA_DOWNLOAD;
    p->Control = MNetSDK::EMCTRL_STOP;
    // A sender with no stored channel gets 0, and the lookup adds that entry to the map. This
    // applies to picture lists, which enter m_downloads but store no channel.
    p->Channel = m_downloadChannels[msg->sender];
    if (msg->param2 == 1) {
        // The record only adds detail to a stop: when it is missing or too short, the stop goes
        // out with the default stream type.
        if (const auto* f = Record<H264_DVR_FINDINFO>(msg)) p->StreamType = f->StreamType;
        p->PlayBackMode = 1;
        SetFileName(p, nullptr);
    } else {
        if (const auto* f = Record<H264_DVR_FILE_DATA>(msg)) {
            p->StreamType = f->StreamType;
            char name[109];
            OS::StrSafeCopy(name, f->sFileName, sizeof(name));
            SetFileName(p, name);
            // The times of the recording's name, only when the calendar has them.
            const devvalue::FileNameTimes t = devvalue::ReadFileName(name);
            // When the name gives no times, BeginTime and EndTime stay as the constructor left
            // them; OrDefaultTime is not applied here as it is in the start.
            if (t.hasTimes) {
                const devvalue::DateTime& b = t.begin;
                const devvalue::DateTime& e = t.end;
                p->BeginTime = (int64_t)OS::ToTimeT(OS::SDateTime{b.year, b.month, b.day, b.hour, b.minute, b.second});
                p->EndTime = (int64_t)OS::ToTimeT(OS::SDateTime{e.year, e.month, e.day, e.hour, e.minute, e.second});
            }
        } else {
            SetFileName(p, nullptr);
        }
        p->PlayBackMode = 0;
    }
    XLog_Message(3, 0, "SDK_LOG",
                 "CDeviceV2::TeskSDK DownLoad  Stop ChannelNo %d,nPlayMode: %s, Control %d, StreamType %d, FileName %s",
                 p->Channel, ModeText(p->PlayBackMode), p->Control, p->StreamType, p->FileName);
    int seq = PostMediaControl(p, msg->sender, m_timeout2, 0);
    Pending(seq, 4036, msg->seq);
}

void CDeviceV2::OnPictureList(XMSG* msg) {
    // Both directions share this method: 4102 starts a list, and another id stops one. The login
    // is checked only for a start, while a stop needs an entry in m_downloads.
    const bool start = msg->id == 4102;
    if (start) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_FILE_LIST_DWONLOAD   Enter\n");
        if (!m_loginHandle) {
            AnswerMediaLoginError(msg);
            return;
        }
        StopSynImage();
    } else if (!m_downloads.count(msg->sender)) {
        return;
    }
    const auto* r = Record<SPicListDownload>(msg);
    auto* p = new SNetMediaControlParam();
    p->MediaType = MNetSDK::EMEDIA_PICTURES;
    p->Control = start ? MNetSDK::EMCTRL_START : MNetSDK::EMCTRL_STOP;
    // Without a full record the request is still sent, with the constructor's values and the text
    // of the message.
    if (r) {
        p->Channel = r->channel;
        p->OrderType = r->orderType;
        p->FileNum = r->fileNum;
        char name[109];
        OS::StrSafeCopy(name, r->fileName, sizeof(name));
        OS::StrSafeCopy(p->FileName, name, 128);
        p->BeginTime = SysToTime(r->begin);
        p->EndTime = SysToTime(r->end);
    }
    OS::StrSafeCopy(p->Text, msg->str, sizeof(p->Text));
    XLog_Message(3, 0, "SDK_LOG",
                 start ? "CDeviceV2::TeskSDK DownLoad_ByFile Img list Start FileDirName %s, nChannelNo %d Control %d, "
                         "MediaType %d, OrderType %d, FileNum %d, StartTime %d, EndTime %d "
                       : "CDeviceV2::TeskSDK Stop DownLoad_ByFile Img list Start FileDirName %s, nChannelNo %d Control "
                         "%d, MediaType %d, OrderType %d, FileNum %d, StartTime %d, EndTime %d ",
                 p->Text, p->Channel, p->Control, p->MediaType, p->OrderType, p->FileNum, (int)p->BeginTime,
                 (int)p->EndTime);
    // Entered before the post so that a stop finds the sender. Unlike in OnDownload, the value
    // stays 0 here.
    if (start) m_downloads[msg->sender] = 0;
    // A start passes on the caller's sequence number and a stop passes 0, as the file downloads
    // do.
    int seq = PostMediaControl(p, msg->sender, m_timeout2, start ? msg->seq : 0);
    Pending(seq, msg->id, msg->seq);
}

// ---------------------------------------------------------------- talk

void CDeviceV2::OnStartTalk(XMSG* msg) {
    if (!m_loginHandle) {
        // Same message as AnswerMediaLoginError but without the error text.
        XBASIC::PostNew(msg->sender, 4022, m_lastLoginError, 0, 0, nullptr, nullptr, msg->seq, 0, -1);
        return;
    }
    auto* p = new SNetMediaControlParam();
    p->MediaType = MNetSDK::EMEDIA_TALK;
    p->Control = MNetSDK::EMCTRL_START;
    // Waits for m_timeout, where the other media requests here use m_timeout2.
    int seq = PostMediaControl(p, msg->param1, m_timeout, msg->sender);
    Pending(seq, 5111, msg->seq);
}

void CDeviceV2::OnTalkData(XMSG* msg) {
    // Takes exactly 640 bytes, which are 320 samples of 16 bits. Any other size, or data that
    // comes while talk is not open, is dropped without an answer, as the sound would be late
    // anyway.
    if (!m_loginHandle || !m_talkOpen || msg->param1 != 640 || !msg->pData) return;
    if (auto* d = dynamic_cast<XData*>(msg->pObject))
        if ((unsigned char*)msg->pData >= d->data && (unsigned char*)msg->pData + 640 > d->data + d->len) return;
    // Allocated with the first packet and used again for the later ones. Of its 640 bytes a frame
    // fills 328: 8 of header and 320 of sound.
    if (m_talkBuffer.empty()) m_talkBuffer.resize(8 + 320 + 312);
    unsigned char* f = m_talkBuffer.data();
    f[0] = 0;
    f[1] = 0;
    f[2] = 1;
    f[3] = 0xFA;
    f[4] = 14;
    f[5] = 2;
    // The payload length, low byte first: 320 is 0x0140, so 0x40 is followed by 0x01. It has to
    // match the number of bytes the encoder writes.
    f[6] = 320 & 0xFF;
    f[7] = 320 >> 8;
    // Copied into an aligned array, as the message's data need not be aligned for 16-bit samples.
    int16_t pcm[320];
    std::memcpy(pcm, msg->pData, sizeof(pcm));
    // A-law turns each 16-bit sample into one byte, so 640 bytes of input become 320 behind the
    // header.
    G711_ALawEncode(f + 8, pcm, 320);
    XBASIC::XCallTrace trace("SEND ECMD_MEDIA_DATA (CDeviceV2:EMSG_DEV_SEND_MEDIA_DATA)", "Dev = %ld, lBufSize = %ld",
                             (long)m_hNetDevice, (long)(8 + 320));
    auto* frame = new XData(f, 8 + 320, 1);
    XBASIC::PostNew(m_hNetDevice, MNetSDK::ECMD_MEDIA_DATA, MNetSDK::EMEDIA_TALK, 500, 0, nullptr, frame, 0, 0,
                    GetHandle(), frame->data);
}

void CDeviceV2::OnStopTalk(XMSG* msg) {
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_DEV_STOP_TALK");
    auto* p = new SNetMediaControlParam();
    p->MediaType = MNetSDK::EMEDIA_TALK;
    p->Control = MNetSDK::EMCTRL_STOP;
    // The handle comes from the first parameter of the message, whereas OnStartTalk uses the
    // sender. The stop is sent whether or not the session is logged in.
    int seq = PostMediaControl(p, 0, m_timeout2, msg->param1);
    Pending(seq, 5113, msg->seq);
}

// ---------------------------------------------------------------- PTZ, attributes, names

void CDeviceV2::OnPTZ(XMSG* msg) {
    // The record is channel, command index, stop flag and speed. Without data all four are 0; when
    // there is data, it must have at least 16 bytes.
    int32_t r[4] = {0, 0, 0, 0};
    if (msg->pData) std::memcpy(r, msg->pData, sizeof(r));
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_DEV_PTZ_CONTROL[%d,%d,%d,%d]\n", r[0], r[1], r[2], r[3]);
    if (!m_loginHandle) {
        // Nothing goes out on a session whose login failed: the answer is the login's error, as
        // the network device's PTZ answer would come.
        auto a = MakeRef<XMSG>(MNetSDK::ECMD_PTZ_CONTROL, m_lastLoginError, 0, 0, nullptr, m_lastLoginErrorText.c_str(),
                               nullptr, msg->hUser, msg->hUser);
        a->sender = GetHandle();
        PostToUI(msg->hUser, a.Get());
        return;
    }
    XLog_Message(3, 0, "SDK_LOG",
                 "CDeviceV2::TeskSDK Dev_SendMsg Dev = %ld, nChannelNo = %d, lPTZCommand = %d, bStop = %d, lSpeed = %d",
                 (long)m_hNetDevice, r[0], r[1], r[2], r[3]);
    MNetSDK::SPTZControlBlock b;
    b.command = PTZ_ToDeviceCommand(r[1]);
    b.channel = r[0];
    b.speed = r[3];
    // The caller's flag says stop and the device's field says start, so the value is turned round:
    // 0 becomes 1, and anything else 0.
    b.start = r[2] == 0 ? 1 : 0;
    MNetSDK::PostMsg(m_hNetDevice, GetHandle(), MNetSDK::ECMD_PTZ_CONTROL, 0, m_timeout2, nullptr, &b, sizeof(b),
                     msg->hUser);
}

void CDeviceV2::OnGetAttr(XMSG* msg) {
    XBASIC::XCallTrace trace("EMSG_DEV_GET_ATTR", "%d", msg->param3);
    if (!m_loginHandle) {
        // The request itself is sent back as the answer, with the login error and its text put in.
        msg->SetStr(m_lastLoginErrorText);
        msg->param1 = m_lastLoginError;
        PostToUI(msg->hUser, msg);
        return;
    }
    int32_t r[4] = {0, 0, 0, 0};
    if (msg->pData) std::memcpy(r, msg->pData, sizeof(r));
    // The first and the last of the four values are not used here. The size is that of the
    // caller's buffer.
    const int attr = r[1], size = r[2];
    std::string block;
    int result;
    // Attribute 4 gives the 816-byte device information and attribute 1 a block of 276 zero bytes.
    // Any other leaves the block empty, which becomes EE_FAILED below.
    if (attr == 4) block = DeviceInfoBlock();
    else if (attr == 1) block.assign(276, '\0');
    // On success the result is the block's size. A buffer size of 500 for the 816 bytes of
    // attribute 4 gives EE_PARAM and no data; a size of 0 or less skips that comparison.
    if (block.empty()) result = EE_FAILED;
    else if (size >= 1 && size < (int)block.size()) result = EE_PARAM, block.clear();
    else result = (int)block.size();
    XData* d = block.empty() ? nullptr : new XData(block.data(), (int)block.size(), 1);
    XMSG* a = new XMSG(5109, result, m_netType, msg->param3, d ? d->data : nullptr, msg->str, d, msg->seq, msg->hUser);
    a->sender = GetHandle();
    PostToUI(msg->hUser, a);
}

// Lays the system information out at fixed offsets for a caller that reads it as a packed block.
// The offsets are the contract: a field may not move, and what is not written stays zero. Numbers
// are in the machine's own byte order.
std::string CDeviceV2::DeviceInfoBlock() {
    std::string b(816, '\0');
    auto text = [&](int off, int size, const char* s) { OS::StrSafeCopy(&b[(size_t)off], s ? s : "", size); };
    auto put = [&](int off, int32_t v) { std::memcpy(&b[(size_t)off], &v, 4); };
    text(0, 64, m_sysInfo.SoftWareVersion.Value());
    text(64, 64, m_sysInfo.HardWareVersion.Value());
    SDeviceTime bt;
    // Seven integers fill the 28 bytes from 192 to 219, the fourth of them left at 0. A build time
    // that cannot be read leaves the whole stretch zero.
    if (ReadDeviceTime(m_sysInfo.BuildTime.Value(), &bt)) {
        int32_t t[7] = {bt.year, bt.month, bt.day, 0, bt.hour, bt.minute, bt.second};
        std::memcpy(&b[192], t, sizeof(t));
    }
    text(224, 64, m_sysInfo.SerialNo.Value());
    const int vin = m_sysInfo.VideoInChannel.Value();
    // A device that reports no video input, or a negative number, is shown with one channel. The
    // other counts are passed on as they are.
    put(288, vin <= 0 ? 1 : vin);
    put(292, m_sysInfo.VideoOutChannel.Value());
    put(296, m_sysInfo.AlarmInChannel.Value());
    put(300, m_sysInfo.AlarmOutChannel.Value());
    put(304, m_sysInfo.TalkInChannel.Value());
    put(308, m_sysInfo.TalkOutChannel.Value());
    put(312, m_sysInfo.ExtraChannel.Value());
    put(316, m_sysInfo.AudioInChannel.Value());
    put(320, m_sysInfo.CombineSwitch.Value());
    put(324, m_sysInfo.DigChannel.Value());
    put(328, m_sysInfo.DeviceRunTime.Value());
    put(332, m_devTypeIndex);
    text(336, 64, m_sysInfo.HardWare.Value());
    // The last field ends at 420; the bytes from there to 816 stay zero.
    text(400, 20, m_sysInfo.UpdataTime.Value());
    return b;
}

void CDeviceV2::OnSetAttr(XMSG* msg) {
    if (!m_loginHandle) {
        AnswerLoginError(msg);
        return;
    }
    if (!msg->pData) return;
    int32_t r[5] = {0, 0, 0, 0, 0};
    // Reads five integers, so the data must have at least 20 bytes. The second one is the
    // attribute and the fifth its new value.
    std::memcpy(r, msg->pData, sizeof(r));
    // Attribute 2 is the only one that can be set; a request for another ends here without an
    // answer.
    if (r[1] != 2) return;
    const int value = r[4];
    const int id = value ? MNetSDK::ECMD_ALARM_GUARD : MNetSDK::ECMD_ALARM_UNGUARD;
    // Turning the guard on passes this session's handle as the first parameter; turning it off
    // passes 0.
    int seq = MNetSDK::PostMsg(m_hNetDevice, GetHandle(), id, value ? GetHandle() : 0, m_timeout2, nullptr, nullptr,
                               0, 0);
    SPendingRequest e;
    // The entry is filed under the guard command itself, not under the message that asked for it,
    // and Extra keeps the value that was set.
    e.RequestId = id;
    e.Extra = value;
    e.Receiver = msg->hUser;
    e.UserSeq = msg->seq;
    AddPending(seq, e);
}

void CDeviceV2::OnChannelNames(XMSG* msg) {
    if (!m_loginHandle) {
        msg->param1 = m_lastLoginError;
        PostToUI(msg->hUser, msg);
        return;
    }
    // A positive timeout from the caller is used as it is, even when it is shorter than
    // m_timeout2; OnGetConfig would raise it. 1048 is the id the configuration table holds for
    // reading "ChannelTitle".
    int seq = SendDevCmd(1048, "{ \"Name\" : \"ChannelTitle\" }", msg->param2 > 0 ? msg->param2 : m_timeout2,
                         "ChannelTitle", msg->seq);
    SPendingRequest e;
    // Filed under 5100, so this answer can be told apart from a 5128 read of the same
    // configuration.
    e.RequestId = 5100;
    e.Name = "ChannelTitle";
    e.Receiver = msg->hUser;
    e.UserSeq = msg->seq;
    AddPending(seq, e);
}

void CDeviceV2::OnPlaySpeed(XMSG* msg) {
    // Nothing is sent to the device: each speed request is answered with a failure that returns
    // the wanted speed and the sequence number.
    XBASIC::PostNew(msg->sender, 5519, EE_FAILED, msg->param1, 0, nullptr, nullptr, msg->seq, 0, -1);
}
