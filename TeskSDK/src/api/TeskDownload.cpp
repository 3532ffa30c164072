// Recording downloads: each entry point makes a download object, starts it (5501 with the
// caller's receiver and sequence) and returns its handle whatever the post's outcome.
#include "TeskApiCore.h"
#include "TeskSDK/TeskSDK.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "device/CDataCenter.h"
#include "download/CNetFileDownload.h"
#include "download/CNetFileDownloadByTime.h"

using namespace TeskApi;

namespace {
constexpr int EMSG_START = 5501;
constexpr int EMSG_STOP = 5530;
constexpr int ERR_PARAM = -99999;
} // namespace

int TESK_DevDownloadByFile(int receiver, const char* devId, const H264_DVR_FILE_DATA* file, const char* path,
                           int seq) {
    if (!devId || !file || !path || !CDataCenter::Instance()) return ERR_PARAM;
    int h;
    if (OS::EndWith(path, ".jpg")) {
        const int session = DeviceHandle(devId);
        if (session <= 0) return ERR_PARAM;
        h = (new CNetFileDownload(receiver, session, file, path, seq))->GetHandle();
    } else {
        h = CNetFileDownload::CNetFileDownloadByDevId(receiver, devId, file, path, seq);
        if (h <= 0) return h;
    }
    Post(h, EMSG_START, receiver, seq);
    return h;
}

int TESK_DevDownloadByTime(int receiver, const char* devId, const H264_DVR_FINDINFO* span, const char* path,
                           int seq) {
    if (!devId || !span || !path || !CDataCenter::Instance()) return ERR_PARAM;
    DeviceHandle(devId);  // the device's own session exists while it downloads
    const int h = (new CNetFileDownloadByTime(receiver, devId, span, path, seq))->GetHandle();
    Post(h, EMSG_START, receiver, seq);
    return h;
}

int TESK_DevStopDownload(int hDownload) { return Post(hDownload, EMSG_STOP, 0, 0) == 0 ? 0 : -1; }
