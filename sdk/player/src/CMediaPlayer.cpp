/*
 * Runs one stream as a message-driven player that sits between a receiver, a source, a decoder and
 * a draw object, all reached by integer handles. Messages enter through OnMsg, orders go on to the
 * decoder, draw and source queues, and answers return to the receiver with this player as sender.
 * A running sequence number ties the parts together: a start or a seek answer raises it and tells
 * the decoder, and play reports that carry another number are dropped. Play state, buffering state
 * and the pause plan are shared by the handlers, and derived players override the seek, pause and
 * link hooks to talk to a real source.
 */
#include "player/CMediaPlayer.h"
#include <cstring>
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XTimer.h"

namespace TESKSDK_LIB {

CMediaPlayer::CMediaPlayer(int receiver, int source, int decoder, int draw)
    : XBASIC::CMSGObject(XBASIC::GetRunDriver()), m_receiver(receiver), m_source(source), m_decoder(decoder),
      m_draw(draw) {
    // A receiver of 0 means the player reports to itself; this must come before the attribute is
    // stored below.
    if (m_receiver == 0) m_receiver = GetHandle();
    XBASIC::CMSGObject::StoreIntAttr(EPA_DECODER, m_decoder);
    XBASIC::CMSGObject::StoreIntAttr(EPA_RECEIVER, m_receiver);
}

CMediaPlayer::~CMediaPlayer() {}

// Returns 0 once the message is queued. The reference taken here goes to the queue: moved in on
// the normal route, detached on the head route after success. If the head route fails, ref drops
// it on return, and the caller's own reference is untouched in each case.
int CMediaPlayer::PostTo(int handle, XMSG* msg, bool toHead) {
    XAutoRef<XMSG> ref(msg);
    if (!toHead) return XBASIC::PostMsg(handle, std::move(ref));
    const int r = XBASIC::CallByHandle(handle, -1, [&](XBASIC::CMSGObject* o) { return o->PostMsgToHead(msg); });
    if (r == 0) ref.Detach();  // the queue owns it now
    return r;
}

int CMediaPlayer::PostNewTo(int handle, int id, int param1, int param2, int param3, bool toHead, int seq, int hUser,
                            const char* text, IReferable* obj, void* data, int sender) {
    auto m = MakeRef<XMSG>(id, param1, param2, param3, data, text, obj, seq, hUser);
    // A sender of -2 stands for this player's handle; other values, such as the -1 that OnStart
    // passes, go through unchanged.
    m->sender = sender == -2 ? GetHandle() : sender;
    return PostTo(handle, m.Get(), toHead);
}

// Answers pass the asker's seq so the receiver can match them; notices nobody asked for pass 0. A
// null text is sent as an empty string.
void CMediaPlayer::SendResult(int id, int param1, const char* text, int seq) {
    auto m = MakeRef<XMSG>(id, param1, 0, 0, nullptr, text ? text : "", nullptr, seq, m_receiver);
    m->sender = GetHandle();
    XBASIC::SendToUI(m_receiver, m.Get());
}

// Readdresses the message it was given instead of building a new one, so id, parameters, text and
// seq reach the receiver as the caller left them.
void CMediaPlayer::DeliverToReceiver(XMSG* msg) {
    msg->sender = GetHandle();
    msg->hUser = m_receiver;
    XBASIC::SendToUI(m_receiver, msg);
}

// Returns true when the notice is dealt with here, false when the caller must handle a lost device
// link. A decoder's close is held for a while because a device link loss may be its cause: if the
// loss is reported in time, it cancels the hold and the close is not reported separately.
bool CMediaPlayer::HoldLinkClose(XMSG* msg) {
    if (msg->sender == m_decoder && m_decoder > 0) {
        // One hold covers repeated closes, and a close that follows a known device loss adds
        // nothing to it.
        if (m_linkCloseHeld || Closed() || m_lossEndedLink) return true;
        m_linkCloseHeld = ++m_linkCloseSeq;
        XMSG* m = new XMSG(EMSG_MEDIA_NOTICE, msg->param1, nullptr, m_linkCloseHeld, 0);
        m->sender = GetHandle();
        XBASIC::SetTimer(GetHandle(), m, LINK_CLOSE_HOLD_MS);
        return true;
    }
    if (msg->sender == GetHandle()) {
        // A timer cannot be called back, so its number decides. If hold 1 is cancelled by a loss
        // and a later close starts hold 2, the timer carrying 1 no longer matches and is ignored.
        if (!m_linkCloseHeld || msg->seq != m_linkCloseHeld) return true;
        m_linkCloseHeld = 0;
        if (!Closed()) OnMediaLinkClosed(msg);
        return true;
    }
    m_linkCloseHeld = 0;
    m_lossEndedLink = true;
    // Remembered so that OnPlayInfo can tell a newer stream's report and let decoder closes count
    // again.
    m_lossSequence = m_sequence;
    return false;
}

// Sets the tick going once. OnMsg then sets the same message again each time OnTimerCheck returns
// 0; another result ends the tick.
void CMediaPlayer::ArmCheckTick() {
    XMSG* m = new XMSG(EMSG_PLAYER_CHECK, 0, nullptr, 0, 0);
    m->sender = GetHandle();
    XBASIC::SetTimer(GetHandle(), m, CHECK_PERIOD_MS);
}

int CMediaPlayer::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case EMSG_START_PLAY: return Start(msg);
    case EMSG_START_RESULT: return OnStart(msg);
    case EMSG_PLAYER_PAUSE: return Pause(msg);
    case EMSG_REFRESH: return Refresh(msg);
    case EMSG_SET_PLAY_POS:
        // Makes OnPlayInfo skip the next current report after a seek. It is set, not counted up,
        // so several quick seeks still skip one report.
        m_seekSettle = 1;
        return SeekToPos(msg);
    case EMSG_SET_PLAY_TIME:
        m_seekSettle = 1;
        return SeekToTime(msg);
    case EMSG_SEEK_POS_RESULT: return OnSeekToPos(msg);
    case EMSG_SEEK_TIME_RESULT: return OnSeekToTime(msg);
    case EMSG_NO_DATA: return OnNoData(msg);
    case EMSG_PLAYER_CHECK:
        if (OnTimerCheck() == 0) XBASIC::SetTimer(GetHandle(), msg, CHECK_PERIOD_MS);
        return 0;
    case EMSG_PLAYER_END_OF_LIFE:
        DestroyAsyn();
        return 0;
    case EMSG_SOURCE_CLOSED:
    case EMSG_SOURCE_STOPPED:
    case EMSG_PLAY_END:
        m_endOfData = 1;
        return 0;
    case EMSG_DEC_START:
    case EMSG_DEC_STOP:
    case EMSG_DRAW_START:
    case EMSG_DRAW_STOP:
    case EMSG_DRAW_STATE:
    case EMSG_CLOSE_SOURCE:
        return 0;
    case EMSG_PLAY_SPEED:
        if (msg->param1 >= -3 && msg->param1 <= 3) m_speedLevel = msg->param1;
        // Filled in before the first post, since both queues share this one message object.
        msg->hUser = m_receiver;
        msg->sender = GetHandle();
        PostTo(m_decoder, msg);
        PostTo(m_source, msg);
        return 0;
    case EMSG_RECORD_START:
    case EMSG_RECORD_STOP:
        msg->hUser = m_receiver;
        PostTo(m_decoder, msg, true);
        return 0;
    case EMSG_SNAPSHOT:
        msg->hUser = m_receiver;
        msg->param3 = 0;
        PostTo(m_decoder, msg, true);
        return 0;
    case EMSG_PLAY_INFO: OnPlayInfo(msg); return 0;
    case EMSG_SOUND: OnSound(msg); return 0;
    case EMSG_MEDIA_NOTICE:
        // From the decoder: this stream's media link closed; from the session: the device link.
        if (HoldLinkClose(msg)) return 0;
        SendResult(msg->id, msg->param1, msg->str, 0);
        return 0;
    case EMSG_STREAM_RECONNECTED:
        SendResult(msg->id, msg->param1, msg->str, 0);
        return 0;
    case EMSG_BUFFER_QUERY:
        msg->sender = GetHandle();
        // When the decoder cannot take the query, the message itself goes back to the asker, or to
        // the receiver if no asker is named, so the query does not vanish.
        if (PostTo(m_decoder, msg) != 0) XBASIC::SendToUI(msg->hUser > 0 ? msg->hUser : m_receiver, msg);
        return 0;
    case EMSG_SOURCE_REQUEST: PostTo(m_source, msg); return 0;
    case EMSG_DEC_BUF_PROFILE: PostTo(m_decoder, msg); return 0;
    default: return XBASIC::CMSGObject::OnMsg(msg);
    }
}

int CMediaPlayer::Start(XMSG* msg) {
    XLOG_TRACE("CMediaPlayer::%s\n", "Start");
    // Set before the source has answered, so a pause arriving meanwhile is accepted by Pause and
    // applied again in OnStart.
    m_playState = EPLAY_PLAYING;
    m_buffering = 1;
    ++m_sequence;
    PostNewTo(m_decoder, EMSG_SET_SEQUENCE, m_sequence, 0, 0, true);
    // To the front after 4037, so the decoder starts before it takes the new sequence.
    PostNewTo(m_decoder, EMSG_DEC_START, m_draw, 0, 0, true);
    PostNewTo(m_draw, EMSG_DRAW_START, msg->param1, 0, 0, true, 0, msg->hUser);
    return 0;
}

int CMediaPlayer::OnStart(XMSG* msg) {
    XLOG_TRACE("CMediaPlayer::%s\n", "OnStart");
    const int result = msg->param1;
    if (result >= 0) {
        // The pause was asked before the stream was confirmed, so it is sent once more now that
        // there is one.
        if (m_playState == EPLAY_PAUSED) AskPause(1);
    } else {
        m_playState = EPLAY_STOPPED;
        PostNewTo(m_decoder, EMSG_DEC_STOP, 0, 0, 0, true, 0, 0, nullptr, nullptr, nullptr, -1);
        PostNewTo(m_draw, EMSG_DRAW_STOP, 0, 0, 0, true, 0, 0, nullptr, nullptr, nullptr, -1);
    }
    // The receiver knows the request by its start id, so the internal result id is swapped before
    // delivery.
    msg->id = EMSG_START_PLAY;
    DeliverToReceiver(msg);
    if (result >= 0) {
        m_endOfData = 0;
        m_buffering = 1;
        SendResult(EMSG_BUFFER_BEGIN, 0, nullptr, 0);
    } else {
        m_buffering = 0;
        Close();
        // After a refused start the decoder and draw go at once, but the player lives on for
        // FAILED_LIFETIME_MS and can still answer messages; this timer then destroys it.
        XMSG* end = new XMSG(EMSG_PLAYER_END_OF_LIFE, 0, nullptr, 0, 0);
        end->sender = -1;
        XBASIC::SetTimer(GetHandle(), end, FAILED_LIFETIME_MS);
    }
    return 0;
}

int CMediaPlayer::Pause(XMSG* msg) {
    XLOG_TRACE("CMediaPlayer::%s\n", "Pause");
    // Taken now: the plan says what the player does (ToPause keeps a record player's).
    const bool asked = m_pauseAsks.load() > 0;
    if (asked) --m_pauseAsks;
    if (m_playState != EPLAY_PLAYING && m_playState != EPLAY_PAUSED) return 0;
    // -1 toggles: while playing it becomes 1 and pauses, while paused it becomes 0 and resumes.
    if (msg->param1 == -1) msg->param1 = m_playState == EPLAY_PLAYING ? 1 : 0;
    const int p = msg->param1;
    // Asking for the state already held sends nothing to the decoder or draw, yet the receiver
    // still gets its answer below.
    if ((m_playState == EPLAY_PLAYING && p != 0) || (m_playState == EPLAY_PAUSED && p != 1)) {
        m_playState = p != 0 ? EPLAY_PAUSED : EPLAY_PLAYING;
        AskPause(p != 0 ? 1 : 0);
    }
    m_pausedNow = m_playState == EPLAY_PAUSED ? 1 : 0;
    SendResult(EMSG_PLAYER_PAUSE, m_playState, nullptr, msg->seq);
    return 0;
}

// Records a pause when it is asked, before its message is handled. A toggle is judged against the
// planned state: from playing, two quick -1 asks give 1 and then 0, so the plan ends at playing.
// The value is stored before the count rises, so a reader that sees a waiting ask finds its value.
// Pause takes one off the count per message.
void CMediaPlayer::NotePauseAsked(int pause) {
    const int value = pause == -1 ? (PlanPaused() ? 0 : 1) : (pause != 0 ? 1 : 0);
    m_pauseAsked = value;
    ++m_pauseAsks;
}

bool CMediaPlayer::PlanPaused() const {
    return m_pauseAsks.load() > 0 ? m_pauseAsked.load() != 0 : m_pausedNow.load() != 0;
}

int CMediaPlayer::Refresh(XMSG* msg) {
    XLOG_TRACE("CMediaPlayer::%s\n", "Refresh");
    PostNewTo(m_decoder, EMSG_REFRESH, 0, 0, 0, true);
    SendResult(EMSG_REFRESH, 0, nullptr, msg->seq);
    return 0;
}

int CMediaPlayer::OnDataSourceDestory(XMSG*) {
    XLOG_TRACE("CMediaPlayer::%s\n", "OnDataSourceDestory");
    XBASIC::DestroyObject(m_decoder);
    XBASIC::DestroyObject(m_draw);
    SendResult(EMSG_DATA_SOURCE_GONE, 1, nullptr, 0);
    return 0;
}

// Ends the decoder and draw, not the player itself. It can run twice, after a refused start and
// again from OnDestroy.
int CMediaPlayer::Close() {
    XLOG_TRACE("CMediaPlayer::%s\n", "Close");
    m_closed = true;
    if (m_decoder > 0) XBASIC::DestroyObject(m_decoder);
    if (m_draw > 0) XBASIC::DestroyObject(m_draw);
    return 0;
}

// The base has no source to move, so it answers 0 at once; a derived player overrides this to ask
// its source.
int CMediaPlayer::SeekToPos(XMSG* msg) {
    XLOG_TRACE("CMediaPlayer::%s\n", "SeekToPos");
    SendResult(EMSG_SEEK_POS_ANSWER, 0, nullptr, msg->seq);
    return 0;
}

int CMediaPlayer::SeekToTime(XMSG* msg) {
    XLOG_TRACE("CMediaPlayer::%s\n", "SeekToTime");
    SendResult(EMSG_SEEK_TIME_ANSWER, 0, nullptr, msg->seq);
    return 0;
}

int CMediaPlayer::OnSeekToPos(XMSG* msg) {
    XLOG_TRACE("CMediaPlayer::%s\n", "OnSeekToPos");
    if (msg->param1 == 0) {
        m_buffering = 1;
        SendResult(EMSG_BUFFER_BEGIN, 0, nullptr, 0);
    }
    // Raised for a refused seek too. Going from 4 to 5, reports still marked 4 are dropped by
    // OnPlayInfo until the decoder takes the new number.
    ++m_sequence;
    PostNewTo(m_decoder, EMSG_SET_SEQUENCE, m_sequence);
    SendResult(EMSG_SEEK_POS_ANSWER, msg->param1, msg->str, msg->seq);
    return 0;
}

int CMediaPlayer::OnSeekToTime(XMSG* msg) {
    XLOG_TRACE("CMediaPlayer::%s\n", "OnSeekToTime");
    if (msg->param1 == 0) {
        m_buffering = 1;
        SendResult(EMSG_BUFFER_BEGIN, 0, nullptr, 0);
    }
    ++m_sequence;
    PostNewTo(m_decoder, EMSG_SET_SEQUENCE, m_sequence);
    // Lifts a decoder pause set while the seek was under way; a player the user paused keeps it.
    if (m_playState == EPLAY_PLAYING) XBASIC::SetIntAttr(m_decoder, EPA_DEC_PAUSED, 0);
    SendResult(EMSG_SEEK_TIME_ANSWER, msg->param1, msg->str, msg->seq);
    return 0;
}

// Numbers the request before the virtual ToPause sends it. Head posting lets a later request
// overtake an earlier one, and the number still shows which was asked last.
int CMediaPlayer::AskPause(int flag) {
    ++m_pauseOrder;
    return ToPause(flag);
}

int CMediaPlayer::ToPause(int flag) {
    XLOG_TRACE("CMediaPlayer::%s\n", "ToPause");
    PostNewTo(m_decoder, EMSG_PLAYER_PAUSE, flag, m_pauseOrder, 0, true);
    PostNewTo(m_draw, EMSG_PLAYER_PAUSE, flag, m_pauseOrder, 0, true);
    return 0;
}

int CMediaPlayer::OnTimerCheck() { return 0; }

int CMediaPlayer::OnNoData(XMSG*) { return 0; }

// Reached when a held close outlived its timer with no device loss reported; the default just
// tells the receiver.
int CMediaPlayer::OnMediaLinkClosed(XMSG* msg) {
    SendResult(EMSG_MEDIA_NOTICE, msg->param1, msg->str, 0);
    return 0;
}

void CMediaPlayer::OnPlayInfo(XMSG* msg) {
    if (msg->param3 != m_sequence) {
        XLOG_TRACE("EMSG_ON_PLAY_INFO[%d,%d]\n", m_sequence, msg->param3);
        return;
    }
    if (m_lossEndedLink && m_sequence != m_lossSequence) m_lossEndedLink = false;
    // The first current report ends buffering, and the state 2 keeps the end notice from being
    // repeated until a start or seek sets 1 again.
    if (m_buffering != 2) {
        m_buffering = 2;
        SendResult(EMSG_BUFFER_END, 0, nullptr, 0);
    }
    if (m_seekSettle >= 1) {
        --m_seekSettle;
        return;
    }
    const int t = msg->param2;
    const int begin = m_beginTime;
    // With a known begin of 1000, a time of 999 is dropped and 1000 is shown; with no begin, times
    // from 0 up pass.
    if ((begin < 1 && t >= 0) || (begin >= 1 && t >= begin)) {
        m_curTime = t;
        auto m = MakeRef<XMSG>(EMSG_PLAY_INFO, msg->param1 < 0 ? msg->param1 : begin, t, m_endTime.load(),
                               nullptr, msg->str, nullptr, 0, m_receiver);
        m->sender = GetHandle();
        XBASIC::SendToUI(m_receiver, m.Get());
    }
}

void CMediaPlayer::OnSound(XMSG* msg) {
    // The source hears only changes between silent and audible: from silent, volumes 50, 80, 0
    // send it 1, nothing, then 0. The decoder gets each volume.
    const int volume = msg->param1;
    PostTo(m_decoder, msg);
    if (volume > 0 && !m_soundOn)
        PostNewTo(m_source, EMSG_SOUND, 1);
    else if (volume <= 0 && m_soundOn)
        PostNewTo(m_source, EMSG_SOUND, 0);
    m_soundOn = volume > 0;
}

void CMediaPlayer::OnDestroy(int arg) {
    if (m_decoder > 0) XBASIC::DestroyObject(m_decoder);
    // Cleared so that Close, which tests for a positive handle, does not destroy the decoder a
    // second time.
    m_decoder = -1;
    Close();
    XBASIC::CMSGObject::OnDestroy(arg);
}

int CMediaPlayer::GetAttr(int attr, void* out) {
    switch (attr) {
    case EPA_VIDEO_SIZE:
    case EPA_PCM_SOUND:
    case EPA_PICTURE_TIME: return XBASIC::GetAttr(m_decoder, attr, out);
    case EPA_PLAY_TIMES: {
        if (!out) return -1;
        // The caller's buffer must hold four 32-bit values in this order; no size is passed to
        // check it.
        const int32_t v[4] = {m_beginTime.load(), m_curTime.load(), m_endTime.load(), m_endOfData.load()};
        std::memcpy(out, v, sizeof v);
        return 0;
    }
    case EPA_RESUME_PLAN: {
        // A player without a plan of its own: the second it shows, its pause and speed.
        if (!out) return -1;
        // Same five slots as CNetFilePlayer fills; the last two, pending seek and waiting reason,
        // stay 0 here.
        const int32_t v[5] = {m_curTime.load(), PlanPaused() ? 1 : 0, m_speedLevel.load(), 0, 0};
        std::memcpy(out, v, sizeof v);
        return 0;
    }
    default: return XBASIC::CMSGObject::GetAttr(attr, out);
    }
}

int CMediaPlayer::StoreIntAttr(int attr, int value) {
    // These belong to the decoder, so they are passed on and not kept in this object's own store.
    if (attr == EPA_PCM_SOUND || attr == EPA_YUV_RECEIVER || attr == EPA_DRAW_OUTPUT) {
        XBASIC::SetIntAttr(m_decoder, attr, value);
        return 0;
    }
    return XBASIC::CMSGObject::StoreIntAttr(attr, value);
}

int CMediaPlayer::StoreStrAttr(int attr, const char* value) {
    if (attr == EPA_CHANNEL) {
        XBASIC::SetStrAttr(m_decoder, attr, value);
        return 0;
    }
    return XBASIC::CMSGObject::StoreStrAttr(attr, value);
}

} // namespace TESKSDK_LIB
