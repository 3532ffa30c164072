// Arbitrary files through the JPEG section reader: the fisheye parameter reader and the
// section rewriter (to a scratch file) must return codes, never read or write out of bounds.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include "media/JpegFisheye.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/xmedia_jpeg_fuzz_XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    std::string in = dir + "/in.jpg", out = dir + "/out.jpg";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    FisheyeExifParams p{};
    p.kind = 255;
    jpghead_read_exif(in.c_str(), &p);
    FisheyeInfo4 k4{};
    jpghead_write_exif_kind4(in.c_str(), out.c_str(), &k4);
    FisheyeInfo3 k3{0, 1};
    jpghead_write_exif_kind3(in.c_str(), in.c_str(), &k3);
    std::remove(out.c_str());
    return 0;
}
