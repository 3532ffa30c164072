// Media entry points: an opening entry point builds the pipeline (decode scheduler, draw
// object or pictures to the receiver, player), starts it and returns the player's handle;
// the others post one request to a running player.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include "TeskApiCore.h"
#include "TeskSDK/TeskSDK.h"
#include "media/IsoBoxCheck.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "device/CDataCenter.h"
#include "media/CDecoder.h"
#include "media/CDraw.h"
#include "media/JpegFisheye.h"
#include "player/CNetFilePlayer.h"
#include "player/CRTMediaPlayer.h"
#include "player/CTalkPlayer.h"

using namespace TeskApi;
using namespace TESKSDK_LIB;

namespace {

// Makes the player the parent of what it owns, then starts it.
int StartPlayer(CMediaPlayer* player, int decoder, int draw, int seq, int hUser) {
    const int h = player->GetHandle();
    // draw is 0 when there is no view and -1 for talk; neither is an object to adopt.
    if (draw > 0) XBASIC::SetParent(draw, h);
    XBASIC::SetParent(decoder, h);
    // Posted last, so ownership is settled before the start request can be handled.
    Post(h, EMSG_START_PLAY, hUser, seq);
    return h;
}

int NewDecoder(int mode) { return (new CDecoder(mode, -1))->GetHandle(); }

// A request to a running player: sender -1, hUser 0.
int ToPlayer(int player, int id, int seq, int p1 = 0, int p2 = 0, int p3 = 0, const char* str = nullptr) {
    // Folds the target's own refusal codes into -1, so callers see just 0 or -1.
    return Post(player, id, 0, seq, p1, p2, p3, str) == 0 ? 0 : -1;
}

} // namespace

// With a view, a draw object is made and its handle returned. Without one, the decoder is given
// receiver as the target for its pictures and 0 is returned, so the decoder must exist first and
// callers must test draw > 0.
int TESK_MediaCreateDraw(int receiver, int decoder, XGL::CRenderView* view) {
    if (view) return (new CDraw(view, -1))->GetHandle();
    XBASIC::SetIntAttr(decoder, EPA_YUV_RECEIVER, receiver);
    return 0;
}

int TESK_MediaStartRealPlay(int receiver, const char* devId, int channel, int streamType, XGL::CRenderView* view,
                            int seq) {
    if (!XBASIC::IsInited()) return -1;
    const int session = DeviceHandle(devId);
    const int decoder = NewDecoder(EDECODER_MODE_LIVE);
    const int draw = TESK_MediaCreateDraw(receiver, decoder, view);
    // The constructor takes finished handles, which is why session, decoder and draw are made
    // first. A draw of 0 is turned into -1, the player's value for none.
    auto* player = new CRTMediaPlayer(channel, streamType, receiver, session, decoder, draw > 0 ? draw : -1);
    return StartPlayer(player, decoder, draw, seq, 0);
}

int TESK_MediaPlayByFile(int receiver, const char* devId, H264_DVR_FINDINFO* query, XGL::CRenderView* view,
                         int seq) {
    return TESK_MediaPlayByFileFrom(receiver, devId, query, view, 0, seq);
}

int TESK_MediaPlayByFileFrom(int receiver, const char* devId, H264_DVR_FINDINFO* query, XGL::CRenderView* view,
                             int fromPlayer, int seq) {
    if (!XBASIC::IsInited()) return -1;
    // The plan is read before anything of the new player exists (the caller stops the old one
    // afterwards).
    CNetFilePlayer::SResumePlan plan;
    bool taken = false;
    // The lambda returns 0 after copying the plan and -1 for an object of another type, so taken
    // is true just when plan was filled. plan is held by value and does not need the old player
    // afterwards.
    if (fromPlayer > 0)
        taken = XBASIC::CallByHandle(fromPlayer, -1, [&](XBASIC::CMSGObject* o) {
            auto* old = dynamic_cast<CNetFilePlayer*>(o);
            if (!old) return -1;
            plan = old->ResumePlan();
            return 0;
        }) == 0;
    const int session = DeviceHandle(devId);
    if (query) query->hWnd = nullptr;  // the caller's view pointer never travels with the record
    const int decoder = NewDecoder(EDECODER_MODE_RECORD);
    const int draw = TESK_MediaCreateDraw(receiver, decoder, view);
    auto* player = new CNetFilePlayer(receiver, session, decoder, draw > 0 ? draw : -1, query);
    // Done before StartPlayer, which posts the start request, so the plan is in place by then.
    if (taken) player->AdoptPlan(plan);
    return StartPlayer(player, decoder, draw, seq, 0);
}

int TESK_DevStartTalk(int receiver, const char* devId, int seq) {
    if (!XBASIC::IsInited()) return -1;
    const int session = DeviceHandle(devId);
    const int decoder = NewDecoder(EDECODER_MODE_LIVE);
    auto* player = new CTalkPlayer(receiver, session, decoder);
    // Talk has no draw object, and its start request carries the receiver as hUser where the other
    // openings here send 0.
    return StartPlayer(player, decoder, -1, seq, receiver);
}

int TESK_MediaStop(int handle, int value) { return XBASIC::DestroyObject(handle, value); }

int TESK_DevStopTalk(int handle) { return XBASIC::DestroyObject(handle, 0); }

int TESK_MediaSetPlaySpeed(int player, int speed, int seq) { return ToPlayer(player, EMSG_PLAY_SPEED, seq, speed); }

int TESK_MediaPause(int player, int pause, int value) {
    // The player's plan says the asked pause at once: a screen that reads it next reads this.
    XBASIC::CallByHandle(player, -1, [pause](XBASIC::CMSGObject* o) {
        auto* p = dynamic_cast<CMediaPlayer*>(o);
        if (!p) return -1;
        p->NotePauseAsked(pause);
        return 0;
    });
    // The result comes from this post alone; a failed note above neither stops the request nor
    // changes the return value.
    return ToPlayer(player, EMSG_PLAYER_PAUSE, 0, pause, value);
}

int TESK_MediaStartRecord(int player, const char* path, int seq) {
    return ToPlayer(player, EMSG_RECORD_START, seq, 0, 0, 0, path);
}

int TESK_MediaStopRecord(int player, int seq) { return ToPlayer(player, EMSG_RECORD_STOP, seq); }

int TESK_MediaSnapImage(int player, const char* path, int seq) {
    return ToPlayer(player, EMSG_SNAPSHOT, seq, 0, 0, 0, path);
}

int TESK_MediaSetSound(int player, int volume, int seq) {
    XLOG_TRACE("TESK_MediaSetSound[%d][%d]\n", player, volume);
    return ToPlayer(player, EMSG_SOUND, seq, volume);
}

int TESK_MediaRefresh(int player, int value) { return ToPlayer(player, EMSG_REFRESH, 0, 0, value); }

int TESK_MediaSetIntelPlay(int player, const char* filter, int value, int seq) {
    return ToPlayer(player, EMSG_INTEL_PLAY, seq, value, 0, 0, Text(filter));
}

int TESK_MediaSeekToTime(int player, int time, int value, int seq) {
    XLOG_TRACE("TESK_MediaSeekToTime[%d,%d]\n", time, value);
    return ToPlayer(player, EMSG_SET_PLAY_TIME, seq, time, value);
}

// Posts straight to the player's decoder instead of through ToPlayer, with the player's receiver
// as hUser, so both attributes are read from the player first.
int TESK_MediaGetThumbnail(int player, const char* path, int seq) {
    const int decoder = XBASIC::GetIntAttr(player, EPA_DECODER);
    const int receiver = XBASIC::GetIntAttr(player, EPA_RECEIVER);
    return Post(decoder, EMSG_THUMBNAIL, receiver, seq, 0, 0, 0, path) == 0 ? 0 : -1;
}

int TESK_GetAttr(int handle, int attr, void* out) {
    if (!out) return -1;
    return XBASIC::CallByHandle(handle, XBASIC::EOBJ_ERR_DEAD_ATTR,
                                [&](XBASIC::CMSGObject* o) { return o->GetAttr(attr, out); });
}

// Works on regular files directly inside folder and returns how many were unlinked; a failed
// unlink is passed over uncounted. Paths are gathered first and removed afterwards, so this
// function does not change the directory while readdir walks it.
int TESK_DeleteOldFiles(const char* folder, long days, const char* ending) {
    if (!folder) return 0;
    XLOG_TRACE("Dir:%s,nDaysAgo:%ld", folder, days);
    // Days become seconds: 7 gives 604800, taken off the current time. A file changed exactly at
    // the cutoff is kept.
    const time_t cutoff = (time_t)(XBASIC::NowMs() / 1000) - (time_t)days * 86400;
    std::vector<std::string> files;
    if (DIR* d = opendir(folder)) {
        while (dirent* e = readdir(d)) {
            const std::string path = std::string(folder) + "/" + e->d_name;
            struct stat st;
            // lstat does not follow links, so a symbolic link fails S_ISREG, as do subfolders and
            // the dot entries.
            if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
        }
        closedir(d);
    }
    const size_t endLen = ending ? std::strlen(ending) : 0;
    int removed = 0;
    for (const std::string& path : files) {
        struct stat st;
        // Looked up again because a file may have gone since the first pass. st_ctime is the last
        // inode change, not the creation time, so a chmod also makes an old file count as new.
        if (lstat(path.c_str(), &st) != 0 || st.st_ctime >= cutoff) continue;
        // Compares the tail, case-sensitively: a path of 10 characters and the ending .mp4 compare
        // from position 6. The size test must come first, as the subtraction would wrap for a
        // shorter path and compare would throw. A null or empty ending skips this filter.
        if (endLen > 0 && (path.size() < endLen || path.compare(path.size() - endLen, endLen, ending) != 0)) continue;
        XLOG_TRACE("Remove file[%s]\n", path.c_str());
        if (unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

int TESK_GetFishParamFromJpeg(const char* path, FisheyeExifParams* params) {
    if (!path || !params) return -1;
    return jpghead_read_exif(path, params);
}

int TESK_MediaFileCheck(const char* path) {
    const char* why = "";
    const int r = FILE_LIB::CheckIsoMediaFile(path, &why);
    // The reason text is used for the log alone; callers get the result code whether or not the
    // file was refused.
    if (r == FILE_LIB::ISO_BOX_REFUSED) XLOG_TRACE("media file refused: %s\n", why);
    return r;
}
