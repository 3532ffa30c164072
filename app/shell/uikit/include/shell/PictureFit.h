#pragma once
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QPainter;

// The one rule for pictures and video wherever they are shown (play surfaces, galleries,
// viewers, thumbnails): a picture keeps its shape in any box, whatever the box's shape. It is
// shown whole and centred, with bars where the box's shape differs (letterbox); never stretched.
namespace PictureFit {

// Where a picture of that size lies in box: the largest rectangle of its shape inside box,
// centred. A size not known yet (empty) takes the whole box.
QRect place(QSize picture, const QRect& box);

// Paints the picture into box in its place, and the bars around it (unless transparent). A
// null picture paints the bars over the whole box.
void paint(QPainter& p, const QRect& box, const QImage& picture, const QColor& bars = Qt::black);
void paint(QPainter& p, const QRect& box, const QPixmap& picture, const QColor& bars = Qt::black);

// A label shows the picture in its shape at whatever size the label has now or takes later (it
// is drawn anew at each size; the label's pixmap stays the picture itself). The name is kept as
// the label's "imageName", as Images::setOn keeps it. A null picture empties the label.
void show(QLabel* label, const QPixmap& picture, const QString& name, const QColor& bars = Qt::black);
// Whether a label draws its picture by this rule (given by show).
bool shownByRule(const QLabel* label);

} // namespace PictureFit

// A view that shows one picture by the rule above (the local movie player's pictures).
class PictureFitView : public QWidget {
    Q_OBJECT
public:
    explicit PictureFitView(QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_picture;
};
