/*
 * Plays a movie as a series of still pictures: a clock gives the position and a decoder is asked
 * for the picture there. The decoder takes a file through FFmpeg to an RGB QImage, seeking and
 * decoding forward afresh for each request, so no request depends on the one before. The player
 * stores a base position, the time it was taken and a rate, and works out the current position
 * from them. Whatever changes the rate or ends play must therefore first fold the elapsed time
 * into the base. Single thumbnails use a decoder of their own.
 */
#include "playback/MoviePlayer.h"
#include <QLabel>
#include <QPainter>
#include <cmath>
#include "TeskSDK/TeskSDK.h"
#include "shell/PictureFit.h"
#include "shell/UiTimer.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// One open file: demuxer, video decoder and the conversion to RGB pictures.
class Decoder {
public:
    ~Decoder() { close(); }
    bool open(const QString& path) {
        // A decoder can be opened again, so whatever an earlier file left is released first.
        close();
        const QByteArray p = path.toUtf8();
        // A file whose boxes declare more than it holds never reaches the demuxer.
        if (TESK_MediaFileCheck(p.constData()) != 0) return false;
        if (avformat_open_input(&m_fmt, p.constData(), nullptr, nullptr) < 0) return false;
        // The comma expression releases what has been opened so far and then yields false, so a
        // failed open leaves the decoder closed.
        if (avformat_find_stream_info(m_fmt, nullptr) < 0) return close(), false;
        m_stream = av_find_best_stream(m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_stream < 0) return close(), false;
        AVStream* st = m_fmt->streams[m_stream];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) return close(), false;
        m_ctx = avcodec_alloc_context3(codec);
        if (!m_ctx || avcodec_parameters_to_context(m_ctx, st->codecpar) < 0 || avcodec_open2(m_ctx, codec, nullptr) < 0)
            return close(), false;
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        // The container's duration counts in AV_TIME_BASE units (microseconds), so 2500000 gives
        // 2.5 s. Only when it is missing is the stream's own duration used, which counts in the
        // stream's time base. If both are missing, m_duration stays 0.
        if (m_fmt->duration > 0) m_duration = double(m_fmt->duration) / AV_TIME_BASE;
        else if (st->duration > 0) m_duration = st->duration * av_q2d(st->time_base);
        return m_frame && m_packet;
    }
    // Works at any stage of opening and when called twice: the FFmpeg free functions take the
    // address of the pointer, accept null and leave null behind. sws_freeContext takes the pointer
    // itself, so m_sws has to be nulled by hand.
    void close() {
        if (m_sws) sws_freeContext(m_sws);
        m_sws = nullptr;
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_ctx);
        if (m_fmt) avformat_close_input(&m_fmt);
        m_stream = -1;
        m_duration = 0;
    }
    double duration() const { return m_duration; }
    // The first picture at or after the key frame before t; null at the end or on errors.
    QImage pictureAt(double t) {
        if (!m_fmt) return QImage();
        AVStream* st = m_fmt->streams[m_stream];
        // Seconds become ticks of the stream's time base: 2.5 s at 1/90000 gives 225000. Negative
        // times count as 0.
        const int64_t ts = int64_t(std::max(0.0, t) / av_q2d(st->time_base));
        if (av_seek_frame(m_fmt, m_stream, ts, AVSEEK_FLAG_BACKWARD) < 0) return QImage();
        // The decoder still holds frames and references from the old position; without the flush
        // they would come out first after the seek.
        avcodec_flush_buffers(m_ctx);
        QImage best;
        // Decode forward until the picture that covers t (bounded: a few seconds of frames).
        for (int n = 0; n < 600; ++n) {
            QImage img;
            double pts = 0;
            if (!next(img, pts)) break;
            best = img;
            // Stops at the first picture at or after t, with 1 ms allowed for rounding. At 25
            // pictures a second and t = 1.01, the pictures at 0.96 and 1.00 are passed over and
            // 1.04 is returned. If decoding ends earlier, the last picture reached is the result.
            if (pts + 1e-3 >= t) break;
        }
        return best;
    }

private:
    // Takes one picture from the decoder, feeding it packets for as long as it answers EAGAIN.
    // Packets of other streams are read and dropped. False means the end, an error or a frame that
    // could not be converted.
    bool next(QImage& out, double& pts) {
        while (true) {
            const int r = avcodec_receive_frame(m_ctx, m_frame);
            if (r == 0) {
                pts = m_frame->best_effort_timestamp == AV_NOPTS_VALUE
                          ? 0
                          : m_frame->best_effort_timestamp * av_q2d(m_fmt->streams[m_stream]->time_base);
                out = convert();
                av_frame_unref(m_frame);
                return !out.isNull();
            }
            if (r != AVERROR(EAGAIN)) return false;
            if (av_read_frame(m_fmt, m_packet) < 0) {
                // At the end of the file a null packet makes the decoder give up the frames it
                // still holds back. The first of them is stamped with the duration, so pictureAt
                // stops there for a t inside the file.
                avcodec_send_packet(m_ctx, nullptr);
                if (avcodec_receive_frame(m_ctx, m_frame) != 0) return false;
                out = convert();
                pts = m_duration;
                av_frame_unref(m_frame);
                return !out.isNull();
            }
            if (m_packet->stream_index == m_stream) avcodec_send_packet(m_ctx, m_packet);
            av_packet_unref(m_packet);
        }
    }
    QImage convert() {
        const int w = m_frame->width, h = m_frame->height;
        if (w <= 0 || h <= 0) return QImage();
        // Width and height stay the same, so only the pixel format is converted. The cached
        // context is reused until the size or format of the frames changes.
        m_sws = sws_getCachedContext(m_sws, w, h, AVPixelFormat(m_frame->format), w, h, AV_PIX_FMT_RGB32,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_sws) return QImage();
        QImage img(w, h, QImage::Format_RGB32);
        uint8_t* dst[1] = {img.bits()};
        // The image's own line length is passed, so the scaler steps through the rows as QImage
        // lays them out.
        int stride[1] = {int(img.bytesPerLine())};
        sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, h, dst, stride);
        return img;
    }

    AVFormatContext* m_fmt = nullptr;
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    int m_stream = -1;
    double m_duration = 0;
};

// The FFmpeg player: a clock on the timer interface moves the position by rate x elapsed
// time; each tick shows the picture of the position (one seek-and-decode, so backwards and
// fast play cost the same as forwards).
class FfmpegMoviePlayer : public IMoviePlayer {
public:
    // 25 ticks a second. This sets only how often the picture is renewed; the speed of play comes
    // from the elapsed time.
    static constexpr int kTickMs = 40;
    FfmpegMoviePlayer() : m_view(new PictureFitView) { m_view->setObjectName(QStringLiteral("moviePlayerView")); }
    ~FfmpegMoviePlayer() override {
        // The timer's callback uses this object and its view, so it goes first. The view may
        // already have been deleted by a parent widget; the guarded pointer is then null and the
        // delete does nothing.
        m_timer.reset();
        delete m_view.data();
    }
    // Starts the new file at 0 and carries on playing if the player was playing. play() takes a
    // fresh clock time, so the time spent opening is not counted as playback.
    bool open(const QString& path) override {
        const bool was = m_playing;
        pause();
        m_pos = 0;
        const bool ok = m_dec.open(path);
        show();
        if (was) play();
        return ok;
    }
    void play() override {
        if (m_playing) return;
        m_playing = true;
        m_last = TimerHost()->nowMs();
        m_timer = std::make_unique<UiTimer>(kTickMs, true, [this] { tick(); });
    }
    void pause() override {
        // Must come before m_playing is cleared, because now() adds the elapsed time only while
        // the flag is set.
        if (m_playing) advance();
        m_playing = false;
        m_timer.reset();
    }
    void stop() override {
        pause();
        m_pos = 0;
        show();
    }
    double currentPlaybackTime() const override { return now(); }
    void setCurrentPlaybackTime(double s) override {
        m_pos = s;
        // Restarts the elapsed time with the new position; otherwise the time played before the
        // jump would be added on top of it.
        m_last = TimerHost()->nowMs();
        show();
    }
    double duration() const override { return m_dec.duration(); }
    void setCurrentPlaybackRate(float r) override {
        // Time already played is counted at the old rate: 4 s at rate 1 followed by 1 s at rate 2
        // gives position 6, not 10.
        if (m_playing) advance();
        m_rate = r;
    }
    float currentPlaybackRate() const override { return m_rate; }
    // Shares the decoder with playback. That does not disturb the position, since each tick seeks
    // for itself.
    QImage thumbnailAt(double s) override { return m_dec.pictureAt(s); }
    QWidget* view() override { return m_view; }

private:
    // The position from the last change on: ticks only read it, so no rounding piles up.
    double now() const { return m_playing ? m_pos + double(TimerHost()->nowMs() - m_last) / 1000.0 * m_rate : m_pos; }
    void advance() {
        // now() still needs the old m_last here, so the position is taken before the clock time is
        // renewed.
        m_pos = now();
        m_last = TimerHost()->nowMs();
    }
    void tick() { show(); }
    void show() {
        if (!m_view) return;
        const double d = m_dec.duration();
        if (d <= 0) return;
        // Only the time used for the picture is clamped to the file; m_pos itself may lie outside
        // it.
        m_view->setPicture(m_dec.pictureAt(std::clamp(now(), 0.0, d)));
    }

    Decoder m_dec;
    QPointer<PictureFitView> m_view;
    std::unique_ptr<UiTimer> m_timer;
    bool m_playing = false;
    double m_pos = 0;
    float m_rate = 1;
    // Clock time in milliseconds at which m_pos was taken; it has a meaning only while playing.
    int64_t m_last = 0;
};

MoviePlayer::Maker& TheMaker() {
    static MoviePlayer::Maker m;
    return m;
}

} // namespace

std::unique_ptr<IMoviePlayer> MoviePlayer::make() {
    if (TheMaker()) return TheMaker()();
    return std::make_unique<FfmpegMoviePlayer>();
}

void MoviePlayer::setMakerForTests(Maker m) { TheMaker() = std::move(m); }

QImage MoviePlayer::thumbnail(const QString& path, double seconds) {
    Decoder d;
    if (!d.open(path)) return QImage();
    return d.pictureAt(seconds);
}
