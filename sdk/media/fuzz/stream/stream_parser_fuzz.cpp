// Arbitrary bytes into the device-media-frame parser, cut into pushes at points taken from
// the input itself; every record handed out must lie inside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "media/XStreamParser.h"

static void Check(FRAME_INFO* f) {
    if (!f->pData || f->pFrame < f->pData->data ||
        f->pFrame + f->nFrameLength > f->pData->data + f->pData->len ||
        f->pPayload + f->nPayloadLength != f->pFrame + f->nFrameLength)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    XStreamParser p;
    // The first byte picks the cut size, so short and long pushes are both tried.
    size_t step = (size_t)(data[0] % 37) + 1;
    data++;
    size--;
    for (size_t i = 0; i < size; i += step) {
        size_t n = size - i < step ? size - i : step;
        p.PushData(data + i, (int)n);
        while (auto f = XAutoRef<FRAME_INFO>::Adopt(p.GetNextFrame())) Check(f.Get());
        if ((i / step) % 7 == 6) p.Reset();
    }
    while (auto f = XAutoRef<FRAME_INFO>::Adopt(p.GetNextFrameFlush())) Check(f.Get());
    return 0;
}
