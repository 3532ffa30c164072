/*
 * Stores H.264 frames and sound from a device in a media file through libavformat: video and AAC
 * go in as they come, other sound it can decode is re-encoded. Bytes given to Write are cut into
 * frames by the parser and handed to WriteFrame. While m_videoId is negative, WriteFrame sends
 * frames to Buffer, which holds them until enough is known about both tracks; CreateFile then
 * writes the header and replays the queue through WriteFrame. Mux errors only set m_writeError and
 * m_noSpace on the way, and Close turns them into its result. Open has to come first, because
 * Close does nothing on an object that is not open.
 */
#include "media/CFFMpegMp4.h"
#include <cstdio>
#include <cstring>
#include "base/XLog.h"
#include "media/CAudioDec.h"
#include "media/XStreamParser.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace FILE_LIB {

namespace {

// Open halves this, as a sample takes two bytes: room for 250000 samples is reserved up front.
constexpr int kPcmBufferBytes = 500000;

// Whole seconds from the frame's calendar fields; WriteFrame keeps the value of the latest usable
// key frame as m_startTime.
int64_t FrameSeconds(const FRAME_INFO* f) {
    return MediaFrame::LocalToMs(f->nYear, f->nMonth, f->nDay, f->nHour, f->nMinute, f->nSecond) / 1000;
}

// Every sample of one decoded block as interleaved 16-bit PCM.
void ToS16(const AVFrame* fr, std::vector<int16_t>& out) {
    const int ch = fr->ch_layout.nb_channels;
    const int n = fr->nb_samples;
    out.resize((size_t)n * (size_t)ch);
    // Limits before the cast, since converting a float outside the 16-bit range is undefined. 1.0
    // gives 32767 and 0.5 gives 16383, the fraction being cut off.
    auto clip = [](float v) { return (int16_t)(v > 1.f ? 32767 : v < -1.f ? -32768 : v * 32767.f); };
    for (int s = 0; s < n; ++s) {
        for (int c = 0; c < ch; ++c) {
            int16_t v = 0;
            // Packed formats keep all channels in data[0] at s * ch + c; planar ones have one
            // plane per channel, reached by extended_data because data[] has only a fixed number
            // of entries.
            switch (fr->format) {
            case AV_SAMPLE_FMT_S16: v = ((const int16_t*)fr->data[0])[s * ch + c]; break;
            case AV_SAMPLE_FMT_S16P: v = ((const int16_t*)fr->extended_data[c])[s]; break;
            case AV_SAMPLE_FMT_FLT: v = clip(((const float*)fr->data[0])[s * ch + c]); break;
            case AV_SAMPLE_FMT_FLTP: v = clip(((const float*)fr->extended_data[c])[s]); break;
            case AV_SAMPLE_FMT_S32: v = (int16_t)(((const int32_t*)fr->data[0])[s * ch + c] >> 16); break;
            case AV_SAMPLE_FMT_S32P: v = (int16_t)(((const int32_t*)fr->extended_data[c])[s] >> 16); break;
            // Unsigned 8-bit sound rests at 128: 128 becomes 0, 255 becomes 32512 and 0 becomes
            // -32768.
            case AV_SAMPLE_FMT_U8: v = (int16_t)((((const uint8_t*)fr->data[0])[s * ch + c] - 128) << 8); break;
            // A format not listed turns into silence of the same length, so the sound after it
            // keeps its place in time.
            default: break;
            }
            out[(size_t)s * (size_t)ch + (size_t)c] = v;
        }
    }
}

} // namespace

CFFMpegMp4::CFFMpegMp4(const char* fileName) : CMediaFile(fileName) {
    XLog_Message(3, 0, "SDK_LOG", "CFFMpegMp4[%s]\n", m_fileName.c_str());
}

// Close comes first because it may still write frames left in the parser or the queue. The calls
// after it cover the case where Close returned early.
CFFMpegMp4::~CFFMpegMp4() {
    Close();
    CloseOutput();
    DropQueue();
    delete m_parser;
    m_parser = nullptr;
}

// These are only starting values: Buffer replaces rate and channels with those of the audio frames
// it sees. A positive rate set here lets the file be created at the first key frame, without
// waiting for sound.
int CFFMpegMp4::SetAudioFormat(int bits, int sampleRate, int channels) {
    m_bits = bits;
    m_sampleRate = sampleRate;
    m_channels = channels;
    return 0;
}

// Only resets state; no file is touched until CreateFile has a key frame to describe the video
// track.
int CFFMpegMp4::Open() {
    // An output still open is finished before the ids are reset below, because CloseOutput writes
    // the trailer only while m_videoId is valid.
    if (m_out) CloseOutput();
    DropQueue();
    m_videoId = m_audioId = -1;
    delete m_parser;
    m_parser = nullptr;
    m_written = 0;
    m_pcm.reserve(kPcmBufferBytes / 2);
    m_startTime = 0;
    m_waitKey = true;
    m_keysSeen = 0;
    m_videoWritten = m_audioWritten = 0;
    m_anyWritten = false;
    m_writeError = false;
    m_noSpace = false;
    m_opened = true;
    return 0;
}

// m_firstKey is a bare pointer to a frame that the queue keeps alive, so the two must be cleared
// together.
void CFFMpegMp4::DropQueue() {
    m_queue.clear();
    m_firstKey = nullptr;
}

void CFFMpegMp4::Buffer(FRAME_INFO* f) {
    // Without size or frame rate a video frame cannot describe a track, so it is dropped before it
    // can count as a key frame.
    if (f->IsVideo() && (f->nWidth <= 0 || f->nHeight <= 0 || f->nFrameRate == 0)) return;
    if (f->IsKeyFrame()) ++m_keysSeen;
    if (f->nType == EMFT_AUDIO) {
        m_sampleRate = f->nSamplesPerSecond;
        m_channels = f->nChannels;
    }
    // Sound before the first key frame has no picture to go with: keeping it would start the
    // sound track ahead of the picture. Its rate still counts for the file's audio track.
    if (m_keysSeen > 0) {
        auto copy = MakeRef<FRAME_INFO>();
        copy->CopyFrom(f);
        m_queue.push_back(copy);
        // Only the first held key frame sets the track's size and rate; CreateFile later takes SPS
        // and PPS from the same frame.
        if (f->IsKeyFrame() && !m_firstKey) {
            m_firstKey = copy.Get();
            m_width = f->nWidth;
            m_height = f->nHeight;
            m_frameRate = f->nFrameRate;
        }
    }
    // The tracks are fixed once the header is written, so creation waits for the audio rate, but
    // not forever. With one key frame and no sound, the 61st held frame starts the file; a second
    // key frame starts it sooner.
    if (m_keysSeen >= 2 || (m_keysSeen == 1 && (m_sampleRate > 0 || m_queue.size() > 60))) {
        CreateFile();
    } else if (m_keysSeen == 0 && m_queue.size() > MAX_HELD_FRAMES) {
        DropQueue();
        CloseOutput();
    }
}

// Turns the held frames into a file: checks the key frame, opens the output, adds both tracks,
// writes the header, then replays the queue. m_videoId is valid only after AddVideoStream
// succeeds, which is what makes WriteFrame stop buffering.
void CFFMpegMp4::CreateFile() {
    m_videoId = m_audioId = -1;
    m_waitKey = true;
    // A first key frame without SPS and PPS cannot give the video track its codec data:
    // nothing is created, what was held is dropped and later frames start again.
    int ul = 0, sl = 0;
    if (!m_firstKey ||
        !FindNalUnit(m_firstKey->pPayload, (int)m_firstKey->nPayloadLength, 7, &ul, &sl) ||
        !FindNalUnit(m_firstKey->pPayload, (int)m_firstKey->nPayloadLength, 8, &ul, &sl)) {
        XLog_Message(3, 0, "SDK_LOG", "mp4 first key frame without SPS/PPS\n");
        DropQueue();
        // Back to zero, so Buffer again ignores frames until a new key frame arrives.
        m_keysSeen = 0;
        return;
    }
    std::remove(m_fileName.c_str());
    AVFormatContext* out = nullptr;
    // A download writes to "<name>.part": the format comes from the name before that.
    std::string formatName = m_fileName;
    // "cam.mp4.part" is cut by the five characters of ".part" to "cam.mp4"; with the suffix left
    // on, the extension would not lead to the MP4 muxer. The output itself keeps the full name.
    if (EndsWithNoCase(formatName.c_str(), ".part")) formatName.resize(formatName.size() - 5);
    const AVOutputFormat* fmt = av_guess_format(nullptr, formatName.c_str(), nullptr);
    if (fmt) avformat_alloc_output_context2(&out, fmt, nullptr, m_fileName.c_str());
    if (!out) {
        XLog_Message(3, 0, "SDK_LOG", "mp4 Could not deduce output format from file extension: using MPEG. \n");
        avformat_alloc_output_context2(&out, nullptr, "mpeg", m_fileName.c_str());
    }
    if (!out) return;
    // Formats with AVFMT_NOFILE do their own input and output and must not be given a pb.
    if (!(out->oformat->flags & AVFMT_NOFILE)) {
        if (avio_open(&out->pb, m_fileName.c_str(), AVIO_FLAG_WRITE) < 0) {
            XLog_Message(3, 0, "SDK_LOG", "mp4 could not open '%s'\n", m_fileName.c_str());
            avformat_free_context(out);
            return;
        }
    }
    XLog_Message(3, 0, "SDK_LOG", "mp4 FF_Create successfull '%s'\n", m_fileName.c_str());
    // Must be set before the tracks are added, as both Add methods work on m_out.
    m_out = out;
    const bool video = AddVideoStream(m_firstKey);
    int rate = m_sampleRate, ch = m_channels;
    // No sound has been seen yet, but a track cannot be added after the header, so one is prepared
    // for 8000 Hz mono. WriteAudio later lets in only frames of that rate.
    if (rate < 1) {
        rate = 8000;
        ch = 1;
    }
    if (ch < 1) ch = 1;
    AddAudioStream(m_bits, rate, ch);
    if (!video) {
        DropQueue();
        CloseOutput();
        std::remove(m_fileName.c_str());
        return;
    }
    // The muxer may replace the streams' time bases here, which is why the packet writers read
    // st->time_base again instead of relying on the values set earlier.
    const int hr = avformat_write_header(m_out, nullptr);
    if (hr < 0) {
        XLog_Message(3, 0, "SDK_LOG", "mp4 Error occurred when opening output file");
        DropQueue();
        // The file is removed and made again by later frames: nothing of it stays damaged.
        // Only a full disk is remembered, so that the end can say why nothing was stored.
        const bool damaged = m_writeError;
        MuxError(hr);
        const bool full = m_noSpace;
        CloseOutput();
        // CloseOutput can report errors of its own for this file, which is removed next, so both
        // flags are put back to what they were before it.
        m_writeError = damaged;
        m_noSpace = full;
        std::remove(m_fileName.c_str());
        return;
    }
    // From here on CloseOutput writes a trailer and FreeAudio flushes the encoder; before the
    // header neither is allowed.
    m_headerWritten = true;
    // Its frame is released in the loop below, so the pointer must not outlive it.
    m_firstKey = nullptr;
    std::deque<XAutoRef<FRAME_INFO>> held;
    // With m_videoId set, WriteFrame now writes these frames instead of queueing them again.
    // Resetting each reference after its write lets memory go step by step.
    held.swap(m_queue);
    for (auto& f : held) {
        WriteFrame(f.Get());
        f.Reset();
    }
}

// Describes the video track from the SPS and PPS in the key frame. Returning false leaves
// m_videoId at -1, and CreateFile then discards the output.
bool CFFMpegMp4::AddVideoStream(FRAME_INFO* key) {
    int spsLen = 0, spsStart = 0, ppsLen = 0, ppsStart = 0;
    const unsigned char* sps = FindNalUnit(key->pPayload, (int)key->nPayloadLength, 7, &spsLen, &spsStart);
    const unsigned char* pps = FindNalUnit(key->pPayload, (int)key->nPayloadLength, 8, &ppsLen, &ppsStart);
    if (!sps || !pps) {
        m_waitKey = true;
        return false;
    }
    const AVCodecID id = m_out->oformat->video_codec == AV_CODEC_ID_NONE ? AV_CODEC_ID_H264 : m_out->oformat->video_codec;
    AVStream* st = avformat_new_stream(m_out, nullptr);
    if (!st) {
        XLog_Message(3, 0, "SDK_LOG", "mp4 could not allocate stream \n");
        return false;
    }
    st->id = (int)m_out->nb_streams - 1;
    AVCodecParameters* par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    // The device's H.264 is stored as it comes, whatever the format's default codec is.
    par->codec_id = id == AV_CODEC_ID_H264 ? id : AV_CODEC_ID_H264;
    par->bit_rate = 10000;
    par->width = m_width;
    par->height = m_height;
    par->format = AV_PIX_FMT_YUV420P;
    // One tick per frame to begin with, 1/25 when the rate is unknown; the muxer may choose a
    // finer base.
    st->time_base = AVRational{1, m_frameRate > 0 ? m_frameRate : 25};
    st->avg_frame_rate = AVRational{m_frameRate > 0 ? m_frameRate : 25, 1};
    const int extra = spsLen + ppsLen;
    // Allocated with FFmpeg's own allocator because the stream's parameters own it and free it
    // with the context. FFmpeg requires the zeroed padding behind it, which is not counted in
    // extradata_size.
    par->extradata = (uint8_t*)av_mallocz((size_t)extra + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!par->extradata) return false;
    std::memcpy(par->extradata, sps, (size_t)spsLen);
    std::memcpy(par->extradata + spsLen, pps, (size_t)ppsLen);
    par->extradata_size = extra;
    m_videoId = st->index;
    XLog_Message(3, 0, "SDK_LOG", "mp4 %s\n", "FF_AddVideoStream");
    return true;
}

bool CFFMpegMp4::AddAudioStream(int bits, int rate, int channels) {
    XLog_Message(3, 0, "SDK_LOG", "mp4 FF_AddAudioStream nBitsPerSample[%d] nSamplesPerSecond[%d], nChannels[%d]\n",
                 bits, rate, channels);
    const AVCodecID id = m_out->oformat->audio_codec == AV_CODEC_ID_NONE ? AV_CODEC_ID_AAC : m_out->oformat->audio_codec;
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) {
        XLog_Message(3, 0, "SDK_LOG", "mp4 could not find encoder for '%s' \n", avcodec_get_name(id));
        return false;
    }
    XLog_Message(3, 0, "SDK_LOG", "mp4 audio codec_id '%d' \n", (int)id);
    AVStream* st = avformat_new_stream(m_out, nullptr);
    if (!st) {
        XLog_Message(3, 0, "SDK_LOG", "mp4 could not allocate stream \n");
        return false;
    }
    st->id = (int)m_out->nb_streams - 1;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    if (!enc) return false;
    // The encoder's first listed sample format is taken, and EncodePcm converts its 16-bit input
    // to it.
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    enc->bit_rate = 64000;
    enc->sample_rate = rate;
    av_channel_layout_default(&enc->ch_layout, channels);
    // Lets encoders that FFmpeg marks as experimental be opened too.
    enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    enc->time_base = AVRational{1, rate};
    // Formats such as MP4 keep the codec setup in the file header rather than in the packets. The
    // flag must be set before avcodec_open2, which then fills the extradata copied to the stream
    // below.
    if (m_out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int r = avcodec_open2(enc, codec, nullptr);
    if (r < 0) {
        XLog_Message(3, 0, "SDK_LOG", "mp4 could not open audio codec[%d]\n", r);
        avcodec_free_context(&enc);
        return false;
    }
    avcodec_parameters_from_context(st->codecpar, enc);
    st->time_base = AVRational{1, rate};
    m_aacEnc = enc;
    // A frame size of 0 means the encoder takes blocks of any length; 1024 samples are used then.
    // EncodePcm and the audio timestamps both build on this number.
    m_encSamples = enc->frame_size > 0 ? enc->frame_size : 1024;
    m_audioId = st->index;
    XLog_Message(3, 0, "SDK_LOG", "mp4 %s\n", "FF_AddAudioStream");
    return true;
}

// The result is the low 32 bits of m_startTime, neither a byte count nor an error: a failed write
// shows up in Close.
int CFFMpegMp4::Write(const void* data, int len) {
    if (len > 0) m_written += (uint64_t)len;
    if (!data || len <= 0) return (int)(uint32_t)m_startTime;
    // The parser is kept between calls, so a frame may be spread over several pieces of data.
    if (!m_parser) m_parser = new XStreamParser();
    m_parser->PushData((const unsigned char*)data, len);
    while (auto f = XAutoRef<FRAME_INFO>::Adopt(m_parser->GetNextFrame())) WriteFrame(f.Get());
    return (int)(uint32_t)m_startTime;
}

// Frames are checked and queued while there is no video track, and written straight away
// afterwards. Returns -1 for an unusable frame, otherwise 0 or the start time.
int CFFMpegMp4::WriteFrame(FRAME_INFO* f) {
    if (m_videoId < 0) {
        if (f && (f->nType == EMFT_VIDEO || f->nType == EMFT_AUDIO) && f->pPayload && f->nPayloadLength > 0 &&
            f->nPayloadLength <= MAX_FRAME_BYTES)
            Buffer(f);
        return 0;
    }
    if (!f || !m_out || !f->pPayload || f->nPayloadLength < 1 || f->nPayloadLength > MAX_FRAME_BYTES) {
        // A frame is missing from the sequence now, and later ones may refer to it, so video
        // pauses until the next key frame.
        m_waitKey = true;
        return -1;
    }
    if (f->IsKeyFrame()) {
        if (f->nWidth <= 0 || f->nHeight <= 0 || f->nFrameRate == 0) {
            m_waitKey = true;
            return 0;
        }
        m_waitKey = false;
        if (m_width <= 0 || m_height <= 0) {
            m_width = f->nWidth;
            m_height = f->nHeight;
        }
        m_frameRate = f->nFrameRate;
        m_startTime = FrameSeconds(f);
    }
    if (f->IsVideo()) {
        // Only video waits for a key frame; sound goes on meanwhile.
        if (!m_waitKey) WriteVideoPacket(f);
    } else if (f->nType == EMFT_AUDIO) {
        if (WriteAudio(f) < 0) return -1;
    }
    return (int)(uint32_t)m_startTime;
}

void CFFMpegMp4::WriteVideoPacket(FRAME_INFO* f) {
    if (m_videoId < 0) {
        XLog_Message(3, 0, "SDK_LOG", "mp4 _nVideoId less than 0");
        return;
    }
    AVStream* st = m_out->streams[m_videoId];
    int64_t ticks = 10000;
    // Ticks per second of the track's time base, e.g. 12800 for 1/12800.
    if (st->time_base.num > 0 && st->time_base.den > 0) ticks = st->time_base.den / st->time_base.num;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return;
    if (av_new_packet(pkt, (int)f->nPayloadLength) < 0) {
        av_packet_free(&pkt);
        return;
    }
    std::memcpy(pkt->data, f->pPayload, (size_t)f->nPayloadLength);
    if (f->IsKeyFrame()) pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->stream_index = m_videoId;
    // Time comes from the count of stored frames, not from the device's clock: with 12800 ticks
    // and 25 frames a second, the frame after three stored ones gets 3 * 12800 / 25 = 1536. Equal
    // pts and dts mean frames are shown in the order they are stored.
    pkt->pts = pkt->dts = m_frameRate > 0 ? (int64_t)m_videoWritten * ticks / m_frameRate : 0;
    const int r = av_interleaved_write_frame(m_out, pkt);
    // The interleaving call has taken over the packet's data, even on failure, so only the empty
    // shell is freed here.
    av_packet_free(&pkt);
    if (r < 0) {
        XLog_Message(3, 0, "SDK_LOG", "mp4 cannot write frame[%d]\n", r);
        MuxError(r);
        return;
    }
    // Counted only after success, so a failed frame leaves no gap in the timestamps.
    ++m_videoWritten;
    m_anyWritten = true;
    XLog_Message(3, 0, "SDK_LOG", "mp4 write video frame[%d]\n", m_videoWritten);
}

// Takes both stripped AAC from the device and packets from the encoder, and stamps them the same
// way.
void CFFMpegMp4::WriteAudioPacket(const uint8_t* data, int len) {
    if (m_audioId < 0 || len <= 0) return;
    AVStream* st = m_out->streams[m_audioId];
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return;
    if (av_new_packet(pkt, len) < 0) {
        av_packet_free(&pkt);
        return;
    }
    std::memcpy(pkt->data, data, (size_t)len);
    pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->stream_index = m_audioId;
    const int rate = st->codecpar->sample_rate > 0 ? st->codecpar->sample_rate : 8000;
    // Each packet is taken to last m_encSamples samples: at 8000 Hz with 1024 per packet, the one
    // after two stored packets starts at sample 2048, or 256 ms.
    const int64_t samples = (int64_t)m_audioWritten * m_encSamples;
    pkt->pts = pkt->dts = av_rescale_q(samples, AVRational{1, rate}, st->time_base);
    pkt->duration = av_rescale_q(m_encSamples, AVRational{1, rate}, st->time_base);
    const int r = av_interleaved_write_frame(m_out, pkt);
    av_packet_free(&pkt);
    if (r < 0) {
        XLog_Message(3, 0, "SDK_LOG", "Cannot write Audio frame\n");
        MuxError(r);
        return;
    }
    ++m_audioWritten;
    m_anyWritten = true;
}

// Chooses how sound is turned into PCM. On a refusal m_audioIn stays None, so WriteAudio asks
// again with the next frame.
bool CFFMpegMp4::OpenAudioDecoder(FRAME_INFO* f) {
    if (f->nCodec == EMC_G711A) {
        m_audioIn = AudioIn::Alaw;
        return true;
    }
    // For this codec value nSubType carries FFmpeg's codec id, so what can be decoded depends on
    // the decoders in the FFmpeg build.
    if (f->nCodec != 100) return false;
    const AVCodec* codec = avcodec_find_decoder((AVCodecID)f->nSubType);
    if (!codec || codec->type != AVMEDIA_TYPE_AUDIO) return false;
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    if (!dec) return false;
    dec->sample_rate = f->nSamplesPerSecond;
    av_channel_layout_default(&dec->ch_layout, f->nChannels > 0 ? f->nChannels : 1);
    dec->bits_per_coded_sample = f->nBitsPerSample;
    if (avcodec_open2(dec, codec, nullptr) < 0) {
        avcodec_free_context(&dec);
        return false;
    }
    m_audioDec = dec;
    m_decFrame = av_frame_alloc();
    m_audioIn = AudioIn::FFmpeg;
    return m_decFrame != nullptr;
}

int CFFMpegMp4::WriteAudio(FRAME_INFO* f) {
    if (m_audioId < 0) return 0;
    AVStream* st = m_out->streams[m_audioId];
    // Nothing here resamples; such a frame is skipped without counting as an error.
    if (f->nSamplesPerSecond != st->codecpar->sample_rate) return 0;  // another rate than the track's
    if (m_audioIn == AudioIn::None && f->nCodec != EMC_AAC && f->nCodec != EMC_AAC2) {
        if (!OpenAudioDecoder(f)) return 0;  // not transcodable (yet): the next frame tries again
    }
    // None at this point means AAC, which needs no decoder.
    if (m_audioIn == AudioIn::None) {
        // Device AAC: the 7-byte ADTS header is the container's business in MP4.
        if ((f->nCodec == EMC_AAC || f->nCodec == EMC_AAC2) && f->nPayloadLength > 7)
            WriteAudioPacket(f->pPayload + 7, (int)f->nPayloadLength - 7);
        return 0;
    }
    if (!m_aacEnc) return -1;
    const int channels = m_aacEnc->ch_layout.nb_channels;
    if (m_audioIn == AudioIn::Alaw) {
        // A-law is expanded as one channel, so it fits only a mono track.
        if (channels != 1) return 0;
        // One A-law byte becomes one 16-bit sample.
        m_pcm.resize((size_t)f->nPayloadLength);
        for (int64_t i = 0; i < f->nPayloadLength; ++i) m_pcm[(size_t)i] = G711_ALawToLinear(f->pPayload[i]);
        return EncodePcm(m_pcm.data(), (int)m_pcm.size());
    }
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return 0;
    // The packet only borrows the payload: it has no buffer reference, so freeing it leaves the
    // frame's memory alone, and the decoder copies what it must keep.
    pkt->data = f->pPayload;
    pkt->size = (int)f->nPayloadLength;
    int r = avcodec_send_packet(m_audioDec, pkt);
    av_packet_free(&pkt);
    if (r < 0) return 0;
    while (avcodec_receive_frame(m_audioDec, m_decFrame) == 0) {
        // Channels are not mixed, so a block whose layout differs from the track's is left out.
        if (m_decFrame->ch_layout.nb_channels == channels) {
            ToS16(m_decFrame, m_pcm);
            EncodePcm(m_pcm.data(), (int)m_pcm.size());
        }
        av_frame_unref(m_decFrame);
    }
    return 0;
}

// Appends interleaved PCM to the block in the making; each full block of the encoder's
// frame size is encoded and its packets written.
int CFFMpegMp4::EncodePcm(const int16_t* pcm, int count) {
    const int channels = m_aacEnc->ch_layout.nb_channels;
    const size_t block = (size_t)m_encSamples * (size_t)channels;
    // One frame is allocated on first use and filled again for each block.
    if (!m_encFrame) {
        m_encFrame = av_frame_alloc();
        if (!m_encFrame) return -1;
        m_encFrame->format = m_aacEnc->sample_fmt;
        m_encFrame->nb_samples = m_encSamples;
        av_channel_layout_copy(&m_encFrame->ch_layout, &m_aacEnc->ch_layout);
        m_encFrame->sample_rate = m_aacEnc->sample_rate;
        if (av_frame_get_buffer(m_encFrame, 0) < 0) {
            av_frame_free(&m_encFrame);
            return -1;
        }
    }
    AVPacket* out = av_packet_alloc();
    if (!out) return -1;
    for (int i = 0; i < count; ++i) {
        m_chunk.push_back(pcm[i]);
        // Input lengths need not match the block. With 1024-sample mono blocks and 320 samples per
        // call, the fourth call completes a block after 64 samples and leaves 256 for the next.
        if (m_chunk.size() < block) continue;
        // The encoder may still hold the buffer from the previous block; this gives the frame a
        // fresh one in that case, so queued sound is not overwritten.
        if (av_frame_make_writable(m_encFrame) < 0) break;
        for (int s = 0; s < m_encSamples; ++s)
            for (int c = 0; c < channels; ++c) {
                const float v = m_chunk[(size_t)s * (size_t)channels + (size_t)c] / 32768.f;
                if (m_aacEnc->sample_fmt == AV_SAMPLE_FMT_FLTP) ((float*)m_encFrame->extended_data[c])[s] = v;
                else if (m_aacEnc->sample_fmt == AV_SAMPLE_FMT_FLT) ((float*)m_encFrame->data[0])[s * channels + c] = v;
                else ((int16_t*)m_encFrame->data[0])[s * channels + c] = m_chunk[(size_t)s * (size_t)channels + (size_t)c];
            }
        m_encFrame->pts = (int64_t)m_audioWritten * m_encSamples;
        // Emptied before sending, so a block the encoder refuses is dropped and the next one
        // starts clean.
        m_chunk.clear();
        if (avcodec_send_frame(m_aacEnc, m_encFrame) < 0) continue;
        // One block may yield no packet at first, as encoders look ahead, or several, hence the
        // loop.
        while (avcodec_receive_packet(m_aacEnc, out) == 0) {
            if (out->size >= 1 && out->size <= 40959) WriteAudioPacket(out->data, out->size);
            av_packet_unref(out);
        }
    }
    av_packet_free(&out);
    return 0;
}

void CFFMpegMp4::FreeAudio() {
    // What the encoder still holds belongs to the recording (once the muxer has started).
    if (m_aacEnc && m_out && m_headerWritten && m_audioId >= 0 && m_audioIn != AudioIn::None) {
        // A part block is completed with silence rather than lost.
        if (!m_chunk.empty()) {
            const size_t block = (size_t)m_encSamples * (size_t)m_aacEnc->ch_layout.nb_channels;
            // m_chunk is always shorter than a block here, so the padding fills exactly one: 256
            // samples of 1024 get 768 zeros.
            std::vector<int16_t> pad(block - m_chunk.size() % block, 0);
            EncodePcm(pad.data(), (int)pad.size());
        }
        AVPacket* out = av_packet_alloc();
        // A null frame tells the encoder that no more input comes and makes it release what it
        // holds. It accepts no sound after that, and it is freed below.
        if (out && avcodec_send_frame(m_aacEnc, nullptr) == 0) {
            while (avcodec_receive_packet(m_aacEnc, out) == 0) {
                if (out->size >= 1 && out->size <= 40959) WriteAudioPacket(out->data, out->size);
                av_packet_unref(out);
            }
        }
        av_packet_free(&out);
    }
    // The FFmpeg free functions accept null and clear the pointer, so the second call, from
    // CloseOutput after Close, finds nothing left to do.
    avcodec_free_context(&m_aacEnc);
    avcodec_free_context(&m_audioDec);
    av_frame_free(&m_decFrame);
    av_frame_free(&m_encFrame);
    m_chunk.clear();
    m_audioIn = AudioIn::None;
}

void CFFMpegMp4::MuxError(int err) {
    // Both flags only accumulate here. Running out of disk quota counts as no space, just like a
    // full disk.
    m_writeError = true;
    // The output's own error is the write's cause; the muxer's result may be a later one.
    const int io = m_out && m_out->pb ? m_out->pb->error : 0;
    if (err == AVERROR(ENOSPC) || err == AVERROR(EDQUOT) || io == AVERROR(ENOSPC) || io == AVERROR(EDQUOT))
        m_noSpace = true;
}

void CFFMpegMp4::CloseOutput() {
    // Comes before the trailer, since flushing the encoder can still add packets.
    FreeAudio();
    if (m_out) {
        // Without its trailer (the index) the file cannot be played: a failure here, or bytes
        // the output could not store, mark the file as damaged. A muxer whose header was
        // never written has no state a trailer could close.
        if (m_headerWritten && m_videoId >= 0) {
            const int tr = av_write_trailer(m_out);
            if (tr < 0) MuxError(tr);
        }
        if (!(m_out->oformat->flags & AVFMT_NOFILE) && m_out->pb) {
            // Read before closing, because avio_closep frees the context along with its error.
            if (m_out->pb->error < 0) MuxError(m_out->pb->error);
            // Closing writes out the bytes still buffered, so a full disk may show up only now.
            const int cr = avio_closep(&m_out->pb);
            if (cr < 0) MuxError(cr);
        }
        avformat_free_context(m_out);
        m_out = nullptr;
    }
    m_headerWritten = false;
    m_videoId = m_audioId = -1;
    m_waitKey = true;
    m_keysSeen = 0;
    // With no rate known, Buffer waits for sound again before it creates the next file.
    m_sampleRate = 0;
}

// Finishes the recording and gives the result of all earlier writes. A repeated call returns 0,
// whatever the first one reported.
int CFFMpegMp4::Close() {
    if (!m_opened) return 0;
    m_opened = false;
    // The last frame of a raw stream is whole only once the input has ended.
    if (m_parser) {
        while (auto f = XAutoRef<FRAME_INFO>::Adopt(m_parser->GetNextFrameFlush())) WriteFrame(f.Get());
        delete m_parser;
        m_parser = nullptr;
    }
    // A recording too short for Buffer's conditions, such as one key frame and a few others
    // without sound, gets its file here.
    if (!m_queue.empty() && m_videoId < 0) CreateFile();
    FreeAudio();
    m_written = 0;
    CloseOutput();
    DropQueue();
    // Saved before the reset, as it decides whether the file stays.
    const bool any = m_anyWritten;
    m_anyWritten = false;
    m_videoWritten = m_audioWritten = 0;
    if (!any) {
        std::remove(m_fileName.c_str());
        XLog_Message(3, 0, "SDK_LOG", "mp4 NO Frame\n");
        // Frames that found the disk full are not "no frames": the caller learns why.
        return m_noSpace ? EMEDIA_FILE_ERR_NO_SPACE : EMEDIA_FILE_ERR_NO_FRAME;
    }
    return m_writeError ? WriteErrorCode() : 0;
}

} // namespace FILE_LIB
