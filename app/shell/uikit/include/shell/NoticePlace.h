#pragma once
#include <QPoint>
#include <QSize>

class QWidget;

// Where a toast (the progress overlay's message) goes in the window: the one place that
// knows what it must not cover. Views mark themselves: the words a view says and its keys
// (keepClear) are never covered while another place is free; pictures and video (mayCover)
// are covered only where nothing free is nearer the middle. Unmarked screens keep the toast
// in the middle of the window.
namespace NoticePlace {

// w (and what it holds) is never covered while the toast fits elsewhere.
void keepClear(QWidget* w);
// w may be covered, preferably not.
void mayCover(QWidget* w);
// The top left corner (window coordinates) for a toast of that size: of the places along
// the window's middle column, one that covers no kept-clear view (the fewest pixels of them
// when none is free), then the least of what may be covered, then the nearest to the middle.
QPoint place(const QWidget* window, QSize size, const QWidget* toast = nullptr);
// Something kept clear appeared, moved or went: a toast shown is placed again.
void changed();

} // namespace NoticePlace
