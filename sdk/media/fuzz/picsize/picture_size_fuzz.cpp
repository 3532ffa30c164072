// Bytes from a device or cloud stream into the picture-size readers: any field may hold any
// value, and the readers answer a size or -1 without overflow (UBSan) or reads past the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "media/PictureSize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    // An exact-size copy, so a read past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    int w = 0, h = 0, rate = 0;
    if (FindPictureSize(copy.data(), (int)copy.size(), &w, &h, &rate) >= 0 && (w < 0 || h < 0)) std::abort();
    w = h = 0;
    if (ProbePictureSize(copy.data(), (int)copy.size(), &w, &h) == 0 && (w < 120 || h < 120)) std::abort();
    return 0;
}
