/*
 * Lays out a device's channels as a grid of widgets and looks up their cached pictures. No member
 * points to the widgets: the "tag" property ties each one to its channel, and building, lookup and
 * clearing all depend on the same tag bases. A tap runs from the button through btnClicked to the
 * delegate, if one is set.
 */
#include "list/AttachedCell.h"
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <cmath>
#include "shell/Points.h"
#include "shell/ThumbnailCache.h"

AttachedCell::AttachedCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent), m_screenWidth(Points::screenWidth()) {
    setObjectName(QStringLiteral("AttachedCell"));
}

namespace {
// Searches direct children and returns the first match. The isValid test is needed because an
// unset property converts to 0, which must not pass for a tag.
QWidget* ChildByTag(const QWidget* cell, int tag) {
    for (QObject* o : cell->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w->property("tag").isValid() && w->property("tag").toInt() == tag) return w;
    }
    return nullptr;
}
} // namespace

QPushButton* AttachedCell::channelButton(int channel) const {
    return qobject_cast<QPushButton*>(ChildByTag(this, kButtonTagBase + channel));
}

QWidget* AttachedCell::channelLabel(int channel) const { return ChildByTag(this, kLabelTagBase + channel); }

void AttachedCell::setChannelNum(int n, const QStringList& names) {
    for (int k = 0; k < kMaxChannels; ++k)
        for (int base : {kButtonTagBase, kLabelTagBase})
            if (QWidget* w = ChildByTag(this, base + k)) {
                // Kept as a child until deleted: the button may be the one whose tap runs this.
                w->hide();
                // Untagged at once: until the event loop deletes it, the old widget is still a
                // child and would be found before the new one with the same tag.
                w->setProperty("tag", QVariant());
                w->deleteLater();
            }
    if (n < 0) return;
    n = std::min(n, (int)kMaxChannels);
    const double S = m_screenWidth;
    const double W = S > 400 ? 110 : 130;
    // At least one column, however narrow the screen. With S = 375, W is 130 and C is 2 (355 /
    // 140, cut); five channels then need R = 3 rows, and L = (375 - 260 - 20) / 2 = 47.5 centres
    // the grid.
    const int C = std::max(1, (int)((S - 20) / (W + 10)));
    const int R = (n + C - 1) / C;
    const double L = (S - C * W - (C * 20 - 20)) / 2;
    for (int k = 0; k < n; ++k) {
        const int r = k / C, c = k % C;
        const double x = L + c * (W + 20);
        auto* b = new QPushButton(this);
        b->setObjectName(QStringLiteral("channelButton"));
        b->setGeometry(Points::rect(x, 100.0 * r + 20, W, 80));
        Images::setBackground(b, QStringLiteral("bg.png"));
        b->setProperty("tag", kButtonTagBase + k);
        connect(b, &QPushButton::clicked, this, [this, b] { btnClicked(b); });
        b->show();
        auto* l = new QLabel(k < names.size() ? names[k] : QString(), this);
        l->setObjectName(QStringLiteral("channelLabel"));
        l->setGeometry(Points::rect(x, 100.0 * r + 100, W, 20));
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setPixelSize(Points::pt(11));
        l->setFont(f);
        l->setProperty("tag", kLabelTagBase + k);
        l->show();
    }
    // Three rows give a height of 320 points; n = 0 leaves 20.
    resize(width(), Points::pt(100.0 * R + 20));
}

void AttachedCell::btnClicked(QPushButton* b) {
    if (m_delegate) m_delegate->selectChannel(b, tag());
}

// Falls back to "bg.png" at each step that fails: no folder name, no folder on disk (it is created
// for later use), or a file that does not load as a picture.
Images::Picture AttachedCell::requestImgFromLocalWithUserName(const QString& user, const QString& device,
                                                              int channel) {
    const QString folder = ThumbnailCache::userFolder(user == QLatin1String("Local") ? QStringLiteral("Local") : user);
    if (folder.isEmpty()) return Images::picture(QStringLiteral("bg.png"));
    if (!QFileInfo(folder).isDir()) {
        QDir().mkpath(folder);
        return Images::picture(QStringLiteral("bg.png"));
    }
    // The writers' name form: "<folder>/<device>_<channel>.jpg".
    const QString file = ThumbnailCache::file(folder, device, channel);
    QPixmap pm = Images::fromFile(file);
    if (pm.isNull()) return Images::picture(QStringLiteral("bg.png"));
    return Images::Picture{file, pm};
}
