#pragma once
#include "player/CMediaPlayer.h"

namespace TESKSDK_LIB {

// Time seek to an absolute time in seconds (the source answers 4051).
constexpr int EMSG_SEEK_TIME = 4054;

// Plays a local media file. The source (a local playback source for the file, or a cloud
// recording source for the subclass) reads the media and feeds the decode scheduler, whose
// child it is; the player only opens, seeks and closes it and relays the answers:
//   to the source   4017 open (a copy of the start request), 5502 close, 4048 percent seek,
//                   4050 {offset s, absolute s} / 4054 {absolute s} time seek
//   from the source 4017 open result {result, begin s, end s, text}, 4049 / 4051 seek results
//   from decoder    5509 everything played after the end of data
class CLocalFilePlayer : public CMediaPlayer {
public:
    CLocalFilePlayer(int receiver, int source, int decoder, int draw);
    ~CLocalFilePlayer() override;

    int OnMsg(XMSG* msg) override;
    int Start(XMSG* msg) override;
    int Close() override;
    int SeekToPos(XMSG* msg) override;
    int SeekToTime(XMSG* msg) override;

    // Whether the source's open answer gave a begin / an end time.
    bool HasOpenBegin() const { return m_openBegin; }
    bool HasOpenEnd() const { return m_openEnd; }

protected:
    void OnOpenResult(XMSG* msg);
    void OnPlayEnd(XMSG* msg);
    // Without times from the open answer the time bar spans the play information seen.
    void StretchTimes(XMSG* info);
    // Whether msg came from the source rather than from the application.
    bool FromSource(const XMSG* msg) const { return m_source > 0 && msg->sender == m_source; }

    bool m_openBegin = false;
    bool m_openEnd = false;
};

} // namespace TESKSDK_LIB
