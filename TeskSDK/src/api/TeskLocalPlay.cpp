// Playback of local media files and of cloud recordings: each entry point builds a decode
// scheduler in record mode, a draw object (or pictures to the receiver), the source that
// reads the media into the scheduler, and the player; starts it and returns its handle.
#include "TeskApiCore.h"
#include "TeskSDK/TeskSDK.h"
#include "ZQAccountAPI/CMyCloudMediaFile.h"
#include "base/XBasic.h"
#include "media/CDecoder.h"
#include "media/CFileObject.h"
#include "player/CCloudDateFilePlayer.h"
#include "player/CLocalFilePlayer.h"

using namespace TESKSDK_LIB;

namespace {

// The player owns the decoder and the draw object; the source stays the decoder's child.
int StartPlayback(CLocalFilePlayer* player, int decoder, int draw, int seq) {
    const int h = player->GetHandle();
    if (draw > 0) XBASIC::SetParent(draw, h);
    XBASIC::SetParent(decoder, h);
    TeskApi::Post(h, EMSG_START_PLAY, 0, seq);
    return h;
}

} // namespace

int TESK_MediaPlayLocalFile(int receiver, const char* path, XGL::CRenderView* view, int seq) {
    if (!XBASIC::IsInited()) return -1;
    const int decoder = (new CDecoder(EDECODER_MODE_RECORD, -1))->GetHandle();
    const int draw = TESK_MediaCreateDraw(receiver, decoder, view);
    // The ending of the name chooses the reader; an unreadable file fails the open (5501).
    const int source = CFileObject::Create(decoder, path);
    auto* player = new CLocalFilePlayer(receiver, source, decoder, draw > 0 ? draw : -1);
    return StartPlayback(player, decoder, draw, seq);
}

int TESK_MediaPlayCloudRecord(int receiver, const char* devId, int channel, int startTime, XGL::CRenderView* view,
                              int seq) {
    if (!XBASIC::IsInited()) return -1;
    const int decoder = (new CDecoder(EDECODER_MODE_RECORD, -1))->GetHandle();
    const int draw = TESK_MediaCreateDraw(receiver, decoder, view);
    const int source = (new CMyCloudMediaFile(decoder, devId, channel, (time_t)startTime))->GetHandle();
    auto* player = new CCloudDateFilePlayer(receiver, source, decoder, draw > 0 ? draw : -1);
    return StartPlayback(player, decoder, draw, seq);
}
