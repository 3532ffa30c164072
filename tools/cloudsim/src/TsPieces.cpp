// Transport-stream pieces for the simulated media server, made with FFmpeg.
#include "cloudsim/DssService.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace cloudsim {

namespace {

// FFmpeg's write callback: opaque is the output string of MakePiece, and returning the full size
// reports that the bytes were taken.
int WriteOut(void* opaque, uint8_t* buf, int size) {
    static_cast<std::string*>(opaque)->append((const char*)buf, (size_t)size);
    return size;
}

// Moving bars: every frame differs, so a decoder that drops frames shows in a test.
void Pattern(AVFrame* f, int index) {
    // Rows are addressed through linesize, which may be larger than the width because of padding.
    // Frame 3 has 10 + 12 = 22 at x = 10.
    for (int y = 0; y < f->height; y++)
        for (int x = 0; x < f->width; x++) f->data[0][y * f->linesize[0] + x] = (uint8_t)((x + index * 4) & 0xff);
    // Chroma planes have half the width and height in YUV420P.
    for (int y = 0; y < f->height / 2; y++)
        for (int x = 0; x < f->width / 2; x++) {
            f->data[1][y * f->linesize[1] + x] = (uint8_t)(128 + y);
            f->data[2][y * f->linesize[2] + x] = (uint8_t)(64 + index);
        }
}

// One piece of frames [first, first + frames), starting with a key frame.
std::string MakePiece(const AVCodec* codec, int first, int frames, int width, int height) {
    // Setup runs as a chain through ok: after a failure the later steps are skipped, but control
    // still reaches the shared cleanup at the end.
    std::string out;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    AVFormatContext* mux = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    uint8_t* ioBuf = (uint8_t*)av_malloc(4096);
    AVIOContext* io = avio_alloc_context(ioBuf, 4096, 1, &out, nullptr, WriteOut, nullptr);
    bool ok = enc && frame && pkt && io && avformat_alloc_output_context2(&mux, nullptr, "mpegts", nullptr) >= 0;
    AVStream* st = nullptr;
    if (ok) {
        enc->width = width;
        enc->height = height;
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->time_base = AVRational{1, 25};
        enc->framerate = AVRational{25, 1};
        // The GOP is as long as the piece, so after the opening key frame no further one falls due
        // inside it.
        enc->gop_size = frames;
        enc->max_b_frames = 0;
        enc->bit_rate = 200000;
        if (codec->id == AV_CODEC_ID_H264) {
            av_opt_set(enc->priv_data, "preset", "ultrafast", 0);
            av_opt_set(enc->priv_data, "tune", "zerolatency", 0);
        }
        ok = avcodec_open2(enc, codec, nullptr) >= 0 && (st = avformat_new_stream(mux, nullptr)) != nullptr &&
             avcodec_parameters_from_context(st->codecpar, enc) >= 0;
    }
    if (ok) {
        // This is just a request: writing the header lets the muxer choose its own time base,
        // which is why drain rescales. MPEG-TS uses 1/90000, so frame 25 becomes 90000.
        st->time_base = enc->time_base;
        mux->pb = io;
        ok = avformat_write_header(mux, nullptr) >= 0;
    }
    if (ok) {
        frame->format = enc->pix_fmt;
        frame->width = width;
        frame->height = height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    // A negative result from the encoder means it needs more input or is finished, which ends the
    // loop without clearing ok. A failed write does clear it.
    auto drain = [&]() {
        while (ok && avcodec_receive_packet(enc, pkt) >= 0) {
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            ok = av_interleaved_write_frame(mux, pkt) >= 0;
        }
    };
    for (int i = 0; ok && i < frames; i++) {
        // The encoder may still hold a reference to the previous picture; this gives the frame its
        // own buffer before it is overwritten.
        ok = av_frame_make_writable(frame) >= 0;
        if (!ok) break;
        Pattern(frame, first + i);
        // Timestamps count from the start of the stream, so a piece with first = 50 begins at 2 s
        // and follows on from the one before.
        frame->pts = first + i;
        ok = avcodec_send_frame(enc, frame) >= 0;
        drain();
    }
    if (ok) {
        // A null frame tells the encoder to give up what it still holds; those packets must be
        // written before the trailer.
        avcodec_send_frame(enc, nullptr);
        drain();
        ok = av_write_trailer(mux) >= 0;
    }
    // Bytes still in the I/O buffer reach out here, before the context is freed.
    if (io) avio_flush(io);
    if (mux) avformat_free_context(mux);
    if (io) {
        // FFmpeg may have replaced the buffer, so it is freed through io and not through ioBuf.
        av_freep(&io->buffer);
        avio_context_free(&io);
    } else {
        av_free(ioBuf);
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    return ok ? out : std::string();
}

const AVCodec* Encoder() {
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    return codec ? codec : avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
}

}  // namespace

std::string MakeTsPiece(int first, int frames, int width, int height) {
    const AVCodec* codec = Encoder();
    if (!codec || first < 0 || frames <= 0) return std::string();
    return MakePiece(codec, first, frames, width, height);
}

std::vector<std::string> MakeTsPieces(int count, int frames, int width, int height) {
    std::vector<std::string> pieces;
    const AVCodec* codec = Encoder();
    if (!codec || count <= 0 || frames <= 0) return pieces;
    for (int i = 0; i < count; i++) {
        std::string p = MakePiece(codec, i * frames, frames, width, height);
        // One failed piece empties the whole result, so a caller does not get a list with a gap.
        if (p.empty()) return {};
        pieces.push_back(std::move(p));
    }
    return pieces;
}

}  // namespace cloudsim
