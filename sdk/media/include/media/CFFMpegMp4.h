#pragma once
#include <cstdint>
#include <deque>
#include <vector>
#include "media/CMediaFile.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
class XStreamParser;

namespace FILE_LIB {

constexpr int EMEDIA_FILE_ERR_NO_FRAME = -90001;

// MP4 recording writer on FFmpeg's muxer. Video is the device's H.264 as it comes (Annex B,
// the first key frame's SPS and PPS as codec data); audio is AAC: G.711 A-law and other
// FFmpeg-decodable audio is decoded and encoded with FFmpeg's AAC encoder, device AAC is
// passed through without its 7-byte ADTS header. Stream parameters are only known from the
// frames, so the first frames are held until the file can be made. One thread at a time.
class CFFMpegMp4 : public CMediaFile {
public:
    explicit CFFMpegMp4(const char* fileName);
    ~CFFMpegMp4() override;

    int SetAudioFormat(int bits, int sampleRate, int channels) override;
    int Open() override;
    // -90001 (file deleted) when no frame was written.
    int Close() override;
    // Raw device bytes: cut into frames and passed to WriteFrame. Low 32 bits of the time
    // (seconds since 1970) of the latest key frame written.
    int Write(const void* data, int len) override;
    // 0 while frames are held before the file exists; then -1 for an unusable frame, else
    // the low 32 bits of the latest key frame's time.
    int WriteFrame(FRAME_INFO* frame) override;
    int GetFileType() override { return EMEDIA_FILE_MP4; }

    static constexpr size_t MAX_HELD_FRAMES = 100;
    static constexpr int64_t MAX_FRAME_BYTES = 2000000;

    // Observers for tests.
    size_t HeldFrames() const { return m_queue.size(); }
    int VideoFramesWritten() const { return m_videoWritten; }
    int AudioFramesWritten() const { return m_audioWritten; }
    bool FileCreated() const { return m_videoId >= 0; }

private:
    void Buffer(FRAME_INFO* f);
    void CreateFile();
    bool AddVideoStream(FRAME_INFO* key);
    bool AddAudioStream(int bits, int rate, int channels);
    void DropQueue();
    void CloseOutput();
    int WriteAudio(FRAME_INFO* f);
    bool OpenAudioDecoder(FRAME_INFO* f);
    int EncodePcm(const int16_t* pcm, int samples);
    void WriteVideoPacket(FRAME_INFO* f);
    void WriteAudioPacket(const uint8_t* data, int len);
    void FreeAudio();
    // Records a failed write of the muxer (an AVERROR code) and whether the disk was full.
    void MuxError(int err);

    int m_width = 0, m_height = 0, m_frameRate = 25;
    bool m_waitKey = true;
    int m_keysSeen = 0;
    int64_t m_startTime = 0;
    int m_channels = 0, m_bits = 16, m_sampleRate = 0;
    int m_videoWritten = 0, m_audioWritten = 0;
    bool m_anyWritten = false;
    bool m_opened = false;  // between Open and Close: a second Close deletes nothing
    AVFormatContext* m_out = nullptr;
    bool m_headerWritten = false;  // a trailer may only follow a header the muxer wrote
    int m_videoId = -1, m_audioId = -1;
    std::deque<XAutoRef<FRAME_INFO>> m_queue;
    FRAME_INFO* m_firstKey = nullptr;  // one of the queued frames, not owned apart
    XStreamParser* m_parser = nullptr;

    // Audio transcoding.
    enum class AudioIn { None, Alaw, FFmpeg };
    AudioIn m_audioIn = AudioIn::None;
    AVCodecContext* m_audioDec = nullptr;
    AVFrame* m_decFrame = nullptr;
    AVCodecContext* m_aacEnc = nullptr;
    AVFrame* m_encFrame = nullptr;
    int m_encSamples = 1024;             // per channel, per AAC block
    std::vector<int16_t> m_chunk;        // interleaved 16-bit PCM waiting for a full block
    std::vector<int16_t> m_pcm;
};

} // namespace FILE_LIB
