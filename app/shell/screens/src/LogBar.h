#pragma once
#include <QRect>
#include <QString>

class QPushButton;
class QWidget;

// The title bar of the two log screens (viewer and settings): the plain bar at (0, 20) in the
// blue of every other title bar, which reaches the window's top, and its text buttons.
namespace LogBar {

// The bar over `screen`, `width` points wide.
QWidget* make(QWidget* screen, double width);

// A bold white text button on the bar at `r` (pixels), widened to its words when they need
// more (a fixed 40 points cut "Back" and "Cancel"); alignRight keeps its right edge.
QPushButton* button(const QString& text, QWidget* bar, const QRect& r, const char* name, bool alignRight);

} // namespace LogBar
