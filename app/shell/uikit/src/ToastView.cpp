#include "shell/ToastView.h"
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
    if (parent) t->move((parent->width() - t->width()) / 2, parent->height() - t->height() - 60);
    t->QLabel::show();
    t->raise();
    RunAfter(durationMs, t, [t] { t->deleteLater(); });
    return t;
}
