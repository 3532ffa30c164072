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
#include "PtzSteering.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/PlayerAdapter.h"
#include "shell/Images.h"
#include "shell/MyScrollView.h"
#include "shell/UiTimer.h"

namespace {

constexpr double kZoomedAbove = 1.2;
constexpr double kMaxZoom = 50;
const char* const kRoleMain = "playViewGestures";
const char* const kRoleZoomDrag = "zoomDrag";

} // namespace

// ---- keys ----

bool DisplayViewController::getCurrenDisPlayViewStatues() const {
    if (_nSelectIndex < 0 || _nSelectIndex >= (int)_displayArray.size()) return true;
    const int s = _displayArray[_nSelectIndex]->Statues();
    return s != BaseplayViewController::Opening && s != BaseplayViewController::Playing;
}

int64_t DisplayViewController::ptCommand() const { return m_ptz->lastCommand(); }

bool DisplayViewController::eventFilter(QObject* o, QEvent* e) {
    // A held PTZ key whose touch is taken away (cancelled, or the key hidden under the
    // finger) ends its movement like a release.
    if (!o->property("ptzKey").toBool()) return BaseViewController::eventFilter(o, e);
    auto* b = qobject_cast<QPushButton*>(o);
    switch (e->type()) {
    case QEvent::TouchCancel:
        m_ptz->touchCancelled();
        break;
    case QEvent::Hide:
        if (b && b->isDown()) m_ptz->touchCancelled();
        break;
    case QEvent::MouseButtonRelease:
        // A lift outside the key ends the press without the key's released signal.
        if (b && b->isDown() && !b->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint()))
            m_ptz->touchCancelled();
        break;
    default:
        break;
    }
    return BaseViewController::eventFilter(o, e);
}

// ---- steering by dragging ----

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
    m_ptz->drag(s, t);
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
        m_ptz->drag(s, t);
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
