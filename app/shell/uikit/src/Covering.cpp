/*
 * Hides the sibling widgets that lie wholly under a cover and later shows the same ones again:
 * hideUnder records them in an object kept on the cover, and showUnder works through that record
 * and empties it.
 */
#include "shell/Covering.h"
#include <QList>
#include <QPointer>
#include <QWidget>

namespace {
// What one cover hid, kept on the cover.
class Hidden : public QObject {
public:
    explicit Hidden(QWidget* cover) : QObject(cover) { setObjectName(QStringLiteral("coveringHidden")); }
    QList<QPointer<QWidget>> views;
};

Hidden* HiddenOf(QWidget* cover, bool make) {
    auto* h = cover->findChild<Hidden*>(QStringLiteral("coveringHidden"), Qt::FindDirectChildrenOnly);
    if (!h && make) h = new Hidden(cover);
    return h;
}
} // namespace

namespace Covering {

void hideUnder(QWidget* cover) {
    QWidget* parent = cover ? cover->parentWidget() : nullptr;
    if (!parent) return;
    Hidden* hidden = HiddenOf(cover, true);
    const QRect area = cover->geometry();
    for (QObject* o : parent->children()) {
        if (o == cover) break;  // siblings after it stand above it
        auto* w = qobject_cast<QWidget*>(o);
        // Widgets that are already hidden stay out of the record, so showUnder won't reveal
        // something hidden for another reason. One that sticks out from under the cover stays
        // visible.
        if (!w || w->isWindow() || w->isHidden() || !area.contains(w->geometry())) continue;
        w->hide();
        hidden->views << w;
    }
}

void showUnder(QWidget* cover) {
    Hidden* hidden = cover ? HiddenOf(cover, false) : nullptr;
    if (!hidden) return;
    for (const QPointer<QWidget>& w : std::as_const(hidden->views))
        if (w) w->show();
    hidden->views.clear();
}

} // namespace Covering
