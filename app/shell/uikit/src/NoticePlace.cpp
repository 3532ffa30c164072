#include "shell/NoticePlace.h"
#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <tuple>
#include <vector>
#include "shell/ProgressHUD.h"

namespace NoticePlace {

namespace {

const char* const kKeepClear = "noticeKeepClear";
const char* const kMayCover = "noticeMayCover";

// A kept-clear view that shows nothing (an empty label, a picture without its picture) is
// no obstacle.
bool ShowsSomething(const QWidget* w) {
    if (const auto* l = qobject_cast<const QLabel*>(w)) return !l->text().isEmpty() || !l->pixmap().isNull();
    return true;
}

long Overlap(const QRect& a, const std::vector<QRect>& rs) {
    long sum = 0;
    for (const QRect& r : rs) {
        const QRect i = a & r;
        if (!i.isEmpty()) sum += long(i.width()) * i.height();
    }
    return sum;
}

} // namespace

void keepClear(QWidget* w) {
    if (w) w->setProperty(kKeepClear, true);
}

void mayCover(QWidget* w) {
    if (w) w->setProperty(kMayCover, true);
}

QPoint place(const QWidget* window, QSize size, const QWidget* toast) {
    const QRect area = window->rect();
    const QPoint middle((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
    std::vector<QRect> hard, soft;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || (toast && (w == toast || toast->isAncestorOf(w)))) continue;
        const bool keep = w->property(kKeepClear).toBool(), may = w->property(kMayCover).toBool();
        if (!keep && !may) continue;
        if (keep && !ShowsSomething(w)) continue;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        (keep ? hard : soft).push_back(r & area);
    }
    if (hard.empty() && soft.empty()) return middle;
    // Along the middle column, a few points apart, a margin clear of the window's edges.
    constexpr int kStep = 2, kMargin = 4;
    QPoint best = middle;
    std::tuple<long, long, int> bestCost{LONG_MAX, LONG_MAX, INT_MAX};
    for (int y = kMargin; y + size.height() <= area.height() - kMargin; y += kStep) {
        const QRect r(QPoint(middle.x(), y), size);
        const std::tuple<long, long, int> cost{Overlap(r, hard), Overlap(r, soft), std::abs(y - middle.y())};
        if (cost < bestCost) {
            bestCost = cost;
            best = r.topLeft();
        }
    }
    return best;
}

void changed() { ProgressHUD::placeAgain(); }

} // namespace NoticePlace
