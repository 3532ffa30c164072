/*
 * Sets a widget's font to the size of its role, turned into pixels; null is ignored.
 */
#include "shell/TypeScale.h"
#include <QWidget>
#include "shell/Points.h"

namespace TypeScale {

void apply(QWidget* w, Role r) {
    if (!w) return;
    QFont f = w->font();
    f.setPixelSize(Points::pt(points(r)));
    w->setFont(f);
}

} // namespace TypeScale
