/*
 * Wraps libavcodec's HEVC decoder in a handle with create, decode and delete calls. The handle
 * owns the context, one frame and one packet, all reused for each access unit. Decoded planes are
 * not copied: the output points into the handle's frame.
 */
#include "media/IHW265D.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {
struct SKit {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    IHW265D_INIT_PARAM param{};
};
} // namespace

int IHW265D_Create(IHW265D_HANDLE* handle, const IHW265D_INIT_PARAM* param) {
    if (!handle || !param || param->maxWidth < 1 || param->maxHeight < 1) return 0x80000003;
    *handle = nullptr;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    if (!codec) return 0x80000001;
    SKit* k = new SKit();
    k->param = *param;
    k->ctx = avcodec_alloc_context3(codec);
    k->frame = av_frame_alloc();
    k->pkt = av_packet_alloc();
    if (k->ctx) {
        // One thread and low delay let a picture come out right after its access unit, as only one
        // is asked for per call.
        k->ctx->thread_count = 1;
        k->ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    }
    if (!k->ctx || !k->frame || !k->pkt || avcodec_open2(k->ctx, codec, nullptr) < 0) {
        // Delete tests each member, so it can also clean up a half-built kit; the caller's handle
        // stays null.
        IHW265D_Delete(k);
        return 0x80000002;
    }
    *handle = k;
    return 0;
}

int IHW265D_DecodeAU(IHW265D_HANDLE handle, const uint8_t* data, int len, IHW265D_OUTPUT* out) {
    SKit* k = (SKit*)handle;
    if (!k || !out) return 0x80000003;
    *out = IHW265D_OUTPUT{};
    if (!data || len < 1) return 0x80000003;
    // This lets go of the previous picture, so the plane pointers given out last time are valid
    // only until the next decode or delete.
    av_frame_unref(k->frame);
    k->pkt->data = const_cast<uint8_t*>(data);
    k->pkt->size = len;
    int r = avcodec_send_packet(k->ctx, k->pkt);
    k->pkt->data = nullptr;
    k->pkt->size = 0;
    if (r < 0) return 0x80000004;
    r = avcodec_receive_frame(k->ctx, k->frame);
    // Success without a picture: the output stays as reset above, so a return of 0 alone doesn't
    // mean there are planes.
    if (r == AVERROR(EAGAIN)) return 0;
    if (r < 0) return 0x80000004;
    // Only 8-bit 4:2:0 pictures are handed out; others count as no picture.
    if (k->frame->format != AV_PIX_FMT_YUV420P && k->frame->format != AV_PIX_FMT_YUVJ420P)
        return 0;
    if (k->frame->width > k->param.maxWidth || k->frame->height > k->param.maxHeight)
        return 0x80000005;
    out->width = k->frame->width;
    out->height = k->frame->height;
    out->y = k->frame->data[0];
    out->u = k->frame->data[1];
    out->v = k->frame->data[2];
    out->lumaStride = k->frame->linesize[0];
    out->chromaStride = k->frame->linesize[1];
    return 0;
}

int IHW265D_Delete(IHW265D_HANDLE handle) {
    SKit* k = (SKit*)handle;
    if (!k) return 0x80000001;
    if (k->ctx) avcodec_free_context(&k->ctx);
    if (k->frame) av_frame_free(&k->frame);
    if (k->pkt) av_packet_free(&k->pkt);
    delete k;
    return 0;
}
