/*
 * Shows one shared message box for progress, success and error. Each show call first sets the
 * mask, a child over the window that takes touches, then fills, sizes, places and raises the box.
 * It lives inside the application window when there is one, else it floats over the active window.
 * A generation counter ties each timed dismissal to the message that asked for it.
 */
#include "shell/ProgressHUD.h"
#include <QApplication>
#include <QFontMetrics>
#include <QVBoxLayout>
#include <algorithm>
#include "shell/InWindowOverlays.h"
#include "shell/NoticePlace.h"
#include "shell/UiTimer.h"

namespace {
ProgressHUD* g_hud = nullptr;
}

ProgressHUD& ProgressHUD::instance() {
    if (!g_hud) g_hud = new ProgressHUD();
    return *g_hud;
}

ProgressHUD::~ProgressHUD() {
    // As a child of the application window the box is deleted with it; clearing the pointer lets
    // instance() make a new one.
    if (g_hud == this) g_hud = nullptr;
}

void ProgressHUD::destroyInstance() {
    delete g_hud;
    g_hud = nullptr;
}

ProgressHUD::ProgressHUD() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("ProgressHUD"));
    auto* l = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    l->addWidget(m_label);
    setStyleSheet(QStringLiteral("background: rgba(0,0,0,180); color: white; border-radius: 8px; padding: 12px;"));
}

QString ProgressHUD::text() const { return m_label->text(); }

void ProgressHUD::present(Kind k, const QString& text, int durationMs) {
    m_kind = k;
    // A message lets presses through to what is under it; only the busy state holds them.
    setAttribute(Qt::WA_TransparentForMouseEvents, k != Status);
    m_label->setText(text);
    setProperty("hudKind", (int)k);
    QWidget* inWindow = InWindowOverlays::window();
    // Each line of the text on one line where the window is wide enough (the label's own
    // guess wrapped a short message on three narrow lines), else wrapped at the window's width.
    m_label->setMinimumWidth(0);
    m_label->setMaximumWidth(QWIDGETSIZE_MAX);
    if (inWindow) {
        const QFontMetrics fm(m_label->font());
        int wide = 0;
        for (const QString& line : text.split(u'\n')) wide = std::max(wide, fm.horizontalAdvance(line));
        const int pad = 2 * 12 + 4;
        // The cap is the window's width less 40, but at least 120. In a window 400 wide, a longest
        // line of 100 gives 128 and one of 500 gives 360, where it wraps.
        m_label->setFixedWidth(std::max(1, std::min(wide + pad, std::max(120, inWindow->width() - 40))));
    }
    adjustSize();
    if (QWidget* w = inWindow) {
        // A view inside the application window, not a window of its own.
        if (parentWidget() != w) setParent(w, Qt::Widget);
        // Needs the final size, so it follows adjustSize(). Passing this keeps the box and its
        // label from counting as obstacles to themselves.
        move(NoticePlace::place(w, size(), this));
        // Lifts the box above the blocker that setMask() raised just before; in the other order a
        // black mask would lie over the message.
        raise();
    } else if (QWidget* w = QApplication::activeWindow()) {
        QPoint c = w->mapToGlobal(w->rect().center());
        move(c - rect().center());
    }
    show();
    // A timer acts only if its number is still the current one. If a second message comes before
    // the first one's time is up, the first timer finds a higher number and leaves the second on
    // view.
    int gen = ++m_generation;
    emit presented(k, text);
    if (durationMs > 0)
        RunAfter(durationMs, this, [this, gen] {
            if (gen == m_generation) dismiss();
        });
}

void ProgressHUD::showStatus(const QString& text) {
    // A duration of 0 starts no timer: the status stays until dismiss() or the next message.
    setMask(MaskNone);
    present(Status, text, 0);
}

void ProgressHUD::showStatus(const QString& text, int maskType) {
    setMask(maskType);
    present(Status, text, 0);
}

void ProgressHUD::setMask(int maskType) {
    m_mask = maskType;
    setProperty("maskType", maskType);
    // The former blocker goes first, so there is at most one; mask types other than clear and
    // black stop after this.
    if (m_blocker) delete m_blocker.data();
    if (maskType != MaskClear && maskType != MaskBlack) return;
    QWidget* w = InWindowOverlays::window();
    if (!w) w = QApplication::activeWindow();
    if (!w) return;
    // A child over the whole window takes the touches the busy screen must not get.
    auto* b = new QWidget(w);
    b->setObjectName(QStringLiteral("ProgressHUDMask"));
    b->setAttribute(Qt::WA_StyledBackground);
    b->setStyleSheet(maskType == MaskBlack ? QStringLiteral("background: rgba(0,0,0,128)")
                                           : QStringLiteral("background: transparent"));
    b->setGeometry(w->rect());
    b->show();
    b->raise();
    m_blocker = b;
}
void ProgressHUD::showSuccess(const QString& text, int durationMs) {
    setMask(MaskNone);
    present(Success, text, durationMs);
}
void ProgressHUD::showError(const QString& text, int durationMs) {
    setMask(MaskNone);
    present(Error, text, durationMs);
}

void ProgressHUD::placeAgain() {
    // Reads g_hud directly, as instance() would create a box just to find nothing to move.
    if (!g_hud || g_hud->m_kind == None || !g_hud->isVisible()) return;
    if (QWidget* w = g_hud->parentWidget(); w && InWindowOverlays::window() == w) g_hud->move(NoticePlace::place(w, g_hud->size(), g_hud));
}

void ProgressHUD::dismiss() {
    // Makes timers still pending stale, so none of them can close a later message.
    ++m_generation;
    m_kind = None;
    setMask(MaskNone);
    setProperty("hudKind", (int)None);
    hide();
}
