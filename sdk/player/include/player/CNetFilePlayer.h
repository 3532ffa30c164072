#pragma once
#include <functional>
#include <mutex>
#include <string>
#include "device/DeviceRecords.h"
#include "player/CMediaPlayer.h"

namespace TESKSDK_LIB {

// Playback of recordings stored on a device, for one channel and a time span. The source is
// the device session; seeks restart the stream at a new begin time; the device's transfer is
// held and released against the decode scheduler's fill level, since recordings arrive
// faster than real time.
//
// Its resume plan (the second wanted, paused or not, the speed, a seek asked and not answered
// yet, and why no stream comes) is the one state of where and how the playback goes on: it
// follows every event, whatever their order (seek, pause, speed, the link lost, the session
// back, the stream stopping), every stream asked again is asked from it, the application reads
// it (attribute 10016) and a player that replaces this one takes it over (AdoptPlan). A stream
// that stops while the device link stays is told to the receiver (5523) and asked again from the
// plan until it comes: at once when its media link closes (the decoder passes the channel's
// notice on), after the decoder's silence when it stalls with the link open. Only the answer to the last stream request
// counts: a seek parked by a session that was going down and replayed after its re-login, or
// one superseded by the next, is not the window's answer.
class CNetFilePlayer : public CMediaPlayer {
public:
    CNetFilePlayer(int receiver, int session, int decoder, int draw, const H264_DVR_FINDINFO* span);
    ~CNetFilePlayer() override;

    int OnMsg(XMSG* msg) override;
    int GetAttr(int attr, void* out) override;
    int Start(XMSG* msg) override;
    int OnStart(XMSG* msg) override;
    int Close() override;
    int SeekToPos(XMSG* msg) override;
    int SeekToTime(XMSG* msg) override;
    int OnSeekToPos(XMSG* msg) override;
    int OnSeekToTime(XMSG* msg) override;
    int ToPause(int flag) override;
    int OnTimerCheck() override;
    int OnNoData(XMSG* msg) override;
    int OnMediaLinkClosed(XMSG* msg) override;

    const H264_DVR_FINDINFO& Span() const { return m_span; }
    int DevicePlayHandle() const { return m_devicePlay; }
    bool TransferHeld() const { return m_held != 0; }
    bool DeviceLost() const { return m_deviceLost != 0; }

    // Why the plan waits for a stream.
    enum EWaiting { WAIT_NONE = 0, WAIT_LINK_LOST = 1, WAIT_STREAM_STOPPED = 2, WAIT_REFUSED = 3 };
    struct SResumePlan {
        int second = 0;            // wanted second (since 1970); 0: the span's begin
        bool paused = false;
        int speed = 0;             // level -3..3
        bool seekPending = false;  // a seek asked and not answered yet
        int seekSeq = 0;           // that seek's request sequence (its answer carries it)
        int waiting = WAIT_NONE;
    };
    // Read from any thread; a pause asked and not yet taken is the plan's pause.
    SResumePlan ResumePlan() const;
    bool PlanPaused() const override;
    // Before the start: this player goes on from a plan (of the player it replaces): it starts
    // at the plan's second when that lies in its span, paused when the plan is, at its speed.
    void AdoptPlan(const SResumePlan& plan);

    // Device command id of the intelligent-playback command.
    static constexpr int OPPLAYBACK_CMD = 1420;
    // A stream that stopped is asked again this often until it comes.
    static constexpr int STREAM_RETRY_MS = 8000;

private:
    void OnFillState(int state);
    void HoldTransfer(bool hold);
    // 4045 to the front of the session's queue: the device's transfer held (run 0) or running,
    // under the next number.
    void TellTransfer(int run);
    void OnIntelPlay(XMSG* msg);
    void OnIntelPlayAnswer(XMSG* msg);
    void OnPlayEnd(XMSG* msg);
    void Reopen();
    // The stream of an answer may be the one whose link closed: asked again from the plan.
    void AskAgainAfterClose();
    // Asks the session for the span from second t (time seek and re-open alike); returns the
    // request's tag, which its answer carries as its sequence.
    int AskFrom(time_t t);
    void OnPlayInfoSeen(XMSG* msg);
    // The decoder counts its silence from now: data is to flow again (a start, a release).
    void ExpectData();
    bool StreamExpected() const;
    int SpanBegin() const;
    int SpanEnd() const;
    void SetPlan(const std::function<void(SResumePlan&)>& change);

    H264_DVR_FINDINFO m_span;
    H264_DVR_FILE_DATA m_file;
    int m_devicePlay = 0;
    int m_held = 0;         // the last word to the device was a hold for the decoder's fill level
    int m_transferOrder = 0; // the number of the last hold or run asked (4045's sequence)
    int m_deviceLost = 0;   // the session said the link was lost; asked again at 5514
    int m_reopening = 0;    // the last stream request is a re-open (after a lost link or a stop)
    int m_stopped = 0;      // the stream stopped while the link stayed; asked again until it comes
    int m_closedWhileAsking = 0;  // the media link closed while a seek or re-open was on its way
    uint64_t m_askedAt = 0; // when the last re-open was asked (runtime clock, ms)
    int m_noStream = 0;     // a seek was refused: no stream until the next one
    int m_started = 0;      // the receiver has had the start's answer
    int m_startRefusal = 0; // the device's refusal of the start
    int m_playedOut = 0;    // the decoder played everything to the end of the stream
    int m_endTold = 0;      // the session was told the played-out stream is over
    int m_startFrom = 0;    // the second the start asks from (an adopted plan's)
    int m_adoptedPause = 0; // the start goes on paused, as the adopted plan was
    int m_requestTag = 0;   // sequence of the last stream request to the session
    mutable std::mutex m_planLock;
    SResumePlan m_plan;
};

} // namespace TESKSDK_LIB
