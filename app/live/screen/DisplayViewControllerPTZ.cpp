// Pan-tilt-zoom of the selected channel (keys and dragging the picture), the taps of the play
// windows, and the digital zoom of one window per page.
#include <QEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <memory>
#include "DisplayViewController.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/PlayerAdapter.h"
#include "shell/Images.h"
#include "shell/MyScrollView.h"
#include "shell/UiTimer.h"

namespace {

constexpr int kSpeed = 4;
constexpr double kZoomedAbove = 1.2;
constexpr double kMaxZoom = 50;
// A drag's own stop never waits longer than this, however fast the drag was.
constexpr double kLongestDragStop = 2.0;
const char* const kRoleMain = "playViewGestures";
const char* const kRoleZoomDrag = "zoomDrag";

} // namespace

// ---- requests ----

void DisplayViewController::PTZControl(int command, bool stop) {
    const QByteArray dev = curDevSN.toUtf8();
    TESK_DevPTZControl(m_answers->receiver(), dev.constData(), curChnNum, command, stop ? 1 : 0, kSpeed, 0);
}

bool DisplayViewController::getCurrenDisPlayViewStatues() const {
    if (_nSelectIndex < 0 || _nSelectIndex >= (int)_displayArray.size()) return true;
    const int s = _displayArray[_nSelectIndex]->Statues();
    return s != BaseplayViewController::Opening && s != BaseplayViewController::Playing;
}

void DisplayViewController::cancelScheduledStops() {
    for (int id : m_scheduledStops) TimerHost()->cancel(id);
    m_scheduledStops.clear();
}

void DisplayViewController::startMovement(int command) {
    lPTCommand = command;
    m_movingCommand = command;
    PTZControl(command, false);
}

void DisplayViewController::stopMovement() {
    // Only a movement that was started is stopped, and always with its own command.
    if (m_movingCommand < 0) return;
    lPTCommand = m_movingCommand;
    m_movingCommand = -1;
    PTZControl((int)lPTCommand, true);
}

// ---- keys ----

void DisplayViewController::directionPress(int command, const char* picture) {
    if (getCurrenDisPlayViewStatues()) return;
    if (_img) Images::setOn(_img, QLatin1String(picture));
    startMovement(command);
}

void DisplayViewController::directionRelease(int) {
    if (_img) Images::setOn(_img, QStringLiteral("btn_control_normal.png"));
    stopMovement();
}

void DisplayViewController::turnUpAction() {
    cancelScheduledStops();
    directionPress(0, "btn_control_up.png");
}
void DisplayViewController::turnDownAction() {
    cancelScheduledStops();
    directionPress(1, "btn_control_down.png");
}
void DisplayViewController::turnLeftAction() {
    cancelScheduledStops();
    directionPress(2, "btn_control_left.png");
}
void DisplayViewController::turnRightAction() {
    cancelScheduledStops();
    directionPress(3, "btn_control_right.png");
}
void DisplayViewController::upButtonAction() { directionRelease(0); }
void DisplayViewController::downButtonAction() { directionRelease(1); }
void DisplayViewController::leftButtonAction() { directionRelease(2); }
void DisplayViewController::rightButtonAction() { directionRelease(3); }

void DisplayViewController::addSpeed(QWidget* key) {
    static const int cmd[3] = {9, 11, 12};
    const int tag = key ? key->property("tag").toInt() : 0;
    if (tag < 0 || tag > 2) return;
    cancelScheduledStops();
    startMovement(cmd[tag]);
}

void DisplayViewController::subSpeed(QWidget* key) {
    static const int cmd[3] = {8, 10, 13};
    const int tag = key ? key->property("tag").toInt() : 0;
    if (tag < 0 || tag > 2) return;
    cancelScheduledStops();
    startMovement(cmd[tag]);
}

void DisplayViewController::stopAddSpeed(QWidget*) { stopMovement(); }
void DisplayViewController::stopSubSpeed(QWidget*) { stopMovement(); }

void DisplayViewController::ptzTouchCancelled() {
    if (m_movingCommand < 0) return;
    if (_img) Images::setOn(_img, QStringLiteral("btn_control_normal.png"));
    stopMovement();
}

bool DisplayViewController::eventFilter(QObject* o, QEvent* e) {
    // A held PTZ key whose touch is taken away (cancelled, or the key hidden under the
    // finger) ends its movement like a release.
    if (!o->property("ptzKey").toBool()) return BaseViewController::eventFilter(o, e);
    auto* b = qobject_cast<QPushButton*>(o);
    switch (e->type()) {
    case QEvent::TouchCancel:
        ptzTouchCancelled();
        break;
    case QEvent::Hide:
        if (b && b->isDown()) ptzTouchCancelled();
        break;
    case QEvent::MouseButtonRelease:
        // A lift outside the key ends the press without the key's released signal.
        if (b && b->isDown() && !b->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint()))
            ptzTouchCancelled();
        break;
    default:
        break;
    }
    return BaseViewController::eventFilter(o, e);
}

// ---- steering by dragging ----

double DisplayViewController::getCurrentDate() { return (double)TimerHost()->wallMs(); }

void DisplayViewController::scheduleGestureStop(double seconds) {
    QPointer<DisplayViewController> self(this);
    auto id = std::make_shared<int>(0);
    *id = TimerHost()->start((int64_t)std::llround(seconds * 1000), [self, id] {
        if (!self) return;
        auto& v = self->m_scheduledStops;
        v.erase(std::remove(v.begin(), v.end(), *id), v.end());
        self->endMovePTZByGesture();
    });
    m_scheduledStops.push_back(*id);
}

void DisplayViewController::startMovePTZByGesture() {
    if (_displayArray.empty()) return;
    const QRect f = _displayArray[0]->playView()->geometry();
    const double dx = getMoveXByCurrentPoint(startPoint, currentPoint);
    const double dy = getMoveYByCurrentPoint(startPoint, currentPoint);
    double ratio;
    if (std::fabs(dx) > std::fabs(dy)) ratio = f.width() > 0 ? std::fabs(dx) / f.width() : 0;
    else ratio = f.height() > 0 ? std::fabs(dy) / f.height() : 0;
    if (ratio > 0.01) {
        // Dragging the picture right turns the head left, as if pulling the scene along.
        if (std::fabs(dx) > std::fabs(dy)) {
            if (dx > 0) directionPress(2, "btn_control_left.png");
            else directionPress(3, "btn_control_right.png");
        } else {
            if (dy > 0) directionPress(0, "btn_control_up.png");
            else directionPress(1, "btn_control_down.png");
        }
    }
    delayTime = 2 * ratio;
}

void DisplayViewController::endMovePTZByGesture() { stopMovement(); }

void DisplayViewController::panTapPTZControl(DisplayView* v, GestureRecognizer::State s, QPointF t) {
    if (!v) return;
    if (isScale) {
        // The zoom drag recogniser moves a zoomed picture; the two never act together.
        if (panTap) return;
        if (s == GestureRecognizer::Began) {
            const QPointF c = QRectF(v->geometry()).center();
            _firstX = c.x();
            _firstY = c.y();
        }
        const QPointF c(_firstX + t.x(), _firstY + t.y());
        QRectF moved(QPointF(), QSizeF(v->size()));
        moved.moveCenter(c);
        const double L = screenWidth() * v->property("tag").toInt();
        const int svH = _realPlayScrollView ? _realPlayScrollView->height() : playAreaHeight();
        if (moved.left() <= L && moved.right() >= L + screenWidth() && moved.top() <= 0 && moved.bottom() >= svH)
            v->move(moved.topLeft().toPoint());
        return;
    }
    if (m_nTotalChn != 1) return;
    steerByDrag(s, t);
}

void DisplayViewController::steerByDrag(GestureRecognizer::State s, QPointF t) {
    switch (s) {
    case GestureRecognizer::Began:
        // A new drag is a new movement: stops left from an earlier one must not end it.
        cancelScheduledStops();
        startPoint = t;
        timeInterval = 0;
        startTime = getCurrentDate();
        m_dragMoved = false;
        break;
    case GestureRecognizer::Changed:
        timeInterval = (getCurrentDate() - startTime) / 1000;
        currentPoint = t;
        startMovePTZByGesture();
        if (m_movingCommand >= 0) m_dragMoved = true;
        if (timeInterval >= 2) {
            scheduleGestureStop(5);
            startTime = getCurrentDate();
            timeInterval = 0;
            startPoint = currentPoint;
        }
        break;
    case GestureRecognizer::Ended:
        timeInterval = (getCurrentDate() - startTime) / 1000;
        if (m_dragMoved || m_movingCommand >= 0) scheduleGestureStop(std::min(delayTime, kLongestDragStop));
        break;
    }
}

// ---- taps ----

int DisplayViewController::indexOfView(const QWidget* v) const {
    if (!v) return -1;
    for (size_t i = 0; i < _displayArray.size(); i++)
        if (_displayArray[i]->playView() == v) return (int)i;
    return -1;
}

DisplayView* DisplayViewController::viewOfIndex(int k) const {
    return k >= 0 && k < (int)_displayArray.size() ? _displayArray[k]->playView() : nullptr;
}

void DisplayViewController::singleTapAction(DisplayView* v) {
    const int k = indexOfView(v);
    if (k < 0) return;
    BaseplayViewController* w = _displayArray[k];
    if (w->deviceMac().isEmpty()) {
        backAction(nullptr);
        return;
    }
    if (k != _nSelectIndex) {
        if (_openSound) {
            TESK_MediaSetSound(entryHandle(_nSelectIndex), 0, 0);
            setSoundButtons(false);
        }
        if (DisplayView* old = viewOfIndex(_nSelectIndex)) old->setPlayViewSelect(false);
        v->setPlayViewSelect(true);
        const QVariantMap& e = _displayDataArray[k];
        Images::setBackground(_btn_Record, e.value("IFRecording").toString() == "YES" ? QStringLiteral("btn_recording.png")
                                                                                     : QStringLiteral("btn_record.png"));
        setDPIBtnImage(e.value("stream").toString() == "Main" ? 0 : 1);
    }
    if (_ifFullScreen) {
        showFsTool();
    } else {
        // A stopped or opening window starts again; the model keeps the new player.
        const int before = w->Statues();
        int h = w->checkPlayStatuPlaying();
        if (h < 1 && (before == BaseplayViewController::Stopped || before == BaseplayViewController::Opening) &&
            w->getRealPlayModel())
            h = w->getRealPlayModel()->player();
        if (h >= 1) {
            TESK_SetIntAttr(h, 1, w->index());
            setEntry(k, "handle", QString::asprintf("%i", h));
        } else {
            w->pauseAndResumePlay(k == _nSelectIndex ? -1 : 0);
        }
    }
    if (_fsTool) showFsTool();
    _nSelectIndex = k;
    SetSelect(k);
}

void DisplayViewController::doubleTapAction(DisplayView* v) {
    if (_ifFullScreen) return;
    if (_CS_MODEL == 0) {
        DoubleTapGesture(v);
        return;
    }
    singleTapAction(v);
    if (!m_released) btnOneClicked(nullptr);
}

void DisplayViewController::DoubleTapGesture(DisplayView* v) {
    const int k = indexOfView(v);
    // The window cycles its VR shape when it shows one.
    if (k >= 0) QMetaObject::invokeMethod(_displayArray[k], "DoubleTapGesture");
}

// ---- recognisers ----

GestureRecognizer* DisplayViewController::recognizerOf(DisplayView* v) const {
    if (!v) return nullptr;
    for (GestureRecognizer* g : v->findChildren<GestureRecognizer*>(QString(), Qt::FindDirectChildrenOnly))
        if (g->property("role").toString() == QLatin1String(kRoleMain)) return g;
    return nullptr;
}

void DisplayViewController::addGestures(DisplayView* v) {
    if (!v || recognizerOf(v)) return;
    auto* g = new GestureRecognizer(v);
    g->setProperty("role", QLatin1String(kRoleMain));
    QPointer<DisplayView> view(v);
    g->onTap = [this, view](QPointF) {
        if (view) singleTapAction(view);
    };
    g->onDoubleTap = [this, view](QPointF) {
        if (view) doubleTapAction(view);
    };
    g->onPan = [this, view](GestureRecognizer::State s, QPointF t, QPointF) {
        if (view) panTapPTZControl(view, s, t);
    };
    g->onPinch = [this, view](GestureRecognizer::State s, double scale, QPointF) {
        if (view) pinchGR(view, s, scale);
    };
}

void DisplayViewController::playViewAddTapGesture(DisplayView* v) { addGestures(v); }

// ---- digital zoom ----

double DisplayViewController::zoomOf(const QWidget* v) {
    const QVariant z = v ? v->property("zoom") : QVariant();
    return z.isValid() && z.toDouble() > 0 ? z.toDouble() : 1.0;
}

void DisplayViewController::setZoom(DisplayView* v, double scale) {
    if (!v) return;
    // The picture grows about its centre; its unzoomed size is kept while it is zoomed.
    const double old = zoomOf(v);
    const QPointF c = QRectF(v->geometry()).center();
    const QSizeF base = QSizeF(v->size()) / old;
    const QSizeF size = base * scale;
    QRectF r(QPointF(), size);
    r.moveCenter(c);
    v->setProperty("zoom", scale);
    v->setGeometry(r.toRect());
}

void DisplayViewController::centreOnPage(DisplayView* v) {
    const int W = screenWidth();
    const QRect sv = _realPlayScrollView ? _realPlayScrollView->geometry() : QRect(0, 0, W, playAreaHeight());
    QRect r(QPoint(), v->size());
    r.moveCenter(QPoint(sv.center().x() + W * _nSelectIndex, sv.center().y() - sv.top()));
    v->move(r.topLeft());
}

void DisplayViewController::zoomVerticalScale(DisplayView* v) {
    if (!v) return;
    v->setProperty("zoom", 1.0);
    v->resize(screenWidth(), playAreaHeight());
    centreOnPage(v);
}

void DisplayViewController::zoomHorizontalScale(DisplayView* v) {
    if (!v) return;
    const int W = screenWidth(), H = screenHeight();
    v->setProperty("zoom", 1.0);
    v->setGeometry(0, 0, H, W);
}

namespace {
// Moves a picture larger than its window so that no edge of the window shows a gap.
QPoint Placed(QRect f, int L, int width, int height) {
    int x = f.x(), y = f.y();
    if (x > L) x = L;
    else if (x <= L + width - f.width()) x = L + width - f.width();
    if (y > 0) y = 0;
    else if (y + f.height() < height) y = height - f.height();
    return {x, y};
}
} // namespace

void DisplayViewController::zoomVerticalPlace(DisplayView* v) {
    if (!v) return;
    v->move(Placed(v->geometry(), screenWidth() * _nSelectIndex, screenWidth(), playAreaHeight()));
}

void DisplayViewController::zoomHorizontalPlace(DisplayView* v) {
    if (!v) return;
    v->move(Placed(v->geometry(), 0, screenHeight(), screenWidth()));
}

void DisplayViewController::pinchGR(DisplayView* v, GestureRecognizer::State s, double scale) {
    if (!v || _CS_MODEL != 0) return;
    DisplayView* sel = viewOfIndex(_nSelectIndex);
    if (scale > kZoomedAbove) {
        isScale = true;
        if (_realPlayScrollView) _realPlayScrollView->setScrollEnabled(false);
        if (firstTime && sel) {
            panTap = new GestureRecognizer(sel);
            panTap->setProperty("role", QLatin1String(kRoleZoomDrag));
            QPointer<DisplayView> view(sel);
            panTap->onPan = [this, view](GestureRecognizer::State st, QPointF t, QPointF) {
                if (view) moveImage(view, st, t);
            };
            firstTime = false;
        }
    } else {
        isScale = false;
        firstTime = true;
        if (_realPlayScrollView) _realPlayScrollView->setScrollEnabled(true);
        delete panTap;
        panTap = nullptr;
    }
    switch (s) {
    case GestureRecognizer::Began:
        m_pinchStartScale = zoomOf(v);
        break;
    case GestureRecognizer::Changed:
        if (zoomOf(v) > kMaxZoom && scale > 1) break;
        setZoom(v, m_pinchStartScale * scale);
        break;
    case GestureRecognizer::Ended: {
        const QRect f = v->geometry();
        if (!_ifFullScreen) {
            if (f.width() < screenWidth() || f.height() < playAreaHeight()) zoomVerticalScale(v);
            else zoomVerticalPlace(v);
        } else {
            if (f.width() < screenHeight() || f.height() < screenWidth()) zoomHorizontalScale(v);
            else zoomHorizontalPlace(v);
        }
        break;
    }
    }
}

void DisplayViewController::moveImage(DisplayView* v, GestureRecognizer::State s, QPointF t) {
    if (!v) return;
    if (!isScale) {
        // Not zoomed: the drag steers the head, whatever the channel count.
        steerByDrag(s, t);
        return;
    }
    switch (s) {
    case GestureRecognizer::Began:
        startPoint = t;
        m_zoomDragCentre = QRectF(v->geometry()).center();
        break;
    case GestureRecognizer::Changed: {
        // The widget is really larger (no transform), so the finger's travel is the move.
        QRectF r(QPointF(), QSizeF(v->size()));
        r.moveCenter(m_zoomDragCentre + (t - startPoint));
        v->move(r.topLeft().toPoint());
        break;
    }
    case GestureRecognizer::Ended:
        if (_ifFullScreen) zoomHorizontalPlace(v);
        else zoomVerticalPlace(v);
        break;
    }
}
