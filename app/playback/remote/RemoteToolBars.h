#pragma once
#include <QObject>
#include <QString>

struct SdkResult;
class QPushButton;
class QWidget;
class RemoteSegments;

// The remote playback screen's tool bars: the bar under the picture (pause, sound, speed,
// snapshot, record), the floating bar of the full-screen picture (pause, sound, snapshot,
// record) and the speed list. The buttons show the player's state (paused, recording, sound,
// speed); pressing one emits the request, the screen talks to the player. Lives on any host
// widget, so it is tested without the screen.
class RemoteToolBars : public QObject {
    Q_OBJECT
public:
    // cloud: the cloud player starts paused-looking (a play picture on the first button).
    RemoteToolBars(QWidget* host, bool cloud);

    QWidget* toolView() const { return m_toolView; }
    QPushButton* btn_Play() const { return m_btnPlay; }
    QPushButton* btn_Voice() const { return m_btnVoice; }
    QPushButton* btn_Speed() const { return m_btnSpeed; }
    QPushButton* btn_Capture() const { return m_btnCapture; }
    QPushButton* btn_Record() const { return m_btnRecord; }
    QWidget* fsTool() const { return m_fsTool; }
    QPushButton* btnTPlay() const { return m_btnTPlay; }
    QPushButton* full_VoiceBtn() const { return m_fullVoice; }
    QPushButton* btnTRecord() const { return m_btnTRecord; }
    RemoteSegments* segControl() const { return m_segControl; }

    bool recording() const { return m_recording; }
    bool isOpenSound() const { return m_isOpenSound; }
    int segIndex() const { return m_segIndex; }

    // The player's answers shown on the buttons.
    void showPaused(bool paused);
    void showRecording(bool on);
    // The speed answer: a level -3..3 was taken; anything else failed and the list goes back.
    void speedAnswered(int level);
    // The answers to the capture and record buttons: the file goes into its index (snapshots
    // "picture.plist", recordings "moive.plist", written off the GUI thread) and the user hears
    // how it went once it is listed; a full disk
    // ends a recording by itself.
    void snapshotAnswered(SdkResult result, const QString& path);
    void recordStartAnswered(SdkResult result);
    void recordStopAnswered(SdkResult result, const QString& path);
    // A press on a record button flips both (the answer sets the picture).
    void flipRecordButtons();
    // Sound on or off on both bars; returns the new state.
    bool toggleSound();
    void btnQuickPutClick();
    void segValueChanged2(int index);

signals:
    void pauseTapped();
    void soundTapped();
    void captureTapped();
    void recordTapped();
    // A speed level -3..3 chosen in the list.
    void speedChosen(int level);

private:
    void createToolView(bool cloud);
    void createFullScreenToolView();

    QWidget* m_host;
    bool m_recording = false;
    bool m_isOpenSound = false;
    int m_segIndex = 3;
    QWidget* m_toolView = nullptr;
    QPushButton *m_btnPlay = nullptr, *m_btnVoice = nullptr, *m_btnSpeed = nullptr, *m_btnCapture = nullptr,
                *m_btnRecord = nullptr;
    QWidget* m_fsTool = nullptr;
    QPushButton *m_btnTPlay = nullptr, *m_fullVoice = nullptr, *m_btnTCapture = nullptr, *m_btnTRecord = nullptr;
    RemoteSegments* m_segControl = nullptr;
};
