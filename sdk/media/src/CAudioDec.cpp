/*
 * Turns coded audio blocks into PCM in a buffer the caller supplies, and codes 16-bit PCM as
 * A-law. G.711 goes through lookup tables built once and shared; AAC goes through FFmpeg, with a
 * converter added when its samples are not already interleaved 8 or 16 bit. The factory at the end
 * picks a class by codec number and hands it out only after Open succeeded. Decode returns the
 * bytes written, 0 when nothing was written or, on the FFmpeg path, -1 for an error.
 */
#include "media/CAudioDec.h"
#include <cstdlib>
#include <cstring>
#include "base/XLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

struct G711Tables {
    int16_t alaw[256];
    int16_t ulaw[256];
    unsigned char encode[2048];
    G711Tables() {
        for (int i = 0; i < 256; i++) {
            int a = i ^ 0x55;
            // The low four bits select a step inside the segment, and the added 8 puts the result
            // mid-step. Code 0xD5 becomes 0x80 after the XOR: segment 0 gives 8 and the set top
            // bit makes it +8; 0x55 gives -8.
            int t = (a & 0x0F) << 4;
            int seg = (a & 0x70) >> 4;
            if (seg == 0) t += 8;
            else {
                t += 0x108;
                t <<= seg - 1;
            }
            alaw[i] = (int16_t)((a & 0x80) ? t : -t);

            // Mu-law codes are stored inverted. Code 0x00 becomes 0xFF, so v is 252 shifted left
            // by 7, or 32256, and taking off the 0x84 bias gives -32124.
            int u = ~i & 0xFF;
            int v = ((u & 0x0F) << 3) + 0x84;
            v <<= (u & 0x70) >> 4;
            ulaw[i] = (int16_t)((u & 0x80) ? (0x84 - v) : (v - 0x84));
        }
        // The two zero codes of mu-law are kept a step apart from silence.
        ulaw[0x7F] = -2;
        ulaw[0xFF] = 2;
        static const int segEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
        // Indexed by magnitude / 16. For sample 1000, m is 62 and pcm 124, which lands in segment
        // 2; code 0x2F XOR 0xD5 is 0xFA, and the alaw table turns 0xFA back into 1008.
        for (int m = 0; m < 2048; m++) {
            int pcm = (m * 16) >> 3;
            int seg = 0;
            while (seg < 8 && pcm > segEnd[seg]) seg++;
            int code;
            if (seg >= 8) code = 0x7F;
            else {
                code = seg << 4;
                code |= (seg < 2 ? (pcm >> 1) : (pcm >> seg)) & 0x0F;
            }
            encode[m] = (unsigned char)(code ^ 0xD5);
        }
    }
};

const G711Tables& Tables() {
    static const G711Tables t;
    return t;
}

} // namespace

int16_t G711_ALawToLinear(unsigned char c) { return Tables().alaw[c]; }
int16_t G711_ULawToLinear(unsigned char c) { return Tables().ulaw[c]; }

int G711_ALawEncode(const int16_t* pcm, unsigned char* out, int len, int* count) {
    const G711Tables& t = Tables();
    int n = len > 0 ? len / 2 : 0;
    for (int i = 0; i < n; i++) {
        int s = pcm[i];
        // 32768 / 16 would index entry 2048, one past the table, so -32768 is taken as 32767.
        int mag = s < 0 ? (s == -32768 ? 32767 : -s) : s;
        unsigned char c = t.encode[mag / 16];
        // Table codes have the top bit set, meaning positive; clearing it negates the same
        // magnitude.
        if (s < 0) c &= 0x7F;
        out[i] = c;
    }
    if (count) *count = n;
    return 1;
}

CAudioDec::CAudioDec(int codecId, int channels, int bits, int sampleRate)
    : m_codecId(codecId), m_channels(channels), m_bits(bits), m_sampleRate(sampleRate) {}

CAudioDec::~CAudioDec() {
    if (m_swr) swr_free(&m_swr);
    if (m_frame) av_frame_free(&m_frame);
    if (m_ctx) avcodec_free_context(&m_ctx);
}

int CAudioDec::Open() {
    // The G.711 classes pass this id: they work from tables, so m_ctx stays null.
    if (m_codecId == AV_CODEC_ID_NONE) return 0;
    const AVCodec* codec = avcodec_find_decoder((AVCodecID)m_codecId);
    if (!codec) return -1;
    m_ctx = avcodec_alloc_context3(codec);
    if (!m_ctx) return -1;
    av_channel_layout_default(&m_ctx->ch_layout, m_channels > 0 ? m_channels : 1);
    m_ctx->sample_rate = m_sampleRate;
    if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
        avcodec_free_context(&m_ctx);
        return -1;
    }
    return 0;
}

int CAudioDec::Decode(const unsigned char* data, int len, unsigned char* out, int capacity,
                      int& bits) {
    if (!m_ctx || !data || len < 1 || !out) return 0;
    if (!m_frame) {
        m_frame = av_frame_alloc();
        if (!m_frame) {
            XLOG_TRACE("Could not allocate audio frame!");
            return -1;
        }
    }
    av_frame_unref(m_frame);
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return -1;
    // The packet only borrows the caller's bytes. It has no reference-counted buffer, so FFmpeg
    // copies what it keeps and freeing the packet leaves them alone.
    pkt->data = const_cast<unsigned char*>(data);
    pkt->size = len;
    int r = avcodec_send_packet(m_ctx, pkt);
    av_packet_free(&pkt);
    if (r < 0) {
        XLOG_TRACE("Error while decoding audio!\n");
        return -1;
    }
    r = avcodec_receive_frame(m_ctx, m_frame);
    // EAGAIN means the decoder wants more input before it gives a frame, so it counts as no sound,
    // not an error.
    if (r < 0) return r == AVERROR(EAGAIN) ? 0 : (XLOG_TRACE("Error while decoding audio!\n"), -1);
    int channels = m_ctx->ch_layout.nb_channels > 0 ? m_ctx->ch_layout.nb_channels : 1;
    AVSampleFormat fmt = (AVSampleFormat)m_frame->format;
    // Both formats are already interleaved, so the bytes are copied unchanged, cut to capacity if
    // the frame is larger.
    if (fmt == AV_SAMPLE_FMT_U8 || fmt == AV_SAMPLE_FMT_S16) {
        bits = fmt == AV_SAMPLE_FMT_U8 ? 8 : 16;
        int size = av_samples_get_buffer_size(nullptr, channels, m_frame->nb_samples, fmt, 1);
        if (size <= 0) return 0;
        if (size > capacity) size = capacity;
        std::memcpy(out, m_frame->data[0], (size_t)size);
        return size;
    }
    bits = 16;
    if (!m_swr) {
        if (fmt == AV_SAMPLE_FMT_S32) {
            XLOG_TRACE("codec->sample_fmt:%d", (int)fmt);
            return 0;
        }
        SwrContext* s = nullptr;
        if (swr_alloc_set_opts2(&s, &m_ctx->ch_layout, AV_SAMPLE_FMT_S16, m_ctx->sample_rate,
                                &m_ctx->ch_layout, fmt, m_ctx->sample_rate, 0, nullptr) < 0 ||
            !s) {
            XLOG_TRACE("swr_alloc failed");
            return 0;
        }
        if (swr_init(s) < 0) {
            XLOG_TRACE("Failed to initialize the resampling context\n");
            swr_free(&s);
            return 0;
        }
        m_swr = s;
        m_outChannels = channels;
        m_outRate = m_ctx->sample_rate;
        m_outFormat = AV_SAMPLE_FMT_S16;
    }
    // Never more samples than the caller's buffer holds.
    int room = capacity / (m_outChannels * 2);
    int n = swr_convert(m_swr, &out, room, (const uint8_t**)m_frame->extended_data,
                        m_frame->nb_samples);
    if (n < 0) {
        XLOG_TRACE("error swr_convert");
        return -1;
    }
    // swr_convert counts samples per channel: 1024 in stereo make 1024 * 2 * 2 = 4096 bytes.
    return n * m_outChannels * 2;
}

CAudioDec_G711a::CAudioDec_G711a(int channels, int bits, int sampleRate)
    : CAudioDec(AV_CODEC_ID_NONE, channels, bits, sampleRate) {}

int CAudioDec_G711a::Decode(const unsigned char* data, int len, unsigned char* out, int capacity,
                            int&) {
    // Each code byte becomes a 2-byte sample, so 160 bytes need 320; a smaller buffer gets nothing
    // rather than a cut block. The bit depth argument stays as the caller set it.
    if (!data || !out || len < 1 || capacity < 2 * len) return 0;
    const int16_t* t = Tables().alaw;
    for (int i = 0; i < len; i++) {
        int16_t s = t[data[i]];
        std::memcpy(out + 2 * i, &s, 2);
    }
    return 2 * len;
}

CAudioDec_G711u::CAudioDec_G711u(int channels, int bits, int sampleRate)
    : CAudioDec(AV_CODEC_ID_NONE, channels, bits, sampleRate) {}

int CAudioDec_G711u::Decode(const unsigned char* data, int len, unsigned char* out, int capacity,
                            int&) {
    if (!data || !out || len < 1 || capacity < 2 * len) return 0;
    const int16_t* t = Tables().ulaw;
    for (int i = 0; i < len; i++) {
        int16_t s = t[data[i]];
        std::memcpy(out + 2 * i, &s, 2);
    }
    return 2 * len;
}

CAudioDec* CreateAudioDecoder(int codec, int channels, int bits, int sampleRate) {
    CAudioDec* d = nullptr;
    switch (codec) {
    case 15:
    case 16:
        d = new CAudioDec(AV_CODEC_ID_AAC, channels, bits, sampleRate);
        break;
    case 14:
        d = new CAudioDec_G711a(channels, bits, sampleRate);
        break;
    case 22:
        d = new CAudioDec_G711u(channels, bits, sampleRate);
        break;
    default:
        return nullptr;
    }
    // A decoder that failed to open is deleted here, so the caller owns either a usable one or
    // nothing.
    if (d->Open() != 0) {
        delete d;
        return nullptr;
    }
    return d;
}
