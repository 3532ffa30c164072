#pragma once
#include <QDate>
#include <QPointF>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include "playback/VideoContent.h"

class MyProgressView;
class QLabel;
class QButtonGroup;
class QAbstractButton;

// The playback screen's time ruler: the selected window's day drawn around the playback time,
// a centre marker, the middle time as text and the unit switch. The line follows playback
// reports; a drag or a flick chooses another second of the day, handed to the seek callback
// one second after the finger lifts.
class ProgressBackView : public QWidget {
    Q_OBJECT
public:
    // frame in points; its width is the screen width the ruler spans.
    explicit ProgressBackView(const QRectF& frame, QWidget* parent = nullptr);
    ~ProgressBackView() override;

    QDate date() const { return m_date; }
    void setDate(const QDate& d) { m_date = d; }

    // A playback time report, in seconds since the epoch.
    void refreshTimeAndProgress(int32_t time);
    void refreshWithAddTime(int64_t second);
    void refreshProgressWithSearchResult(const std::vector<VIDEO_CONTENT>& list);
    void refreshProgress();
    void showProgressWithUnit(int32_t unit, float middleSecond);
    void updateDataWithFloatNumber(float d);
    static QString getSecondStringWithSecond(int32_t s);
    void segValueChanged(int index);
    void seekToTime();

    std::function<void(int64_t)> TouchSeektoTime() const { return m_seek; }
    void setTouchSeektoTime(std::function<void(int64_t)> cb) { m_seek = std::move(cb); }
    bool ifSliding() const { return m_ifSliding; }
    void setIfSliding(bool v) { m_ifSliding = v; }
    MyProgressView* MPView() const { return m_mpView; }

    // Read by the screen and by tests.
    float add() const { return m_add; }
    float standardNum() const { return m_standardNum; }
    int32_t leftNum() const { return m_leftNum; }
    int32_t rightNum() const { return m_rightNum; }
    QLabel* labTime() const { return m_labTime; }
    QWidget* pView() const { return m_pView; }
    QButtonGroup* control() const { return m_control; }
    QAbstractButton* segment(int index) const;
    bool seekPending() const { return m_seekId != 0; }

    // Touches in the ruler's own space, in points (mouse and single-finger touch map here).
    void touchBegan(QPointF p);
    void touchMoved(QPointF p);
    void touchEnded(QPointF p);
    void touchCancelled();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    double halfWidth() const;
    void stopTimer();
    bool held() const;
    void showLabel();
    void cancelSeek();

    MyProgressView* m_mpView = nullptr;
    QWidget* m_pView = nullptr;
    QLabel* m_unitCaption = nullptr;
    QLabel* m_labTime = nullptr;
    QWidget* m_segments = nullptr;
    QButtonGroup* m_control = nullptr;

    float m_add = 0;
    float m_standardNum = 0;
    int32_t m_leftNum = 0, m_rightNum = 0;
    int64_t m_pressedAt = -1;  // the timer host's time of the press; -1: no touch
    QPointF m_startPoint;
    bool m_ifSliding = false;
    QDate m_date;
    std::function<void(int64_t)> m_seek;
    int m_seekId = 0;
    std::shared_ptr<bool> m_alive;
};
