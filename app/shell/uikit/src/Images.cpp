#include "shell/Images.h"
#include <QPushButton>
#include <QFile>
#include <QHash>
#include <QLabel>
#include "shell/AppPaths.h"

namespace Images {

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

void setBackground(QPushButton* button, const QString& name) {
    if (!button) return;
    button->setProperty("imageName", name);
    QPixmap pm = named(name);
    if (!pm.isNull()) {
        button->setIcon(QIcon(pm));
        button->setIconSize(button->size());
    }
    button->setFlat(true);
}

QString ninePatchCss(const QString& name, int corner) {
    return QStringLiteral("border-image: url(\"%1\") %2 %2 %2 %2 stretch stretch; border-width: %2px;").arg(path(name)).arg(corner);
}

QString shownName(const QWidget* w) { return w ? w->property("imageName").toString() : QString(); }

} // namespace Images
