// The device's minute map: any bytes (cut or zero-padded to the answer's size, as the SDK
// hands them over) give 1440 minutes in order with known types.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "playback/RecordMap.h"
#include "playback/SearchModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RECORD_MAP_RESULT block;
    std::memset(&block, 0, sizeof block);
    std::memcpy(&block, data, size < sizeof block ? size : sizeof block);
    const QList<VIDEO_CONTENT> v = SearchModel::minutesOf(block);
    if (v.size() != SearchModel::kMinutes) std::abort();
    for (int m = 0; m < v.size(); ++m) {
        if (v[m].type < 0 || v[m].type > 4 || v[m].start != 60 * m || v[m].end != 60 * m + 60) std::abort();
    }
    return 0;
}
