/*
 * Decodes H.264 in software through libavcodec and hands out tightly packed I420 pictures, along
 * with the plane helpers the other decoders share. Open prepares the context, DecodeFrame sends
 * one packet and takes at most one picture, and Close releases it all. Frames in another layout go
 * through ConvertFrame first. One lock covers opening, decoding and closing for all instances.
 */
#include "media/CH264FFMPEGDec.h"
#include <cstring>
#include "base/XLock.h"
#include "base/XLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {
XBASIC::CLock& SoftLock() {
    static XBASIC::CLock lock;
    return lock;
}
} // namespace

// Drops the padding at the end of each row: with a pitch of 1984 and a width of 1920, 64 bytes are
// skipped per row. Equal values allow one copy of the whole plane.
void CopyPlane(unsigned char* dst, const unsigned char* src, int pitch, int w, int h) {
    if (pitch == w) {
        std::memcpy(dst, src, (size_t)w * h);
        return;
    }
    for (int y = 0; y < h; y++) std::memcpy(dst + (size_t)y * w, src + (size_t)y * pitch, (size_t)w);
}

// The caller owns the returned buffer and frees it with delete[]. Chroma planes are w / 2 by h /
// 2, rounded down.
unsigned char* CopyI420(const unsigned char* const planes[3], const int pitches[3], int w, int h) {
    unsigned char* out = AllocPictureBuffer(CVideoDecBase::PictureRoom(w, h));
    SI420 d = SI420::Of(out, w, h);
    CopyPlane(d.y, planes[0], pitches[0], w, h);
    CopyPlane(d.u, planes[1], pitches[1], w / 2, h / 2);
    CopyPlane(d.v, planes[2], pitches[2], w / 2, h / 2);
    return out;
}

// A width or height of 0 or less keeps the frame's own. The caller owns the result; null means an
// empty frame, or a conversion that could not be set up.
XData* ConvertFrame(AVCodecContext*, AVFrame* frame, int pixFmt, int width, int height) {
    if (!frame || frame->width < 1 || frame->height < 1) return nullptr;
    int w = width > 0 ? width : frame->width;
    int h = height > 0 ? height : frame->height;
    SwsContext* sws = sws_getContext(frame->width, frame->height, (AVPixelFormat)frame->format, w,
                                     h, (AVPixelFormat)pixFmt, SWS_BICUBIC, nullptr, nullptr,
                                     nullptr);
    if (!sws) return nullptr;
    // Alignment 1 leaves no row padding, so 1920x1080 in I420 takes 1920 * 1080 * 3 / 2 =
    // 3,110,400 bytes. DecodeFrame relies on this when it copies the result in one piece.
    int size = av_image_get_buffer_size((AVPixelFormat)pixFmt, w, h, 1);
    if (size <= 0) {
        sws_freeContext(sws);
        return nullptr;
    }
    XData* out = new XData(nullptr, size);
    uint8_t* dst[4];
    int pitch[4];
    av_image_fill_arrays(dst, pitch, out->data, (AVPixelFormat)pixFmt, w, h, 1);
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, pitch);
    sws_freeContext(sws);
    return out;
}

CH264FFMPEGDec::CH264FFMPEGDec(int pixelFormat) : m_pixelFormat(pixelFormat) {
    Open();
    XLOG_TRACE("new CH264FFMPEGDec\n");
}

CH264FFMPEGDec::~CH264FFMPEGDec() { Close(); }

int CH264FFMPEGDec::Open() {
    XBASIC::XAutoLock g(SoftLock());
    if (m_ctx) return 0;
    m_frame = av_frame_alloc();
    m_codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!m_codec || !m_frame) return -1;
    m_ctx = avcodec_alloc_context3(m_codec);
    if (!m_ctx) return -1;
    m_ctx->width = m_ctx->height = 4096;
    m_ctx->coded_width = m_ctx->coded_height = 4096;
    m_ctx->pix_fmt = (AVPixelFormat)m_pixelFormat;
    m_ctx->bit_rate = 0;
    m_ctx->codec_type = AVMEDIA_TYPE_VIDEO;
    m_ctx->codec_id = AV_CODEC_ID_H264;
    m_ctx->time_base = AVRational{1, 25};
    m_ctx->debug = 0;
    m_ctx->thread_count = 1;
    m_ctx->thread_type = FF_THREAD_SLICE;
    m_ctx->flags = 0;
    if (avcodec_open2(m_ctx, m_codec, nullptr) < 0) {
        avcodec_free_context(&m_ctx);
        return -1;
    }
    return 0;
}

void CH264FFMPEGDec::Close() {
    XBASIC::XAutoLock g(SoftLock());
    if (m_ctx) avcodec_free_context(&m_ctx);
    if (m_frame) av_frame_free(&m_frame);
    if (m_sws) sws_freeContext(m_sws);
    m_sws = nullptr;
}

// Returns 1 with a picture the caller owns, 0 when there is none yet, and a negative value on
// failure. The size arguments change only with a picture.
int CH264FFMPEGDec::DecodeFrame(FRAME_INFO* f, unsigned char*& buf, int& width, int& height) {
    buf = nullptr;
    XBASIC::XAutoLock g(SoftLock());
    if (!f || f->nPayloadLength < 1 || !f->pPayload || !m_ctx) return -2;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return -1;
    // The packet borrows the payload without a reference, so av_packet_free leaves those bytes to
    // their owner.
    pkt->data = f->pPayload;
    pkt->size = (int)f->nPayloadLength;
    int r = avcodec_send_packet(m_ctx, pkt);
    av_packet_free(&pkt);
    if (r >= 0) {
        r = avcodec_receive_frame(m_ctx, m_frame);
        // The decoder wants more input before it can give a picture, which is no reason to rebuild
        // it.
        if (r == AVERROR(EAGAIN)) return 0;
    }
    if (r < 0) {
        // Close and Open take the lock this method already holds, so CLock must let the same
        // thread lock twice. The new context has no parameter sets or reference frames, so
        // pictures return only once the stream supplies them again.
        Close();
        Open();
        XLOG_TRACE("Error decoding frame\n");
        return -1;
    }
    int w = m_frame->width, h = m_frame->height;
    if (w < 1 || h < 1) {
        av_frame_unref(m_frame);
        return 0;
    }
    if (m_frame->format == AV_PIX_FMT_YUV420P || m_frame->format == AV_PIX_FMT_YUVJ420P) {
        const unsigned char* planes[3] = {m_frame->data[0], m_frame->data[1], m_frame->data[2]};
        int pitches[3] = {m_frame->linesize[0], m_frame->linesize[1], m_frame->linesize[2]};
        buf = CopyI420(planes, pitches, w, h);
    } else {
        // Other layouts (high-bit-depth, 4:2:2 streams) are converted to I420.
        XAutoRef<XData> d(ConvertFrame(m_ctx, m_frame, AV_PIX_FMT_YUV420P, w, h));
        if (!d) {
            av_frame_unref(m_frame);
            return 0;
        }
        buf = AllocPictureBuffer(PictureRoom(w, h));
        std::memcpy(buf, d->data, (size_t)w * h * 3 / 2);
    }
    m_range = m_frame->color_range == AVCOL_RANGE_JPEG || m_frame->format == AV_PIX_FMT_YUVJ420P
                  ? TESKSDK_LIB::COLOUR_RANGE_FULL
                  : TESKSDK_LIB::COLOUR_RANGE_LIMITED;
    // Unref resets the frame's fields, so the colour range has to be read before this.
    av_frame_unref(m_frame);
    width = w;
    height = h;
    return 1;
}
