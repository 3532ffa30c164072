#include "PtzSteering.h"
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <memory>
#include "shell/Images.h"
#include "shell/UiTimer.h"

namespace {

// A drag's own stop never waits longer than this, however fast the drag was.
constexpr double kLongestDragStop = 2.0;
const char* const kPadIdle = "btn_control_normal.png";
const char* const kPadPictures[4] = {"btn_control_up.png", "btn_control_down.png", "btn_control_left.png",
                                     "btn_control_right.png"};

double NowMs() { return (double)TimerHost()->wallMs(); }

} // namespace

PtzSteering::PtzSteering(Send send, CanSteer canSteer, Frame frame, QObject* parent)
    : QObject(parent), m_send(std::move(send)), m_canSteer(std::move(canSteer)), m_frame(std::move(frame)) {}

// Out of line: the assignment needs QLabel whole, which the header only declares.
void PtzSteering::setPad(QLabel* pad) { m_pad = pad; }

void PtzSteering::start(int command) {
    m_lastCommand = command;
    m_moving = command;
    if (m_send) m_send(command, false);
}

void PtzSteering::stop() {
    // Only a movement that was started is stopped, and always with its own command.
    if (m_moving < 0) return;
    m_lastCommand = m_moving;
    m_moving = -1;
    if (m_send) m_send(m_lastCommand, true);
}

void PtzSteering::cancelScheduledStops() {
    for (int id : m_scheduledStops) TimerHost()->cancel(id);
    m_scheduledStops.clear();
}

void PtzSteering::pressDirection(int d) {
    if (m_canSteer && !m_canSteer()) return;
    if (m_pad) Images::setOn(m_pad, QLatin1String(kPadPictures[d]));
    start(d);
}

void PtzSteering::pressKey(Direction d) {
    cancelScheduledStops();
    pressDirection(d);
}

void PtzSteering::releaseKey() {
    if (m_pad) Images::setOn(m_pad, QLatin1String(kPadIdle));
    stop();
}

void PtzSteering::pressLens(int column, bool plus) {
    static const int kPlus[3] = {9, 11, 12};
    static const int kMinus[3] = {8, 10, 13};
    if (column < 0 || column > 2) return;
    cancelScheduledStops();
    start(plus ? kPlus[column] : kMinus[column]);
}

void PtzSteering::releaseLens() { stop(); }

void PtzSteering::touchCancelled() {
    if (m_moving < 0) return;
    if (m_pad) Images::setOn(m_pad, QLatin1String(kPadIdle));
    stop();
}

void PtzSteering::scheduleStop(double seconds) {
    QPointer<PtzSteering> self(this);
    auto id = std::make_shared<int>(0);
    *id = TimerHost()->start((int64_t)std::llround(seconds * 1000), [self, id] {
        if (!self) return;
        auto& v = self->m_scheduledStops;
        v.erase(std::remove(v.begin(), v.end(), *id), v.end());
        self->stop();
    });
    m_scheduledStops.push_back(*id);
}

void PtzSteering::steerByDragLength() {
    // No window to measure against (an invalid size): no movement.
    const QSize f = m_frame ? m_frame() : QSize();
    if (!f.isValid()) return;
    const double dx = m_currentPoint.x() - m_startPoint.x();
    const double dy = m_currentPoint.y() - m_startPoint.y();
    double ratio;
    if (std::fabs(dx) > std::fabs(dy)) ratio = f.width() > 0 ? std::fabs(dx) / f.width() : 0;
    else ratio = f.height() > 0 ? std::fabs(dy) / f.height() : 0;
    if (ratio > 0.01) {
        // Dragging the picture right turns the head left, as if pulling the scene along.
        if (std::fabs(dx) > std::fabs(dy)) pressDirection(dx > 0 ? Left : Right);
        else pressDirection(dy > 0 ? Up : Down);
    }
    m_delaySeconds = 2 * ratio;
}

void PtzSteering::drag(GestureRecognizer::State s, QPointF t) {
    switch (s) {
    case GestureRecognizer::Began:
        // A new drag is a new movement: stops left from an earlier one must not end it.
        cancelScheduledStops();
        m_startPoint = t;
        m_startMs = NowMs();
        m_dragMoved = false;
        break;
    case GestureRecognizer::Changed:
        m_currentPoint = t;
        steerByDragLength();
        if (m_moving >= 0) m_dragMoved = true;
        if ((NowMs() - m_startMs) / 1000 >= 2) {
            scheduleStop(5);
            m_startMs = NowMs();
            m_startPoint = m_currentPoint;
        }
        break;
    case GestureRecognizer::Ended:
        if (m_dragMoved || m_moving >= 0) scheduleStop(std::min(m_delaySeconds, kLongestDragStop));
        break;
    }
}
