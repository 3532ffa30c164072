// The HTTP reply parser as the exchange drives it: a buffer that grows by pieces of varying
// size and starts over when the parser consumed it, in memory mode (small and large bodies)
// and in file mode (to a temporary file), then the close of the connection. The first input
// byte chooses the mode and the piece sizes; the rest is the reply. The plain helpers (head
// parsing, header lookup, gzip inflation) get the reply too.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "cloud/CHttpProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t ctl = data[0];
    const char* reply = (const char*)data + 1;
    const size_t len = size - 1;
    static const std::string path = "/tmp/cloud_reply_fuzz_" + std::to_string(getpid()) + ".bin";

    CHttpProtocol p;
    p.SetMode(ctl & 3);
    if (ctl & 4) {
        p.SetSaveFile(path.c_str());
        p.SetFileLimit((ctl & 8) ? 4096 : 0);
    }
    if (ctl & 16) p.SetBodyLimit(1 << 22);
    std::vector<char> buf;
    buf.reserve(len + 1);
    uint32_t rng = ctl * 2654435761u + 1;
    int r = 0;
    for (size_t pos = 0; pos < len;) {
        rng = rng * 1103515245u + 12345u;
        size_t piece = 1 + (rng >> 8) % ((ctl & 32) ? 7 : 1500);
        if (piece > len - pos) piece = len - pos;
        buf.insert(buf.end(), reply + pos, reply + pos + piece);
        pos += piece;
        r = p.Parse(buf.data(), (int)buf.size());
        if (r == EHTTP_PARSE_CONSUMED) buf.clear();
        else if (r != EHTTP_PARSE_MORE && r != EHTTP_PARSE_HEAD_PART) break;
    }
    if (r == EHTTP_PARSE_MORE || r == EHTTP_PARSE_CONSUMED) p.ParseClose(buf.data(), (int)buf.size());
    XAutoRef<XData>::Adopt(p.TakeData());
    (void)p.GetHead();
    p.ResetReply();
    std::remove(path.c_str());
    std::remove((path + ".part").c_str());

    int headLen = 0, contentLen = 0;
    ParseHead(reply, (int)len, headLen, contentLen);
    SZString value;
    GetHeadValue(reply, (int)len, "Content-Length", value);
    std::vector<unsigned char> out(4096);
    int room = (int)out.size();
    GZipDecompress((const unsigned char*)reply, (int)len, out.data(), room);
    std::string all;
    GZipDecompressAll((const unsigned char*)reply, (int)len, all, 1 << 20);
    return 0;
}
