// A device's answer to a file-list search, fed through the paging, and a minute-map answer.
#include <cstdint>
#include "device/RecordSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    H264_DVR_FINDINFO f{};
    f.startTime = SDVRTime6{2015, 10, 20, 0, 0, 0};
    f.endTime = SDVRTime6{2015, 10, 20, 23, 59, 59};
    RecordSearch::CFileSearch s(f, 64);
    s.OnAnswer(0, reinterpret_cast<const char*>(data), size);
    (void)s.Body();
    (void)RecordSearch::MinuteMapBlock(data, size);
    return 0;
}
