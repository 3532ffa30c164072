/*
 * Compares a widget's picture with a stored reference, region by region, so that a small control
 * that changed is not lost in a large picture. MatchesReference grabs the widget, joins the
 * regions found in it now with those saved in the reference, and has Compare judge each of them, a
 * grid of tiles and the whole picture against the budget. In update mode it writes the picture and
 * its regions instead. DiffersFromReference runs the same comparison but expects a difference.
 * UseFixedFont and the environment set at load time keep pictures alike between machines.
 */
#include "testing/ScreenshotCompare.h"
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QStyleFactory>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

// Screens are pictured as on an English desktop, whatever the machine's language. The
// application's language decisions (the desktop's preferred languages: a bold title, a word
// wrap, which key pictures), Qt's own words and dates, and the font fontconfig picks for a
// family it does not have (a Chinese one on a Chinese desktop) all follow the locale of the
// process, which Qt and fontconfig read once: it is set before the program starts.
struct EnglishDesktop {
    EnglishDesktop() {
        // LC_ALL and the LC_ variables outrank LANG, and LANGUAGE outranks it for messages, so
        // setting LANG alone would change nothing on a machine that has them set.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANGUAGE"}) unsetenv(name);
        setenv("LANG", "C.UTF-8", 1);
        setenv("FC_LANG", "en", 1);
    }
} const kEnglishDesktop;

} // namespace

namespace screenshot {

// Needs a running QApplication, since it registers fonts and sets the application's font and
// style. Later calls return at once.
void UseFixedFont() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
        QFontDatabase::addApplicationFont(QStringLiteral(XS_TEST_FONTS "/") + QLatin1String(f));
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels, not points, so the screen's resolution does not change the text's size.
    font.setPixelSize(13);
    QApplication::setFont(font);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // A text cursor that does not blink: a picture taken half a second later looks the same.
    QApplication::setCursorFlashTime(0);
}

namespace {

// A widget's name as a region: its objectName, else its view tag or picture name.
QString RegionName(const QWidget* c) {
    // Names starting with "qt_" belong to Qt's own inner widgets and are passed over. A tag of 0
    // counts as not set; a tag of 5 on a QPushButton gives "QPushButton[tag=5]". An empty result
    // makes RegionsOf leave the widget out.
    const QString object = c->objectName();
    if (!object.isEmpty() && !object.startsWith(QLatin1String("qt_"))) return object;
    const QString cls = QString::fromLatin1(c->metaObject()->className());
    const QVariant tag = c->property("tag");
    if (tag.isValid() && tag.toInt() != 0) return cls + QStringLiteral("[tag=%1]").arg(tag.toInt());
    const QString picture = c->property("imageName").toString();
    if (!picture.isEmpty()) return cls + QStringLiteral("[imageName=%1]").arg(picture);
    return QString();
}

// One line per region, such as "0 0 320 44 title bar". The name comes last because it may contain
// spaces; StoredRegions relies on this order.
QString Serialise(const QList<Region>& regions) {
    QString out;
    for (const Region& r : regions)
        out += QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(r.rect.x())
                   .arg(r.rect.y())
                   .arg(r.rect.width())
                   .arg(r.rect.height())
                   .arg(r.name);
    return out;
}

const char kRegionsKey[] = "regions";

// Summed-area table of the differing pixels: any region's count in four look-ups.
class DifferenceMap {
public:
    // Both images must have the same size and 32-bit pixels, which Compare sees to. The table has
    // one extra row and column of zeros, so count needs no special case at the top and left edges.
    DifferenceMap(const QImage& a, const QImage& b, int channel, QImage* diff) : m_w(a.width()), m_h(a.height()) {
        m_sum.assign((size_t)(m_w + 1) * (m_h + 1), 0);
        *diff = QImage(a.size(), QImage::Format_RGB32);
        for (int y = 0; y < m_h; ++y) {
            const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            QRgb* pd = reinterpret_cast<QRgb*>(diff->scanLine(y));
            int row = 0;
            for (int x = 0; x < m_w; ++x) {
                // The largest of the four channel differences decides, and it must exceed the
                // limit: with a channel limit of 8, a difference of 8 still passes.
                const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                        std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
                const bool bad = d > channel;
                row += bad;
                // Each entry holds the differing pixels above and to the left of it: the entry one
                // row up plus this row so far, for instance 3 + 2 = 5.
                at(x + 1, y + 1) = at(x + 1, y) + row;
                // Red where the pictures differ; the reference, faded, shows where that is.
                const int g = 160 + qGray(pb[x]) * 95 / 255;
                pd[x] = bad ? qRgb(255, 0, 0) : qRgb(g, g, g);
            }
        }
    }
    qint64 count(const QRect& r) const {
        const QRect c = r.intersected(QRect(0, 0, m_w, m_h));
        if (c.isEmpty()) return 0;
        // QRect's right and bottom are the last pixels inside, so 1 is added to get the outer
        // edge: a width of 2 starting at 1 gives x0 = 1 and x1 = 3.
        const int x0 = c.left(), y0 = c.top(), x1 = c.right() + 1, y1 = c.bottom() + 1;
        // The parts left of and above the region are taken off; their shared corner goes twice, so
        // it is added back once.
        return (qint64)at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
    }

private:
    int& at(int x, int y) { return m_sum[(size_t)y * (m_w + 1) + x]; }
    int at(int x, int y) const { return m_sum[(size_t)y * (m_w + 1) + x]; }
    int m_w, m_h;
    std::vector<int> m_sum;
};

QString ArtefactFolder() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// A region counts as known only if name and place both agree, so a control that moved is judged at
// its old and its new place.
QList<Region> Union(QList<Region> a, const QList<Region>& b) {
    for (const Region& r : b) {
        const bool known = std::any_of(a.begin(), a.end(), [&](const Region& o) { return o.name == r.name && o.rect == r.rect; });
        if (!known) a.append(r);
    }
    return a;
}

} // namespace

QList<Region> RegionsOf(QWidget* w) {
    QList<Region> out;
    const QRect all = w->rect();
    QRect titleBar;
    const QList<QWidget*> children = w->findChildren<QWidget*>();
    for (QWidget* c : children) {
        // Separate windows such as dialogs are not part of w's picture. isVisibleTo asks whether
        // the child would show if w did, so w itself need not be on screen.
        if (c->isWindow() || !c->isVisibleTo(w)) continue;
        const QRect r = QRect(c->mapTo(w, QPoint(0, 0)), c->size()).intersected(all);
        if (r.isEmpty()) continue;
        // Recognised by class name, so the class's header is not needed. The first one found also
        // sets where the content begins.
        if (c->inherits("MyNavigationBar")) {
            out.append({QStringLiteral("title bar"), r});
            if (titleBar.isNull()) titleBar = r;
            continue;
        }
        const QString name = RegionName(c);
        if (!name.isEmpty()) out.append({name, r});
    }
    // Widgets of one name (a list's reused cells) are told apart by place, top to bottom, not by
    // the order they were made in, so a reference written again reads the same.
    std::stable_sort(out.begin(), out.end(), [](const Region& a, const Region& b) {
        return std::make_tuple(a.rect.y(), a.rect.x(), a.rect.height(), a.rect.width(), a.name) <
               std::make_tuple(b.rect.y(), b.rect.x(), b.rect.height(), b.rect.width(), b.name);
    });
    // Repeated names get a number in the sorted order: "cell", "cell#2", "cell#3".
    QHash<QString, int> seen;
    for (Region& r : out)
        if (const int n = ++seen[r.name]; n > 1) r.name += QStringLiteral("#%1").arg(n);
    // The content starts below the title bar only if the bar touches the top and spans the full
    // width; a bar 44 pixels high puts it at 44. Otherwise it is the whole widget.
    QRect content = all;
    if (!titleBar.isNull() && titleBar.top() <= all.top() && titleBar.width() == all.width())
        content.setTop(titleBar.bottom() + 1);
    if (!content.isEmpty()) out.append({QStringLiteral("content"), content});
    return out;
}

QList<Region> StoredRegions(const QImage& reference) {
    QList<Region> out;
    const QStringList lines = reference.text(QLatin1String(kRegionsKey)).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList f = line.split(u' ');
        // A usable line has four numbers and at least one word of name. A reference without saved
        // regions gives an empty list.
        if (f.size() < 5) continue;
        out.append({f.mid(4).join(u' '), QRect(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt())});
    }
    return out;
}

Comparison Compare(const QImage& actual0, const QImage& reference0, const QList<Region>& regions, const Budget& budget) {
    Comparison out;
    if (actual0.size() != reference0.size()) {
        out.sameSize = false;
        return out;
    }
    // The map reads scan lines as QRgb values, so both pictures need this format whatever they
    // were loaded as.
    const QImage a = actual0.convertToFormat(QImage::Format_ARGB32);
    const QImage b = reference0.convertToFormat(QImage::Format_ARGB32);
    const DifferenceMap map(a, b, budget.channel, &out.diff);
    auto judge = [&](const QString& name, const QRect& rect) {
        const QRect r = rect.intersected(a.rect());
        if (r.isEmpty()) return;
        RegionDifference d{name, r, map.count(r), (qint64)r.width() * r.height()};
        // Strictly more than the share: with a share of 0.5, 50 of 100 pixels pass and 51 fail.
        if ((double)d.differing > budget.share * (double)d.pixels) out.failed.append(d);
    };
    for (const Region& r : regions) judge(r.name, r.rect);
    // Tiles catch what no named control covers: a label, a row of a list.
    const int t = std::max(8, budget.tile);
    // Tiles at the right and bottom edges are clipped by judge: at width 100 and tile 32, the last
    // column starts at 96 and is 4 wide, and its share is taken of that smaller area. The minimum
    // of 8 keeps the step from being 0.
    for (int y = 0; y < a.height(); y += t)
        for (int x = 0; x < a.width(); x += t)
            judge(QStringLiteral("area at %1,%2").arg(x).arg(y), QRect(x, y, t, t));
    judge(QStringLiteral("whole picture"), a.rect());
    // Worst share first, which describe relies on when it stops after twelve. Equal shares keep
    // the order judged, so named regions come before tiles.
    std::stable_sort(out.failed.begin(), out.failed.end(),
                     [](const RegionDifference& l, const RegionDifference& r) { return l.share() > r.share(); });
    return out;
}

std::string Comparison::describe(const QImage& actual, const QImage& reference) const {
    std::ostringstream s;
    if (!sameSize) {
        s << "the picture is " << actual.width() << "x" << actual.height() << ", the reference "
          << reference.width() << "x" << reference.height();
        return s.str();
    }
    s << failed.size() << " region(s) differ:";
    int shown = 0;
    for (const RegionDifference& d : failed) {
        if (++shown > 12) {
            s << "\n  ...";
            break;
        }
        s << "\n  " << d.name.toStdString() << " (" << d.rect.x() << "," << d.rect.y() << " " << d.rect.width() << "x"
          << d.rect.height() << "): " << d.differing << " of " << d.pixels << " pixels (" << d.share() * 100 << " %)";
    }
    return s.str();
}

bool UpdatingReferences() { return qEnvironmentVariableIntValue("XS_UPDATE_SCREENSHOTS") == 1; }

namespace {

struct Taken {
    QImage shot;
    QImage reference;
    Comparison comparison;
};

Taken TakeAndCompare(QWidget* w, const QString& referencePath, const Budget& budget) {
    Taken t;
    t.shot = w->grab().toImage();
    t.reference = QImage(referencePath);
    // The comparison is left at its defaults here, so callers check reference.isNull() before they
    // look at it.
    if (t.reference.isNull()) return t;
    // The reference's own regions are included so that a control that has vanished is still judged
    // where it used to be.
    t.comparison = Compare(t.shot, t.reference, Union(RegionsOf(w), StoredRegions(t.reference)), budget);
    return t;
}

std::string Missing(const QString& referencePath) {
    return "no reference " + referencePath.toStdString() +
           " (scripts/update-screenshots.sh writes the references; look at them before committing)";
}

} // namespace

::testing::AssertionResult MatchesReference(QWidget* w, const QString& referencePath, const Budget& budget) {
    // Update mode compares nothing: it overwrites the reference and succeeds if the file could be
    // written.
    if (UpdatingReferences()) {
        QImage shot = w->grab().toImage();
        shot.setText(QLatin1String(kRegionsKey), Serialise(RegionsOf(w)));
        QDir().mkpath(QFileInfo(referencePath).path());
        if (!shot.save(referencePath)) return ::testing::AssertionFailure() << "cannot write " << referencePath.toStdString();
        return ::testing::AssertionSuccess();
    }
    const Taken t = TakeAndCompare(w, referencePath, budget);
    if (t.reference.isNull()) return ::testing::AssertionFailure() << Missing(referencePath);
    if (t.comparison.matches()) return ::testing::AssertionSuccess();
    const QString dir = ArtefactFolder();
    const QString base = dir + u'/' + QFileInfo(referencePath).completeBaseName();
    t.shot.save(base + QStringLiteral(".actual.png"));
    // Compare makes no difference map when the sizes differ, so there is nothing to save then.
    if (t.comparison.sameSize) t.comparison.diff.save(base + QStringLiteral(".diff.png"));
    return ::testing::AssertionFailure() << referencePath.toStdString() << ": "
                                         << t.comparison.describe(t.shot, t.reference) << "\n  the picture and a difference map: "
                                         << base.toStdString() << ".actual.png, .diff.png";
}

::testing::AssertionResult DiffersFromReference(QWidget* w, const QString& referencePath, const QString& region,
                                                const Budget& budget) {
    const Taken t = TakeAndCompare(w, referencePath, budget);
    if (t.reference.isNull()) return ::testing::AssertionFailure() << Missing(referencePath);
    if (t.comparison.matches())
        return ::testing::AssertionFailure() << "the picture matches " << referencePath.toStdString()
                                             << ", which it should not";
    // An empty region accepts a difference anywhere; otherwise the name must match exactly,
    // including a "#2" added by RegionsOf.
    const bool named = region.isEmpty() || std::any_of(t.comparison.failed.begin(), t.comparison.failed.end(),
                                                       [&](const RegionDifference& d) { return d.name == region; });
    if (!named)
        return ::testing::AssertionFailure() << "region " << region.toStdString() << " is not among those that differ: "
                                             << t.comparison.describe(t.shot, t.reference);
    return ::testing::AssertionSuccess() << t.comparison.describe(t.shot, t.reference);
}

}  // namespace screenshot
