/*
 * Holds what one movie screen knows about itself: the film's path, the gallery list with a number
 * into it, a play state and a direction. The inline setters for path, list and number only store
 * what they are given, so calling them neither opens a film nor moves the controls. The player and
 * the timer are owned here and end with the screen.
 */
#pragma once
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QWidget>
#include <memory>
#include "playback/MoviePlayer.h"

class UiTimer;

// The local movie player: an MP4 recording under controls of its own (position slider,
// elapsed and total time, previous, reverse, play/pause, fast, next) through `IMoviePlayer`;
// previous and next step through the gallery's list.
class SelfMoviePlayViewController : public QWidget {
    Q_OBJECT
public:
    enum { StateNone = 0, StatePlaying = 1, StatePaused = 2, StateFinished = 3 };
    enum { TagBackward = 102, TagForward = 103 };
    static constexpr int kTickMs = 100;
    static constexpr int kSliderSteps = 1000;

    explicit SelfMoviePlayViewController(QWidget* parent = nullptr);
    // Declared here and defined where UiTimer is a complete type: the unique_ptr to it cannot be
    // destroyed from the forward declaration alone.
    ~SelfMoviePlayViewController() override;

    void setPath(const QString& p) { m_path = p; }
    void setMoviePath(const QStringList& l) { m_moviePath = l; }
    // Stored without a check against the list's length; list and number have to be set to match.
    void setCurrentPlayVideoNum(int n) { m_current = n; }
    int currentPlayVideoNum() const { return m_current; }
    const QStringList& moviePath() const { return m_moviePath; }
    QString path() const { return m_path; }
    int playState() const { return m_state; }
    int playDirection() const { return m_direction; }
    // The screen keeps ownership: the pointer is null while no player is held and must not be
    // deleted or kept beyond the screen's life.
    IMoviePlayer* moviePlayer() const { return m_player.get(); }
    QSlider* playSlider() const { return m_slider; }
    double sliderValue() const;
    void setSliderValue(double v);
    QLabel* currentTimeLabel() const { return m_current_l; }
    QLabel* totalTimeLabel() const { return m_total; }
    QLabel* labelMessage() const { return m_msgLabel; }
    QWidget* messageView() const { return m_message; }
    QPushButton* backwardBtn() const { return m_backward; }
    QPushButton* forwardBtn() const { return m_forward; }
    QPushButton* pauseBtn() const { return m_pause; }

    static QString translateTimeWithSecond(int seconds);
    void setPlayState(int s);
    void getCurrentTime();
    void touchDown();
    void touchUp();
    void pauserBtnClicked();
    void btnTouchDown(int tag);
    void resetPlayDirection();
    void btnPreviousClicked();
    void btnNextClicked();
    void showNoMoreVideoMessage();
    void btnBackClicked();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void shown();
    void layoutViews();
    QPushButton* makeButton(const char* name, const QString& picture, QSize size);

    QString m_path;
    QStringList m_moviePath;
    int m_current = 0;
    int m_state = StateNone;
    int m_direction = 0;
    float m_currentPlaybackTime = 0;
    bool m_appeared = false;
    std::unique_ptr<IMoviePlayer> m_player;
    // Members are destroyed in reverse order of declaration, so the timer is gone before the
    // player; keep it below m_player.
    std::unique_ptr<UiTimer> m_timer;
    QWidget* m_top = nullptr;
    QWidget* m_foot = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_current_l = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton *m_previous = nullptr, *m_backward = nullptr, *m_pause = nullptr, *m_forward = nullptr, *m_next = nullptr;
    QWidget* m_message = nullptr;
    QLabel* m_msgLabel = nullptr;
    int m_messageToken = 0;
};
