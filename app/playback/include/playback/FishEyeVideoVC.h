#pragma once
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include "shell/BaseViewController.h"

class VRGLViewController;
class PlayerAdapter;
struct InfoFrame;

// The local fisheye player: a fisheye recording (".fvideo", mode 1) or a fisheye snapshot
// (".jpg" with a lens record, mode 2) played by the SDK's local-file player and shown in the
// VR view, with play and pause, a position slider and elapsed and total time (mode 1 only).
class FishEyeVideoVC : public BaseViewController {
    Q_OBJECT
public:
    enum { ModeRecording = 1, ModeSnapshot = 2 };
    // Slider units per second: the slider moves in fractions, seeks go by whole seconds.
    static constexpr int kSliderScale = 100;

    explicit FishEyeVideoVC(QWidget* parent = nullptr);
    ~FishEyeVideoVC() override;

    // Whether the file is one to open here: a fisheye recording (".fvideo") or snapshot (".jpg").
    // Other recordings (the MP4 files of the live view and downloads) show in the movie player,
    // which has no dewarping but shows them without a lens record.
    static bool takes(const QString& file);

    void setFileName(const QString& f) { m_fileName = f; }
    void setFisheyephotoOrvideo(int mode) { m_mode = mode; }
    QString fileName() const { return m_fileName; }
    int fisheyephotoOrvideo() const { return m_mode; }

    int player() const { return m_player; }
    bool isPause() const { return m_isPause; }
    int Hardandsofts() const { return m_Hardandsofts; }
    VRGLViewController* SoftVR() const { return m_softVR; }
    QPushButton* playBtn() const { return m_playBtn; }
    QLabel* playTime() const { return m_playTime; }
    QLabel* totalTime() const { return m_totalTime; }
    QLabel* titleLabel() const { return m_titleLabel; }
    // What the screen says over the picture when the file cannot be played (empty: nothing).
    QString problemText() const;
    QLabel* problemLabel() const { return m_problem; }
    // Whether the file has shown a picture or a time since the play started.
    bool played() const { return m_played; }
    QSlider* timeSlider() const { return m_timeSlider; }
    QWidget* toolView() const { return m_toolView; }
    // The slider's range and position in seconds.
    double sliderMaximum() const;
    double sliderValue() const;

    static QString changeSecToTimeText(int seconds);

    void playBtnClicked();
    void sliderAction(double seconds);
    void doubleTapAction();
    void backAction();

    // The player's answers (tests answer through its receiver).
    PlayerAdapter* playerAnswers() const { return m_answers; }

protected:
    void viewDidLoad() override;
    void viewWillDisappear() override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void createBaseView();
    void createToolView();
    void playVideo();
    void stopPlayer();
    void connectAnswers();
    void onLensRecord(const InfoFrame& frame);
    void layoutViews();

    QString m_fileName;
    int m_mode = ModeRecording;
    int m_player = 0;
    PlayerAdapter* m_answers = nullptr;
    bool m_isPause = false;
    bool m_stopped = true;
    // Whether the file showed a picture or a time: a play that ends before either could not
    // play the file.
    bool m_played = false;
    void cannotPlay();
    QLabel* m_problem = nullptr;
    int m_Hardandsofts = 0;
    int16_t m_centerOffsetX = 0, m_centerOffsetY = 0, m_imgradius = 0, m_imageWidth = 0, m_imageHeight = 0;
    QLabel* m_background = nullptr;
    VRGLViewController* m_softVR = nullptr;
    QWidget* m_narView = nullptr;
    QPushButton* m_backBtn = nullptr;
    QLabel* m_titleLabel = nullptr;
    QWidget* m_toolView = nullptr;
    QPushButton* m_playBtn = nullptr;
    QLabel* m_playTime = nullptr;
    QLabel* m_totalTime = nullptr;
    QSlider* m_timeSlider = nullptr;
};
