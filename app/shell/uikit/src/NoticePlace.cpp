#include "shell/NoticePlace.h"
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <tuple>
#include <vector>
#include "shell/MyNavigationBar.h"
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

// A key the user reads or presses: a button with words, a picture, a state of its own. A bare
// tap area (behind a screen's fields, over a row) is none, nor is one as large as half the
// window (a backdrop).
bool IsKey(const QAbstractButton* b, const QRect& inWindow, const QRect& area) {
    if (b->testAttribute(Qt::WA_TransparentForMouseEvents)) return false;
    const bool shows = !b->text().isEmpty() || !b->icon().isNull() || b->isCheckable() || b->inherits("UISwitch") ||
                       b->property("imageName").isValid() || b->styleSheet().contains(QLatin1String("image"));
    return shows && long(inWindow.width()) * inWindow.height() * 2 < long(area.width()) * area.height();
}

// A notice, or the insides of one, places nothing.
bool IsNotice(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (p->inherits("ProgressHUD") || p->inherits("ToastView") || p->inherits("XYShowAlertView") || p->inherits("HudView")) return true;
        if (p->isWindow()) break;
    }
    return false;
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

QPoint place(const QWidget* window, QSize size, const QWidget* notice, Prefer prefer, long* covered) {
    const QRect area = window->rect();
    const QPoint middle((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
    std::vector<QRect> hard, soft;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow() || (notice && (w == notice || notice->isAncestorOf(w))) || IsNotice(w)) continue;
        const QRect r = QRect(w->mapTo(window, QPoint(0, 0)), w->size()) & area;
        // Out of sight: scrolled away, paged off, covered by what lies over it.
        if (r.isEmpty() || w->visibleRegion().isEmpty()) continue;
        const bool marked = w->property(kKeepClear).toBool();
        const auto* button = qobject_cast<const QAbstractButton*>(w);
        const bool keep = (marked && ShowsSomething(w)) || (button && IsKey(button, r, area)) || qobject_cast<const QLineEdit*>(w) ||
                          qobject_cast<const MyNavigationBar*>(w);
        const auto* label = qobject_cast<const QLabel*>(w);
        const bool may = !keep && (w->property(kMayCover).toBool() || (label && ShowsSomething(label)));
        if (keep) hard.push_back(r);
        else if (may) soft.push_back(r);
    }
    const QPoint wanted(middle.x(), prefer == Prefer::Top ? 0 : middle.y());
    if (covered) *covered = 0;
    if (hard.empty() && soft.empty()) return wanted;
    // Over the window, a few points apart, a margin clear of its edges (a notice as wide as the
    // window lies against them): the middle column first, then beside it where the column
    // holds keys from top to foot (a list whose rows hold keys).
    const bool fullWidth = size.width() >= area.width();
    const int margin = fullWidth ? 0 : 4;
    constexpr int kStep = 2, kStepX = 4;
    QPoint best = wanted;
    std::tuple<long, long, long> bestCost{LONG_MAX, LONG_MAX, LONG_MAX};
    auto consider = [&](int x, int y) {
        const QRect r(QPoint(x, y), size);
        const std::tuple<long, long, long> cost{Overlap(r, hard), Overlap(r, soft), std::abs(y - wanted.y()) + std::abs(x - wanted.x())};
        if (cost < bestCost) {
            bestCost = cost;
            best = r.topLeft();
        }
    };
    for (int y = margin; y + size.height() <= area.height() - margin; y += kStep) consider(fullWidth ? 0 : middle.x(), y);
    if (std::get<0>(bestCost) > 0 && !fullWidth)
        for (int y = margin; y + size.height() <= area.height() - margin; y += kStep)
            for (int x = margin; x + size.width() <= area.width() - margin; x += kStepX) consider(x, y);
    if (covered) *covered = std::get<0>(bestCost);
    return best;
}

void changed() { ProgressHUD::placeAgain(); }

} // namespace NoticePlace
