// Device requests (to a device's session), requests to the device manager, and the helpers
// that answer at once.
#include <cstdio>
#include <cstring>
#include "TeskApiCore.h"
#include "TeskSDK/TeskSDK.h"
#include "ZQAccountAPI/CDevStatusChecker.h"
#include "ZQAccountAPI/SDevStatus.h"
#include "base/XLog.h"
#include "base/XMSG.h"
#include "base/XValues.h"
#include "device/CDataCenter.h"
#include "wificonfig/CConfigAPDev.h"

using namespace TeskApi;

namespace {

// TESK_DevFindFile copies this many bytes from an untyped pointer, so the caller's record must be
// at least 88 bytes long.
enum { DAY_SEARCH_RECORD = 88 };

// Packs the integers and the bytes into one block and points pData at it. param1 is fixed at 0;
// param2 and param3 repeat values the head also holds, such as channel and command. Without a
// session handle Post releases the block and returns -1.
int PostBlock(const char* devId, int id, int hUser, int seq, int param2, int param3, const char* str,
              const int32_t* head, int headCount, const void* data, int length) {
    XData* block = MakeBlock(head, headCount, data, length);
    return Post(DeviceHandle(devId), id, hUser, seq, 0, param2, param3, str, block, block->data);
}

// Copies a fixed-size record, so the caller's memory may go once this returns. A null rec becomes
// a block of length 0, and the request is still posted.
int PostRecord(const char* devId, int id, int hUser, int seq, int param2, int param3, const void* rec, int size) {
    XData* copy = new XData(rec, rec ? size : 0, 1);
    return Post(DeviceHandle(devId), id, hUser, seq, 0, param2, param3, nullptr, copy, copy->data);
}

} // namespace

extern "C" {

int TESK_DevGetChnName(int receiver, const char* devId, const char* user, const char* pwd, int seq) {
    return Post(DeviceHandle(devId), 5100, receiver, seq, 0, 10000, 0, devId, Texts2(user, pwd));
}

int TESK_DevFindFileByTime(int receiver, const char* devId, const H264_DVR_FINDINFO* query, int maxCount,
                           int timeoutMs, int seq) {
    std::printf("DXF_%d\n", query ? query->StreamType : 0);
    return PostRecord(devId, 5101, receiver, seq, maxCount, timeoutMs, query, (int)sizeof(H264_DVR_FINDINFO));
}

int TESK_DevFindFile(int receiver, const char* devId, const void* query, int timeoutMs, int seq) {
    return PostRecord(devId, 5102, receiver, seq, 0, timeoutMs, query, DAY_SEARCH_RECORD);
}

int TESK_DevPTZControl(int receiver, const char* devId, int channel, int command, int stop, int speed, int seq) {
    const int32_t head[4] = {channel, command, stop, speed};
    return PostBlock(devId, 5105, receiver, seq, channel, command, nullptr, head, 4, nullptr, 0);
}

int TESK_DevSetConfig(int receiver, const char* devId, int cmdId, const void* data, int length, int channel,
                      int timeoutMs, int seq) {
    // Settled before the head is built, so its length field matches the bytes that follow: null
    // data with length 20 gives 0 in the head and no bytes.
    if (!data || length < 0) length = 0;
    const int32_t head[4] = {channel, cmdId, length, timeoutMs};
    return PostBlock(devId, 5108, receiver, seq, channel, cmdId, devId, head, 4, data, length);
}

int TESK_DevGetAttr(int receiver, const char* devId, int cmdId, int bufSize, int channel, int timeoutMs, int seq) {
    // The third place holds bufSize here, where TESK_DevSetConfig puts the data length.
    const int32_t head[4] = {channel, cmdId, bufSize, timeoutMs};
    return PostBlock(devId, 5109, receiver, seq, channel, cmdId, devId, head, 4, nullptr, 0);
}

int TESK_DevSendTalkData(const char* devId, const void* data, int length) {
    if (!data || length < 0) length = 0;
    XData* copy = new XData(data, length, 1);
    return Post(DeviceHandle(devId), 5112, 0, 0, length, 0, 0, nullptr, copy, copy->data);
}

int TESK_DevStartUpgrade(int receiver, const char* devId, int mode, int seq) {
    return Post(DeviceHandle(devId), 5119, receiver, seq, 0, mode);
}

int TESK_DevCheckUpgrade(int receiver, const char* devId, int seq) {
    return Post(DeviceHandle(devId), 5125, receiver, seq);
}

int TESK_DevGetConfigJson(int receiver, const char* devId, const char* name, int bufSize, int channel,
                          int timeoutMs, int seq) {
    // The command place stays 0; the name identifies the request and takes the string slot that
    // 5109 fills with the device id.
    const int32_t head[4] = {channel, 0, bufSize, timeoutMs};
    return PostBlock(devId, 5128, receiver, seq, channel, 0, name, head, 4, nullptr, 0);
}

int TESK_DevSetConfigJson(int receiver, const char* devId, const char* name, const char* json, int length,
                          int channel, int timeoutMs, int seq) {
    if (!json || length < 0) length = 0;
    const int32_t head[4] = {channel, 0, length, timeoutMs};
    return PostBlock(devId, 5129, receiver, seq, channel, 0, name, head, 4, json, length);
}

// Unlike the four-integer heads above, this one starts with the command, then the channel, and
// ends with the length. A body of {} given with length 0 becomes 3 bytes, the NUL included, and
// the head says 3.
int TESK_DevCmdGeneral(int receiver, const char* devId, int cmdId, const char* cmdName, int bufSize,
                       int timeoutMs, const char* body, int length, int channel, int seq) {
    // A body given without a length travels with its terminating NUL.
    if (body && length < 1) length = (int)std::strlen(body) + 1;
    if (!body) length = length < 0 ? 0 : length;
    const int32_t head[5] = {cmdId, channel, bufSize, timeoutMs, length};
    return PostBlock(devId, 5131, receiver, seq, cmdId, 0, cmdName, head, 5, body, body ? length : 0);
}

// Finds a second text packed behind the first in a failed reply. The returned pointer lies inside
// the reply's own XData, so it must not be used after that object is released. A non-negative
// param1, missing data or a lone text gives null.
const char* TESK_ReplyProblem(const MsgContent* msg) {
    if (!msg || !msg->pMsg || msg->param1 >= 0 || !msg->pData) return nullptr;
    const auto* d = dynamic_cast<const XData*>(msg->pMsg->pObject);
    // d->len describes pData only if both pointers name the same bytes, so a differing pointer is
    // refused.
    if (!d || d->data != msg->pData || d->len <= 0) return nullptr;
    // The words follow the reply's text after its NUL (the copy ends with a NUL of its own).
    const char* text = (const char*)d->data;
    const size_t n = strnlen(text, (size_t)d->len);
    // With the bytes err, NUL, busy and len 8, n is 3 and 4 < 8, so the result is busy. With err
    // and its NUL alone, len is 4 and the test 4 < 4 fails.
    return n + 1 < (size_t)d->len ? text + n + 1 : nullptr;
}

int TESK_DevSearchDevice(int receiver, int timeoutMs, int seq) {
    const int h = ManagerHandle();
    // Checked here so that a missing manager gives EE_FAILED instead of Post's -1.
    if (!h) return EE_FAILED;
    return Post(h, EMSG_DEV_SEARCH_DEVICES, receiver, seq, timeoutMs < 1 ? 5000 : timeoutMs);
}

int TESK_DevSetWiFiCfg(int receiver, const void* cfg, int length, const char* devUser, const char* devPwd,
                       int waitSec, int seq) {
    if (!cfg || length < 0) length = 0;
    auto* rec = new XData(cfg, length, 1);
    auto* both = new XRefObjS(rec, Texts2(devUser, devPwd));
    return Post(ManagerHandle(), EMSG_DEV_SET_WIFI_CFG, receiver, seq, length, 0, waitSec, nullptr, both, rec->data);
}

// The serial needs at least 16 characters, and out244 needs room for a whole SDevSearchInfo. 1
// means it was filled; 0 means no result or no data center, with out244 left untouched.
int TESK_DevGetSearchInfo(const char* serial, void* out244) {
    if (!serial || std::strlen(serial) <= 15 || !out244) return EE_PARAM;
    CDataCenter* dc = CDataCenter::Instance();
    if (!dc) return 0;
    SDevSearchInfo info;
    if (dc->GetSearchResult(serial, &info) != 0) return 0;
    std::memcpy(out244, &info, sizeof(info));
    return 1;
}

int TESK_GetDevChannelCount(const char* devId) {
    if (!devId) return 0;
    auto checker = CDevStatusChecker::Instance();
    if (!checker) return 0;
    // Held until return because dss is a plain pointer to a status record that is still read after
    // it was fetched.
    std::lock_guard<std::recursive_mutex> g(ZQCloudAPI::StatusRecordLock());
    auto* dss = dynamic_cast<ZQCloudAPI::SDevDSSStatus*>(checker->GetStatusObj(devId, ZQCloudAPI::STATUS_DSS));
    // 0 also stands for a missing or offline status, so it does not prove that a device has no
    // channels.
    if (!dss || dss->GetStatus() != ZQCloudAPI::DEV_STATUS_ONLINE) return 0;
    return dss->GetChannelCount();
}

int TESK_DevStartAPConfig(int receiver, int generation, const char* ssid, const char* configText,
                          const char* netText, const char* gateway, int encType, int broadcast,
                          const unsigned char* mac, int timeoutMs) {
    const int r = CConfigAPDev::StartConfig(receiver, ssid, configText, netText, gateway, encType, broadcast, mac,
                                            timeoutMs, generation);
    if (r == EE_OBJ_EXIST) XLog_Message(3, 0, "SDK_LOG", "EE_OBJ_EXIST EEEEEEEEEEEEEEE\n");
    return r;
}

// The argument is ignored, since StopConfig takes no handle.
int TESK_DevStopAPConfig(int) {
    CConfigAPDev::StopConfig();
    return 0;
}

} // extern "C"
