// Arbitrary cloud blocks into the demuxer's header and password checks, and arbitrary video
// packets into its trailer and user-data record cutter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "base/XValues.h"
#include "media/CDemuxer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool keys = [] {
        CDemuxer::SetStreamKeySource([](const std::string&, int attempt) {
            return std::string(attempt == 0 ? "fuzzkey1" : "fuzzkey2");
        });
        CDemuxer::SetEmptyPasswordKey("fuzzkey1");
        return true;
    }();
    (void)keys;
    // Target -1: whatever the demuxer posts is dropped.
    CDemuxer d(-1, false);
    auto block = MakeRef<XData>(data, (int)size);
    d.PushData(block.Get());
    int len = 0;
    const unsigned char* p = d.TakeRecords(data, (int)size, &len);
    if (len < 0 || len > (int)size || (len > 0 && (p < data || p + len > data + size))) std::abort();
    return 0;
}
