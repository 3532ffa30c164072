#include "shell/Images.h"
#include <QPushButton>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QEvent>
#include <QIcon>
#include "shell/AppPaths.h"

namespace Images {

namespace {

// Keeps a button's picture as large as the button (times its "iconFill", 1 when unset) at
// every size it is given: a size taken once, before the button was placed, drew one key
// smaller than its neighbours until a state change set it again.
class IconFit : public QObject {
public:
    static IconFit& instance() {
        static IconFit f;
        return f;
    }
    static void apply(QPushButton* b) {
        const QVariant v = b->property("iconFill");
        const double fill = v.isValid() ? v.toDouble() : 1.0;
        const QSize s(int(b->width() * fill), int(b->height() * fill));
        b->setIconSize(s);
        b->setProperty("iconFitSize", s);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize)
            if (auto* b = qobject_cast<QPushButton*>(o)) {
                // A size its screen set itself since is the screen's to keep.
                if (b->iconSize() == b->property("iconFitSize").toSize()) apply(b);
                else b->removeEventFilter(this);
            }
        return false;
    }
};

} // namespace

QString path(const QString& name) {
    const QString folder = AppPaths::resources() + QStringLiteral("/images/");
    const QString file = folder + name;
    if (name.isEmpty() || QFile::exists(file)) return file;
    // Our own drawn pictures are SVG files: "x.png" (or "x") without a file of its own is "x.svg".
    QString base = name;
    for (const char* ext : {".png", ".jpg"})
        if (base.endsWith(QLatin1String(ext))) base.chop(4);
    const QString svg = folder + base + QStringLiteral(".svg");
    if (QFile::exists(svg)) return svg;
    // Screens also name pictures without their ending.
    const QString png = file + QStringLiteral(".png");
    return QFile::exists(png) ? png : file;
}

QPixmap named(const QString& name) {
    // Rows ask for the same few pictures again and again.
    static QHash<QString, QPixmap> cache;
    const QString p = path(name);
    auto it = cache.find(p);
    if (it != cache.end()) return *it;
    QPixmap pm;
    if (QFile::exists(p)) pm.load(p);
    cache.insert(p, pm);
    return pm;
}

QPixmap fromFile(const QString& file) {
    QPixmap pm;
    if (!file.isEmpty() && QFile::exists(file)) pm.load(file);
    return pm;
}

void setOn(QLabel* label, const QPixmap& pixmap, const QString& name) {
    if (!label) return;
    label->setProperty("imageName", name);
    label->setScaledContents(true);
    if (pixmap.isNull())
        label->clear();
    else
        label->setPixmap(pixmap);
}

Picture picture(const QString& name) { return Picture{name, named(name)}; }

void setOn(QLabel* label, const Picture& p) { setOn(label, p.pixmap, p.name); }

void setOn(QLabel* label, const QString& name) { setOn(label, named(name), name); }

QIcon icon(const QString& name) {
    const QString p = path(name);
    if (!QFile::exists(p)) return QIcon();
    // A drawn picture is drawn again at each size it is shown at (a raster of it scaled up has
    // stair-stepped edges).
    if (p.endsWith(QLatin1String(".svg"))) return QIcon(p);
    const QPixmap pm = named(name);
    return pm.isNull() ? QIcon() : QIcon(pm);
}

QPixmap sized(const QString& name, const QSize& size) {
    if (size.isEmpty()) return QPixmap();
    const QString p = path(name);
    if (p.endsWith(QLatin1String(".svg")) && QFile::exists(p)) return QIcon(p).pixmap(size);
    const QPixmap pm = named(name);
    return pm.isNull() ? pm : pm.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void setBackground(QPushButton* button, const QString& name) {
    if (!button) return;
    button->setProperty("imageName", name);
    if (button->property("iconFill").isValid()) {
        const QIcon i = icon(name);
        if (!i.isNull()) {
            button->setIcon(i);
            button->removeEventFilter(&IconFit::instance());
            button->installEventFilter(&IconFit::instance());
            IconFit::apply(button);
        }
    } else {
        QPixmap pm = named(name);
        if (!pm.isNull()) {
            button->setIcon(QIcon(pm));
            button->setIconSize(button->size());
        }
    }
    button->setFlat(true);
}

void fitIcon(QPushButton* button, double fill) {
    if (button) button->setProperty("iconFill", fill);
}

QString ninePatchCss(const QString& name, int corner) {
    return QStringLiteral("border-image: url(\"%1\") %2 %2 %2 %2 stretch stretch; border-width: %2px;").arg(path(name)).arg(corner);
}

QString shownName(const QWidget* w) { return w ? w->property("imageName").toString() : QString(); }

} // namespace Images
