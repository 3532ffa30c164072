#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include "base/XValues.h"
#include "media/FrameInfo.h"

struct AVFormatContext;
struct AVIOContext;

// Queue of byte blocks read in order by one reader; a read waits for data or for Stop.
class XDataBuffer {
public:
    XDataBuffer() {}
    virtual ~XDataBuffer();
    XDataBuffer(const XDataBuffer&) = delete;
    XDataBuffer& operator=(const XDataBuffer&) = delete;

    void Push(XData* block);
    // Copies queued bytes in order, up to size; 0 when nothing is queued.
    int Read(unsigned char* buf, int size);
    // As Read, but waits until bytes are queued or StopWaiting was called; 0 then.
    int ReadWait(unsigned char* buf, int size);
    void StopWaiting();
    int64_t QueuedBytes();

protected:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<XAutoRef<XData>> m_blocks;  // under m_mutex
    size_t m_frontUsed = 0;
    int64_t m_bytes = 0;
    bool m_stopWaiting = false;
};

// Cloud stream blocks (MPEG transport stream behind a private header) to device media
// frames: checks each block's header and password, demultiplexes the queued bytes with
// FFmpeg on a reader thread of its own and posts the frames to the target (4056 info frames,
// 4106 batches of video frames).
class CDemuxer : public XDataBuffer {
public:
    // startReader false: blocks are checked and queued but nothing reads them (block-parser
    // checks and fuzzing).
    explicit CDemuxer(int target, bool startReader = true);
    ~CDemuxer() override;

    void SetDevId(const char* devId);
    // The date of the stream's start from outside (a playlist), in milliseconds since the
    // epoch: a stream that carries no date of its own counts its frames' times from it. A date
    // of the stream itself wins. Without either, a (live) stream is dated by the wall clock at
    // the moment its first picture is read, and stays within a few seconds of it.
    void SetStartTime(int64_t ms);
    // 0 queued, -100000 block too short, -11301 password check failed (for good after two
    // failed keys).
    int PushData(XData* block);

    // Source of the device's stream key: attempt 0 the stored key, 1 one made anew from the
    // current password. TESK_Init installs the device manager's keys; tests set their own.
    static void SetStreamKeySource(std::function<std::string(const std::string& devId, int attempt)> f);
    // The stream key that an empty device password gives.
    static void SetEmptyPasswordKey(const std::string& key);
    // 16-bit sum of the key zero-filled to 64 bytes, read as 32 little-endian words.
    static uint16_t KeyCheckSum(const std::string& key);
    // Exclusive-or constant of the scrambled part of a block (bytes 376 to 563).
    static constexpr unsigned char SCRAMBLE_KEY = 0x6B;

    static constexpr int MIN_HEADER_BLOCK = 188;
    static constexpr int MIN_BLOCK = 564;
    static constexpr int ERR_SHORT = -100000;
    static constexpr int ERR_PASSWORD = -11301;
    static constexpr int IO_BUFFER = 32768;

    // For tests: frames posted so far, and the frame rate now in use.
    int FramesPosted() const { return m_framesPosted; }
    int FrameRateInUse() const { return m_rateInUse; }

    // Takes the private info records out of a packet and rebuilds the video frame: the
    // trailer is cut, the user-data SEI removed and its records posted as info frames. The
    // returned payload points into packet; its length in *outLen. Used by the reader thread.
    const unsigned char* TakeRecords(const unsigned char* packet, int len, int* outLen);

private:
    int CheckPassword(const unsigned char* b);
    void ReadDate(uint32_t word);
    void OnFrameInfoData(const unsigned char* record, int len);
    int Open();
    void Close();
    void FindStreams();
    void ReaderLoop();
    // Time of a frame of a stream without a date of its own: from the start date (or the wall
    // clock) on by the stream's own timestamps (dtsMs; INT64_MIN when it has none).
    int64_t UndatedTime(int64_t dtsMs, int frameRate);
    static int ReadPacket(void* opaque, uint8_t* buf, int size);

    int m_target;
    std::string m_devId;
    unsigned char* m_ioBuffer = nullptr;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_fmt = nullptr;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_running{true};
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    int m_codec = 2;
    int m_streamRate = 0;
    std::atomic<int> m_headerRate{0};
    int m_measuredRate = 3;
    bool m_rateMeasured = false;  // a whole counting window has passed
    std::atomic<int> m_rateInUse{10};
    int m_width = 0;
    int m_height = 0;
    bool m_probeSize = true;
    int m_tries = 0;
    uint16_t m_checkSum = 0;
    std::mutex m_timeLock;  // the header's date reaches the reader thread's clock
    int64_t m_timeBase = 0;
    int64_t m_lastTime = 0;
    bool m_timeSet = false;
    bool m_startGiven = false;  // SetStartTime dated the stream
    bool m_anchored = false;    // an undated stream's first frame was timed
    int64_t m_anchorMs = 0;     // its time and stream timestamp at the last anchoring
    int64_t m_anchorDts = 0;
    int m_pCount = 0;
    bool m_dateSeen = false;
    std::atomic<int> m_framesPosted{0};
    std::thread m_reader;
};
