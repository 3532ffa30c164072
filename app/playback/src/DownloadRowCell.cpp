/*
 * Draws one row of a download list: a square thumbnail with a progress ring in its middle, and the
 * start and end times to its right. The parts are built on first use, by create() or by whichever
 * setter needs them, so setters may be called in any order. The ring's callback leads to
 * onProgress, which puts a percentage in the ring's centre, while centralViewByName puts a picture
 * there and hides the tint again.
 */
#include "playback/DownloadRowCell.h"
#include "shell/NoticePlace.h"
#include "shell/Images.h"
#include "shell/PictureFit.h"
#include "shell/Points.h"

namespace {
// Twenty less than the row's height, which leaves the centred thumbnail a margin of 10 above and
// below.
constexpr double kThumbSide = DownloadRowCell::kRowHeight - 20;
const QColor kRingBlue(17, 114, 197);
}

DownloadRowCell::DownloadRowCell(const QString& reuseId, QWidget* parent) : TableViewCell(reuseId, parent) {}

void DownloadRowCell::create() {
    setAttribute(Qt::WA_StyledBackground, true);
    resize(width(), int(kRowHeight));
    ZQ_imageView();
    progressView();
    startTime();
    endTime();
}

QLabel* DownloadRowCell::ZQ_imageView() {
    if (!m_image) {
        m_image = new QLabel(this);
        m_image->setObjectName(QStringLiteral("ZQ_imageView"));
        m_image->setStyleSheet(QStringLiteral("background:black;"));
        m_image->setScaledContents(true);
        m_image->setGeometry(20, int((kRowHeight - kThumbSide) / 2), int(kThumbSide), int(kThumbSide));
    }
    return m_image;
}

CircularProgressView* DownloadRowCell::progressView() {
    if (!m_ring) {
        QLabel* thumb = ZQ_imageView();
        m_ring = new CircularProgressView(thumb);
        m_ring->setObjectName(QStringLiteral("progressView"));
        // Two thirds of the thumbnail, centred: a side of 60 gives a ring of 40 with 10 left on
        // each side.
        const int side = int(thumb->width() * 2 / 3);
        m_ring->setGeometry((thumb->width() - side) / 2, (thumb->height() - side) / 2, side, side);
        m_ring->setTintColor(Qt::transparent);
        m_ring->setFillOnTouch(false);
        m_ring->setProgressChangedCallback([this](CircularProgressView*, double p) { onProgress(p); });
        // The row's download key: no notice lies over it.
        NoticePlace::keepClear(m_ring);
    }
    return m_ring;
}

QLabel* DownloadRowCell::timeLabel(QPointer<QLabel>& slot, double y) {
    if (!slot) {
        slot = new QLabel(this);
        QFont f = slot->font();
        f.setPixelSize(14);
        slot->setFont(f);
        slot->setStyleSheet(QStringLiteral("background:white; color:rgb(102,102,102);"));
        // QRect::right() is one less than the true edge, hence the + 1: a thumbnail at 20 with
        // width 60 has right() 79, and the label starts at 100.
        slot->move(int(ZQ_imageView()->geometry().right() + 1 + 20), int(y));
        slot->resize(0, 20);
    }
    return slot;
}

QLabel* DownloadRowCell::startTime() {
    QLabel* l = timeLabel(m_start, 10);
    l->setObjectName(QStringLiteral("startTime"));
    return l;
}

QLabel* DownloadRowCell::endTime() {
    QLabel* l = timeLabel(m_end, 40);
    l->setObjectName(QStringLiteral("endTime"));
    return l;
}

void DownloadRowCell::setStartTimeText(const QString& text) {
    // A null text leaves the label as it is, while an empty one that is not null clears it.
    if (text.isNull()) return;
    startTime()->setText(text);
    startTime()->adjustSize();
}

void DownloadRowCell::setEndTimeText(const QString& text) {
    if (text.isNull()) return;
    endTime()->setText(text);
    endTime()->adjustSize();
    layoutRow();
}

void DownloadRowCell::setImage(const QPixmap& image) {
    if (image.isNull()) return;
    PictureFit::show(ZQ_imageView(), image, Images::shownName(ZQ_imageView()));
    // The thumbnail passes touches on to the ring that lies on it.
    ZQ_imageView()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void DownloadRowCell::centralViewByName(const QString& name) {
    CircularProgressView* ring = progressView();
    ring->setTintColor(Qt::transparent);
    auto* pic = new QLabel;
    const int side = int(ZQ_imageView()->width() * 2 / 3);
    pic->resize(side, side);
    pic->setScaledContents(true);
    pic->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The picture's name set here is what tells onProgress that this label is not its percentage
    // label.
    Images::setOn(pic, name);
    ring->setCentralView(pic);
}

void DownloadRowCell::onProgress(double p) {
    CircularProgressView* ring = progressView();
    ring->setTintColor(kRingBlue);
    // The fraction is rounded to whole percent and padded to two places: 0.456 gives "46%" and
    // 0.07 gives " 7%".
    const QString text = QString::asprintf("%2.0f%%", p * 100);
    auto* label = qobject_cast<QLabel*>(ring->centralView());
    // A picture label carries its picture's name; the percentage label does not.
    if (label && Images::shownName(label).isEmpty()) {
        label->setText(text);
        label->adjustSize();
        ring->setCentralView(label);
        return;
    }
    // The centre holds a picture or nothing, so a percentage label is made once; later calls find
    // it above and change its text.
    label = new QLabel(text);
    label->setObjectName(QStringLiteral("progressLabel"));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPixelSize(8);
    label->setFont(f);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->adjustSize();
    ring->setCentralView(label);
}

void DownloadRowCell::resizeEvent(QResizeEvent* e) {
    TableViewCell::resizeEvent(e);
    layoutRow();
}

// The two times 20 points right of the thumbnail, at any row width (the window's spring rule
// took a time as wide as half a narrow row for centred and moved it over the thumbnail).
void DownloadRowCell::layoutRow() {
    // Asking for the thumbnail builds it if needed. The times may still be missing, since create()
    // resizes the row before it makes them, and are then skipped.
    const int x = ZQ_imageView()->geometry().right() + 1 + 20;
    for (QLabel* l : {m_start.data(), m_end.data()})
        if (l) l->move(x, l->y());
}
