// Configuration JSON from callers, wrapped into request bodies; the same bytes as a device's
// answer, judged by the reply rule for every request kind and for known and unknown names, and
// read as a page of the file list (the rule, then the entries), as a device's time and as a
// LAN announcement.
#include <cstdint>
#include <string>
#include "device/CDeviceConfig.h"
#include "device/DevIdUtil.h"
#include "device/LanSearch.h"
#include "device/RecordSearch.h"
#include "device/ReplyRule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    const std::string name = size ? text.substr(0, size % 24) : std::string();
    BuildSetConfigBody("Camera.Param", (int)(size % 3) - 1, text.c_str());
    BuildSetConfigBody(name.c_str(), 0, text.c_str());
    BuildGetConfigBody(name.c_str(), (int)(size % 5) - 1);
    static const char* const kNames[] = {"General.General", "SystemInfo", "Simplify.Encode", "StorageInfo",
                                         "Record", "Camera.Param", "NetWork.NetCommon", "EncodeCapability",
                                         "ChannelTitle", "NetWork.Wifi", "SupportExtRecord"};
    ReplyRule::SAsked a;
    a.channels = (int)(size % 4);
    for (const char* n : kNames) {
        a.name = n;
        for (int channel : {-1, 0, 1}) {
            a.channel = channel;
            ReplyRule::Check(a, data, size);
        }
    }
    a.name = name;
    a.channel = (int)(size % 4) - 1;
    ReplyRule::Check(a, data, size);
    for (auto r : {ReplyRule::ERequest::ConfigWrite, ReplyRule::ERequest::Ptz, ReplyRule::ERequest::FileQuery,
                   ReplyRule::ERequest::MinuteMap, ReplyRule::ERequest::Command}) {
        a.request = r;
        a.firstPage = size % 2 == 0;
        ReplyRule::Verdict(a, size % 3 == 0 ? -1 : 0, data, size);
    }
    // The same bytes as a device's time and as a LAN announcement.
    SDeviceTime t;
    ReadDeviceTime(text.c_str(), &t);
    SDevSearchInfo found;
    LanSearch::ParseSearchInfo(text.c_str(), &found);
    H264_DVR_FINDINFO f{};
    f.startTime = SDVRTime6{2024, 5, 1, 0, 0, 0};
    f.endTime = SDVRTime6{2024, 5, 1, 23, 59, 59};
    RecordSearch::CFileSearch search(f, 8);
    for (int page = 0; page < 2 && !search.OnAnswer(0, (const char*)data, size); page++) (void)search.Body();
    return 0;
}
