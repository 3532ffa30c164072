/*
 * Builds the title bar and its text buttons as children of the widgets passed in, so Qt's parent
 * ownership frees them, and the caller keeps only plain pointers.
 */
#include "LogBar.h"
#include <QPushButton>
#include <QWidget>
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"

namespace LogBar {

QWidget* make(QWidget* screen, double width) {
    QWidget* bar = MyNavigationBar::createNavBarUseFrameOfIOS7(screen, QRectF(0, 20, width, 40));
    auto* strip = new QWidget(screen);
    strip->setObjectName(QStringLiteral("barStrip"));
    strip->setGeometry(Points::rect(0, 0, width, 20));
    for (QWidget* w : {strip, bar}) {
        w->setAttribute(Qt::WA_StyledBackground, true);
        w->setStyleSheet(QStringLiteral("#%1 { background: rgb(18,115,196); }").arg(w->objectName()));
    }
    return bar;
}

QPushButton* button(const QString& text, QWidget* bar, const QRect& r, const char* name, bool alignRight) {
    auto* b = new QPushButton(text, bar);
    b->setObjectName(QLatin1String(name));
    QFont f = b->font();
    f.setBold(true);
    f.setPointSizeF(16);
    b->setFont(f);
    // Flat, like the other bars' text buttons.
    b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; }"));
    QRect g = r;
    const int need = b->fontMetrics().horizontalAdvance(text) + Points::pt(16);
    if (need > g.width()) {
        // QRect::right() is left + width - 1, hence the + 1. With left 270, width 40 and need 60,
        // right is 309 and left becomes 250, so the width is 60 and the right edge stays.
        if (alignRight) g.setLeft(g.right() + 1 - need);
        else g.setWidth(need);
    }
    b->setGeometry(g);
    return b;
}

} // namespace LogBar
