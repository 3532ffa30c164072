#include "player/CNetFilePlayer.h"
#include <cstdio>
#include <cstring>
#include <ctime>
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XValues.h"
#include "device/CDeviceConfig.h"
#include "player/OPPlayBack.h"

namespace TESKSDK_LIB {

namespace {

time_t SpanSeconds(const SDVRTime6& t) {
    if (t.dwYear < 1) return 0;
    OS::SDateTime d{t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond};
    return OS::ToTimeT(d);
}

std::string Text6(const SDVRTime6& t, const char* fmt) {
    char b[64];
    std::snprintf(b, sizeof b, fmt, t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond);
    return b;
}

std::string TimeText(time_t t) {
    struct tm lt;
    localtime_r(&t, &lt);
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                  lt.tm_hour, lt.tm_min, lt.tm_sec);
    return b;
}

// The local date and time of t as a search record writes it.
SDVRTime6 SixOf(time_t t) {
    struct tm lt;
    localtime_r(&t, &lt);
    return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec};
}

constexpr const char* kDash = "%04d-%02d-%02d %02d:%02d:%02d";
constexpr const char* kUnder = "%04d-%02d-%02d_%02d:%02d:%02d";

} // namespace

CNetFilePlayer::CNetFilePlayer(int receiver, int session, int decoder, int draw, const H264_DVR_FINDINFO* span)
    : CMediaPlayer(receiver, session, decoder, draw) {
    std::memset(&m_span, 0, sizeof m_span);
    if (span) m_span = *span;
    std::memset(&m_file, 0, sizeof m_file);
    m_beginTime = SpanBegin();
    m_endTime = SpanEnd();
    XLOG_TRACE("CNetFilePlayer:[beginTime=%s;endTime=%s]\n", Text6(m_span.startTime, kUnder).c_str(),
               Text6(m_span.endTime, kUnder).c_str());
    ArmCheckTick();
}

CNetFilePlayer::~CNetFilePlayer() {}

int CNetFilePlayer::SpanBegin() const { return (int)SpanSeconds(m_span.startTime); }
int CNetFilePlayer::SpanEnd() const { return (int)SpanSeconds(m_span.endTime); }

CNetFilePlayer::SResumePlan CNetFilePlayer::ResumePlan() const {
    SResumePlan p;
    {
        std::lock_guard<std::mutex> g(m_planLock);
        p = m_plan;
    }
    if (m_pauseAsks.load() > 0) p.paused = m_pauseAsked.load() != 0;
    return p;
}

bool CNetFilePlayer::PlanPaused() const { return ResumePlan().paused; }

// Written on the player's own thread only (which reads it without the lock); other threads read
// it through ResumePlan.
void CNetFilePlayer::SetPlan(const std::function<void(SResumePlan&)>& change) {
    std::lock_guard<std::mutex> g(m_planLock);
    change(m_plan);
}

void CNetFilePlayer::AdoptPlan(const SResumePlan& plan) {
    SetPlan([&](SResumePlan& p) {
        // A seek the replaced player had asked is the plan's second: the start asks from it.
        p.second = plan.second;
        p.paused = plan.paused;
        p.speed = plan.speed >= -3 && plan.speed <= 3 ? plan.speed : 0;
    });
}

int CNetFilePlayer::GetAttr(int attr, void* out) {
    if (attr != EPA_RESUME_PLAN) return CMediaPlayer::GetAttr(attr, out);
    if (!out) return -1;
    const SResumePlan p = ResumePlan();
    const int32_t v[5] = {p.second, p.paused ? 1 : 0, p.speed, p.seekPending ? 1 : 0, p.waiting};
    std::memcpy(out, v, sizeof v);
    return 0;
}

int CNetFilePlayer::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case EMSG_TRANSFER_STATE: OnFillState(msg->param1); return 0;
    case EMSG_INTEL_PLAY: OnIntelPlay(msg); return 0;
    case EMSG_DEV_SET_CONFIG_JSON: OnIntelPlayAnswer(msg); return 0;
    case EMSG_PLAY_END: OnPlayEnd(msg); return 0;
    case EMSG_PLAY_INFO: OnPlayInfoSeen(msg); return 0;
    case EMSG_PLAY_SPEED:
        if (msg->param1 >= -3 && msg->param1 <= 3) SetPlan([&](SResumePlan& p) { p.speed = msg->param1; });
        return CMediaPlayer::OnMsg(msg);
    case EMSG_MEDIA_NOTICE:
        if (HoldLinkClose(msg)) return 0;
        // A playback played to its end has nothing to ask again and nothing to say: its window
        // keeps saying that the recording ended.
        if (m_playedOut) return 0;
        // The device link was lost: the window is told, the stream is asked again from the plan
        // when the session is back (5514).
        if (!Closed()) {
            m_deviceLost = 1;
            m_stopped = 0;
            SetPlan([](SResumePlan& p) { p.waiting = WAIT_LINK_LOST; });
        }
        return CMediaPlayer::OnMsg(msg);
    case EMSG_STREAM_RECONNECTED:
        if (m_deviceLost && !Closed()) Reopen();
        return 0;
    default: return CMediaPlayer::OnMsg(msg);
    }
}

// The second the picture has reached is the plan's, once the base took the report as this
// stream's (a report of the stream before a seek or a re-open is not).
void CNetFilePlayer::OnPlayInfoSeen(XMSG* msg) {
    const bool current = msg->param3 == m_sequence && m_seekSettle < 1;
    OnPlayInfo(msg);
    // (Played out, the plan stays at the span's begin: the decoder may report its last second again.)
    if (current && !m_plan.seekPending && !m_playedOut && m_curTime == msg->param2 && msg->param2 > 0)
        SetPlan([&](SResumePlan& p) { p.second = msg->param2; });
}

int CNetFilePlayer::Start(XMSG* msg) {
    CMediaPlayer::Start(msg);
    // From the plan's second when it lies in the span (a plan taken over), else from the begin.
    const int begin = SpanBegin();
    m_startFrom = m_plan.second > begin && m_plan.second <= SpanEnd() ? m_plan.second : begin;
    H264_DVR_FINDINFO from = m_span;
    if (m_startFrom > begin) from.startTime = SixOf(m_startFrom);
    // A paused plan starts paused: the start's answer holds the device (the base's rule for a
    // pause that came before the answer).
    if (m_plan.paused) {
        m_playState = EPLAY_PAUSED;
        m_adoptedPause = 1;
    }
    if (m_plan.speed != 0)
        PostNewTo(m_decoder, EMSG_PLAY_SPEED, m_plan.speed, 0, 0, false, 0, m_receiver);
    auto* rec = new XData(&from, sizeof from, 1);
    if (PostNewTo(m_source, EMSG_NET_FILE_PLAY, m_decoder, 0, 0, false, msg->seq, 0, nullptr, rec, rec->data) != 0) {
        auto refused = MakeRef<XMSG>(EMSG_START_RESULT, EPLAYER_NO_SOURCE, nullptr, msg->seq, 0);
        OnStart(refused.Get());
    }
    return 0;
}

int CNetFilePlayer::OnStart(XMSG* msg) {
    m_devicePlay = msg->param2;
    m_started = 1;
    const int result = msg->param1;
    if (result < 0) m_startRefusal = result;
    if (msg->param2 != 0 && msg->param1 == 0) {
        m_beginTime = m_startFrom > 0 ? m_startFrom : SpanBegin();
        m_endTime = SpanEnd();
        const int total = (m_span.startTime.dwYear > 0 && m_span.endTime.dwYear > 0) ? SpanEnd() - SpanBegin() + 1 : 0;
        char text[256];
        std::snprintf(text, sizeof text, "length=%d;beginTime=%s;endTime=%s;TotalTimes=%d", 0,
                      Text6(m_span.startTime, kUnder).c_str(), Text6(m_span.endTime, kUnder).c_str(), total);
        msg->SetStr(text);
        m_held = 0;
    }
    CMediaPlayer::OnStart(msg);
    if (result >= 0) {
        if (m_playState == EPLAY_PLAYING) ExpectData();
        // The receiver hears the plan's pause as it hears a pause it asked for.
        if (m_adoptedPause && m_playState == EPLAY_PAUSED) SendResult(EMSG_PLAYER_PAUSE, EPLAY_PAUSED, nullptr, 0);
        // The media link closed before this answer came: said now and asked again.
        if (m_closedWhileAsking) {
            m_closedWhileAsking = 0;
            SendResult(EMSG_NO_DATA, ESTREAM_LINK_CLOSED, nullptr, 0);
            AskAgainAfterClose();
        }
    }
    m_closedWhileAsking = 0;
    m_adoptedPause = 0;
    return 0;
}

int CNetFilePlayer::ToPause(int flag) {
    XLOG_TRACE("CNetFilePlayer::ToPause[%d]", flag);
    SetPlan([&](SResumePlan& p) { p.paused = flag != 0; });
    // A session that is away has no stream to hold: the plan keeps the pause and the re-open
    // applies it (asked now, it would be parked, replayed before the stream exists and lost).
    // Nor while a seek or a re-open is on its way: this goes to the front of the session's
    // queue, before the restart, which would stream again; the restart's answer applies it.
    if (!m_deviceLost && !m_plan.seekPending && !m_reopening) TellTransfer(flag ? 0 : 1);
    // A resume runs the transfer, a hold for the decoder's fill level included: the next fill
    // answer holds it again if the decoder is still full.
    if (!flag) m_held = 0;
    return CMediaPlayer::ToPause(flag);
}

int CNetFilePlayer::Close() {
    if (!Closed() && !m_endTold)
        PostNewTo(m_source, EMSG_STOP_NET_FILE_PLAY, m_devicePlay, m_span.nChannelN0, m_span.nFileType);
    return CMediaPlayer::Close();
}

int CNetFilePlayer::SeekToPos(XMSG* msg) {
    ++m_sequence;
    auto* rec = new XData(&m_file, sizeof m_file, 1);
    PostNewTo(m_source, EMSG_SET_PLAY_POS, msg->param1, 0, 0, false, msg->seq, 0, nullptr, rec, rec->data);
    XLOG_TRACE("CMediaPlayer::%s\n", "SeekToPos");
    SendResult(EMSG_SEEK_POS_ANSWER, 0, nullptr, msg->seq);
    return 0;
}

int CNetFilePlayer::SeekToTime(XMSG* msg) {
    const time_t t = msg->param2 > 0 ? (time_t)msg->param2 : (time_t)SpanBegin() + msg->param1;
    XLOG_TRACE("CNetFilePlayer::SeekToTime:%s--%s--%s\n", Text6(m_span.startTime, kDash).c_str(),
               TimeText(t).c_str(), Text6(m_span.endTime, kDash).c_str());
    if ((time_t)SpanEnd() < t) {
        SendResult(EMSG_SEEK_TIME_ANSWER, EPLAYER_SEEK_BEYOND_END, nullptr, msg->seq);
        return 0;
    }
    // A player whose start the device refused has no stream to move: the seek is answered at once
    // with that refusal (asked of the session, it would stream for a player that is going).
    if (Closed()) {
        SendResult(EMSG_SEEK_TIME_ANSWER, m_startRefusal < 0 ? m_startRefusal : EPLAYER_NO_SOURCE, nullptr, msg->seq);
        return 0;
    }
    m_beginTime = (int)t;
    SetPlan([&](SResumePlan& p) {
        p.second = (int)t;
        p.seekPending = true;
        p.seekSeq = msg->seq;
    });
    m_playedOut = 0;
    m_noStream = 0;
    ++m_sequence;
    if (m_deviceLost) {
        // Nothing is asked of a session that is away: the re-open asks from here. The picture
        // of the lost stream stands still meanwhile.
        if (m_playState == EPLAY_PLAYING) XBASIC::SetIntAttr(m_decoder, EPA_DEC_PAUSED, 1);
        return 0;
    }
    AskFrom(t);
    return 0;
}

int CNetFilePlayer::AskFrom(time_t t) {
    H264_DVR_FINDINFO next = m_span;
    next.startTime = SixOf(t);
    if (m_playState == EPLAY_PLAYING) XBASIC::SetIntAttr(m_decoder, EPA_DEC_PAUSED, 1);
    m_requestTag = m_requestTag % 0x7fff0000 + 1;
    m_askedAt = XBASIC::MonoMs();
    m_endTold = 0;
    auto* rec = new XData(&next, sizeof next, 1);
    PostNewTo(m_source, EMSG_SET_PLAY_TIME, m_decoder, m_decoder, 0, false, m_requestTag, 0, nullptr, rec, rec->data);
    m_devicePlay = 0;
    return m_requestTag;
}

// After a lost link or a stream that stopped: the same span again from the plan's second (the
// second the picture had reached, or a seek asked meanwhile), as a seek would ask it; its answer
// applies the rest of the plan (OnSeekToTime).
void CNetFilePlayer::Reopen() {
    m_deviceLost = 0;
    m_reopening = 1;
    m_held = 0;
    const int second = m_plan.second;
    const time_t t = second > 0 && second >= SpanBegin() ? (time_t)second : (time_t)SpanBegin();
    XLOG_TRACE("CNetFilePlayer::Reopen at %s%s\n", TimeText(t).c_str(), m_playState == EPLAY_PAUSED ? " paused" : "");
    m_beginTime = (int)t;
    ++m_sequence;
    AskFrom(t);
}

// The stop that a seek makes of the old stream marks the source ended (4023); the new stream
// the seek started is not. Left set, a link lost after any seek would never be re-opened.
int CNetFilePlayer::OnSeekToPos(XMSG* msg) {
    m_devicePlay = msg->param2;
    if (msg->param1 >= 0) m_endOfData = 0;
    return CMediaPlayer::OnSeekToPos(msg);
}

int CNetFilePlayer::OnSeekToTime(XMSG* msg) {
    // Only the last request's answer counts: an earlier seek's, or one that a session going down
    // parked and replayed after its re-login (the re-open asked again after it).
    if (msg->seq != m_requestTag || m_deviceLost) {
        XLOG_TRACE("CNetFilePlayer::OnSeekToTime: not the last request's answer [%d/%d]\n", msg->seq, m_requestTag);
        return 0;
    }
    m_devicePlay = msg->param2;
    const bool reopened = m_reopening != 0;
    m_reopening = 0;
    const bool closedMeanwhile = m_closedWhileAsking != 0 && msg->param1 >= 0;
    m_closedWhileAsking = 0;
    const bool seekAnswered = m_plan.seekPending;
    SetPlan([](SResumePlan& p) { p.seekPending = false; });
    msg->seq = seekAnswered ? m_plan.seekSeq : 0;
    if (msg->param1 >= 0) {
        m_endOfData = 0;
        m_playedOut = 0;
        m_noStream = 0;
        m_stopped = 0;
        SetPlan([](SResumePlan& p) { p.waiting = WAIT_NONE; });
        // A restarted stream runs: not held for the fill level (its next answer holds it again).
        m_held = 0;
        // The plan's pause: the device is held before it streams far (the decoder stays paused).
        if (m_playState == EPLAY_PAUSED) TellTransfer(0);
    }
    if (!reopened) {
        // A refused seek leaves no stream: its silence is no stall (the answer says what
        // happened; the next seek or start brings a stream again).
        if (msg->param1 < 0) m_noStream = 1;
        CMediaPlayer::OnSeekToTime(msg);
        if (closedMeanwhile) AskAgainAfterClose();
        return 0;
    }
    if (msg->param1 < 0) {
        if (m_stopped) {
            // A stream that stopped while the link stayed is asked again later (the check tick):
            // the device may serve it then. A seek folded into this request stays to be answered.
            XLOG_TRACE("CNetFilePlayer: the stream asked again was refused [%d]; asked again later\n", msg->param1);
            if (seekAnswered) SetPlan([](SResumePlan& p) { p.seekPending = true; });
            return 0;
        }
        // A device that refuses the stream again after a lost link says why, as a refused start
        // does; the plan stays for the player that goes on from it.
        m_playState = EPLAY_STOPPED;
        SetPlan([](SResumePlan& p) { p.waiting = WAIT_REFUSED; });
        SendResult(EMSG_START_PLAY, msg->param1, msg->str, 0);
        return 0;
    }
    if (!m_started) {
        // Lost before the start was answered: this is the start's answer.
        ++m_sequence;
        PostNewTo(m_decoder, EMSG_SET_SEQUENCE, m_sequence);
        if (m_playState == EPLAY_PLAYING) XBASIC::SetIntAttr(m_decoder, EPA_DEC_PAUSED, 0);
        msg->id = EMSG_START_RESULT;
        msg->param2 = msg->param2 ? msg->param2 : 1;
        OnStart(msg);
    } else {
        CMediaPlayer::OnSeekToTime(msg);
    }
    if (closedMeanwhile) {
        AskAgainAfterClose();
        return 0;
    }
    // The stream is back: said last, so the window's last word is the plan's state.
    SendResult(EMSG_STREAM_RECONNECTED, 0, nullptr, 0);
    return 0;
}

void CNetFilePlayer::AskAgainAfterClose() {
    if (Closed() || m_playState == EPLAY_STOPPED) return;
    m_stopped = 1;
    SetPlan([](SResumePlan& p) { p.waiting = WAIT_STREAM_STOPPED; });
    Reopen();
}

int CNetFilePlayer::OnTimerCheck() {
    if (m_playState == EPLAY_PLAYING && !m_deviceLost) PostNewTo(m_decoder, EMSG_TRANSFER_STATE, 0, GetHandle());
    // A stream that stopped is asked again until it comes (the request may have been refused,
    // or never answered by a device whose media side hangs).
    if (m_stopped && !m_deviceLost && !Closed() && m_playState != EPLAY_STOPPED &&
        XBASIC::MonoMs() - m_askedAt >= (uint64_t)STREAM_RETRY_MS)
        Reopen();
    return 0;
}

bool CNetFilePlayer::StreamExpected() const {
    return !Closed() && m_playState == EPLAY_PLAYING && m_started && !m_deviceLost && !m_held && !m_playedOut &&
           !m_plan.seekPending && !m_reopening && !m_noStream && !m_stopped;
}

// The decoder heard nothing for a while though the stream should come: the device closed the
// media link and kept the command link, or stalls with the link open. Nothing else tells of it.
int CNetFilePlayer::OnNoData(XMSG* msg) {
    if (!StreamExpected()) return 0;
    XLOG_TRACE("CNetFilePlayer: no media while playing; the stream is asked again\n");
    m_stopped = 1;
    SetPlan([](SResumePlan& p) { p.waiting = WAIT_STREAM_STOPPED; });
    DeliverToReceiver(msg);
    Reopen();
    return 0;
}

// The device closed this stream's media link and kept the command link: said at once, and the
// span asked again from the plan (a paused or held stream too: it has no link left to resume).
// While a seek or a re-open is on its way the closed link may be the old stream's or the new
// one's: its answer asks once more.
int CNetFilePlayer::OnMediaLinkClosed(XMSG*) {
    if (Closed() || m_playedOut || m_deviceLost || m_playState == EPLAY_STOPPED || m_noStream) return 0;
    // Before the start's answer: the start may be of the closed link; its answer asks again.
    if (!m_started) {
        m_closedWhileAsking = 1;
        return 0;
    }
    XLOG_TRACE("CNetFilePlayer: the media link closed; the stream is asked again\n");
    const bool told = m_stopped != 0;
    m_stopped = 1;
    SetPlan([](SResumePlan& p) { p.waiting = WAIT_STREAM_STOPPED; });
    if (!told) SendResult(EMSG_NO_DATA, ESTREAM_LINK_CLOSED, nullptr, 0);
    if (m_plan.seekPending || m_reopening) {
        m_closedWhileAsking = 1;
        return 0;
    }
    Reopen();
    return 0;
}

void CNetFilePlayer::ExpectData() {
    if (m_playState == EPLAY_PLAYING) XBASIC::SetIntAttr(m_decoder, EPA_DEC_PAUSED, 0);
}

void CNetFilePlayer::OnFillState(int state) {
    if (m_playState != EPLAY_PLAYING || m_deviceLost) return;
    if (state == 1 && m_held) HoldTransfer(false);
    else if (state == 0 && !m_held) HoldTransfer(true);
}

void CNetFilePlayer::HoldTransfer(bool hold) {
    m_held = hold ? 1 : 0;
    TellTransfer(hold ? 0 : 1);
    PostNewTo(m_source, EMSG_TRANSFER_STATE, hold ? 0 : 1, 0, 0, true);
    // Released: the decoder's silence counts from now, not from before the hold.
    if (!hold && !m_plan.seekPending && !m_reopening) ExpectData();
}

// Every hold and run goes to the front of the session's queue, so one asked later can reach the
// session first: numbered from one count (the sequence), the session takes none older than the
// last it took, and the device is left as asked last. Each says the whole state wanted at that
// moment: a run for the fill level is asked only while the user plays, so it never ends a pause.
void CNetFilePlayer::TellTransfer(int run) {
    ++m_transferOrder;
    PostNewTo(m_source, EMSG_PAUSE_TRANSFER, run, EMSG_STOP_NET_FILE_PLAY, m_span.nFileType, true, m_transferOrder);
}

void CNetFilePlayer::OnIntelPlay(XMSG* msg) {
    OPPlayBack op(nullptr, "OPPlayBack");
    op.Action.SetValue("SetIntelligentType");
    op.StartTime.SetValue(Text6(m_span.startTime, kDash).c_str());
    op.EndTime.SetValue(Text6(m_span.endTime, kDash).c_str());
    m_eventFilter = msg->str ? msg->str : "";
    op.Parameter.IntelligentPlayBackEvent.SetValue(m_eventFilter.c_str());
    op.Parameter.IntelligentPlayBackSpeed.SetValue(m_eventFilter.empty() ? 0 : msg->param1);
    op.Parameter.FileName.SetValue("");
    op.Parameter.Stream_Type.SetValue(m_span.StreamType);
    const std::string text = op.FullText();
    PostDevSetConfigJson(m_source, GetHandle(), "OPPlayBack", text.c_str(), -1, OPPLAYBACK_CMD, msg->seq, 0);
}

void CNetFilePlayer::OnIntelPlayAnswer(XMSG* msg) {
    const int mode = (msg->param1 < 1 || m_eventFilter.empty()) ? -1 : 0;
    PostNewTo(m_decoder, EMSG_DEC_INTEL_MODE, mode, 0, 0, false, 0, 0, nullptr, nullptr, nullptr, -1);
    SendResult(EMSG_INTEL_PLAY, msg->param1, nullptr, msg->seq);
}

void CNetFilePlayer::OnPlayEnd(XMSG*) {
    m_endOfData = 1;
    m_playedOut = 1;
    m_stopped = 0;
    // Played to its end: a player that goes on from this plan plays the span from its begin. The
    // session forgets the stream, which is over: a link lost now has nothing to open again, and
    // the session need not log in again for it.
    SetPlan([](SResumePlan& p) {
        p.second = 0;
        p.waiting = WAIT_NONE;
    });
    if (!Closed() && !m_endTold) {
        m_endTold = 1;
        PostNewTo(m_source, EMSG_STOP_NET_FILE_PLAY, m_devicePlay, m_span.nChannelN0, m_span.nFileType);
    }
    if (m_buffering != 2) {
        m_buffering = 2;
        SendResult(EMSG_BUFFER_END, 0, nullptr, 0);
    }
    SendResult(EMSG_PLAY_END, 0, nullptr, 0);
}

} // namespace TESKSDK_LIB
