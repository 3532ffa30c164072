// Device media bytes, cut into frames by the stream parser, through every decoder a stream
// can meet: the H.264 manager (hardware-session stand-in, then the software fall-back), the
// FFmpeg H.264 decoder, the H.265 decoder, whatever codec the frame header claims, and the
// audio stage. Nothing may read past a buffer, crash or hang; pictures must fit their size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include "base/XValues.h"
#include "media/CAudioDecBase.h"
#include "media/CVideoDecBase.h"
#include "media/FrameInfo.h"
#include "media/XStreamParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    std::unique_ptr<CVideoDecBase> decoders[] = {
        std::unique_ptr<CVideoDecBase>(CreateVideoDecoder(2, 0)),
        std::unique_ptr<CVideoDecBase>(CreateVideoDecoder(2, 1)),
        std::unique_ptr<CVideoDecBase>(CreateVideoDecoder(3, 0)),
    };
    CAudioDecBase audio;
    XStreamParser parser;
    parser.PushData(data, (int)size);
    int frames = 0;
    while (FRAME_INFO* f = parser.GetNextFrameFlush()) {
        if (++frames > 64) {
            f->Release();
            break;
        }
        if (f->IsVideo()) {
            for (auto& d : decoders) {
                int w = 0, h = 0, rate = 0, code = 0;
                XAutoRef<XData> pic(d->Decode(f, w, h, rate, code));
                if (pic) {
                    // The picture holds all its planes.
                    if (w < 1 || h < 1 || pic->len < w * h * 3 / 2) std::abort();
                    volatile uint8_t last = pic->data[pic->len - 1];
                    (void)last;
                }
            }
        } else if (f->nType == EMFT_AUDIO) {
            int perSecond = 0, bits = f->nBitsPerSample;
            XAutoRef<XData> pcm(audio.Decode(f, perSecond, bits));
        }
        f->Release();
    }
    return 0;
}
