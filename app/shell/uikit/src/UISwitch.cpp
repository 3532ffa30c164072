/*
 * A checkable button drawn as a sliding switch, 51 x 31 points in size. Changing one of the two
 * display flags repaints it, and painting stops early when showsValue() says there is nothing to
 * show.
 */
#include "shell/UISwitch.h"
#include <QPainter>
#include <QPainterPath>
#include "shell/Points.h"

UISwitch::UISwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
}

QSize UISwitch::sizeHint() const { return QSize(Points::pt(51), Points::pt(31)); }

void UISwitch::setValueKnown(bool known) {
    if (known == m_valueKnown) return;
    m_valueKnown = known;
    update();
}

void UISwitch::setBlank(bool blank) {
    if (blank == m_blank) return;
    m_blank = blank;
    update();
}

void UISwitch::paintEvent(QPaintEvent*) {
    if (!showsValue()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double rad = r.height() / 2;
    p.setPen(QPen(QColor(220, 220, 220), 1));
    p.setBrush(isChecked() ? QColor(76, 217, 100) : QColor(255, 255, 255));
    if (!isEnabled()) p.setOpacity(0.5);
    p.drawRoundedRect(r, rad, rad);
    // The knob keeps one pixel of space inside the track. At 51 x 31 pixels the track runs from x
    // = 1 to 50 and the knob is 27 wide, so it starts at x = 2 when off and at 22 when on.
    const double d = r.height() - 2;
    const double x = isChecked() ? r.right() - d - 1 : r.left() + 1;
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(200, 200, 200), 1));
    p.drawEllipse(QRectF(x, r.top() + 1, d, d));
}
