/*
 * Reads a media file through FFmpeg and returns its packets, still encoded, as video or audio
 * frames. Open picks the first stream of each kind and prepares an Annex B filter for H.264; the
 * Next methods then read a packet and describe it in m_frame. That one frame and the packets
 * behind it are reused, so a result holds only until the next read or Close. The video and audio
 * readers share one file position, and each discards the packets it passes over.
 */
#include "media/CFFMPEGFile.h"
#include "media/IsoBoxCheck.h"
#include "media/FFmpegLog.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}
#include "base/XLog.h"

CFFMPEGFile::CFFMPEGFile(const char* name) : CXMediaFile(name) {}

CFFMPEGFile::~CFFMPEGFile() { CFFMPEGFile::Close(); }

namespace {
// The context only carries the stream's parameters, such as size and sample format; no decoder is
// opened on it. Null means that allocation or copying failed, which the getters allow for.
AVCodecContext* OpenContext(AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (c && avcodec_parameters_to_context(c, st->codecpar) < 0) avcodec_free_context(&c);
    return c;
}
} // namespace

int CFFMPEGFile::Open() {
    XLOG_TRACE("CFFMPEGFile::Open[%s]\n", m_name.c_str());
    // Drops an earlier input first, so the indexes start at -1 and the loop below can take the
    // first stream of each kind.
    Close();
    const char* why = "";
    // Only an outright refusal stops here; any other result leaves the decision to FFmpeg.
    if (FILE_LIB::CheckIsoMediaFile(m_name.c_str(), &why) == FILE_LIB::ISO_BOX_REFUSED) {
        XLog_Message(6, 0, "SDK_LOG", "[SubMp4]damaged file refused before the demuxer: %s\n", why);
        return -99997;
    }
    if (avformat_open_input(&m_input, m_name.c_str(), nullptr, nullptr) < 0) {
        XLOG_TRACE("[SubMp4]open input file Error\n");
        m_input = nullptr;
        return -99997;
    }
    if (avformat_find_stream_info(m_input, nullptr) < 0) {
        XLOG_TRACE("[SubMp4]Could not find stream information\n");
        Close();
        return -100000;
    }
    FFmpegLogToLibraryLog();
    av_dump_format(m_input, 0, m_name.c_str(), 0);
    for (unsigned i = 0; i < m_input->nb_streams; ++i) {
        AVStream* st = m_input->streams[i];
        int kind = st->codecpar->codec_type;
        if (kind == AVMEDIA_TYPE_VIDEO && m_videoIndex < 0) {
            m_videoIndex = (int)i;
            m_videoCtx = OpenContext(st);
        } else if (kind == AVMEDIA_TYPE_AUDIO && m_audioIndex < 0) {
            m_audioIndex = (int)i;
            m_audioCtx = OpenContext(st);
        } else if (kind == AVMEDIA_TYPE_SUBTITLE && m_subIndex < 0) {
            m_subIndex = (int)i;
            m_subCtx = OpenContext(st);
        }
    }
    // The Annex B filter only takes H.264; other video (a still picture) passes as read.
    const AVBitStreamFilter* f = av_bsf_get_by_name("h264_mp4toannexb");
    if (f && m_videoIndex >= 0 &&
        m_input->streams[m_videoIndex]->codecpar->codec_id == AV_CODEC_ID_H264 &&
        av_bsf_alloc(f, &m_bsf) == 0) {
        avcodec_parameters_copy(m_bsf->par_in, m_input->streams[m_videoIndex]->codecpar);
        m_bsf->time_base_in = m_input->streams[m_videoIndex]->time_base;
        // If the filter cannot start it is dropped, and VideoFromPacket then passes packets as
        // they were read.
        if (av_bsf_init(m_bsf) < 0) av_bsf_free(&m_bsf);
    }
    m_packet = av_packet_alloc();
    m_filtered = av_packet_alloc();
    return 0;
}

// Also works on a file that is not open or only half open, since the FFmpeg free calls used
// without a test accept null pointers. Open and the destructor rely on this.
int CFFMPEGFile::Close() {
    if (m_input) avformat_close_input(&m_input);
    avcodec_free_context(&m_videoCtx);
    avcodec_free_context(&m_audioCtx);
    avcodec_free_context(&m_subCtx);
    if (m_bsf) av_bsf_free(&m_bsf);
    av_packet_free(&m_packet);
    av_packet_free(&m_filtered);
    m_videoIndex = m_audioIndex = m_subIndex = -1;
    return CXMediaFile::Close();
}

int CFFMPEGFile::GetWidth() {
    if (!m_videoCtx) return 0;
    // The coded size may include padding and so exceed the visible one; the visible size is the
    // fallback.
    return m_videoCtx->coded_width > 0 ? m_videoCtx->coded_width : (m_videoCtx->width > 0 ? m_videoCtx->width : 0);
}

int CFFMPEGFile::GetHeight() {
    if (!m_videoCtx) return 0;
    return m_videoCtx->coded_height > 0 ? m_videoCtx->coded_height : (m_videoCtx->height > 0 ? m_videoCtx->height : 0);
}

int64_t CFFMPEGFile::GetDuration() { return m_input ? m_input->duration : 0; }

// Cuts the average to a whole number, so 30000/1001 gives 29. A real rate is kept for later calls,
// but the fallback of 25 is not.
int CFFMPEGFile::GetFrameRate() {
    if (m_frameRate > 0) return m_frameRate;
    if (!m_input || m_videoIndex < 0) return 25;
    AVRational r = m_input->streams[m_videoIndex]->avg_frame_rate;
    int rate = r.den > 0 ? r.num / r.den : 0;
    if (rate <= 0) return 25;
    m_frameRate = rate;
    return rate;
}

int64_t CFFMPEGFile::GetVideoFrameCount() {
    if (!m_input || m_videoIndex < 0) return 0;
    int64_t n = m_input->streams[m_videoIndex]->nb_frames;
    return n > 0 ? n : 0;
}

int64_t CFFMPEGFile::GetAudioFrameCount() {
    if (!m_input || m_audioIndex < 0) return 0;
    int64_t n = m_input->streams[m_audioIndex]->nb_frames;
    return n > 0 ? n : 0;
}

// Releases the previous packet before reading, which ends the life of any frame that points into
// it. Null stands for end of file and read errors alike.
AVPacket* CFFMPEGFile::ReadPacket() {
    if (!m_input || !m_packet) return nullptr;
    av_packet_unref(m_packet);
    if (av_read_frame(m_input, m_packet) < 0) return nullptr;
    return m_packet;
}

AVPacket* CFFMPEGFile::ReadVideoPacket() {
    if (m_videoIndex < 0) return nullptr;
    for (AVPacket* p; (p = ReadPacket());)
        if (p->stream_index == m_videoIndex) return p;
    return nullptr;
}

AVPacket* CFFMPEGFile::ReadAudioPacket() {
    if (m_audioIndex < 0) return nullptr;
    for (AVPacket* p; (p = ReadPacket());)
        if (p->stream_index == m_audioIndex) return p;
    return nullptr;
}

// Scales a packet's position in its stream to the container's duration in microseconds. For a
// container of 10000000 and a stream of 900000 ticks starting at 0, pts 450000 gives 5000000.
// Missing durations and a dts of 0 or less give 0.
int64_t CFFMPEGFile::PacketTime(AVStream* st, AVPacket* pkt) {
    if (!m_input || !st || !pkt || pkt->dts <= 0 || st->duration <= 0) return 0;
    int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    int64_t pts = pkt->pts == AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    // 128-bit product: a long container duration times a late packet overflows 64 bits.
    return (int64_t)((__int128)m_input->duration * (pts + start) / st->duration);
}

int64_t CFFMPEGFile::GetVideoPacketTime() {
    if (m_videoIndex < 0) return 0;
    return PacketTime(m_input->streams[m_videoIndex], m_packet);
}

int64_t CFFMPEGFile::GetAudioPacketTime(AVPacket* pkt) {
    if (m_audioIndex < 0) return 0;
    return PacketTime(m_input->streams[m_audioIndex], pkt);
}

// Describes the packet in m_packet, after the filter has replaced H.264 length fields with start
// codes. Returns null if the filter fails or has no output yet.
FRAME_INFO* CFFMPEGFile::VideoFromPacket() {
    const unsigned char* data = m_packet->data;
    int size = m_packet->size;
    if (m_bsf) {
        av_packet_unref(m_filtered);
        // The filter takes over the reference it is sent, so it gets a second one. m_packet stays
        // intact for the key flag and the time read below.
        if (av_packet_ref(m_filtered, m_packet) < 0) return nullptr;
        if (av_bsf_send_packet(m_bsf, m_filtered) < 0) {
            av_packet_unref(m_filtered);
            return nullptr;
        }
        if (av_bsf_receive_packet(m_bsf, m_filtered) < 0) return nullptr;
        data = m_filtered->data;
        size = m_filtered->size;
    }
    if (!data || size <= 0) return nullptr;
    FRAME_INFO* f = m_frame.Get();
    f->SetData(nullptr);
    // The frame borrows the packet's bytes and does not copy them.
    f->pFrame = f->pPayload = const_cast<unsigned char*>(data);
    f->nFrameLength = f->nPayloadLength = size;
    f->nType = EMFT_VIDEO;
    f->nCodec = EMC_H264;
    f->nSubType = m_packet->flags == AV_PKT_FLAG_KEY ? EMFS_KEY : EMFS_P;
    f->nWidth = GetWidth();
    f->nHeight = GetHeight();
    f->nFrameRate = GetFrameRate();
    f->nYear = f->nMonth = f->nDay = f->nHour = f->nMinute = f->nSecond = 0;
    // Microseconds become milliseconds.
    f->nTimeStamp = GetVideoPacketTime() / 1000;
    if (size > 100) ++m_bigFrames;
    return f;
}

FRAME_INFO* CFFMPEGFile::AudioFromPacket() {
    if (!m_packet->data || m_packet->size <= 0 || !m_audioCtx) return nullptr;
    static const int kBits[10] = {16, 16, 32, 32, 16, 16, 16, 32, 16, 32};
    FRAME_INFO* f = m_frame.Get();
    f->SetData(nullptr);
    f->pFrame = f->pPayload = m_packet->data;
    f->nFrameLength = f->nPayloadLength = m_packet->size;
    f->nType = EMFT_AUDIO;
    f->nCodec = 100;
    f->nSubType = (int32_t)m_audioCtx->codec_id;
    f->nChannels = m_audioCtx->ch_layout.nb_channels;
    f->nSamplesPerSecond = m_audioCtx->sample_rate;
    int fmt = (int)m_audioCtx->sample_fmt;
    // Indexed by FFmpeg's sample format number; an unset format, which is -1, or one past the
    // table counts as 16.
    f->nBitsPerSample = fmt >= 0 && fmt < 10 ? kBits[fmt] : 16;
    f->nTimeStamp = GetAudioPacketTime(m_packet) / 1000;
    return f;
}

FRAME_INFO* CFFMPEGFile::NextVideoFrame() { return ReadVideoPacket() ? VideoFromPacket() : nullptr; }

FRAME_INFO* CFFMPEGFile::NextAudioFrame() { return ReadAudioPacket() ? AudioFromPacket() : nullptr; }

// Returns packets in file order. Null does not always mean the end: a packet of another stream,
// such as subtitles, or one that could not be turned into a frame gives null too.
FRAME_INFO* CFFMPEGFile::NextFrame() {
    AVPacket* p = ReadPacket();
    if (!p) return nullptr;
    if (p->stream_index == m_videoIndex) return VideoFromPacket();
    if (p->stream_index == m_audioIndex) return AudioFromPacket();
    return nullptr;
}
