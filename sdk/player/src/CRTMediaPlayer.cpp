#include "player/CRTMediaPlayer.h"
#include <cstring>
#include "base/XBasic.h"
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
    PostNewTo(m_source, EMSG_PAUSE_REAL_PLAY, GetHandle(), flag, 0, true);
    PostNewTo(m_decoder, EMSG_REFRESH, 0, 0, 0, true);
    return CMediaPlayer::ToPause(flag);
}

int CRTMediaPlayer::OnNoData(XMSG* msg) {
    if (m_playState != EPLAY_PLAYING) return 0;
    DeliverToReceiver(msg);
    PostNewTo(m_source, EMSG_NO_DATA, 1, m_request[0], 0, true);
    return 0;
}

} // namespace TESKSDK_LIB
