#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include "base/CBitStatistics.h"
#include "base/CMSGObject.h"
#include "media/IDecoder.h"
#include "media/XStreamParser.h"

class CDemuxer;
namespace FILE_LIB {
class CMediaFile;
}

namespace TESKSDK_LIB {

// Message ids of the decode scheduler and its neighbours.
enum EDecoderMsg {
    EMSG_DEC_ONE_SECOND = 2,
    EMSG_CLOUD_BLOCK = 101,
    EMSG_RAW_BYTES = 102,
    EMSG_MEDIA_BYTES = 4009,
    EMSG_START_DECODE = 4011,
    EMSG_STOP_DECODE = 4012,
    EMSG_DRAW_ON = 4013,
    EMSG_DRAW_OFF = 4014,
    EMSG_DRAW_PICTURE = 4015,
    EMSG_GET_DATA_END = 4019,
    EMSG_BUFFER_LEVEL = 4020,
    EMSG_SET_INFO_CHECK = 4037,
    EMSG_ONE_FRAME = 4056,
    EMSG_SOUND_TICK = 4087,
    EMSG_DISPLAY_TICK = 4088,
    EMSG_PLAY_SOUND = 4092,
    EMSG_SET_BUF_PROFILE = 4093,
    EMSG_READY_PICTURE = 4099,
    EMSG_SET_START_THRESHOLD = 4105,
    EMSG_FRAME_GROUP = 4106,
    EMSG_SET_PLAY_SPEED = 5500,
    EMSG_PAUSE_PLAY = 5503,
    EMSG_START_RECORD = 5505,
    EMSG_STOP_RECORD = 5506,
    EMSG_SNAP_IMAGE = 5507,
    EMSG_ON_PLAY_INFO = 5508,
    EMSG_ON_PLAY_END = 5509,
    EMSG_SET_SOUND = 5512,
    EMSG_ON_MEDIA_NOTICE = 5513,
    EMSG_REFRESH_PLAY = 5520,
    EMSG_GET_BUFFER_LEVEL = 5521,
    EMSG_ON_NO_DATA = 5523,
    EMSG_ON_YUV_PICTURE = 5524,
    EMSG_SET_DRAW = 5525,
    EMSG_ON_INFO_FRAME = 5526,
    EMSG_GET_THUMBNAIL = 5527,
    EMSG_NET_MEDIA_DATA = 11006,
    EMSG_NET_MEDIA_RESET = 11025,
    EMSG_NET_MEDIA_NOTICE = 11026,
    // From the playback channel, in the order of its media: a new stream begins for this
    // decoder, so what it still holds from before is stale.
    EMSG_NET_STREAM_BEGIN = 11027,
};

enum EDecoderAttr {
    EOA_CLEAR_FRAMES = 100,
    EOA_PAUSE = 101,
    EOA_DEV_ID = 10001,
    EOA_VIDEO_WIDTH_HEIGHT = 10008,
    EOA_FRAME_RATE = 10009,
    EOA_QUEUED_VIDEO = 10010,
    EOA_PCM_SET_SOUND = 10012,
    EOA_PICTURE_TIME = 10013,
    EOA_YUV_RECEIVER = 10014,
    EOA_DRAW_OUTPUT = 10015,
};

enum { EDECODER_MODE_LIVE = 4, EDECODER_MODE_RECORD = 100 };

// Decode scheduler: takes media in every form the sources deliver, keeps frames in a bounded
// input list, feeds its decoder driver at a paced rate and presents pictures and sound on
// two repeating timers. One per player; the player is its parent.
class CDecoder : public XBASIC::CMSGObject, public IFrameBuffer {
public:
    explicit CDecoder(int mode, int hParent = -1);
    ~CDecoder() override;

    int OnMsg(XMSG* msg) override;
    // The scheduler's own messages; OnMsg wakes the decoder after each.
    int HandleDecoderMsg(XMSG* msg);
    void OnDestroy(int arg) override;
    int GetIntAttr(int attr) override;
    int GetAttr(int attr, void* out) override;
    int SetIntAttr(int attr, int value) override;

    FRAME_INFO* GetFrame(int& handOut, int& sound) override;
    void OnDecoded(XMSG* msg) override;
    bool WakesDecoder() const override { return true; }

    void SetBufInfo(int value);
    // 0 queued or dropped silently, -1 bad length, -2 dropped by overflow.
    int InputFrame(FRAME_INFO* frame);
    // endToo: a source's end of data waiting in the queue goes as well (it told the end of the
    // place the source left).
    void ClearFrameList(bool endToo = false);
    int BufferLevel();

    // Login mode of the device manager (1: direct access-point login, live profile 0).
    static void SetLoginMode(int mode);
    static int LoginMode();
    // Maker of the sound player on the first sound message: a handle, or -1. Null restores
    // the OpenAL player.
    static void SetSoundPlayerFactory(std::function<int(int hParent)> factory);

    // State for tests and the companion parts.
    int Profile() const { return m_profile; }
    // Frames dropped (overflow, or waiting for a key frame) since the start or the last
    // release, which logs their number once.
    uint64_t LostFrames() const { return m_lostFrames; }
    int Threshold(int i) const { return m_thresholds[i]; }
    int StartThreshold() const { return m_startThreshold; }
    int MaxBufferedTime() const { return m_maxBufTime; }
    bool AutoProfile() const { return m_autoProfile != 0; }
    int FrameRate() const { return m_frameRate; }
    int FrameInterval() const { return m_frameInterval; }
    int SoundTimerPeriod() const { return m_soundPeriod; }
    float SpeedScale() const { return m_speedScale; }
    float AvFactor() const { return m_avFactor; }
    bool Paused() const { return m_paused != 0; }
    bool SoundOn() const { return m_soundOn != 0; }
    int QueuedVideo() const { return m_queuedVideo; }
    int64_t QueuedVideoBytes() const { return m_queuedBytes; }
    size_t InputCount();
    size_t PictureCount();
    size_t SoundCount();
    bool WaitingForKey() const { return m_waitKey != 0; }
    bool HasDriver() const { return m_driver != nullptr; }
    int64_t PictureTime() const { return m_curTime; }
    int DrawHandle() const { return m_draw; }
    int SoundPlayer() const { return m_soundPlayer; }

    static constexpr int MAX_FRAME_BYTES = 4096000;
    static constexpr int NO_DATA_MS = 4000;
    static constexpr int END_RECHECK_MS = 500;
    static constexpr int BACKLOG_TICKS = 5;

private:
    // Intake.
    void OnBytes(const unsigned char* data, int len);
    void OnMediaData(XMSG* msg);
    void OnTalkAudio(XData* block);
    void OnFrameGroup(XMSG* msg);
    void OnCloudBlock(XMSG* msg);
    void OnFrameInfo(FRAME_INFO* frame);
    // Recording, snapshots and thumbnails.
    void StartRecord(XMSG* req);
    void StopRecord(XMSG* req);
    void OnSnapshot(XMSG* req);
    void CacheGop(FRAME_INFO* frame);
    int InfoKind();
public:
    int SaveSnapshot(const char* path, const unsigned char* i420, int width, int height, int64_t time);
    int SaveSnapshotByConverter(const char* path, const unsigned char* i420, int width, int height);
    bool Recording();
    size_t GopCount();
    static constexpr int SNAP_RETRIES = 25;
    static constexpr int SNAP_RETRY_MS = 100;
private:
    void OnDataEnd(XMSG* msg);
    // Posts the decoder's own end-of-data check, tagged with the stream it belongs to.
    void PostEndCheck(int param1, int seq, int hUser, int delayMs, int epoch);
    // A new stream follows in the queue: drops what is held and forgets the earlier end.
    void OnStreamBegin();
    // What was heard of the earlier stream's end (waiting for a resume, rechecked while the lists
    // drain) no longer counts.
    void ForgetEnd();
    // Drops the frames, pictures and sound held (not the queued messages).
    void ClearHeld();
    // Replaces the parser after a clear, on the decoder's own thread.
    void DropStaleParser();
    void OnStart(XMSG* msg);
    void Release();
    // Presentation.
    void ShowNextFrames();
    void DrainStandingBacklog(size_t waiting);
    void ShowFrame(int width, int height, unsigned char* data, IReferable* owner);
    void OnSoundTick();
    void OnOneSecond();
    void OnSpeed(XMSG* msg);
    void SetPaused(int value, bool log);
    void OnSound(XMSG* msg);
    void OnSetDraw(XMSG* msg);
    void OnReadyPicture(XMSG* msg);
    void RecomputeInterval();
    // cloud: a change of the cloud push result, told whatever the play state.
    void PostPlayInfo(int result, int64_t timeSeconds, bool cloud = false);
    // Answers to the requester of msg through the UI bridge, the parent as sender.
    void Answer(XMSG* req, int id, int p1, int p2 = 0, int p3 = 0, const char* text = nullptr);
    void PostToSelf(int id, int p1 = 0);
    void KillTimers();

    int m_mode;
    // Input, guarded by m_inputLock.
    XBASIC::CLock m_inputLock;
    std::deque<XAutoRef<FRAME_INFO>> m_input;
    std::atomic<int> m_queuedVideo{0};
    std::atomic<int64_t> m_queuedBytes{0};
    std::atomic<int> m_waitKey{1};
    std::atomic<uint64_t> m_lastInput{0};
    XStreamParser* m_parser = nullptr;  // used on the decoder's thread only
    std::atomic<bool> m_parserStale{false};
    // Output lists.
    XBASIC::CLock m_pictureLock;
    std::deque<XAutoRef<XMSG>> m_pictures;
    XBASIC::CLock m_soundLock;
    std::deque<XAutoRef<XMSG>> m_sounds;
    // Pacing.
    std::atomic<int> m_frameRate{25};
    std::atomic<int> m_frameInterval{40};
    std::atomic<int> m_soundPerSecond{50};
    std::atomic<int> m_soundPeriod{20};
    std::atomic<float> m_speedScale{1.0f};
    std::atomic<float> m_avFactor{1.0f};
    std::atomic<int> m_paused{0};
    int m_pauseOrder = 0;  // the number of the last pause taken (decoder thread)
    std::atomic<int> m_soundOn{0};
    // Buffering.
    std::atomic<int> m_profile{1};
    std::atomic<int> m_thresholds[7] = {0, 0, 0, 0, 0, 0, 0};
    std::atomic<int> m_startThreshold{0};
    int m_savedStartThreshold = 0;
    std::atomic<int> m_maxBufTime{60000};
    int64_t m_maxBufBytes = 30000000;
    std::atomic<uint64_t> m_lostFrames{0};
    std::atomic<uint64_t> m_overflows{0};
    std::atomic<uint64_t> m_waitUntil{0};
    int m_autoProfile = 0;
    // Presentation.
    std::atomic<int64_t> m_curTime{-1};
    // Set once the first picture since the start or the last clear has asked to be shown.
    std::atomic<bool> m_firstShowAsked{false};
    int64_t m_lastInfoSecond = -1;
    int m_codec = 0;
    int m_draw = -1;
    std::atomic<int> m_yuvReceiver{-1};
    std::atomic<int> m_drawOn{1};
    int m_soundPlayer = 0;
    int m_soundTimer = 0;
    int m_displayTimer = 0;
    int m_secondTimer = 0;
    std::atomic<int> m_lastWidth{0};
    std::atomic<int> m_lastHeight{0};
    int m_bitRate = 0;
    // Other.
    IDecoder* m_driver = nullptr;
    CBitStatistics m_bits{5};
    XAutoRef<XData> m_lastInfo;  // under the input lock
    XAutoRef<XMSG> m_lastPicture;
    int m_infoCheck = 0;
    CDemuxer* m_demuxer = nullptr;
    int m_lastCloudResult = 0;
    int m_pendingEnd = 0;
    int m_backlogTicks = 0;
    std::atomic<bool> m_endWaiting{false};
    // The stream's end came (its end marker or the source's end of data): the silence after it
    // is no stall.
    std::atomic<bool> m_streamEnded{false};
    bool m_endMarked = false;  // the stream's last packet came (its link then closes)
    std::atomic<int> m_pendingEndParam{0};
    // Counts the streams begun; an end check of an earlier one is dropped.
    std::atomic<int> m_streamEpoch{0};
    // The stream whose end waits for a resume.
    std::atomic<int> m_pendingEndEpoch{0};
    FILE_LIB::CMediaFile* m_record = nullptr;
    // Who asked for the recording: a disk that fills up ends it with an answer to them.
    int m_recordUser = 0, m_recordSeq = 0;
    bool m_recordEnding = false;  // under the input lock
    // A recording the full disk ended on its own, until its stop is asked for or another
    // starts: the stop asked for later is answered with this code and name (under the input
    // lock; code 0 for none).
    int m_endedCode = 0;
    std::string m_endedName;
    std::deque<XAutoRef<FRAME_INFO>> m_gop;  // under the input lock
    std::atomic<bool> m_hasDateInfo{false};
    int m_infoReceiver = 0;
};

} // namespace TESKSDK_LIB
