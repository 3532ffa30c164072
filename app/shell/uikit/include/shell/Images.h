#pragma once
#include <QIcon>
#include <QPixmap>
#include <QString>

class QWidget;
class QLabel;
class QPushButton;

// Named pictures of the application's resources ("images/<name>"), and the shown picture's
// name kept on the widget as the property "imageName" so tests can read what a view shows.
namespace Images {

// A picture with the name it was found under (a resource name or a file path).
struct Picture {
    QString name;
    QPixmap pixmap;
};
// The named resource picture as a Picture.
Picture picture(const QString& name);

QString path(const QString& name);
// The named picture; a null pixmap when the resources have none.
QPixmap named(const QString& name);
// A picture from a file; a null pixmap when it cannot be read.
QPixmap fromFile(const QString& file);

// Shows the named picture (scaled to the label) and records its name.
void setOn(QLabel* label, const QString& name);
// Shows a picture read elsewhere and records the name it was read under.
void setOn(QLabel* label, const QPixmap& pixmap, const QString& name);
void setOn(QLabel* label, const Picture& p);
// A button's background picture, as large as the button is now. A button made with fitIcon
// keeps it at its size (times the fill) at every size it takes later, drawn anew at that size
// when it is a drawn (SVG) picture.
void setBackground(QPushButton* button, const QString& name);
// The button's pictures follow its size from now on (fill: the share of the button they take).
// Keys of one bar made before they are placed need it: a size taken once, before the bar was
// laid out, drew one key smaller than its neighbours until a state change set it again.
void fitIcon(QPushButton* button, double fill = 1.0);
// The named picture as an icon: drawn pictures through the vector engine, at any size sharp.
QIcon icon(const QString& name);
// The named picture at that size (a drawn one rendered at it, a raster one scaled smoothly).
QPixmap sized(const QString& name, const QSize& size);
// Style-sheet declarations that make the named picture a widget's background cut in nine:
// its corners (corner pixels square) keep their size and shape, its edges and middle stretch,
// so a rounded button or field picture stays round at any size.
QString ninePatchCss(const QString& name, int corner);
QString shownName(const QWidget* w);

} // namespace Images
