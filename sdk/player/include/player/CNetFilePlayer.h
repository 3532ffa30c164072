#pragma once
#include <string>
#include "device/DeviceRecords.h"
#include "player/CMediaPlayer.h"

namespace TESKSDK_LIB {

// Playback of recordings stored on a device, for one channel and a time span. The source is
// the device session; seeks restart the stream at a new begin time; the device's transfer is
// held and released against the decode scheduler's fill level, since recordings arrive
// faster than real time.
//
// A playback outlives a lost device link: its resume plan (the second wanted, paused or not,
// the speed, a seek asked and not answered yet) follows every event, whatever their order
// (seek, pause, speed, the link lost, the session back), and the stream asked again once the
// session is back is asked from the plan. Only the answer to the last stream request counts:
// a seek parked by a session that was going down and replayed after its re-login, or one
// superseded by the next, is not the window's answer.
class CNetFilePlayer : public CMediaPlayer {
public:
    CNetFilePlayer(int receiver, int session, int decoder, int draw, const H264_DVR_FINDINFO* span);
    ~CNetFilePlayer() override;

    int OnMsg(XMSG* msg) override;
    int Start(XMSG* msg) override;
    int OnStart(XMSG* msg) override;
    int Close() override;
    int SeekToPos(XMSG* msg) override;
    int SeekToTime(XMSG* msg) override;
    int OnSeekToPos(XMSG* msg) override;
    int OnSeekToTime(XMSG* msg) override;
    int ToPause(int flag) override;
    int OnTimerCheck() override;

    const H264_DVR_FINDINFO& Span() const { return m_span; }
    int DevicePlayHandle() const { return m_devicePlay; }
    bool TransferHeld() const { return m_held != 0; }
    bool DeviceLost() const { return m_deviceLost != 0; }

    struct SResumePlan {
        int second = 0;          // wanted second (since 1970); 0: the span's begin
        bool paused = false;
        int speed = 0;           // level -3..3 (the decode scheduler keeps it)
        bool seekPending = false;  // a seek asked and not answered yet
        int seekSeq = 0;         // that seek's request sequence (its answer carries it)
    };
    SResumePlan ResumePlan() const;

    // Device command id of the intelligent-playback command.
    static constexpr int OPPLAYBACK_CMD = 1420;

private:
    void OnFillState(int state);
    void HoldTransfer(bool hold);
    void OnIntelPlay(XMSG* msg);
    void OnIntelPlayAnswer(XMSG* msg);
    void OnPlayEnd(XMSG* msg);
    void Reopen();
    // Asks the session for the span from second t (time seek and re-open alike); returns the
    // request's tag, which its answer carries as its sequence.
    int AskFrom(time_t t);
    void OnStreamAnswer(XMSG* msg);
    void OnPlayInfoSeen(XMSG* msg);
    int SpanBegin() const;
    int SpanEnd() const;

    H264_DVR_FINDINFO m_span;
    H264_DVR_FILE_DATA m_file;
    int m_devicePlay = 0;
    int m_held = 0;
    int m_deviceLost = 0;  // the session said the link was lost; asked again at 5514
    int m_reopening = 0;   // the last stream request is a re-open after a lost link
    int m_started = 0;     // the receiver has had the start's answer
    int m_playedOut = 0;   // the decoder played everything to the end of the stream
    int m_wanted = 0;      // the plan's second (0: the span's begin)
    int m_speed = 0;
    int m_seekPending = 0;
    int m_seekSeq = 0;
    int m_requestTag = 0;  // sequence of the last stream request to the session
};

} // namespace TESKSDK_LIB
