/*
 * Reads one media file through FFmpeg at two levels, as FRAME_INFO records or as AVPackets, each
 * for video, audio or either kind. There is a single input context, so the two levels are not
 * independent cursors over the file. The codec contexts, packets and bitstream filter are kept as
 * members between calls.
 */
#pragma once
#include "media/CXMediaFile.h"

// Forward declarations suffice because only pointers appear here, so includers need no FFmpeg
// headers.
struct AVFormatContext;
struct AVCodecContext;
struct AVBSFContext;
struct AVStream;

// Media file reader over FFmpeg (MP4, still pictures, anything FFmpeg opens). H.264 video
// comes out in Annex B form.
class CFFMPEGFile : public CXMediaFile {
public:
    explicit CFFMPEGFile(const char* name);
    ~CFFMPEGFile() override;

    // 0; -99997 the input cannot be opened; -100000 no stream information.
    int Open() override;
    int Close() override;
    int GetWidth() override;
    int GetHeight() override;
    int64_t GetDuration() override;
    int GetFrameRate() override;
    int64_t GetVideoFrameCount() override;
    int64_t GetAudioFrameCount() override;
    FRAME_INFO* NextVideoFrame() override;
    FRAME_INFO* NextAudioFrame() override;
    FRAME_INFO* NextFrame() override;
    int64_t GetVideoPacketTime() override;
    AVPacket* ReadVideoPacket() override;
    AVPacket* ReadAudioPacket() override;
    AVPacket* ReadPacket() override;
    int64_t GetAudioPacketTime(AVPacket* pkt) override;

    int VideoIndex() const { return m_videoIndex; }
    int AudioIndex() const { return m_audioIndex; }
    int SubtitleIndex() const { return m_subIndex; }
    // Lends the reader's own pointer, which is null until an input is set; the caller must not
    // free it.
    AVFormatContext* Input() const { return m_input; }
    AVCodecContext* VideoCodec() const { return m_videoCtx; }
    AVCodecContext* AudioCodec() const { return m_audioCtx; }
    AVPacket* Packet() const { return m_packet; }
    int64_t BigVideoFrames() const { return m_bigFrames; }

private:
    FRAME_INFO* VideoFromPacket();
    FRAME_INFO* AudioFromPacket();
    int64_t PacketTime(AVStream* st, AVPacket* pkt);

    AVFormatContext* m_input = nullptr;
    AVCodecContext* m_videoCtx = nullptr;
    AVCodecContext* m_audioCtx = nullptr;
    AVCodecContext* m_subCtx = nullptr;
    // Index 0 is a valid FFmpeg stream, so -1 marks a missing one; test for >= 0, not for nonzero.
    int m_videoIndex = -1, m_audioIndex = -1, m_subIndex = -1;
    AVPacket* m_packet = nullptr;
    AVPacket* m_filtered = nullptr;
    AVBSFContext* m_bsf = nullptr;
    int64_t m_bigFrames = 0;
};
