#include "shell/AutoResizing.h"
#include <QAbstractScrollArea>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QResizeEvent>
#include <QVariant>
#include <QWidget>
#include <cstdlib>
#include "shell/MyNavigationBar.h"

namespace {

const char kFrom[] = "_autoResizingFrom";  // the size the children are laid out for
// Per child: where it was placed by its screen (kBase) for which size of its parent (kBaseFrom),
// and where the last pass put it (kLast). Each pass works from the placing, not from the last
// pass: a child narrower than the rule's share after a small window (a field at 320 points)
// would otherwise keep that width at every larger size, and the layout would depend on the
// order of the sizes the window went through.
const char kBase[] = "_autoResizingBase";
const char kBaseFrom[] = "_autoResizingBaseFrom";
const char kLast[] = "_autoResizingLast";

// Containers whose insides nobody else lays out: the pass goes into them.
bool IsPlainContainer(const QWidget* w) {
    // A view that places its insides for its own size (a title bar of the shell's).
    if (w->property("laysOutItself").toBool()) return false;
    const QMetaObject* m = w->metaObject();
    if (m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject || m == &MyNavigationBar::staticMetaObject)
        return !w->layout();
    return false;
}

// Whether a layout places the widget, in it or in a layout nested in it.
bool Places(const QLayout* layout, const QWidget* w) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) return true;
        if (const QLayout* inner = item->layout(); inner && Places(inner, w)) return true;
    }
    return false;
}

} // namespace

AutoResizing::AutoResizing(QWidget* screen) : QObject(screen) { setObjectName(QStringLiteral("AutoResizing")); }

void AutoResizing::install(QWidget* screen) {
    if (!screen || isInstalled(screen)) return;
    screen->setProperty(kFrom, screen->size());
    screen->installEventFilter(new AutoResizing(screen));
}

bool AutoResizing::isInstalled(const QWidget* screen) {
    return screen && screen->findChild<AutoResizing*>(QStringLiteral("AutoResizing"), Qt::FindDirectChildrenOnly);
}

std::pair<int, int> AutoResizing::axis(int pos, int len, int from, int to) {
    if (from <= 0 || from == to) return {pos, len};
    const int near = pos, far = from - (pos + len);
    if (len * 10 >= from * 6 || (std::abs(near) <= 1 && std::abs(far) <= 1))
        return {near, std::max(0, to - near - far)};
    if (std::abs(2 * pos + len - from) <= 3) return {(to - len) / 2, len};
    if (far < near) return {to - far - len, len};
    return {pos, len};
}

void AutoResizing::relayout(QWidget* parent, QSize from, QSize to) {
    if (!parent || from == to || !from.isValid()) return;
    QLayout* managed = parent->layout();
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        if (managed && Places(managed, w)) continue;
        if (w->property("noAutoResizing").toBool()) continue;
        // Where the child is now was chosen for the parent's old size, by the screen or by
        // the last pass: the margins carry the intent.
        const QRect now = w->geometry();
        // Already covering the parent at its new size: an overlay that follows the parent
        // itself got there first.
        if (now == QRect(QPoint(0, 0), to)) continue;
        // Untouched since the last pass: from where the screen placed it. Moved or resized by
        // the screen since (or never seen): from where it is now, which becomes its placing.
        QRect base = w->property(kBase).toRect();
        QSize baseFrom = w->property(kBaseFrom).toSize();
        if (!baseFrom.isValid() || w->property(kLast).toRect() != now) {
            base = now;
            baseFrom = from;
            w->setProperty(kBase, base);
            w->setProperty(kBaseFrom, baseFrom);
        }
        const auto [x, width] = axis(base.x(), base.width(), baseFrom.width(), to.width());
        const auto [y, height] = axis(base.y(), base.height(), baseFrom.height(), to.height());
        const QRect next(x, y, width, height);
        w->setProperty(kLast, next);
        const QSize inner = now.size();
        if (next != now) w->setGeometry(next);
        // A container that follows its own size (install) is left to that.
        if (IsPlainContainer(w) && !isInstalled(w) && inner != next.size()) relayout(w, inner, next.size());
    }
}

bool AutoResizing::eventFilter(QObject* obj, QEvent* e) {
    if (e->type() == QEvent::Resize && obj == parent()) {
        auto* screen = static_cast<QWidget*>(obj);
        const QSize from = screen->property(kFrom).toSize();
        const QSize to = static_cast<QResizeEvent*>(e)->size();
        screen->setProperty(kFrom, to);
        relayout(screen, from, to);
    }
    return false;
}
