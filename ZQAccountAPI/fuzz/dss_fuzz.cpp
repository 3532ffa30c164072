// The media server's byte stream as the cloud-media talker reads it: replies back to back on
// one connection, split at the first byte's step size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ZQAccountAPI/CMediaDss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t step = (size_t)(data[0] % 64) + 1;
    const char* in = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    // One reader for all inputs, as a talker keeps one for its connection's life.
    static ZQCloudAPI::DssPieceReader r;
    r.Reset();
    while (left > 0) {
        int room = 0;
        char* at = r.Room(room);
        if (room <= 0) __builtin_trap();  // an open reply always has room
        size_t n = std::min({step, left, (size_t)room});
        std::memcpy(at, in, n);
        in += n;
        left -= n;
        int res = r.Commit((int)n);
        if (res == ZQCloudAPI::DssPieceReader::COMPLETE) {
            std::string tag;
            r.ETag(tag);
            if (auto d = XAutoRef<XData>::Adopt(r.TakePiece()))
                if (d->len != r.Length()) __builtin_trap();
            r.Reset();
        } else if (res < 0) {
            r.Reset();  // the talker reconnects; the next bytes start a new reply
        }
        if (r.Capacity() > ZQCloudAPI::DssPieceReader::kCap + 65536) __builtin_trap();
    }
    return 0;
}
