#include "shell/PictureFit.h"
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <type_traits>

namespace PictureFit {

namespace {

constexpr const char* kBarsProperty = "pictureFitBars";

// Draws the pictures of the labels given one by show, in place of the label's own drawing
// (which would stretch them to the label).
class LabelPainter : public QObject {
public:
    static LabelPainter& instance() {
        static LabelPainter p;
        return p;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint) return false;
        auto* label = qobject_cast<QLabel*>(o);
        const QVariant bars = label ? label->property(kBarsProperty) : QVariant();
        if (!bars.isValid() || label->pixmap().isNull()) return false;
        QPainter p(label);
        paint(p, label->contentsRect(), label->pixmap(), bars.value<QColor>());
        return true;
    }
};

template <class Picture> void PaintPicture(QPainter& p, const QRect& box, const Picture& picture, const QColor& bars) {
    if (box.isEmpty()) return;
    const QRect at = picture.isNull() ? QRect() : place(picture.deviceIndependentSize().toSize(), box);
    if (bars.alpha() > 0) {
        const QRegion rest = QRegion(box) - QRegion(at);
        for (const QRect& r : rest) p.fillRect(r, bars);
    }
    if (picture.isNull()) return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if constexpr (std::is_same_v<Picture, QImage>) p.drawImage(at, picture);
    else p.drawPixmap(at, picture);
    p.restore();
}

} // namespace

QRect place(QSize picture, const QRect& box) {
    if (picture.isEmpty() || box.isEmpty()) return box;
    // One scale both ways keeps the shape: the one that fits the tighter side.
    const double sx = double(box.width()) / picture.width(), sy = double(box.height()) / picture.height();
    const double s = std::min(sx, sy);
    // The side that meets the box's edges takes the box's own length, so no rounding leaves a
    // one-pixel bar there.
    const int w = sx <= sy ? box.width() : std::max(1, int(std::lround(picture.width() * s)));
    const int h = sx <= sy ? std::max(1, int(std::lround(picture.height() * s))) : box.height();
    return QRect(box.x() + (box.width() - w) / 2, box.y() + (box.height() - h) / 2, w, h);
}

void paint(QPainter& p, const QRect& box, const QImage& picture, const QColor& bars) { PaintPicture(p, box, picture, bars); }

void paint(QPainter& p, const QRect& box, const QPixmap& picture, const QColor& bars) { PaintPicture(p, box, picture, bars); }

void show(QLabel* label, const QPixmap& picture, const QString& name, const QColor& bars) {
    if (!label) return;
    label->setProperty("imageName", name);
    label->setProperty(kBarsProperty, bars);
    // Drawn over the whole label (picture and bars), as a scaled label is.
    label->setScaledContents(true);
    label->removeEventFilter(&LabelPainter::instance());
    label->installEventFilter(&LabelPainter::instance());
    if (picture.isNull()) label->clear();
    else label->setPixmap(picture);
    label->update();
}

bool shownByRule(const QLabel* label) { return label && label->property(kBarsProperty).isValid(); }

} // namespace PictureFit

PictureFitView::PictureFitView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void PictureFitView::setPicture(const QImage& picture) {
    m_picture = picture;
    update();
}

void PictureFitView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PictureFit::paint(p, rect(), m_picture);
}
