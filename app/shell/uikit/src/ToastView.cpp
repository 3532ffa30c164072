/*
 * Shows a short text on a dark rounded label for a given time, after which the label is deleted.
 */
#include "shell/ToastView.h"
#include <algorithm>
#include "shell/NoticePlace.h"
#include "shell/UiTimer.h"

ToastView::ToastView(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("ToastView"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setStyleSheet(QStringLiteral("background: rgba(0,0,0,170); color: white; border-radius: 6px; padding: 8px;"));
}

ToastView* ToastView::show(QWidget* parent, const QString& text, int durationMs) {
    auto* t = new ToastView(parent);
    t->setText(text);
    t->adjustSize();
    if (parent) {
        // In free space of the window it shows in (NoticePlace), kept inside its view.
        const QWidget* window = parent->window();
        const QPoint at = parent->mapFrom(window, NoticePlace::place(window, t->size(), t));
        // The inner max keeps the upper bound from dropping below 0, which std::clamp does not
        // allow: a toast 300 wide in a parent of 200 goes to x = 0.
        t->move(std::clamp(at.x(), 0, std::max(0, parent->width() - t->width())), std::clamp(at.y(), 0, std::max(0, parent->height() - t->height())));
    }
    // Qualified, because the static show() of this class hides the inherited one.
    t->QLabel::show();
    t->raise();
    RunAfter(durationMs, t, [t] { t->deleteLater(); });
    return t;
}
