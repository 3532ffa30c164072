/*
 * Runs press-to-talk: the panel's callbacks drive a microphone recorder, a talk channel to the
 * device and a pause of the device's own sound. A press (openTalk) starts the recorder, opens the
 * channel if none is open and pauses the device; a release (closeTalk) ends recorder and pause
 * after a delay but keeps the channel for the next press. Closing the panel or calling stopTalk
 * closes the channel as well. m_generation ties the delayed step to its press, and m_uploadPaused
 * names the device still owed a resume.
 */
#include "LiveTalk.h"
#include <QPushButton>
#include "Recode.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/GUI.h"
#include "shell/ProgressHUD.h"
#include "shell/SdkAdapter.h"
#include "shell/UiTimer.h"

namespace {

constexpr int kTalkReleaseMs = 500;
constexpr int kTalkCommand = 1430;
// The device answers this when another client talks already.
constexpr int kTalkBusy = -400012;
const char* const kPauseUpload = R"({"Name":"OPTalk","OPTalk":{"Action":"PauseUpload"},"SessionID":"0x00000002"})";
const char* const kResumeUpload = R"({"Name":"OPTalk","OPTalk":{"Action":"ResumeUpload"},"SessionID":"0x00000002"})";

} // namespace

LiveTalk::LiveTalk(Host host, QObject* parent) : QObject(parent), m_host(std::move(host)) {}

LiveTalk::~LiveTalk() {
    m_recode.reset();
    resumeUpload();
}

void LiveTalk::resumeUpload() {
    if (m_uploadPaused.isEmpty()) return;
    const QByteArray dev = m_uploadPaused.toUtf8();
    // Cleared once its bytes are copied, so a second call returns at the test above and each pause
    // gets one resume.
    m_uploadPaused.clear();
    TESK_DevCmdGeneral(m_pausedBy, dev.constData(), kTalkCommand, "ResumeUpload", 0, 0, kResumeUpload, 0, 0, 0);
}

void LiveTalk::btnTalkClicked() {
    if (isSupportTalk()) doVoiceBtn();
    else ProgressHUD::instance().showError(GUI::GUI_TS("Current Device Not Support"));
}

void LiveTalk::doVoiceBtn() {
    // m_view is a QPointer and turns null when the panel is destroyed, which lets the next click
    // build a new one.
    if (m_view) return;  // one panel at a time
    auto* v = new TalkView(m_host.panelParent);
    v->setGeometry(m_host.panelRect());
    v->setDelegate(this);
    m_view = v;
    v->showTheView();
}

void LiveTalk::place() {
    if (m_view) m_view->setGeometry(m_host.panelRect());
}

void LiveTalk::openTalkView() {
    if (m_host.soundOpen()) m_host.setSoundButtons(false);
    m_closed = false;
    for (QPushButton* b : m_host.soundButtons())
        if (b) b->setEnabled(false);
}

void LiveTalk::closeTalkView() {
    m_closed = true;
    QList<QPushButton*> keys = m_host.soundButtons();
    keys.prepend(m_host.talkButton());
    for (QPushButton* b : keys)
        if (b) b->setEnabled(true);
    m_generation++;  // a pending release step is done here, but the sound stays off
    m_recode.reset();
    resumeUpload();
    if (m_hTalk) {
        TESK_DevStopTalk(m_hTalk);
        m_hTalk = 0;
        TESK_MediaSetSound(m_host.player(), 0, 0);
        m_host.setSoundButtons(false);
    }
}

void LiveTalk::openTalk() {
    // A press cancels the release step of the press before: the new one keeps sending.
    m_generation++;
    const QString device = m_host.device();
    if (!m_recode) m_recode = std::make_unique<Recode>();
    m_recode->startRecode(device);
    const QByteArray dev = device.toUtf8();
    if (m_hTalk == 0) {
        m_hTalk = TESK_DevStartTalk(m_host.receiver(), dev.constData(), 0);
        // A failed start is stored as 0, the value for no channel, so the next press tries again
        // and no stop is sent for a negative handle.
        if (m_hTalk < 0) m_hTalk = 0;
    }
    // Another device selected since an earlier press gets its sound back first.
    if (m_uploadPaused != device) resumeUpload();
    TESK_DevCmdGeneral(m_host.receiver(), dev.constData(), kTalkCommand, "PauseUpload", 0, 0, kPauseUpload, 0, 0, 0);
    m_uploadPaused = device;
    m_pausedBy = m_host.receiver();
    TESK_MediaSetSound(m_host.player(), 0, 0);
    m_host.setSoundButtons(false);
}

// The delayed step runs only if no press, stop or panel close raised m_generation meanwhile.
// Released at 1000 ms with generation 1, it is due at 1500; a press at 1200 makes the generation
// 2, so the step returns and the recorder keeps running.
void LiveTalk::closeTalk() {
    const int gen = m_generation;
    RunAfter(kTalkReleaseMs, this, [this, gen] {
        if (gen != m_generation) return;
        // Stopping waits for a buffer being sent to finish.
        if (m_recode) {
            m_recode->stopRecode();
            m_recode.reset();
        }
        resumeUpload();
        TESK_MediaSetSound(m_host.player(), 100, 0);
    });
    m_host.setSoundButtons(true);
}

void LiveTalk::stopTalk() {
    if (m_hTalk == 0 && m_uploadPaused.isEmpty()) return;
    m_generation++;
    if (m_recode) {
        m_recode->stopRecode();
        m_recode.reset();
    }
    resumeUpload();
    // The device can be paused with no channel open, after a failed start, so the resume above
    // comes before this test.
    if (m_hTalk == 0) return;
    TESK_DevStopTalk(m_hTalk);
    m_hTalk = 0;
    if (QPushButton* b = m_host.talkButton()) b->setChecked(false);
}

void LiveTalk::talkStarted(SdkResult r) {
    if (r.code == kTalkBusy) {
        ProgressHUD::instance().showError(GUI::GUI_TS("TALK_ALAREADY_START"), 3000);
        if (m_hTalk) TESK_DevStopTalk(m_hTalk);
        m_hTalk = 0;
    } else if (r.code != 0 && m_hTalk) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Start_Talk_Failed"), 3000);
        TESK_DevStopTalk(m_hTalk);
        m_hTalk = 0;
    } else if (QPushButton* b = m_host.talkButton()) {
        b->setChecked(true);
    }
}
