/*
 * Decodes H.264 through libavcodec behind the hardware session interface and hands out bi-planar
 * pictures by callback. Create builds a format record from the parameter sets and either takes
 * over the parked decoder with the same record or opens a new one. DecodeSample sends one access
 * unit, asks for one picture and passes it to the output through Deliver. Invalidate parks a
 * decoder that was working and closes one that was not. A scripted session wraps the same decoder
 * to fail at chosen calls, and a replaceable factory decides which session callers get.
 */
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <mutex>
#include <vector>
#include "media/CVideoDecBase.h"
#include "media/IH264HardSession.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

namespace {

// The opened decoder of a stream that ended, for the next stream with the same parameter
// sets: opening one and faulting in its picture buffers costs more than decoding the new
// stream's first key frame. One is kept; ReleaseDecDriver drops it with the decode threads.
struct SParkedDecoders {
    // Guards both fields below. They change together, because the context may be handed out only
    // for the exact record it was opened with.
    std::mutex lock;
    std::vector<uint8_t> extradata;
    AVCodecContext* ctx = nullptr;
};
SParkedDecoders& Parked() {
    static auto* p = new SParkedDecoders();  // never destroyed: streams may end during exit
    return *p;
}

AVCodecContext* TakeParkedDecoder(const std::vector<uint8_t>& extradata) {
    SParkedDecoders& p = Parked();
    std::lock_guard<std::mutex> g(p.lock);
    // The whole record is compared, so a change of one byte in either parameter set opens a new
    // decoder.
    if (!p.ctx || p.extradata != extradata) return nullptr;
    AVCodecContext* ctx = p.ctx;
    // Ownership moves to the caller; clearing the slot keeps two sessions from getting the same
    // context.
    p.ctx = nullptr;
    return ctx;
}

void ParkDecoder(AVCodecContext* ctx) {
    // Forgets the old stream's frames; the buffer pool stays.
    avcodec_flush_buffers(ctx);
    // The decoder that is displaced is only noted under the lock and freed after it, so other
    // streams don't wait for the close.
    AVCodecContext* old = nullptr;
    {
        SParkedDecoders& p = Parked();
        std::lock_guard<std::mutex> g(p.lock);
        old = p.ctx;
        p.ctx = ctx;
        p.extradata.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
    }
    if (old) avcodec_free_context(&old);
}

class CFFmpegHardSession : public IH264HardSession {
public:
    ~CFFmpegHardSession() override { Invalidate(); }

    int Create(const uint8_t* sps, int spsLen, const uint8_t* pps, int ppsLen,
               IH264HardOutput* output) override {
        Invalidate();
        // Bytes 1 to 3 of the SPS are copied into the record, hence at least 4 bytes, and both
        // lengths are stored in 16 bits, hence the upper limit. A length of 300 is stored as 0x01,
        // 0x2C.
        if (!sps || !pps || spsLen < 4 || ppsLen < 1 || spsLen > 0xFFFF || ppsLen > 0xFFFF)
            return -1;
        // avcC record: the format description with 4-byte NAL lengths.
        std::vector<uint8_t> ex = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1,
                                   (uint8_t)(spsLen >> 8), (uint8_t)spsLen};
        ex.insert(ex.end(), sps, sps + spsLen);
        ex.push_back(1);
        ex.push_back((uint8_t)(ppsLen >> 8));
        ex.push_back((uint8_t)ppsLen);
        ex.insert(ex.end(), pps, pps + ppsLen);
        // A parked decoder is already open, with its extradata and flags set, so only the frame
        // and packet are made anew. m_delivered is still false here, so it is parked again only
        // after giving a picture to this session.
        m_ctx = TakeParkedDecoder(ex);
        if (m_ctx) {
            m_frame = av_frame_alloc();
            m_pkt = av_packet_alloc();
            m_output = output;
            return m_frame && m_pkt ? 0 : -1;
        }
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        if (!codec) return -1;
        m_ctx = avcodec_alloc_context3(codec);
        if (!m_ctx) return -1;
        // The context frees its extradata with FFmpeg's allocator, so it has to come from there,
        // and the zeroed padding is for bit readers that run past the end.
        m_ctx->extradata = (uint8_t*)av_mallocz(ex.size() + AV_INPUT_BUFFER_PADDING_SIZE);
        std::memcpy(m_ctx->extradata, ex.data(), ex.size());
        m_ctx->extradata_size = (int)ex.size();
        // One thread and low delay keep pictures from being held back, which suits DecodeSample:
        // it asks for one picture after each packet.
        m_ctx->thread_count = 1;
        m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
            Invalidate();
            return -1;
        }
        m_frame = av_frame_alloc();
        m_pkt = av_packet_alloc();
        m_output = output;
        return 0;
    }

    int DecodeSample(const uint8_t* data, int len) override {
        if (!m_ctx || !data || len < 1) return -1;
        m_pkt->data = const_cast<uint8_t*>(data);
        m_pkt->size = len;
        int r = avcodec_send_packet(m_ctx, m_pkt);
        // The packet only borrowed the caller's bytes, so it must not go on pointing at them after
        // the call.
        m_pkt->data = nullptr;
        m_pkt->size = 0;
        if (r < 0) {
            // A failure withdraws the right to be parked; a later good picture gives it back.
            m_delivered = false;
            if (m_output) m_output->OnHardPicture(r, nullptr);
            return r;
        }
        r = avcodec_receive_frame(m_ctx, m_frame);
        // The decoder wants more input before it can give a picture. This counts as success, and
        // the output isn't called.
        if (r == AVERROR(EAGAIN)) return 0;
        if (r < 0) {
            m_delivered = false;
            if (m_output) m_output->OnHardPicture(r, nullptr);
            return r;
        }
        m_delivered = Deliver();
        av_frame_unref(m_frame);
        return 0;
    }

    void Invalidate() override {
        // A decoder that gave pictures goes back for the next stream; one that failed is closed.
        if (m_ctx && m_delivered) ParkDecoder(m_ctx);
        else if (m_ctx) avcodec_free_context(&m_ctx);
        // After parking, the context belongs to the parked slot, so this session has to forget it
        // or it would be used from two places.
        m_ctx = nullptr;
        m_delivered = false;
        if (m_frame) av_frame_free(&m_frame);
        if (m_pkt) av_packet_free(&m_pkt);
        m_output = nullptr;
    }

private:
    // Interleaves the decoder's planar chroma into the bi-planar form the platform gives.
    bool Deliver() {
        const int w = m_frame->width, h = m_frame->height;
        if (m_frame->format != AV_PIX_FMT_YUV420P && m_frame->format != AV_PIX_FMT_YUVJ420P) {
            if (m_output) m_output->OnHardPicture(-12909, nullptr);
            return false;
        }
        // Odd sizes round up so that the last column and row keep their chroma: 5x3 gives cw 3 and
        // ch 2, and the buffer takes 3 * 2 * 2 = 12 bytes.
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        // The interleaved rows live only until the output has copied them: a pooled buffer,
        // which a new stream finds already in memory instead of faulting in fresh pages.
        const size_t room = (size_t)cw * 2 * ch;
        uint8_t* chroma = AllocPictureBuffer(room);
        for (int y = 0; y < ch; y++) {
            const uint8_t* u = m_frame->data[1] + (size_t)y * m_frame->linesize[1];
            const uint8_t* v = m_frame->data[2] + (size_t)y * m_frame->linesize[2];
            uint8_t* d = chroma + (size_t)y * cw * 2;
            int x = 0;
#if defined(__SSE2__)
            // Each step turns 16 U and 16 V bytes into 32 interleaved ones. With cw 40, two steps
            // cover 32 columns and the plain loop does the last 8.
            for (; x + 16 <= cw; x += 16) {
                __m128i a = _mm_loadu_si128((const __m128i*)(u + x));
                __m128i b = _mm_loadu_si128((const __m128i*)(v + x));
                _mm_storeu_si128((__m128i*)(d + 2 * x), _mm_unpacklo_epi8(a, b));
                _mm_storeu_si128((__m128i*)(d + 2 * x + 16), _mm_unpackhi_epi8(a, b));
            }
#endif
            for (; x < cw; x++) {
                d[2 * x] = u[x];
                d[2 * x + 1] = v[x];
            }
        }
        SBiPlanarPicture p;
        p.luma = m_frame->data[0];
        p.lumaPitch = m_frame->linesize[0];
        p.chroma = chroma;
        p.chromaPitch = cw * 2;
        p.width = w;
        p.height = h;
        p.fullRange = m_frame->color_range == AVCOL_RANGE_JPEG || m_frame->format == AV_PIX_FMT_YUVJ420P;
        // The picture's pointers hold only during this call: the chroma buffer goes back to the
        // pool next and DecodeSample then unreferences the frame that owns the luma.
        if (m_output) m_output->OnHardPicture(0, &p);
        ReturnPictureBuffer(chroma, room);
        return true;
    }

    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_pkt = nullptr;
    IH264HardOutput* m_output = nullptr;
    bool m_delivered = false;
};

class CScriptedHardSession : public IH264HardSession {
public:
    explicit CScriptedHardSession(std::shared_ptr<SHardScript> s) : m_script(std::move(s)) {}
    int Create(const uint8_t* sps, int spsLen, const uint8_t* pps, int ppsLen,
               IH264HardOutput* output) override {
        // Calls are counted from 1 in the shared script, so the numbering runs on across sessions
        // that use the same script.
        int n = ++m_script->creates;
        m_output = output;
        if (m_script->failCreate.count(n)) return -12911;
        return m_inner.Create(sps, spsLen, pps, ppsLen, output);
    }
    int DecodeSample(const uint8_t* data, int len) override {
        int n = ++m_script->decodes;
        // With failDecodeFrom at 5, the fifth and all later calls fail; zero or less turns this
        // off. A failing sample never reaches the inner decoder.
        if (m_script->failDecode.count(n) ||
            (m_script->failDecodeFrom > 0 && n >= m_script->failDecodeFrom)) {
            if (m_output) m_output->OnHardPicture(-12909, nullptr);
            return -12909;
        }
        return m_inner.DecodeSample(data, len);
    }
    void Invalidate() override { m_inner.Invalidate(); }

private:
    std::shared_ptr<SHardScript> m_script;
    CFFmpegHardSession m_inner;
    IH264HardOutput* m_output = nullptr;
};

std::mutex g_factoryLock;
std::function<IH264HardSession*()> g_factory;

} // namespace

IH264HardSession* NewFFmpegHardSession() { return new CFFmpegHardSession(); }

void DropParkedHardSessions() {
    AVCodecContext* old = nullptr;
    {
        SParkedDecoders& p = Parked();
        std::lock_guard<std::mutex> g(p.lock);
        old = p.ctx;
        p.ctx = nullptr;
        p.extradata.clear();
    }
    if (old) avcodec_free_context(&old);
}

bool HasParkedHardSession() {
    SParkedDecoders& p = Parked();
    std::lock_guard<std::mutex> g(p.lock);
    return p.ctx != nullptr;
}

IH264HardSession* NewScriptedHardSession(std::shared_ptr<SHardScript> script) {
    return new CScriptedHardSession(std::move(script));
}

void SetH264HardSessionFactory(std::function<IH264HardSession*()> factory) {
    std::lock_guard<std::mutex> g(g_factoryLock);
    g_factory = std::move(factory);
}

IH264HardSession* NewH264HardSession() {
    std::function<IH264HardSession*()> f;
    {
        std::lock_guard<std::mutex> g(g_factoryLock);
        // The factory is copied under the lock and called outside it, so a factory that itself
        // sets a new factory doesn't deadlock.
        f = g_factory;
    }
    return f ? f() : NewFFmpegHardSession();
}
