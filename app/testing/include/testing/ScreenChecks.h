#pragma once
// Checks of a shown screen read from the widget tree, for the layout tests of every area:
// the title centred and inside the window, no text clipped or elided, no view outside the
// window, every named picture loaded, no raw text key, no second top-level window. Each
// returns the faults it found as lines naming the widget ("" when none), so a test prints
// them all at once. Header only; the tests that use it link appshell.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QTextEdit>
#include <QLocale>
#include <QScrollBar>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QStyle>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>
#include <cmath>
#include <map>
#include <vector>
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/PlaceholderFit.h"
#include "shell/PlainLabels.h"
#include "shell/Points.h"
#include "shell/TableView.h"

namespace screenchecks {

inline QString Name(const QWidget* w) {
    QString n = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty()) return p->objectName() + "/" + n;
    return n;
}

// The scroll area whose moving content w is in, or null.
inline const QAbstractScrollArea* ScrollerOf(const QWidget* w, const QWidget* root) {
    for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (auto* a = qobject_cast<const QAbstractScrollArea*>(p)) return a;
    return nullptr;
}

inline bool Plain(const QString& t) { return !t.isEmpty() && !Qt::mightBeRichText(t); }

// Titles of the title bars (labels named "titleLabel" as wide as the window): the drawn
// text's box is centred on the window within tolerance points and lies inside it.
inline QStringList TitleFaults(QWidget* window, double tolerance = 4) {
    QStringList out;
    for (QLabel* t : window->findChildren<QLabel*>(QStringLiteral("titleLabel"))) {
        if (!t->isVisible() || t->text().isEmpty()) continue;
        const QFontMetrics fm(t->font());
        const int textW = fm.horizontalAdvance(t->text());
        const QRect box = t->contentsRect();
        int left = box.left();
        if (t->alignment() & Qt::AlignHCenter) left = box.left() + (box.width() - textW) / 2;
        else if (t->alignment() & Qt::AlignRight) left = box.right() - textW;
        const QPoint origin = t->mapTo(window, QPoint(left, 0));
        const double centre = origin.x() + textW / 2.0;
        if (std::abs(centre - window->width() / 2.0) > Points::pt(tolerance))
            out << QStringLiteral("%1: title \"%2\" centred at %3, window centre %4").arg(Name(t), t->text()).arg(centre).arg(window->width() / 2.0);
        if (origin.x() < 0 || origin.x() + textW > window->width() || textW > box.width())
            out << QStringLiteral("%1: title \"%2\" (%3 wide) does not fit").arg(Name(t), t->text()).arg(textW);
    }
    return out;
}

// Texts wider than their widget (clipped or elided), and shown views that reach outside
// the window.
inline QStringList ClippedFaults(QWidget* window) {
    QStringList out;
    const QRect win = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0) continue;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        if (const QAbstractScrollArea* area = ScrollerOf(w, window)) {
            // Rows scroll up and down; in sight they must fit the area's width.
            const QWidget* vp = area->viewport();
            const QRect view(vp->mapTo(window, QPoint(0, 0)), vp->size());
            if (!r.intersects(view)) continue;
            if ((r.left() < view.left() - 1 || r.right() > view.right() + 1) && area->horizontalScrollBar()->maximum() == 0)
                out << QStringLiteral("%1: [%2,%3 %4x%5] reaches outside its list (%6 wide)")
                           .arg(Name(w)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(view.width());
        } else if (!win.adjusted(-1, -1, 1, 1).contains(r) && !w->property("mayLeaveWindow").toBool() && r.intersects(win)) {
            out << QStringLiteral("%1: [%2,%3 %4x%5] reaches outside the window %6x%7")
                       .arg(Name(w)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(win.width()).arg(win.height());
        }
        const QFontMetrics fm(w->font());
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!Plain(l->text()) || !l->pixmap().isNull()) continue;
            const QRect box = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
            if (l->wordWrap()) {
                if (l->heightForWidth(l->width()) > l->height() + 1)
                    out << QStringLiteral("%1: \"%2\" needs %3 high, has %4").arg(Name(l), l->text()).arg(l->heightForWidth(l->width())).arg(l->height());
            } else {
                const int needW = fm.boundingRect(QRect(0, 0, 100000, 100000), 0, l->text()).width();
                const int needH = (int)l->text().count(QLatin1Char('\n')) * fm.lineSpacing() + fm.ascent() + fm.descent();
                if (needW > box.width() + 1 || needH > box.height() + 4)
                    out << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6").arg(Name(l), l->text()).arg(needW).arg(needH).arg(box.width()).arg(box.height());
            }
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (!Plain(b->text())) continue;
            const QString t = QString(b->text()).remove(QLatin1Char('&'));
            const int need = fm.horizontalAdvance(t) + (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
            if (need > b->width())
                out << QStringLiteral("%1: \"%2\" needs %3 wide, has %4").arg(Name(b), t).arg(need).arg(b->width());
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            const QString t = e->text().isEmpty() ? e->placeholderText() : QString();
            if (t.isEmpty()) continue;
            const int room = PlaceholderFit::room(e);
            if (fm.horizontalAdvance(t) > room)
                out << QStringLiteral("%1: placeholder \"%2\" needs %3 wide, has %4").arg(Name(e), t).arg(fm.horizontalAdvance(t)).arg(room);
        }
    }
    return out;
}

// Texts cut off by a view they are in (the view ends before the text does), and texts or
// pictures (and title bars) covered by a view stacked above them (a later sibling reaching
// over them). For screens that place their views by hand.
inline QStringList HiddenFaults(QWidget* window) {
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0) continue;
        const auto* l = qobject_cast<QLabel*>(w);
        const auto* b = qobject_cast<QAbstractButton*>(w);
        const bool text = (l && Plain(l->text())) || (b && (Plain(b->text()) || !b->icon().isNull())) || w->inherits("MyNavigationBar");
        if (!text) continue;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        // Rows scroll out of their list's sight: the views between the text and the list count.
        const QAbstractScrollArea* area = ScrollerOf(w, window);
        const QWidget* stop = area ? area->viewport() : window;
        QRect shown = r;
        for (QWidget* p = w->parentWidget(); p && p != stop && p != window; p = p->parentWidget())
            shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        // Wholly out of sight (a page of a strip paged away) is not cut; partly is.
        if (shown != r && !shown.isEmpty())
            out << QStringLiteral("%1: [%2,%3 %4x%5] cut to [%6,%7 %8x%9] by the view it is in")
                       .arg(Name(w)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                       .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height());
        QWidget* parent = w->parentWidget();
        if (!parent) continue;
        // A label's text is where its alignment draws it: a view over the label's empty part
        // (a back button at the end of a title as wide as the bar) hides nothing.
        QRect drawn = w->geometry();
        if (l && Plain(l->text()) && l->pixmap().isNull() && !l->wordWrap()) {
            const QRect text = QStyle::alignedRect(l->layoutDirection(), l->alignment(),
                                                   l->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), 0, l->text()).size(),
                                                   l->contentsRect());
            drawn = text.translated(l->pos()) & w->geometry();
        } else if (b && Plain(b->text()) && b->icon().isNull()) {
            // A button's words are drawn in its middle.
            const QSize t = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
            drawn = QStyle::alignedRect(b->layoutDirection(), Qt::AlignCenter, t, b->rect()).translated(b->pos()) & w->geometry();
        }
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            auto* s = qobject_cast<QWidget*>(siblings[i]);
            if (!s || !s->isVisible() || s->isWindow() || !s->geometry().intersects(drawn)) continue;
            // A tap area over a picture and its text (a button showing nothing) hides nothing.
            if (auto* tap = qobject_cast<QAbstractButton*>(s); tap && tap->text().isEmpty() && tap->icon().isNull()) continue;
            out << QStringLiteral("%1: covered by %2").arg(Name(w), Name(s));
        }
    }
    return out;
}

// Shown buttons that name a picture but show none (an empty box where the picture belongs).
inline QStringList UnshownPictureFaults(QWidget* root) {
    QStringList out;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        // "picturePainted": a button that draws its picture itself (turning it, say).
        if (!b->isVisible() || b->property("imageName").toString().isEmpty() || b->property("picturePainted").toBool()) continue;
        if (b->icon().isNull() && !b->styleSheet().contains(QLatin1String("image")))
            out << QStringLiteral("%1: picture \"%2\" named but not shown").arg(Name(b), b->property("imageName").toString());
    }
    return out;
}

// A list shown over a screen is no taller than its rows (a list of three choices with room
// for seven is mostly empty): more than one row's height below the last row is a fault.
inline QStringList ListHeightFaults(const QAbstractItemView* list) {
    QStringList out;
    const QAbstractItemModel* m = list->model();
    if (!list->isVisible() || !m || m->rowCount() == 0) return out;
    const int rows = m->rowCount();
    const QRect last = list->visualRect(m->index(rows - 1, 0));
    const int rowH = last.height();
    const int end = last.bottom() + 1 + list->verticalScrollBar()->maximum() - list->verticalScrollBar()->value();
    if (list->viewport()->height() - end > rowH)
        out << QStringLiteral("%1: %2 rows end at %3, the list is %4 high").arg(Name(list)).arg(rows).arg(end).arg(list->viewport()->height());
    return out;
}

// Where the first line of a label's text is drawn: its vertical centre in window points.
inline double FirstLineCentre(const QLabel* l, const QWidget* window) {
    const QFontMetrics fm(l->font());
    const QRect box = l->contentsRect();
    const int lines = (int)l->text().count(QLatin1Char('\n')) + 1;
    const int block = lines * fm.lineSpacing();
    int top = box.top();
    if (l->alignment() & Qt::AlignVCenter) top += (box.height() - block) / 2;
    else if (l->alignment() & Qt::AlignBottom) top = box.bottom() + 1 - block;
    return l->mapTo(window, QPoint(0, top)).y() + fm.lineSpacing() / 2.0;
}

// A row's title and value read on one line: their first lines' centres within 2 points.
inline QStringList SameLineFaults(const QLabel* title, const QLabel* value, const QWidget* window) {
    QStringList out;
    const double a = FirstLineCentre(title, window), b = FirstLineCentre(value, window);
    if (std::abs(a - b) > Points::pt(2))
        out << QStringLiteral("%1 \"%2\" at %3, %4 \"%5\" at %6: not on one line")
                   .arg(Name(title), title->text()).arg(a).arg(Name(value), value->text()).arg(b);
    return out;
}

// Shown views that name a picture the resources do not have.
inline QStringList PictureFaults(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        for (const char* prop : {"imageName", "highlightedImageName", "selectedImageName"}) {
            const QString name = w->property(prop).toString();
            // "imageNotResource": a picture made at run time (a QR code, a snapshot).
            if (name.isEmpty() || w->property("imageNotResource").toBool()) continue;
            // "imageFolder": an area's own resource folder its pictures come from.
            const QString folder = w->property("imageFolder").toString();
            if (Images::named(name).isNull() && (folder.isEmpty() || QPixmap(folder + name).isNull()))
                out << QStringLiteral("%1: picture \"%2\" (%3) missing").arg(Name(w), name, QLatin1String(prop));
        }
    }
    return out;
}

// Shown texts that are a key of the English table with a text of its own, and are no text of
// the language shown (code): the raw key ("General" is both a key and the text of "general").
inline QStringList RawKeyFaults(QWidget* root, const QString& code) {
    QHash<QString, QString> en;
    for (const auto& [k, v] : ReadTextTable(LanguageTableFile(QStringLiteral("en")))) en.insert(k, v);
    QSet<QString> texts;
    for (const auto& [k, v] : ReadTextTable(LanguageTableFile(code))) texts.insert(v);
    QStringList out;
    auto check = [&](QWidget* w, const QString& text) {
        auto it = en.find(text);
        if (it != en.end() && *it != text && !texts.contains(text)) out << QStringLiteral("%1: shows the key \"%2\"").arg(Name(w), text);
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) check(l, l->text());
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) check(b, b->text());
        else if (auto* e = qobject_cast<QLineEdit*>(w)) check(e, e->placeholderText());
    }
    return out;
}

// Shown labels that draw an outside text as markup: a device named "Hof <B> Tor" drawn bold
// without its "<B>" (labels of the application's own markup excepted).
inline QStringList MarkupFaults(QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty() && PlainLabels::showsOutsideMarkup(l))
            out << QStringLiteral("%1: \"%2\" drawn as markup").arg(Name(l), l->text().left(60));
    return out;
}

// Calendars (shown or not) that name months and week days in another language than the one
// chosen.
inline QStringList CalendarLanguageFaults(QWidget* root) {
    QStringList out;
    const QLocale want = AppLocale();
    for (QCalendarWidget* c : root->findChildren<QCalendarWidget*>())
        if (c->locale().name() != want.name())
            out << QStringLiteral("%1: calendar in %2, the language chosen is %3").arg(Name(c), c->locale().name(), want.name());
    return out;
}

// Visible top-level windows other than the application's.
inline QStringList ForeignWindows(const QWidget* app) {
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != app && w->isVisible()) out << QStringLiteral("window %1 (%2) %3x%4").arg(Name(w), w->windowTitle()).arg(w->width()).arg(w->height());
    return out;
}

// ---- A screen that follows the window's size ----
// What a user reads or touches: labels with a text or a picture, keys that show words or a
// picture (a bare tap area over a row is none), switches, fields, sliders, drop-downs and
// segment bars. What lies inside one of them is part of it.
inline bool IsFlowItem(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return !l->text().trimmed().isEmpty() || !l->pixmap().isNull() || l->movie();
    if (qobject_cast<const QScrollBar*>(w)) return false;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return !b->text().isEmpty() || !b->icon().isNull() || b->isCheckable() || w->inherits("UISwitch") ||
               b->styleSheet().contains(QLatin1String("image"));
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || w->inherits("UICommbox");
}

// The size of a one-line label's words as drawn (a label with a buddy shows "&N" as an
// underlined N).
inline QSize TextSize(const QLabel* l) {
    return l->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), l->buddy() ? Qt::TextShowMnemonic : 0, l->text()).size();
}

// Where a widget draws what it shows, in its parent's coordinates: a label's text or picture
// where its alignment puts it (a label as wide as its row draws only its words), any other
// item its whole rectangle.
inline QRect DrawnRect(const QWidget* w) {
    const QRect g = w->geometry();
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        const QRect cr = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        QSize content;
        if (!l->pixmap().isNull()) {
            if (l->hasScaledContents()) return g;
            content = l->pixmap().deviceIndependentSize().toSize();
        } else if (Plain(l->text()) && !l->wordWrap()) {
            content = TextSize(l);
        } else if (l->wordWrap()) {
            content = QSize(cr.width(), std::min(cr.height(), l->heightForWidth(l->width())));
        } else {
            return g;
        }
        return QStyle::alignedRect(l->layoutDirection(), QStyle::visualAlignment(l->layoutDirection(), l->alignment()), content, cr)
                   .translated(l->pos()) &
               g;
    }
    return g;
}

// Whether a view paints over what lies under it (a filled background, a picture, video).
inline bool Opaque(const QWidget* w) {
    if (w->autoFillBackground() || w->testAttribute(Qt::WA_OpaquePaintEvent)) return true;
    if (auto* l = qobject_cast<const QLabel*>(w); l && !l->pixmap().isNull() && l->hasScaledContents()) return true;
    const QString sheet = w->styleSheet();
    return w->testAttribute(Qt::WA_StyledBackground) && sheet.contains(QLatin1String("background")) &&
           !sheet.contains(QLatin1String("transparent"));
}

// A widget with a width of its own whatever the window's (a side panel, a card): maximumWidth.
inline bool WidthCapped(const QWidget* w, const QWidget* root) {
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (p->maximumWidth() < QWIDGETSIZE_MAX) return true;
        if (p == root) break;
    }
    return false;
}

// Whether a is painted before b (lies under it where they meet).
inline bool PaintedBefore(const QWidget* a, const QWidget* b) {
    QList<const QWidget*> ca, cb;
    for (const QWidget* p = a; p; p = p->parentWidget()) ca.prepend(p);
    for (const QWidget* p = b; p; p = p->parentWidget()) cb.prepend(p);
    qsizetype i = 0;
    while (i < ca.size() && i < cb.size() && ca[i] == cb[i]) ++i;
    if (i == ca.size()) return true;
    if (i == cb.size() || i == 0) return false;
    const QObjectList& order = ca[i - 1]->children();
    return order.indexOf(const_cast<QWidget*>(ca[i])) < order.indexOf(const_cast<QWidget*>(cb[i]));
}

// A picture that others are drawn on (a bar's background, a card's): a label showing a picture
// under the whole of the other item.
inline bool Backdrop(const QWidget* picture, const QRect& pictureShown, const QWidget* other, const QRect& otherShown) {
    auto* l = qobject_cast<const QLabel*>(picture);
    return l && !l->pixmap().isNull() && pictureShown.contains(otherShown) && PaintedBefore(picture, other);
}

inline QString Box(const QRect& r) { return QStringLiteral("[%1,%2 %3x%4]").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// The layout of a screen (root: the screen, or the overlay on top of it) in a window as it
// is now: every shown label and control lies inside the window, or inside its list's content
// where the list scrolls (not cut by a view it is in, not beside its list's sight), no two of
// them overlap (labels by their words or picture; one hidden under a view painted over it
// is not shown; a picture others are drawn on is their background), each label's words fit it, a list's content is as wide as the list (no empty
// band beside its rows), a table's rows are as wide as their table, and a title bar's title
// keeps 8 points from the bar's keys. Read from the widget tree, in any language.
inline QStringList FlowFaults(QWidget* root, QWidget* window) {
    QStringList out;
    if (!root || !root->isVisible()) return out;
    const QRect win = window->rect();
    auto inWindow = [window](const QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    auto inItem = [&](const QWidget* w) {
        for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (IsFlowItem(p)) return true;
        return false;
    };
    struct Item {
        QWidget* w;
        QRect shown;  // the drawn part in sight, window coordinates
    };
    std::vector<Item> items;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow() || w->width() <= 0 || w->height() <= 0 || !IsFlowItem(w) || inItem(w)) continue;
        const QRect r = inWindow(w);
        bool mayLeave = false;
        for (const QWidget* p = w; p && !mayLeave; p = p->parentWidget()) mayLeave = p->property("mayLeaveWindow").toBool();
        // Clipped by each view it is in; a list's sight only scrolls what it shows, any view
        // inside the list's content (and the content itself) or outside any list cuts.
        const QAbstractScrollArea* area = ScrollerOf(w, window);
        const QWidget* sight = area ? area->viewport() : nullptr;
        QRect clip = r;
        const QWidget* cutBy = nullptr;
        bool hidden = false, pastSight = false;
        const QWidget* child = w;
        for (QWidget* p = w->parentWidget(); p && !hidden; child = p, p = p->parentWidget()) {
            const QRect pr = p == window ? win : inWindow(p);
            clip &= pr;
            if (p == sight) pastSight = true;
            if (!pastSight && !cutBy && !mayLeave && !pr.adjusted(-1, -1, 1, 1).contains(r)) cutBy = p;
            // A view stacked above it that paints over all of it hides it.
            const QRect here(w->mapTo(p, QPoint(0, 0)), w->size());
            const QObjectList& siblings = p->children();
            for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(child)) + 1; i < siblings.size() && !hidden; ++i) {
                auto* s = qobject_cast<QWidget*>(siblings[i]);
                if (s && s->isVisible() && !s->isWindow() && Opaque(s) && s->geometry().contains(here)) hidden = true;
            }
            if (p == window) break;
        }
        if (hidden || clip.isEmpty()) continue;  // not in sight: paged away, scrolled off, covered
        if (sight) {
            const QRect view = inWindow(sight);
            if (r.left() < view.left() - 1 || r.right() > view.right() + 1)
                out << QStringLiteral("%1 %2 reaches beside its list %3").arg(Name(w), Box(r), Box(view));
        }
        if (cutBy)
            out << QStringLiteral("%1 %2 cut by %3 %4").arg(Name(w), Box(r), Name(cutBy), Box(inWindow(cutBy)));
        if (auto* l = qobject_cast<QLabel*>(w); l && Plain(l->text()) && l->pixmap().isNull() && !l->wordWrap()) {
            const QRect cr = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
            const int need = TextSize(l).width();
            if (need > cr.width() + 1) out << QStringLiteral("%1: \"%2\" needs %3 wide, has %4").arg(Name(l), l->text()).arg(need).arg(cr.width());
        }
        const QRect drawn = QRect(w->parentWidget()->mapTo(window, DrawnRect(w).topLeft()), DrawnRect(w).size()) & clip;
        if (!drawn.isEmpty()) items.push_back({w, drawn});
    }
    for (size_t a = 0; a < items.size(); ++a)
        for (size_t b = a + 1; b < items.size(); ++b) {
            const QRect both = items[a].shown & items[b].shown;
            if (both.width() <= 1 || both.height() <= 1 || Backdrop(items[a].w, items[a].shown, items[b].w, items[b].shown) ||
                Backdrop(items[b].w, items[b].shown, items[a].w, items[a].shown))
                continue;
            out << QStringLiteral("%1 %2 and %3 %4 overlap").arg(Name(items[a].w), Box(items[a].shown), Name(items[b].w), Box(items[b].shown));
        }
    // Lists: content as wide as the sight, rows as wide as their table.
    for (QScrollArea* a : root->findChildren<QScrollArea*>()) {
        QWidget* content = a->widget();
        if (!a->isVisible() || !content || !content->isVisible()) continue;
        if (content->width() < a->viewport()->width() - 1)
            out << QStringLiteral("%1: content %2 wide in a list %3 wide").arg(Name(a)).arg(content->width()).arg(a->viewport()->width());
        if (!a->inherits("TableView")) continue;
        // Rows of one kind are laid out alike: each part where the first row has it (left,
        // right or centre kept; spanning the row where it does there). A reused row whose
        // insides stayed laid out for an earlier width is not.
        QHash<QString, QWidget*> first;
        for (QWidget* row : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!row->isVisible() || !row->inherits("TableViewCell")) continue;
            if (row->x() != 0 || std::abs(row->width() - content->width()) > 1)
                out << QStringLiteral("%1: row %2 in a table %3 wide").arg(Name(row), Box(row->geometry())).arg(content->width());
            const QString kind = static_cast<TableViewCell*>(row)->reuseIdentifier() + QLatin1Char('/') +
                                 QString::number(row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size());
            QWidget*& ref = first[kind];
            if (!ref) {
                ref = row;
                continue;
            }
            for (QWidget* part : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (part->objectName().isEmpty() || part->isHidden()) continue;
                QWidget* twin = ref->findChild<QWidget*>(part->objectName(), Qt::FindDirectChildrenOnly);
                if (!twin || twin->isHidden() || ref->width() != row->width()) continue;
                const QRect g = part->geometry(), t = twin->geometry();
                const bool spans = t.x() <= 1 && std::abs(t.width() - ref->width()) <= 1;
                const bool alike = spans ? g.x() <= 1 && std::abs(g.width() - row->width()) <= 1
                                         : std::abs(g.left() - t.left()) <= 2 || std::abs(g.right() - t.right()) <= 2 ||
                                               std::abs(g.center().x() - t.center().x()) <= 2;
                if (!alike)
                    out << QStringLiteral("%1 at %2 in its row, %3 in the first row of its kind").arg(Name(part), Box(g), Box(t));
            }
        }
    }
    // Title bars: the title clear of the bar's keys.
    for (QWidget* bar : root->findChildren<QWidget*>()) {
        if (!bar->isVisible() || !bar->inherits("MyNavigationBar")) continue;
        auto* title = bar->findChild<QLabel*>(QStringLiteral("titleLabel"));
        if (!title || !title->isVisible() || !Plain(title->text())) continue;
        const QRect t = QRect(title->parentWidget()->mapTo(window, DrawnRect(title).topLeft()), DrawnRect(title).size());
        for (QAbstractButton* key : bar->findChildren<QAbstractButton*>()) {
            if (!key->isVisible() || (key->text().isEmpty() && key->icon().isNull())) continue;
            QRect k = inWindow(key);
            if (!key->text().isEmpty() && key->icon().isNull())
                k = QStyle::alignedRect(key->layoutDirection(), Qt::AlignCenter, key->fontMetrics().size(Qt::TextShowMnemonic, key->text()), k);
            const int gap = std::max(k.left() - t.right() - 1, t.left() - k.right() - 1);
            if (k.bottom() >= t.top() && k.top() <= t.bottom() && gap < Points::pt(8))
                out << QStringLiteral("title \"%1\" %2 %3 px from %4 %5").arg(title->text(), Box(t)).arg(gap).arg(Name(key), Box(k));
        }
    }
    return out;
}

// Rows that span the window (a form's rows, a list's rows, bars) when it is made: each one
// in sight later spans the window again at whatever size it has then (a row left as wide as it
// was, or its insides left where they were, shows a band of nothing beside it or is cut). A
// view that keeps its shape (a picture, a drawing square) may be narrower where the window's
// height limits it, centred. Widgets with a width of their own (maximumWidth) are not rows of
// the window.
class SpanWatch {
public:
    SpanWatch(QWidget* root, QWidget* window) : m_window(window) {
        if (!root) return;
        QList<QWidget*> all = root->findChildren<QWidget*>();
        all.prepend(root);
        for (QWidget* w : all)
            if (w->isVisible() && !w->isWindow() && Spans(w) && !WidthCapped(w, root) && InSight(w))
                m_rows.push_back({w, double(w->width()) / w->height()});
    }
    QStringList faults() const {
        QStringList out;
        for (const Row& r : m_rows) {
            QWidget* w = r.w;
            if (!w || !w->isVisible() || Spans(w) || !InSight(w)) continue;
            const int x = w->mapTo(m_window, QPoint(0, 0)).x();
            const bool shapeKept = w->height() > 0 && std::abs(double(w->width()) / w->height() - r.shape) <= 0.02 * r.shape &&
                                   w->width() < m_window->width() && std::abs(2 * x + w->width() - m_window->width()) <= 3;
            if (!shapeKept)
                out << QStringLiteral("%1 at x %2, %3 wide in a window %4 wide").arg(Name(w)).arg(x).arg(w->width()).arg(m_window->width());
        }
        return out;
    }
    int size() const { return (int)m_rows.size(); }

private:
    struct Row {
        QPointer<QWidget> w;
        double shape;  // width over height when it spanned
    };
    bool Spans(const QWidget* w) const {
        return w->height() > 0 && std::abs(w->mapTo(m_window, QPoint(0, 0)).x()) <= 1 && std::abs(w->width() - m_window->width()) <= 1;
    }
    // Some of it in sight: not paged or scrolled away.
    bool InSight(const QWidget* w) const {
        QRect r(w->mapTo(m_window, QPoint(0, 0)), w->size());
        for (const QWidget* p = w->parentWidget(); p && p != m_window; p = p->parentWidget())
            r &= QRect(p->mapTo(m_window, QPoint(0, 0)), p->size());
        return !(r & m_window->rect()).isEmpty();
    }
    QWidget* m_window;
    std::vector<Row> m_rows;
};

// A screen laid out from the window's size alone: back at a size the window had before (375
// after 320, 320 after 1280), every shown label and control has the size and the place it had
// there, whatever sizes came between (a field left as narrow as a small window made it, a key
// carried off to a wide window's edge). Inside a scrolling list places are taken within the
// list's content, so a scroll does not count; the rows of a table are reused for other rows as
// it scrolls and are left to FlowFaults. A text or picture that changed between the two looks
// (a clock) is not compared.
class LayoutWatch {
public:
    explicit LayoutWatch(QWidget* window) : m_window(window) {}
    // The screen (root) at the window's present size: the first look at a size is remembered,
    // a later one names what differs from it.
    QStringList look(QWidget* root) {
        QStringList out;
        if (!root || !root->isVisible()) return out;
        const QSize size = m_window->size();
        std::vector<Seen> now;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->isWindow() || !IsFlowItem(w) || InTable(w, root)) continue;
            bool inItem = false;
            for (const QWidget* p = w->parentWidget(); p && p != root && !inItem; p = p->parentWidget()) inItem = IsFlowItem(p);
            if (inItem) continue;
            const QWidget* anchor = m_window;
            if (const QAbstractScrollArea* a = ScrollerOf(w, root))
                if (auto* sa = qobject_cast<const QScrollArea*>(a); sa && sa->widget() && sa->widget()->isAncestorOf(w)) anchor = sa->widget();
            now.push_back({w, QRect(w->mapTo(anchor, QPoint(0, 0)), w->size()), Shows(w)});
        }
        const auto key = std::make_pair(size.width(), size.height());
        auto it = m_bySize.find(key);
        if (it == m_bySize.end()) {
            m_bySize.emplace(key, std::move(now));
            return out;
        }
        for (const Seen& before : it->second) {
            if (!before.w) continue;
            for (const Seen& n : now)
                if (n.w == before.w && n.shows == before.shows) {
                    const QRect a = before.rect, b = n.rect;
                    if (std::abs(a.x() - b.x()) > 1 || std::abs(a.y() - b.y()) > 1 || std::abs(a.width() - b.width()) > 1 ||
                        std::abs(a.height() - b.height()) > 1)
                        out << QStringLiteral("%1 %2 at %3x%4, %5 the last time at this size").arg(Name(n.w), Box(b)).arg(size.width())
                                   .arg(size.height()).arg(Box(a));
                }
        }
        return out;
    }

private:
    struct Seen {
        QPointer<QWidget> w;
        QRect rect;
        QString shows;
    };
    static bool InTable(const QWidget* w, const QWidget* root) {
        for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (p->inherits("TableView") || qobject_cast<const QAbstractItemView*>(p)) return true;
        return false;
    }
    // What it shows, to know it is the same thing: a text, or a picture's identity.
    static QString Shows(const QWidget* w) {
        if (auto* l = qobject_cast<const QLabel*>(w)) return l->pixmap().isNull() ? l->text() : QString::number(l->pixmap().cacheKey());
        if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text() + QString::number(b->icon().cacheKey());
        if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text() + e->placeholderText();
        return QString();
    }
    QWidget* m_window;
    std::map<std::pair<int, int>, std::vector<Seen>> m_bySize;
};

inline QStringList AllLayoutFaults(QWidget* window) { return TitleFaults(window) + ClippedFaults(window) + PictureFaults(window); }

} // namespace screenchecks
