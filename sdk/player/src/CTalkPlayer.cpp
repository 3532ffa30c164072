/*
 * Runs a talk as a player: the start asks the session with the decoder named in the request, and a
 * negative answer stops the decoder, is reported to the receiver and ends the player.
 */
#include "player/CTalkPlayer.h"
#include "base/XBasic.h"
#include "base/XLog.h"

namespace TESKSDK_LIB {

CTalkPlayer::CTalkPlayer(int receiver, int session, int decoder) : CMediaPlayer(receiver, session, decoder, -1) {}

CTalkPlayer::~CTalkPlayer() {}

int CTalkPlayer::Start(XMSG* msg) {
    CMediaPlayer::Start(msg);
    if (PostNewTo(m_source, EMSG_DEV_START_TALK, m_decoder, 0, 0, false, msg->seq) != 0) {
        // No session to ask: answered like a refused talk, so the player ends.
        auto refused = MakeRef<XMSG>(EMSG_START_RESULT, EPLAYER_NO_SOURCE, nullptr, msg->seq, 0);
        OnStart(refused.Get());
    }
    return 0;
}

int CTalkPlayer::OnStart(XMSG* msg) {
    const int result = msg->param1;
    // Only negative results are refusals; zero and above leave the player running.
    if (result < 0) {
        m_playState = EPLAY_STOPPED;
        PostNewTo(m_decoder, EMSG_DEC_STOP, 0, 0, 0, true, 0, 0, nullptr, nullptr, nullptr, -1);
    }
    XLOG_TRACE("CTalkPlayer:OnStart[%d]\r\n", result);
    SendResult(EMSG_DEV_START_TALK, result, msg->str, msg->seq);
    if (result < 0) DestroyAsyn();
    return 0;
}

int CTalkPlayer::Close() {
    // Checked before the base class closes, so closing again sends no second stop.
    if (!Closed()) PostNewTo(m_source, EMSG_DEV_STOP_TALK, m_receiver);
    return CMediaPlayer::Close();
}

int CTalkPlayer::OnTimerCheck() { return -1; }

} // namespace TESKSDK_LIB
