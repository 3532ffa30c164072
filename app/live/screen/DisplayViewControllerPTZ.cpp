// The taps and gestures of the play windows (PTZ steering and the digital zoom are classes of
// their own: PtzSteering, WindowZoom).
#include <QEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <memory>
#include "DisplayViewController.h"
#include "LiveSound.h"
#include "LiveWindowList.h"
#include "LiveFullScreen.h"
#include "LivePaging.h"
#include "LiveToolBars.h"
#include "PtzSteering.h"
#include "WindowZoom.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/PlayerAdapter.h"
#include "shell/Images.h"
#include "shell/MyScrollView.h"
#include "shell/UiTimer.h"

namespace {

const char* const kRoleMain = "playViewGestures";

} // namespace

// ---- keys ----

// ---- steering by dragging ----

// ---- taps ----

void DisplayViewController::singleTapAction(DisplayView* v) {
    const int k = m_list->indexOf(v);
    if (k < 0) return;
    BaseplayViewController* w = m_list->windows()[k];
    // Only a window that never had a channel leaves the view; one the user stopped is still
    // one of its windows: it is selected and stays stopped.
    const bool stopped = w->deviceMac().isEmpty();
    if (stopped && !m_list->stopped(k)) {
        backAction(nullptr);
        return;
    }
    if (k != m_list->selected()) {
        if (m_sound->on()) {
            TESK_MediaSetSound(m_list->handle(m_list->selected()), 0, 0);
            m_sound->set(false);
        }
        if (DisplayView* old = m_list->viewOf(m_list->selected())) old->setPlayViewSelect(false);
        v->setPlayViewSelect(true);
        const QVariantMap& e = m_list->entries()[k];
        m_bars->showRecording(e.value("IFRecording").toString() == "YES", false);
        m_bars->showStream(e.value("stream").toString() == "Main" ? 0 : 1);
    }
    if (m_full->on()) {
        // The tap brings the bar back; its play key pauses and resumes.
        m_bars->showFullScreenBar();
    } else if (stopped) {
        // Nothing to start: it stays stopped until the user opens a channel again.
    } else if (w->words().hasLasting()) {
        // The window said its device was lost or its start failed: a tap tries again.
        const int h = w->retryAfterFailure();
        if (h >= 1) {
            TESK_SetIntAttr(h, 1, w->index());
            m_list->set(k, "handle", QString::asprintf("%i", h));
        }
    } else {
        // A stopped or opening window starts again; the model keeps the new player.
        const int before = w->Statues();
        int h = w->checkPlayStatuPlaying();
        if (h < 1 && (before == BaseplayViewController::Stopped || before == BaseplayViewController::Opening) &&
            w->getRealPlayModel())
            h = w->getRealPlayModel()->player();
        if (h >= 1) {
            TESK_SetIntAttr(h, 1, w->index());
            m_list->set(k, "handle", QString::asprintf("%i", h));
        } else {
            w->pauseAndResumePlay(k == m_list->selected() ? -1 : 0);
        }
    }
    if (m_bars->fsTool()) m_bars->showFullScreenBar();
    m_list->setSelected(k);
    m_list->select(k);
    m_bars->showPlayKey(m_list->selectedWindow());
}

void DisplayViewController::doubleTapAction(DisplayView* v) {
    if (m_full->on()) return;
    if (m_paging->model() == 0) {
        // The window cycles its VR shape when it shows one.
        const int k = m_list->indexOf(v);
        if (k >= 0) QMetaObject::invokeMethod(m_list->windows()[k], "DoubleTapGesture");
        return;
    }
    singleTapAction(v);
    if (!m_released) m_paging->splitClicked(1);
}

// ---- recognisers ----

GestureRecognizer* DisplayViewController::recognizerOf(DisplayView* v) const {
    if (!v) return nullptr;
    for (GestureRecognizer* g : v->findChildren<GestureRecognizer*>(QString(), Qt::FindDirectChildrenOnly))
        if (g->property("role").toString() == QLatin1String(kRoleMain)) return g;
    return nullptr;
}

void DisplayViewController::playViewAddTapGesture(DisplayView* v) {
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
        if (view) m_zoom->pan(view, s, t);
    };
    g->onPinch = [this, view](GestureRecognizer::State s, double scale, QPointF) {
        if (view) m_zoom->pinch(view, s, scale);
    };
}

