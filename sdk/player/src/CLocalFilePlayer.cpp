#include "player/CLocalFilePlayer.h"
#include "base/XBasic.h"
#include "base/XLog.h"

namespace TESKSDK_LIB {

CLocalFilePlayer::CLocalFilePlayer(int receiver, int source, int decoder, int draw)
    : CMediaPlayer(receiver, source, decoder, draw) {}

CLocalFilePlayer::~CLocalFilePlayer() {}

int CLocalFilePlayer::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case EMSG_SOURCE_OPEN:
        OnOpenResult(msg);
        return 0;
    case EMSG_PLAY_END:
        OnPlayEnd(msg);
        return 0;
    case EMSG_PLAY_INFO:
        StretchTimes(msg);
        return CMediaPlayer::OnMsg(msg);
    case EMSG_SET_PLAY_POS:
    case EMSG_SEEK_POS_ANSWER:
        // A source that cannot seek by position answers with the request's own id; taken
        // as a request it would go back to the source and round again for ever.
        if (FromSource(msg)) return OnSeekToPos(msg);
        return CMediaPlayer::OnMsg(msg);
    case EMSG_SET_PLAY_TIME:
        if (FromSource(msg)) return OnSeekToTime(msg);
        return CMediaPlayer::OnMsg(msg);
    default:
        return CMediaPlayer::OnMsg(msg);
    }
}

int CLocalFilePlayer::Start(XMSG* msg) {
    CMediaPlayer::Start(msg);
    if (PostNewTo(m_source, EMSG_SOURCE_OPEN, msg->param1, msg->param2, msg->param3, true, msg->seq, msg->hUser,
                  msg->str, msg->pObject, msg->pData) != 0) {
        // Nothing to open: answered like a refused open, so the player ends.
        auto refused = MakeRef<XMSG>(EMSG_SOURCE_OPEN, EPLAYER_NO_SOURCE, nullptr, msg->seq, 0);
        OnOpenResult(refused.Get());
    }
    return 0;
}

void CLocalFilePlayer::OnOpenResult(XMSG* msg) {
    m_beginTime = msg->param2;
    m_endTime = msg->param3;
    m_openBegin = msg->param1 >= 0 && msg->param2 > 0;
    m_openEnd = msg->param1 >= 0 && msg->param3 > 0;
    OnStart(msg);
}

void CLocalFilePlayer::StretchTimes(XMSG* info) {
    const int t = info->param2;
    if (info->param3 != m_sequence || t < 0) return;
    if (!m_openEnd && t > m_endTime) m_endTime = t;
    if (!m_openBegin && (m_beginTime < 1 || t < m_beginTime)) m_beginTime = t;
}

void CLocalFilePlayer::OnPlayEnd(XMSG* msg) {
    m_endOfData = 1;
    if (m_buffering != 2) {
        m_buffering = 2;
        SendResult(EMSG_BUFFER_END, 0, nullptr, 0);
    }
    SendResult(EMSG_PLAY_END, msg->param1 < 0 ? msg->param1 : 0, nullptr, 0);
}

int CLocalFilePlayer::Close() {
    if (!Closed()) {
        PostNewTo(m_source, EMSG_CLOSE_SOURCE);
        // The source is the decoder's child only by name: nothing else ends it, and a cloud
        // source would keep its read timer running.
        if (m_source > 0) XBASIC::DestroyObject(m_source);
    }
    return CMediaPlayer::Close();
}

int CLocalFilePlayer::SeekToPos(XMSG* msg) {
    XLOG_TRACE("CLocalFilePlayer::%s\n", "SeekToPos");
    ++m_sequence;
    // Sent as the player's own, so the source's answer comes back here and gives the decoder
    // the new sequence; otherwise no play information would pass after the seek.
    PostNewTo(m_source, msg->id, msg->param1, msg->param2, msg->param3, true, msg->seq, msg->hUser, msg->str,
              msg->pObject, msg->pData);
    XLOG_TRACE("CMediaPlayer::%s\n", "SeekToPos");
    SendResult(EMSG_SEEK_POS_ANSWER, 0, nullptr, msg->seq);
    return 0;
}

int CLocalFilePlayer::SeekToTime(XMSG* msg) {
    XLOG_TRACE("CLocalFilePlayer::%s\n", "SeekToTime");
    ++m_sequence;
    if (m_playState == EPLAY_PLAYING) XBASIC::SetIntAttr(m_decoder, EPA_DEC_PAUSED, 1);
    int r;
    if (msg->param1 >= 1)
        r = PostNewTo(m_source, EMSG_SET_PLAY_TIME, msg->param1, msg->param2, 0, false, msg->seq, msg->hUser);
    else
        r = PostNewTo(m_source, EMSG_SEEK_TIME, msg->param2, 0, 0, false, msg->seq, msg->hUser);
    if (r != 0) {
        // No source to answer: the decoder must not stay held for a result that never comes.
        auto failed = MakeRef<XMSG>(EMSG_SEEK_TIME_RESULT, EPLAYER_NO_SOURCE, nullptr, msg->seq, 0);
        OnSeekToTime(failed.Get());
    }
    return 0;
}

} // namespace TESKSDK_LIB
