// Cloud storage browsing: the days with recordings and the recording sections of one day of
// a device's channel, asked of the cloud directory (its answers 6201 and 6200). A cloud
// recording plays (TESK_MediaPlayCloudRecord) the day whose sections were asked for last.
#include "TeskApiCore.h"
#include "TeskSDK/TeskSDK.h"
#include "ZQAccountAPI/CNetDirectory.h"
#include "base/XBasic.h"

int TESK_CloudMediaDates(int receiver, const char* devId, int channel, int seq) {
    if (!XBASIC::IsInited() || !devId || !*devId) return -1;
    return TeskApi::Post(CNetDirectory::Handle(), EMSG_CD_Media_Dates, receiver, seq, channel, 0, 0, devId);
}

int TESK_CloudMediaTimeSect(int receiver, const char* devId, int channel, int streamType, int day, int seq) {
    if (!XBASIC::IsInited() || !devId || !*devId) return -1;
    return TeskApi::Post(CNetDirectory::Handle(), EMSG_CD_Media_TimeSect, receiver, seq, channel, streamType, day,
                         devId);
}
