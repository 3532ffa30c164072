#include "player/CRTMediaPlayer.h"
#include <cstring>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XValues.h"

namespace TESKSDK_LIB {

CRTMediaPlayer::CRTMediaPlayer(int channel, int streamType, int receiver, int session, int decoder, int draw,
                               int option1, int option2)
    : CMediaPlayer(receiver, session, decoder, draw) {
    XBASIC::CMSGObject::StoreIntAttr(EPA_CHANNEL, channel);
    XBASIC::CMSGObject::StoreIntAttr(EPA_STREAM_TYPE, streamType);
    XBASIC::CMSGObject::StoreIntAttr(EPA_START_OPTION1, option1);
    XBASIC::CMSGObject::StoreIntAttr(EPA_START_OPTION2, option2);
}

CRTMediaPlayer::~CRTMediaPlayer() {}

int CRTMediaPlayer::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case EMSG_MEDIA_NOTICE:
        if (HoldLinkClose(msg)) return 0;
        // The device link: the session opens the stream again after its re-login. An ask still
        // on its way is answered late, by a refusal of the link that is gone.
        m_deviceLost = 1;
        m_staleAsk = m_askOut;
        m_away = 0;
        m_askOut = 0;
        return CMediaPlayer::OnMsg(msg);
    case EMSG_STREAM_RECONNECTED:
        // Opened again after the re-login: a sequence of its own, behind the lost link's media
        // and close in the decoder's queue, so its first picture is known as the new stream's.
        if (m_deviceLost) {
            ++m_sequence;
            PostNewTo(m_decoder, EMSG_SET_SEQUENCE, m_sequence);
        }
        m_deviceLost = 0;
        m_staleAsk = 0;
        m_away = 0;
        m_askOut = 0;
        return CMediaPlayer::OnMsg(msg);
    default: return CMediaPlayer::OnMsg(msg);
    }
}

int CRTMediaPlayer::Start(XMSG* msg) {
    CMediaPlayer::Start(msg);
    SRealPlayRecord rec;
    std::memset(&rec, 0, sizeof rec);
    rec.channel = GetIntAttr(EPA_CHANNEL);
    rec.streamType = GetIntAttr(EPA_STREAM_TYPE);
    rec.option1 = GetIntAttr(EPA_START_OPTION1);
    rec.option2 = GetIntAttr(EPA_START_OPTION2);
    std::memcpy(m_request, &rec, sizeof m_request);
    XLOG_TRACE("CRTMediaPlayer:H264_DVR_RealPlay[%d]\n", m_source);
    ArmCheckTick();
    auto* data = new XData(&rec, sizeof rec, 1);
    if (PostNewTo(m_source, EMSG_REAL_PLAY, m_decoder, 0, 0, false, msg->seq, 0, nullptr, data, data->data) != 0) {
        // Nobody to ask for the stream: answered like a refused start, so the player ends.
        auto refused = MakeRef<XMSG>(EMSG_START_RESULT, EPLAYER_NO_SOURCE, nullptr, msg->seq, 0);
        OnStart(refused.Get());
    }
    return 0;
}

int CRTMediaPlayer::Close() {
    if (!Closed()) PostNewTo(m_source, EMSG_STOP_REAL_PLAY, GetHandle(), 0, 0, true);
    return CMediaPlayer::Close();
}

int CRTMediaPlayer::ToPause(int flag) {
    PostNewTo(m_source, EMSG_PAUSE_REAL_PLAY, GetHandle(), flag, PauseOrder(), true);
    PostNewTo(m_decoder, EMSG_REFRESH, 0, 0, 0, true);
    return CMediaPlayer::ToPause(flag);
}

int CRTMediaPlayer::OnStart(XMSG* msg) {
    // A stream asked again that the device refused: the player waits and asks once more later
    // (the window keeps saying that the stream is away).
    if (m_away && msg->param1 < 0 && msg->str && std::strcmp(msg->str, "Reconnect") == 0) {
        XLOG_TRACE("CRTMediaPlayer: the stream asked again was refused [%d]; asked again later\n", msg->param1);
        m_askOut = 0;
        m_refusedAt = XBASIC::MonoMs();
        return 0;
    }
    // The refusal of an ask sent before the device link was lost ends nothing: the session opens
    // the stream again after its re-login (5514), and the window says the device was lost.
    if (m_staleAsk && msg->param1 < 0 && msg->str && std::strcmp(msg->str, "Reconnect") == 0) {
        XLOG_TRACE("CRTMediaPlayer: the stream asked before the device link was lost was refused [%d]\n", msg->param1);
        m_staleAsk = 0;
        return 0;
    }
    return CMediaPlayer::OnStart(msg);
}

int CRTMediaPlayer::OnNoData(XMSG*) {
    if (m_playState != EPLAY_PLAYING || m_deviceLost || m_away || Closed()) return 0;
    StreamStopped(ESTREAM_SILENT);
    return 0;
}

// Paused or playing, the stream is gone: asked again now (a paused one comes back paused).
int CRTMediaPlayer::OnMediaLinkClosed(XMSG*) {
    if (m_playState == EPLAY_STOPPED || m_deviceLost || m_away || Closed()) return 0;
    StreamStopped(ESTREAM_LINK_CLOSED);
    return 0;
}

void CRTMediaPlayer::StreamStopped(int why) {
    XLOG_TRACE("CRTMediaPlayer: %s; the stream is asked again\n",
               why == ESTREAM_LINK_CLOSED ? "the media link closed" : "no media while playing");
    m_away = 1;
    SendResult(EMSG_NO_DATA, why, nullptr, 0);
    AskAgain();
}

void CRTMediaPlayer::AskAgain() {
    m_askOut = 1;
    m_askedAt = XBASIC::MonoMs();
    PostNewTo(m_source, EMSG_NO_DATA, 1, m_request[0], 0, true);
}

int CRTMediaPlayer::OnTimerCheck() {
    if (!m_away || m_deviceLost || Closed() || m_playState == EPLAY_STOPPED) return 0;
    const uint64_t now = XBASIC::MonoMs();
    if ((!m_askOut && now - m_refusedAt >= (uint64_t)STREAM_RETRY_MS) ||
        (m_askOut && now - m_askedAt >= 4 * (uint64_t)STREAM_RETRY_MS))
        AskAgain();
    return 0;
}

} // namespace TESKSDK_LIB
