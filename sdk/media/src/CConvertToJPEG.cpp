/*
 * Turns raw I420 pictures and recorded streams into picture files. A recording is read up to its
 * first key frame, which is decoded and handed to one of two converters: one thins the picture by
 * an even step, the other cuts a window out of it. Both end in SaveYUVImage, where the target name
 * decides between a raw file with a 64-byte header and a JPEG made with FFmpeg. The converting
 * functions return 0 on success and a negative code on failure.
 */
#include "media/CConvertToJPEG.h"
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>
#include "base/XClock.h"
#include "base/XLog.h"
#include "media/CH264FFMPEGDec.h"
#include "media/CH265Dec.h"
#include "media/CMediaFile.h"
#include "media/XStreamParser.h"
#include "media/FFmpegLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {
// Low byte first whatever the host's order, as CHYUVToJPEG::ConvertFile reads it back: 1920
// (0x780) becomes 80 07 00 00.
void Put32(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}
// The encoder's view of one I420 picture. The pictures here keep chroma planes of
// (width / 2) x (height / 2) samples, the V plane right after the U plane; the encoder reads
// ((width + 1) / 2) x ((height + 1) / 2). An odd size therefore gets chroma planes of its own,
// the last column and row repeated, so the encoder never reads past the picture.
struct I420Planes {
    // These point into the caller's picture or into padded, so the picture must outlive this view,
    // and a copied view would still refer to the first one's padding.
    const unsigned char* data[3];
    int stride[3];
    std::vector<unsigned char> padded;

    I420Planes(const unsigned char* i420, int width, int height) {
        const int cw = width / 2, ch = height / 2;
        const unsigned char* u = i420 + (size_t)width * height;
        const unsigned char* v = u + (size_t)cw * ch;
        data[0] = i420;
        stride[0] = width;
        if (width % 2 == 0 && height % 2 == 0) {
            data[1] = u;
            data[2] = v;
            stride[1] = stride[2] = cw;
            return;
        }
        // A 5 x 3 picture stores 2 x 1 chroma samples per plane while the encoder reads 3 x 2.
        const int pw = (width + 1) / 2, ph = (height + 1) / 2;
        padded.resize((size_t)pw * ph * 2, 128);  // a one-pixel side has no chroma: grey
        for (int p = 0; p < 2; p++) {
            const unsigned char* src = p == 0 ? u : v;
            unsigned char* dst = padded.data() + (size_t)p * pw * ph;
            if (cw > 0 && ch > 0)
                for (int y = 0; y < ph; y++) {
                    const unsigned char* row = src + (size_t)std::min(y, ch - 1) * cw;
                    std::memcpy(dst + (size_t)y * pw, row, (size_t)cw);
                    if (pw > cw) dst[(size_t)y * pw + cw] = row[cw - 1];
                }
            data[1 + p] = dst;
            stride[1 + p] = pw;
        }
    }
};
} // namespace

// CHYUVToJPEG::ConvertFile depends on this layout: header size at byte 4, width at 12, height at
// 16, planes after the header. A time of 0 or less is replaced by the current time in seconds.
int WriteYuvPictureFile(const char* path, const unsigned char* i420, int width, int height,
                        int64_t time, const unsigned char* info, int infoLen) {
    if (!path || !i420 || width <= 0 || height <= 0) return -1;
    FILE* f = std::fopen(path, "wb+");
    if (!f) return -99994;
    unsigned char head[64] = {0};
    Put32(head + 4, 64);
    Put32(head + 8, 1);
    Put32(head + 12, (uint32_t)width);
    Put32(head + 16, (uint32_t)height);
    if (time <= 0) time = (int64_t)(XBASIC::NowMs() / 1000);
    Put32(head + 20, (uint32_t)time);
    if (info && infoLen > 0) {
        int n = infoLen > 39 ? 39 : infoLen;  // longer records do not fit the header
        // The length byte at 24 and at most 39 bytes from 25 on end exactly at 64.
        head[24] = (unsigned char)n;
        std::memcpy(head + 25, info, (size_t)n);
    }
    // The file holds width x height x 3 / 2 bytes of planes; with an odd size that is a little
    // more than the picture has, and the rest is zeros rather than bytes from beyond it.
    const size_t planes = (size_t)width * height + 2 * (size_t)(width / 2) * (height / 2);
    // For 5 x 3 the planes take 15 + 4 = 19 bytes and the room is 45 / 2 = 22, so 3 zeros follow.
    // Without them the size check in CHYUVToJPEG::ConvertFile would refuse the file.
    const size_t room = (size_t)width * height * 3 / 2;
    const std::vector<unsigned char> pad(room - planes, 0);
    bool ok = std::fwrite(head, 1, 64, f) == 64 && std::fwrite(i420, 1, planes, f) == planes &&
              std::fwrite(pad.data(), 1, pad.size(), f) == pad.size();
    // The close stands first so that it runs even after a failed write; it can also report
    // buffered bytes that never reached the disk.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::remove(path);  // a cut picture is worse than none
    return ok ? 0 : -99994;
}

// Sends one frame through the image2 muxer and the codec that format names. Once the output
// context exists, failures leave the do block by break, so the cleanup after it runs on every
// path. A context or header that fails gives -99997, other failures -1.
int EncodeJPEG(const char* path, const unsigned char* i420, int width, int height) {
    if (!path || !i420 || width <= 0 || height <= 0) return -1;
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "image2", path) < 0 || !oc) {
        XLOG_TRACE("EncodeJPEG: could not open output file %s\n", path);
        return -99997;
    }
    int result = -1;
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    do {
        AVStream* st = avformat_new_stream(oc, nullptr);
        const AVCodec* codec = avcodec_find_encoder(oc->oformat->video_codec);
        if (!st || !codec) {
            XLOG_TRACE("EncodeJPEG: encoder not found\n");
            break;
        }
        ctx = avcodec_alloc_context3(codec);
        ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
        ctx->width = width;
        ctx->height = height;
        ctx->time_base = AVRational{1, 25};
        ctx->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            XLOG_TRACE("EncodeJPEG: encoder not opened\n");
            break;
        }
        avcodec_parameters_from_context(st->codecpar, ctx);
        st->time_base = ctx->time_base;
        FFmpegLogToLibraryLog();
        av_dump_format(oc, 0, path, 1);
        frame = av_frame_alloc();
        frame->format = ctx->pix_fmt;
        frame->width = width;
        frame->height = height;
        const I420Planes planes(i420, width, height);
        for (int i = 0; i < 3; i++) {
            // The frame borrows these pixels and owns no buffer, so av_frame_free leaves them
            // alone; planes must live until the encoder has taken the frame.
            frame->data[i] = const_cast<unsigned char*>(planes.data[i]);
            frame->linesize[i] = planes.stride[i];
        }
        frame->pts = 0;
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "update", "1", 0);  // one picture under exactly this name
        int wr = avformat_write_header(oc, &opts);
        av_dict_free(&opts);
        if (wr < 0) {
            XLOG_TRACE("EncodeJPEG: could not write to %s\n", path);
            result = -99997;
            break;
        }
        pkt = av_packet_alloc();
        // The null frame starts draining: the encoder gives out what it still holds, and the
        // receive loop then ends.
        if (avcodec_send_frame(ctx, frame) < 0 || avcodec_send_frame(ctx, nullptr) < 0) {
            XLOG_TRACE("EncodeJPEG: encoding error\n");
            av_write_trailer(oc);
            break;
        }
        bool wrote = false;
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            if (!wrote) {
                pkt->stream_index = st->index;
                // The muxer stores the picture here; a refused write (full disk) is a failure.
                wrote = av_write_frame(oc, pkt) >= 0;
                if (!wrote) XLOG_TRACE("EncodeJPEG: could not write to %s\n", path);
            }
            av_packet_unref(pkt);
        }
        if (av_write_trailer(oc) < 0) wrote = false;
        result = wrote ? 0 : -1;
        // A partial file of 100 bytes or more would pass for a finished picture in
        // CConvertToJPEG::ConvertFile.
        if (!wrote) std::remove(path);
    } while (false);
    if (pkt) av_packet_free(&pkt);
    if (frame) av_frame_free(&frame);
    if (ctx) avcodec_free_context(&ctx);
    avformat_free_context(oc);
    return result;
}

// Returns the name a JPEG is saved under, or an empty string for a refused name. A .jpg name
// passes unchanged and a name without a dot gets .jpg appended.
std::string JpegNameOf(const char* path) {
    if (!path) return "";
    const size_t n = std::strlen(path);
    if (n >= 4 && FILE_LIB::EndsWithNoCase(path, ".bmp")) return "";
    if (FILE_LIB::EndsWithNoCase(path, ".jpg")) return path;
    if (n >= 3 && FILE_LIB::EndsWithNoCase(path, "yuv")) return "";
    const char* slash = std::strrchr(path, '/');
    // Only the part after the last slash counts: /a.b/pic becomes /a.b/pic.jpg, while /a/pic.png
    // is refused.
    if (std::strchr(slash ? slash : path, '.')) return "";
    if (n + 4 > 127) return "";  // the ".jpg" form would not fit
    return std::string(path) + ".jpg";
}

int SaveYUVImage(const char* path, const unsigned char* i420, int width, int height, int64_t time) {
    if (!path) return -1;
    // Must come before JpegNameOf, which refuses names ending in yuv. The time goes into the raw
    // header; a JPEG does not get it.
    if (std::strlen(path) >= 3 && FILE_LIB::EndsWithNoCase(path, "yuv"))
        return WriteYuvPictureFile(path, i420, width, height, time, nullptr, 0);
    const std::string jpg = JpegNameOf(path);
    if (jpg.empty()) return -99994;
    return EncodeJPEG(jpg.c_str(), i420, width, height);
}

// Shrinks by keeping one sample in f across and down, without averaging. Widths below 1024 give f
// = 0 and are saved at full size.
int CConvertToJPEG::Convert(const unsigned char* i420, int width, int height, const char* target) {
    XLOG_TRACE("CConvertToJPEG::Convert-->%d,%d,%s", width, height, target ? target : "");
    if (width <= 0 || height <= 0 || !i420) return -3;
    // Rounded down to even: for 1920 x 1080, 1920 / 512 = 3 becomes 2 and the result is 960 x 540.
    // The result never gets narrower than 512.
    int f = (width / 512) & ~1;
    if (f == 0) return SaveYUVImage(target, i420, width, height, 0);
    int nw = width / f, nh = height / f;
    std::vector<unsigned char> out((size_t)nw * nh * 3 / 2 + 16);
    for (int j = 0; j < nh; j++)
        for (int i = 0; i < nw; i++) out[(size_t)j * nw + i] = i420[(size_t)j * f * width + (size_t)i * f];
    if (nw > 1) {
        const unsigned char* u = i420 + (size_t)width * height;
        const unsigned char* v = u + (size_t)(width / 2) * (height / 2);
        unsigned char* ou = out.data() + (size_t)nw * nh;
        unsigned char* ov = ou + (size_t)(nw / 2) * (nh / 2);
        for (int j = 0; j < nh / 2; j++)
            for (int i = 0; i < nw / 2; i++) {
                size_t src = (size_t)j * f * (width / 2) + (size_t)i * f;
                ou[(size_t)j * (nw / 2) + i] = u[src];
                ov[(size_t)j * (nw / 2) + i] = v[src];
            }
    }
    return SaveYUVImage(target, out.data(), nw, nh, 0);
}

// Cuts a window instead of scaling: it starts at the top row, a sixth of the width in, and is an
// eighth of the width by half the height. From 1920 x 1080 it takes 240 x 540 at x = 320.
int CHYUVToJPEG::Convert(const unsigned char* i420, int width, int height, const char* target) {
    XLOG_TRACE("CHYUVToJPEG::Convert-->%d,%d,%s", width, height, target ? target : "");
    if (width <= 0 || height <= 0 || !i420) return -3;
    int x = width / 6, y = 0, w = width / 8, h = height / 2;
    // A width under 8 or a height of 1 leaves an empty window.
    if (w <= 0 || h <= 0 || width < w + x || height < h + y) return -3;
    std::vector<unsigned char> out((size_t)w * h * 3 / 2 + 16);
    for (int j = 0; j < h; j++) std::memcpy(out.data() + (size_t)j * w, i420 + (size_t)(y + j) * width + x, (size_t)w);
    if (h > 1) {
        const unsigned char* u = i420 + (size_t)width * height;
        const unsigned char* v = u + (size_t)(width / 2) * (height / 2);
        unsigned char* ou = out.data() + (size_t)w * h;
        unsigned char* ov = ou + (size_t)(w / 2) * (h / 2);
        for (int j = 0; j < h / 2; j++) {
            size_t src = (size_t)(y / 2 + j) * (width / 2) + x / 2;
            std::memcpy(ou + (size_t)j * (w / 2), u + src, (size_t)(w / 2));
            std::memcpy(ov + (size_t)j * (w / 2), v + src, (size_t)(w / 2));
        }
    }
    return SaveYUVImage(target, out.data(), w, h, 0);
}

int CHYUVToJPEG::ConvertFile(const char* source, const char* target) {
    if (!source || !target) return -1;
    FILE* f = std::fopen(source, "rb");
    if (!f) return -1;
    std::vector<unsigned char> data;
    unsigned char buf[65536];
    size_t n;
    // The 512 MiB limit leaves room for the largest picture accepted below: 16384 x 16384 x 3 / 2
    // is 384 MiB.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && data.size() < (size_t)512 << 20)
        data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    if (data.size() < 64) return -1;
    auto get = [&](size_t o) {
        return (uint32_t)data[o] | ((uint32_t)data[o + 1] << 8) | ((uint32_t)data[o + 2] << 16) |
               ((uint32_t)data[o + 3] << 24);
    };
    // The planes are found through the stored header size, which may exceed 64. It is added in 64
    // bits below, because a huge value would wrap in 32 and pass the check.
    uint32_t head = get(4), w = get(12), h = get(16);
    // The planes must be complete.
    if (w == 0 || h == 0 || w > 16384 || h > 16384 || head < 64 ||
        (uint64_t)head + (uint64_t)w * h * 3 / 2 > data.size())
        return -1;
    return Convert(data.data() + head, (int)w, (int)h, target);
}

// An existing target over 99 bytes counts as done and gives 0 without the source being opened; a
// smaller one is taken for a leftover and removed.
int CConvertToJPEG::ConvertFile(const char* source, const char* target) {
    if (!source || !target) return -1;
    struct stat st;
    if (::stat(target, &st) == 0) {
        if (st.st_size > 99) return 0;
        ::unlink(target);
    }
    FILE* f = std::fopen(source, "rb");
    if (!f) return -1;
    // An fvideo source also needs an info frame, which may follow the key frame, so reading goes
    // on until both are held. Elsewhere an info frame counts if it precedes the key frame.
    bool fisheye = FILE_LIB::EndsWithNoCase(source, "fvideo");
    XStreamParser parser;
    XAutoRef<FRAME_INFO> key;
    XAutoRef<FRAME_INFO> info;
    std::vector<unsigned char> chunk(1048576);
    size_t total = 0, n = 0;
    bool done = false;
    while (!done && (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
        total += n;
        parser.PushData(chunk.data(), (int)n);
        while (auto fr = XAutoRef<FRAME_INFO>::Adopt(parser.GetNextFrame())) {
            if (!key && fr->IsKeyFrame()) key = std::move(fr);
            else if (!info && fr->nType == EMFT_INFO && (fisheye || !key)) info = std::move(fr);
            if (key && (!fisheye || info)) {
                done = true;
                break;
            }
        }
        // Tested after the chunk's frames are taken: with full 1 MiB reads the search gives up
        // after the tenth, at 10485760 bytes.
        if (total > 9999999) break;
    }
    std::fclose(f);
    if (!key && !done) {
        // The last frame of a short recording is still pending in the parser.
        while (auto fr = XAutoRef<FRAME_INFO>::Adopt(parser.GetNextFrameFlush())) {
            if (!key && fr->IsKeyFrame()) key = std::move(fr);
            else if (!info && fr->nType == EMFT_INFO) info = std::move(fr);
        }
    }
    int result = -1;
    // Codec 3 goes to the H.265 decoder and 2 to the H.264 one. Any other codec, a missing key
    // frame or a decode without a picture leaves the result at -1.
    if (key && (key->nCodec == 2 || key->nCodec == 3)) {
        std::unique_ptr<CVideoDecBase> dec;
        if (key->nCodec == 3) dec.reset(new CH265Dec());
        else dec.reset(new CH264FFMPEGDec(0));
        int w = 0, h = 0, rate = 0, code = 0;
        XAutoRef<XData> pic(dec->Decode(key.Get(), w, h, rate, code));
        if (pic) {
            // A display mode record selects the window cut; otherwise the whole picture is kept,
            // thinned if wide.
            bool kind3 = info && info->nType == EMFT_INFO && info->nSubType == EMIS_DISPLAY_MODE;
            if (kind3) result = CHYUVToJPEG().Convert(pic->data, w, h, target);
            else result = Convert(pic->data, w, h, target);
        }
    }
    return result;
}
