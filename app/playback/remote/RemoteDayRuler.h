#pragma once
#include <QList>
#include <QObject>
#include <QPointF>
#include <memory>
#include "playback/VideoContent.h"

class MyProgressView;
class QLabel;
class QWidget;
class RemoteSegments;
class UiTimer;

// The remote playback screen's day ruler: the day's recordings around the second under the
// centre marker (units h, m, s), steered by touches below its top: a hold of more than 0.2 s
// drags it, a short touch steps it 3 points; two ticks of the screen's clock after the finger
// lifts, seekRequested names the second under the marker. Its two places (the ruler's area and
// the unit line under it) exist from the start, empty until the ruler is built, and the
// screen puts them in its column; inside, layouts place the parts. Lives on any host widget,
// so it is tested without the screen.
class RemoteDayRuler : public QObject {
    Q_OBJECT
public:
    static constexpr int kSeekCheckMs = 2000;

    explicit RemoteDayRuler(QWidget* host);
    ~RemoteDayRuler() override;

    // Builds the ruler's views once (the first day that has an answer).
    void create();
    bool created() const { return m_progressView != nullptr; }
    // Top of the ruler area in points, in the host (touches below it steer the ruler).
    double rulerTop() const;

    // The day's minutes and the second under the marker.
    void setDay(const QList<VIDEO_CONTENT>& minutes) { m_arrayVideo = minutes; }
    const QList<VIDEO_CONTENT>& array_Video() const { return m_arrayVideo; }
    float add() const { return m_add; }
    // Centres the ruler on second and shows it.
    void showSecond(float second);
    // A play report's second of the day, unless the user is steering the ruler.
    void followPlay(int64_t second);
    int myType() const { return m_myType; }
    bool ifSliding() const { return m_ifSliding; }
    void setSliding(bool on) { m_ifSliding = on; }
    int countNum() const { return m_countNum; }
    int standardNum() const { return (int)m_standardNum; }
    int leftNum() const { return m_leftNum; }
    int rightNum() const { return m_rightNum; }

    QWidget* rulerArea() const { return m_rulerArea; }
    // The line under the ruler with the unit switch.
    QWidget* unitRow() const { return m_unitRow; }
    MyProgressView* progressView() const { return m_progressView; }
    QLabel* labTime() const { return m_labTime; }
    QLabel* labUnit() const { return m_labUnit; }
    RemoteSegments* unitControl() const { return m_unitControl; }

    // The ruler's parts, public for tests.
    void showTimeP();
    void updateDataWithFloatNumber(float d);
    void showProgressWithUnit(int unit, float second);
    void segValueChanged(int index);
    static QString getSecondStringWithSecond(int s);
    // The screen's clock, once a second.
    void timeAction();
    void touchBegan(const QPointF& p);
    void touchMoved(const QPointF& p);
    void touchEnded(const QPointF& p);
    // The touch was taken away (cancelled, or the screen went away while a finger was down):
    // a slide it began ends, and the ruler follows the play again.
    void cancelTouch();

signals:
    void seekRequested(int second);

protected:
    // A resized ruler shows the recordings its new width holds at once.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void showLabel();
    void seekCheck();

    QWidget* m_host;
    QList<VIDEO_CONTENT> m_arrayVideo;
    float m_add = 0;
    int m_myType = 1;
    float m_standardNum = 0;
    int m_leftNum = 0, m_rightNum = 0;
    bool m_ifSliding = false;
    int m_countNum = 0;
    bool m_canUpdateTime = true;
    QPointF m_startPoint;
    long m_percens = 0;
    bool m_steering = false;
    int m_seekCheck = 0;  // generation of the pending seek check
    std::unique_ptr<UiTimer> m_pressTimer;

    QWidget* m_rulerArea = nullptr;
    QWidget* m_unitRow = nullptr;
    MyProgressView* m_progressView = nullptr;
    QLabel* m_labTime = nullptr;
    QLabel* m_labUnit = nullptr;
    RemoteSegments* m_unitControl = nullptr;
};
