#pragma once
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

// One small recogniser over a widget's mouse and touch events: tap, double tap (a single
// tap then waits for the double-tap time), pan with velocity, two-finger pinch. Times come
// from the timer interface, so tests drive it with synthetic events in virtual time.
class GestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum State { Began, Changed, Ended };
    static constexpr int kDoubleTapMs = 300;
    static constexpr double kSlopPx = 10;

    explicit GestureRecognizer(QWidget* target);
    ~GestureRecognizer() override;

    std::function<void(QPointF)> onTap;
    // When set, a single tap is reported only after the double-tap time has passed.
    std::function<void(QPointF)> onDoubleTap;
    // translation from the start and velocity in points per second.
    std::function<void(State, QPointF translation, QPointF velocity)> onPan;
    // scale relative to the finger distance at the start.
    std::function<void(State, double scale, QPointF center)> onPinch;

    // Where the current or last press began, in points: the pan's translation is from here.
    QPointF startPosition() const;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    // p in the target, g on the screen: the pan's translation is measured on the screen, so a
    // target that moves under the finger (a dragged picture) does not disturb it.
    void press(QPointF p, QPointF g);
    void move(QPointF p, QPointF g);
    void release(QPointF p, QPointF g);
    void pinch(State s, QPointF a, QPointF b);
    void cancelPendingTap();

    QPointer<QWidget> m_target;
    bool m_down = false;
    bool m_panning = false;
    bool m_pinching = false;
    QPointF m_start, m_last;
    QPointF m_startGlobal, m_lastGlobal;
    int64_t m_lastMs = 0;
    QPointF m_velocity;
    double m_pinchStartDist = 0;
    int m_pendingTap = 0; // timer id of a single tap waiting for a second one
    QPointF m_pendingPos;
};
