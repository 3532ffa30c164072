#pragma once
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <functional>
#include <vector>
#include "shell/GestureRecognizer.h"

class QLabel;

// Pan-tilt-zoom of one channel by keys and by dragging the picture. Every movement that was
// started is stopped with its own command (a key's release, a cancelled touch, or the stop a
// drag schedules after it); a new press or drag makes the stops scheduled by an earlier drag
// void. Timing goes through the application's timer host, so tests run it in virtual time.
class PtzSteering : public QObject {
    Q_OBJECT
public:
    // Key directions (the device's commands for up, down, left and right).
    enum Direction { Up = 0, Down = 1, Left = 2, Right = 3 };
    // One PTZ request: start (stop false) or stop command.
    using Send = std::function<void(int command, bool stop)>;
    // Whether the channel plays: a channel that does not is not steered.
    using CanSteer = std::function<bool()>;
    // The window size a drag is measured against (invalid when there is no window).
    using Frame = std::function<QSize()>;

    PtzSteering(Send send, CanSteer canSteer, Frame frame, QObject* parent = nullptr);

    // The pad picture that shows the pressed direction (may be unset or gone).
    void setPad(QLabel* pad);

    void pressKey(Direction d);
    void releaseKey();
    // The zoom, focus and iris keys (column 0, 1, 2), plus or minus.
    void pressLens(int column, bool plus);
    void releaseLens();
    // A press that ended without a release (the touch was taken away).
    void touchCancelled();
    // A drag over the picture: its direction steers, its length sets how long the head moves.
    void drag(GestureRecognizer::State s, QPointF translation);

    // The last command sent (start or stop).
    int lastCommand() const { return m_lastCommand; }
    bool moving() const { return m_moving >= 0; }

private:
    void start(int command);
    void stop();
    void pressDirection(int direction);
    void cancelScheduledStops();
    void scheduleStop(double seconds);
    void steerByDragLength();

    Send m_send;
    CanSteer m_canSteer;
    Frame m_frame;
    QPointer<QLabel> m_pad;
    int m_lastCommand = 0;
    // The movement under way: its command, or -1 when none was started.
    int m_moving = -1;
    std::vector<int> m_scheduledStops;
    QPointF m_startPoint, m_currentPoint;
    double m_startMs = 0;
    double m_delaySeconds = 0;
    bool m_dragMoved = false;
};
