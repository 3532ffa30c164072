/*
 * Builds the two tool bars and the speed list, turns presses into signals and shows the player's
 * answers on the buttons. RemoteViewController listens to the signals, asks the player, and passes
 * each answer back through the show and Answered methods. Both bars send the same signals, so they
 * share one recording flag, one sound flag and one speed index, held here and not read from the
 * buttons. Snapshots and recordings that succeed are then added to a media index, and the user is
 * told once that has finished.
 */
#include "RemoteToolBars.h"
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>
#include "RemoteSegments.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Points.h"
#include "TeskSDK/TeskRecords.h"
#include "shell/MediaIndex.h"
#include "shell/PlayWindowCommon.h"
#include "shell/ProgressHUD.h"
#include "shell/SdkAdapter.h"
#include "shell/ZQPaths.h"

namespace {

const QString kPauseGlyph = QStringLiteral("\u275A\u275A");
const QString kPlayGlyph = QStringLiteral("\u25B6");
const QString kRecordGlyph = QStringLiteral("\u25CF");
const QString kRecordingGlyph = QStringLiteral("\u25A0");

// Shows the named picture; while the resources lack it, a symbol stands in (not a text).
void SetPicture(QPushButton* b, const QString& picture, const QString& glyph) {
    Images::setBackground(b, picture);
    b->setText(Images::named(picture).isNull() ? glyph : QString());
}

QPushButton* ToolButton(QWidget* parent, const char* name, const QString& picture, const QString& glyph) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    QFont f = b->font();
    f.setPixelSize(22);
    b->setFont(f);
    SetPicture(b, picture, glyph);
    return b;
}

} // namespace

RemoteToolBars::RemoteToolBars(QWidget* host, bool cloud) : QObject(host), m_host(host) {
    m_segControl = new RemoteSegments({"-8x", "-4x", "-2x", "1x", "2x", "4x", "8x"}, host);
    m_segControl->setObjectName(QStringLiteral("segControl"));
    // Index 3 is "1x". A level is the index less 3, so "-8x" at index 0 is level -3 and "4x" at
    // index 5 is level 2; the order of the labels must keep to this.
    m_segControl->setSelectedSegmentIndex(3);
    m_segControl->setFixedHeight(Points::pt(30));
    m_segControl->hide();
    connect(m_segControl, &RemoteSegments::valueChanged, this, [this](int i) { segValueChanged2(i); });
    createToolView(cloud);
    createFullScreenToolView();
}

void RemoteToolBars::createToolView(bool cloud) {
    m_toolView = new QWidget(m_host);
    m_toolView->setObjectName(QStringLiteral("toolView"));
    m_toolView->setAttribute(Qt::WA_StyledBackground, true);
    m_toolView->setStyleSheet(QStringLiteral("#toolView { background: rgb(238,238,238); }"));
    m_toolView->setFixedHeight(Points::pt(60));
    // The picture shows what a press would do: play for the cloud player, pause for the other.
    m_btnPlay = ToolButton(m_toolView, "btn_Play", cloud ? "btn_play_normal.png" : "btn_pause.png",
                           cloud ? kPlayGlyph : kPauseGlyph);
    m_btnVoice = ToolButton(m_toolView, "btn_Voice", "btn_voice_normal", QStringLiteral("\u266A"));
    m_btnVoice->setCheckable(true);
    m_btnSpeed = ToolButton(m_toolView, "btn_Speed", "ic_speed_nor.png", QStringLiteral("\u00BB"));
    m_btnCapture = ToolButton(m_toolView, "btn_Capture", "btn_camera_normal.png", QStringLiteral("\u25C9"));
    m_btnRecord = ToolButton(m_toolView, "btn_Record", "btn_record.png", kRecordGlyph);
    m_btnRecord->setCheckable(true);
    // Five keys, each centred in a fifth of the bar, whatever its width.
    auto* line = new QHBoxLayout(m_toolView);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    for (QPushButton* b : {m_btnPlay, m_btnVoice, m_btnSpeed, m_btnCapture, m_btnRecord}) {
        b->setFixedSize(Points::pt(50), Points::pt(50));
        line->addWidget(b, 1, Qt::AlignCenter);
    }
    connect(m_btnPlay, &QPushButton::clicked, this, &RemoteToolBars::pauseTapped);
    connect(m_btnVoice, &QPushButton::clicked, this, &RemoteToolBars::soundTapped);
    // The one key that sends no signal of its own: it opens or closes the list, and the request
    // goes out when a speed is picked.
    connect(m_btnSpeed, &QPushButton::clicked, this, [this] { btnQuickPutClick(); });
    connect(m_btnCapture, &QPushButton::clicked, this, &RemoteToolBars::captureTapped);
    connect(m_btnRecord, &QPushButton::clicked, this, &RemoteToolBars::recordTapped);
}

void RemoteToolBars::createFullScreenToolView() {
    m_fsTool = new QWidget(m_host);
    m_fsTool->setObjectName(QStringLiteral("fsTool"));
    m_fsTool->setAttribute(Qt::WA_StyledBackground, true);
    m_fsTool->setStyleSheet(QStringLiteral("#fsTool { background: rgba(147,148,148,204); border-radius: 5px; }"));
    // The contents need 200 of the 210 points: a margin of 10, four buttons of 40 and three gaps
    // of 10. The stretch at the end takes the rest.
    m_fsTool->setFixedSize(Points::pt(210), Points::pt(40));
    m_btnTPlay = ToolButton(m_fsTool, "btnTPlay", "btn_tool_pause_normal.png", kPauseGlyph);
    m_btnTPlay->setCheckable(true);
    m_fullVoice = ToolButton(m_fsTool, "full_VoiceBtn", "btn_tool_voice_normal.png", QStringLiteral("\u266A"));
    m_fullVoice->setCheckable(true);
    m_btnTCapture = ToolButton(m_fsTool, "btnTCapture", "btn_tool_capture_normal.png", QStringLiteral("\u25C9"));
    m_btnTRecord = ToolButton(m_fsTool, "btnTRecord", "btn_tool_record.png", kRecordGlyph);
    m_btnTRecord->setCheckable(true);
    auto* line = new QHBoxLayout(m_fsTool);
    line->setContentsMargins(Points::pt(10), 0, 0, 0);
    line->setSpacing(Points::pt(10));
    for (QPushButton* b : {m_btnTPlay, m_fullVoice, m_btnTCapture, m_btnTRecord}) {
        b->setFixedSize(Points::pt(40), Points::pt(40));
        line->addWidget(b);
    }
    line->addStretch(1);
    connect(m_btnTPlay, &QPushButton::clicked, this, &RemoteToolBars::pauseTapped);
    connect(m_fullVoice, &QPushButton::clicked, this, &RemoteToolBars::soundTapped);
    connect(m_btnTCapture, &QPushButton::clicked, this, &RemoteToolBars::captureTapped);
    connect(m_btnTRecord, &QPushButton::clicked, this, &RemoteToolBars::recordTapped);
    // Hidden until RemotePictureArea takes it into the full-screen view; backToRealPlayView gives
    // it back to the host, hidden again.
    m_fsTool->hide();
}

void RemoteToolBars::showPaused(bool paused) {
    SetPicture(m_btnPlay, paused ? QStringLiteral("btn_play_normal.png") : QStringLiteral("btn_pause.png"),
               paused ? kPlayGlyph : kPauseGlyph);
    // Qt has already toggled this button if it was the one pressed; setting it here makes it
    // follow the player's answer.
    m_btnTPlay->setChecked(paused);
}

void RemoteToolBars::showRecording(bool on) {
    // The screen reads this flag to decide whether the next press starts or stops a recording, so
    // it changes on the player's answers and not on the press.
    m_recording = on;
    SetPicture(m_btnRecord, on ? QStringLiteral("btn_recording.png") : QStringLiteral("btn_record.png"),
               on ? kRecordingGlyph : kRecordGlyph);
    SetPicture(m_btnTRecord, on ? QStringLiteral("btn_tool_record_highlighted.png") : QStringLiteral("btn_tool_record.png"),
               on ? kRecordingGlyph : kRecordGlyph);
}

void RemoteToolBars::speedAnswered(int level) {
    if (level >= -3 && level <= 3) {
        // The list already selected the button when it was pressed, so a level that was taken is
        // only remembered: level 2 gives index 5.
        m_segIndex = level + 3;
    } else {
        ProgressHUD::instance().showError(GUI::GUI_TS("Speed_Change_Failed"));
        // Goes back to the last speed taken. The screen also comes here when no request could be
        // made, with 100, a value outside the levels.
        m_segControl->setSelectedSegmentIndex(m_segIndex);
    }
}

void RemoteToolBars::flipRecordButtons() {
    m_btnTRecord->setChecked(!m_btnTRecord->isChecked());
    m_btnRecord->setChecked(!m_btnRecord->isChecked());
}

bool RemoteToolBars::toggleSound() {
    m_fullVoice->setChecked(!m_fullVoice->isChecked());
    m_btnVoice->setChecked(!m_btnVoice->isChecked());
    SetPicture(m_btnVoice, m_btnVoice->isChecked() ? QStringLiteral("btn_voice_selected") : QStringLiteral("btn_voice_normal"),
               m_btnVoice->isChecked() ? QStringLiteral("\u266B") : QStringLiteral("\u266A"));
    // The returned state comes from this flag, which starts as off; the screen sets the volume
    // from it.
    m_isOpenSound = !m_isOpenSound;
    return m_isOpenSound;
}

void RemoteToolBars::btnQuickPutClick() {
    // isHidden looks at the list's own flag, so the toggle does not depend on whether its parents
    // are on screen.
    m_segControl->setVisible(m_segControl->isHidden());
    // The list shares its place with the picture, so it has to be brought to the front.
    if (!m_segControl->isHidden()) m_segControl->raise();
}

void RemoteToolBars::segValueChanged2(int index) {
    // The limits match the seven labels given to the list, which keeps the emitted level within -3
    // to 3.
    if (index < 0 || index > 6) return;
    emit speedChosen(index - 3);
    // A choice is made with the list open, so this toggle closes it.
    m_segControl->setVisible(m_segControl->isHidden());
}

void RemoteToolBars::snapshotAnswered(SdkResult result, const QString& path) {
    if (result.code != 0) {
        // No picture was saved, so nothing goes into the index.
        ProgressHUD::instance().showError(PlayWindowCommon::SnapshotFailureWords(result.code));
        return;
    }
    // The index is written off the GUI thread; the user hears once it is.
    MediaIndex::appendLater(this, ZQPaths::pictureFilePath(), path, [](bool listed) {
        if (listed) ProgressHUD::instance().showSuccess(GUI::GUI_TS("Catch_image_success_ios"));
        else ProgressHUD::instance().showError(GUI::GUI_TS("Catch_image_failed"));
    });
}

void RemoteToolBars::recordStartAnswered(SdkResult result) {
    if (result.code != 0) ProgressHUD::instance().showError(PlayWindowCommon::RecordFailureWords(result.code));
    // After a failure m_recording stays as it was, so the next press asks for a start again.
    if (result.code == 0) showRecording(true);
}

void RemoteToolBars::recordStopAnswered(SdkResult result, const QString& path) {
    if (result.code != 0) {
        ProgressHUD::instance().showError(
            PlayWindowCommon::RecordFailureWords(result.code));
        // On a full disk the recording is over although the stop failed. After other errors the
        // flag stays on, and the next press tries to stop again.
        if (result.code == EE_NO_SPACE) showRecording(false);
        return;
    }
    // The buttons change back at once, without waiting for the index to be written.
    showRecording(false);
    MediaIndex::appendLater(this, ZQPaths::movieFilePath(), path, [](bool listed) {
        if (listed) ProgressHUD::instance().showSuccess(GUI::GUI_TS("Catch_Video_success"));
        else ProgressHUD::instance().showError(GUI::GUI_TS("Catch_Video_failed"));
    });
}
