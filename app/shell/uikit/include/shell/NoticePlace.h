#pragma once
#include <QPoint>
#include <QSize>

class QWidget;

// Where a notice goes in the window (the progress overlay's message, a toast, the alarm banner,
// a success or error notice): the one place that knows what it must not cover. Never a key (a
// button that shows words or a picture, a form's OK and Cancel), a field, or a title bar with
// its back key, while another place is free; words (labels) only where nothing freer is nearer;
// pictures and video a view marks (mayCover) likewise. A view marks itself, or a part, as never
// to be covered too (keepClear: a window's words and clock). What is hidden or out of sight is
// no obstacle, nor is a bare tap area behind a screen or the notice's own insides.
namespace NoticePlace {

// Where the notice would rather be: the window's middle (a toast), or its top (a banner).
enum class Prefer { Middle, Top };

// w (and what it holds) is never covered while the notice fits elsewhere.
void keepClear(QWidget* w);
// w may be covered, preferably not.
void mayCover(QWidget* w);
// The top left corner (window coordinates) for a notice of that size: of the places along the
// window's middle column (a notice as wide as the window: down its whole width), or anywhere in
// the window when that column has none free, one that covers
// nothing to be kept clear (the fewest pixels of it when none is free), then the least of what
// may be covered, then the nearest to where it would rather be.
// covered: the pixels of keys, fields and bars the place covers still (0: a free place).
QPoint place(const QWidget* window, QSize size, const QWidget* notice = nullptr, Prefer prefer = Prefer::Middle,
             long* covered = nullptr);
// Something kept clear appeared, moved or went: a toast shown is placed again.
void changed();

} // namespace NoticePlace
