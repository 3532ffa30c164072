#pragma once
#include <atomic>
#include <string>
#include "base/CMSGObject.h"
#include "player/PlayerDefs.h"

namespace TESKSDK_LIB {

// Base of every player: stands between the UI receiver that asked for playback, a data
// source (device session, file or cloud source), a decode scheduler and a draw object, and
// talks to all of them only by messages to their handles. Subclasses give the source
// protocol by overriding the virtual operations below.
class CMediaPlayer : public XBASIC::CMSGObject {
public:
    // receiver 0: answers go to the player's own handle.
    CMediaPlayer(int receiver, int source, int decoder, int draw);
    ~CMediaPlayer() override;

    int OnMsg(XMSG* msg) override;
    void OnDestroy(int arg) override;
    int GetAttr(int attr, void* out) override;
    int StoreIntAttr(int attr, int value) override;
    int StoreStrAttr(int attr, const char* value) override;

    // The run unit's own starts stay callable beside the player's.
    using XBASIC::CMSGObject::Start;
    virtual int Start(XMSG* msg);
    virtual int OnStart(XMSG* msg);
    virtual int Pause(XMSG* msg);
    virtual int Refresh(XMSG* msg);
    virtual int OnDataSourceDestory(XMSG* msg);
    virtual int Close();
    virtual int SeekToPos(XMSG* msg);
    virtual int SeekToTime(XMSG* msg);
    virtual int OnSeekToPos(XMSG* msg);
    virtual int OnSeekToTime(XMSG* msg);
    // Tells the decoder, the draw object (and a subclass its source) to pause or go on, at the
    // front of their queues; the pause's number (PauseOrder) goes with it.
    virtual int ToPause(int flag);
    virtual int OnTimerCheck();
    virtual int OnNoData(XMSG* msg);
    // The decoder's notice that the stream's media link closed (11026 from the channel), once
    // held (HoldLinkClose); the base passes it to the receiver as 5513.
    virtual int OnMediaLinkClosed(XMSG* msg);

    // A device that drops its links closes the media links with the device link, and their
    // closes reach the player in no set order with the session's loss (5513). Only a media link
    // that closes while the device link stays is a stream gone away: the decoder's notice is held
    // this much, and a loss told meanwhile, or the player's own stop, takes its place. A close heard
    // after the loss is the lost link's however late the decoder passes it on (after the re-login
    // and the stream's re-opening too): it tells nothing until the re-opened stream has shown a
    // picture, which comes under a later sequence than the loss's (see m_lossEndedLink).
    static constexpr int LINK_CLOSE_HOLD_MS = 1000;

    // A new answer to the receiver: sender = own handle, param2 and param3 0.
    void SendResult(int id, int param1, const char* text, int seq);

    // Called by the entry point on the caller's thread as it posts a pause request (1 pause, 0
    // resume, -1 toggle): the plan (attribute 10016) says the asked pause from this moment,
    // before the player has taken the request, so whoever reads it reads the latest word.
    void NotePauseAsked(int pause);
    // Whether the player goes on paused as its plan says (the asked pause while one is out).
    virtual bool PlanPaused() const;

    int Receiver() const { return m_receiver; }
    int Source() const { return m_source; }
    int Decoder() const { return m_decoder; }
    int Draw() const { return m_draw; }
    int PlayState() const { return m_playState; }
    int Buffering() const { return m_buffering; }
    int Sequence() const { return m_sequence; }
    int PauseOrder() const { return m_pauseOrder; }
    int SeekSettle() const { return m_seekSettle; }
    int BeginTime() const { return m_beginTime; }
    int CurrentTime() const { return m_curTime; }
    int EndTime() const { return m_endTime; }
    int EndOfData() const { return m_endOfData; }
    bool SoundOn() const { return m_soundOn; }

    static constexpr int CHECK_PERIOD_MS = 1000;
    static constexpr int FAILED_LIFETIME_MS = 4000;

protected:
    // Posts a message that the player made or passes on (taking a reference for the post);
    // a dead target drops it. 0 when posted.
    int PostTo(int handle, XMSG* msg, bool toHead = false);
    // Builds a message with sender = own handle and posts it.
    int PostNewTo(int handle, int id, int param1 = 0, int param2 = 0, int param3 = 0, bool toHead = false,
                  int seq = 0, int hUser = 0, const char* text = nullptr, IReferable* obj = nullptr,
                  void* data = nullptr, int sender = -2);
    // Delivers msg itself to the receiver (the bridge takes its own reference).
    void DeliverToReceiver(XMSG* msg);
    void OnPlayInfo(XMSG* msg);
    void OnSound(XMSG* msg);
    void ArmCheckTick();
    // ToPause under the next pause number.
    int AskPause(int flag);
    // Takes 5513 when it is the decoder's (the hold begins) or the hold's end (OnMediaLinkClosed
    // then, unless closed); the session's 5513, the device link lost, ends a hold and is not taken.
    bool HoldLinkClose(XMSG* msg);
    // Whether Close has run once: the source is told to stop only the first time.
    bool Closed() const { return m_closed; }

    int m_receiver;
    int m_source;
    int m_decoder;
    int m_draw;
    int m_playState = EPLAY_STOPPED;
    // Read by attribute 10011 from any thread.
    std::atomic<int> m_beginTime{0};
    std::atomic<int> m_curTime{0};
    std::atomic<int> m_endTime{0};
    std::atomic<int> m_endOfData{0};
    int m_buffering = 0;
    int m_sequence = 0;
    // Pauses overtake the queued media at the front of their receivers' queues, so two asked
    // before a receiver ran would reach it in the reverse order (a resume, then the pause it
    // ended): each is numbered, and a receiver takes none older than the last it took.
    int m_pauseOrder = 0;
    int m_seekSettle = 0;
    int m_linkCloseHeld = 0;  // the number of the running hold of a media link's close
    // The device link was lost and the stream's media link with it: the decoder passes that link's
    // close on behind its media, so a close is the lost link's until a picture of a sequence
    // newer than m_lossSequence (a stream opened after the loss) has come through the decoder.
    bool m_lossEndedLink = false;
    int m_lossSequence = 0;
    int m_linkCloseSeq = 0;
    std::string m_eventFilter;
    bool m_soundOn = false;
    bool m_closed = false;
    // The plan's pause and speed as a player without a plan of its own keeps them; read from
    // any thread.
    std::atomic<int> m_pausedNow{0};
    std::atomic<int> m_speedLevel{0};
    // Pause requests asked and not yet taken, and the pause the last one asked.
    std::atomic<int> m_pauseAsks{0};
    std::atomic<int> m_pauseAsked{0};
};

} // namespace TESKSDK_LIB
