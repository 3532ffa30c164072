#pragma once
#include <QImage>
#include <QPixmap>
#include <QString>

class QLabel;

namespace AlarmImages {
// A picture of the application by name: the shell's resources first, then the ones this
// library ships. A null pixmap when neither has it.
QPixmap named(const QString& name);
// Shows a named picture on a label and records its name (property "imageName").
void show(QLabel* label, const QString& name);
// Shows a decoded picture in its own shape at any size of the label and records the file's
// name (property "imageName").
void show(QLabel* label, const QImage& image, const QString& fileName);
// The named picture that stands in for an alarm's picture not read (yet), shown the same way.
void showStandIn(QLabel* label, const QString& name);
// A picture file that counts as present: more than 1024 bytes; its bytes, else empty.
QByteArray readPicture(const QString& path);
} // namespace AlarmImages

// The photo album of this platform: a folder (default "<home>/Pictures", a setting of
// tests). Saves are atomic files of mode 0600.
namespace PhotoAlbum {
QString folder();
void setFolder(const QString& path); // empty: the default
// Writes image as a new JPEG file in the album; false when it cannot.
bool save(const QImage& image);
} // namespace PhotoAlbum
