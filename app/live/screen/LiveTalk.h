#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include "TalkView.h"

class QPushButton;
class QWidget;
class Recode;
struct SdkResult;

// Press-to-talk of the live view: the panel, the device's talk channel, the microphone while
// the talk key is held, and the sound of the selected window (off while talking). A release
// ends the sending half a second later unless a new press came first. A device told to pause
// its own sound is always told to resume it, however talk ends (released, panel closed, talk
// stopped, screen gone): left paused, it stays silent for every client.
class LiveTalk : public QObject, public TalKViewDelegate {
    Q_OBJECT
public:
    // What talk needs from the screen.
    struct Host {
        QWidget* panelParent = nullptr;
        std::function<QRect()> panelRect;           // where the panel slides in
        std::function<QString()> device;            // the selected window's device
        std::function<int()> player;                // the selected window's player handle
        std::function<int()> receiver;              // the receiver of the talk requests
        std::function<void(bool)> setSoundButtons;  // the screen's sound on or off
        std::function<bool()> soundOpen;
        // The talk key and the two sound keys (any may be null).
        std::function<QPushButton*()> talkButton;
        std::function<QList<QPushButton*>()> soundButtons;
    };
    explicit LiveTalk(Host host, QObject* parent = nullptr);
    ~LiveTalk() override;

    // The talk key: the panel (this system's devices all talk).
    void btnTalkClicked();
    // The open panel over the menu area as the screen is laid out now.
    void place();
    bool isSupportTalk() const { return true; }
    void doVoiceBtn();
    void openTalkView() override;
    void closeTalkView() override;
    void openTalk() override;
    void closeTalk() override;
    // Ends a running talk (leaving the screen, switching stream).
    void stopTalk();
    // The device's answer to the talk channel's opening.
    void talkStarted(SdkResult result);

    int hTalk() const { return m_hTalk; }
    Recode* audioRecode() const { return m_recode.get(); }
    TalkView* talkView() const { return m_view; }
    bool isCloseTalkView() const { return m_closed; }
    // The device whose sound is paused for talk (empty when none is).
    QString uploadPausedOn() const { return m_uploadPaused; }

private:
    // Tells the paused device, once, to send its sound again.
    void resumeUpload();

    Host m_host;
    int m_hTalk = 0;
    std::unique_ptr<Recode> m_recode;
    bool m_closed = true;
    QPointer<TalkView> m_view;
    // A press makes any pending release step of an earlier one void.
    int m_generation = 0;
    QString m_uploadPaused;
    int m_pausedBy = 0;  // the receiver that asked (the host may be going when talk ends)
};
