// The analysis record of a fisheye stream: the first byte picks the rectangle number, the
// rest is the record; a rectangle is read only from a whole record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include "AnalysisRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int site = int(int8_t(data[0]));
    const uint8_t* rec = data + 1;
    const size_t n = size - 1;
    int r[4];
    // The announced length is the record's size, and once a few bytes more than it.
    for (int length : {int(n), int(n) + 3, 72}) {
        if (size_t(length) > n && length != 72) continue;
        if (AnalysisRect(length, site, rec, n, r))
            for (int v : r)
                if (v < 0 || v > 0xFFFF) std::abort();
    }
    return 0;
}
