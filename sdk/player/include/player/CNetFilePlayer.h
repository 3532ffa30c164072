#pragma once
#include <string>
#include "device/DeviceRecords.h"
#include "player/CMediaPlayer.h"

namespace TESKSDK_LIB {

// Playback of recordings stored on a device, for one channel and a time span. The source is
// the device session; seeks restart the stream at a new begin time; the device's transfer is
// held and released against the decode scheduler's fill level, since recordings arrive
// faster than real time.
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

    // Device command id of the intelligent-playback command.
    static constexpr int OPPLAYBACK_CMD = 1420;

private:
    void OnFillState(int state);
    void HoldTransfer(bool hold);
    void OnIntelPlay(XMSG* msg);
    void OnIntelPlayAnswer(XMSG* msg);
    void OnPlayEnd(XMSG* msg);
    void Reopen();
    int SpanBegin() const;
    int SpanEnd() const;

    H264_DVR_FINDINFO m_span;
    H264_DVR_FILE_DATA m_file;
    int m_devicePlay = 0;
    int m_held = 0;
    int m_deviceLost = 0;  // the session said the link was lost; asked again at 5514
    int m_reopening = 0;   // the next seek answer is the reopened stream's
};

} // namespace TESKSDK_LIB
