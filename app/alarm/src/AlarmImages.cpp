/*
 * Finds, shows and reads alarm pictures, and writes pictures into an album folder. The show
 * functions record on the label, in the imageNotResource property, whether its picture came from
 * the resources or was stored at run time. Saving depends on a folder setting shared between
 * threads.
 */
#include "alarm/AlarmImages.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSaveFile>
#include <atomic>
#include <mutex>
#include "shell/AppPaths.h"
#include "shell/Images.h"
#include "shell/PictureFit.h"

namespace AlarmImages {

QPixmap named(const QString& name) {
    QPixmap p = Images::named(name);
    // Names the shared lookup does not know are tried among the alarm resources; the result is
    // still null when neither has them.
    if (p.isNull()) p = QPixmap(QStringLiteral(":/alarm/images/") + name);
    return p;
}

void show(QLabel* label, const QString& name) {
    label->setPixmap(named(name));
    label->setProperty("imageName", name);
    // Reset explicitly, since the same label may have shown a stored picture before.
    label->setProperty("imageNotResource", false);
}

void show(QLabel* label, const QImage& image, const QString& fileName) {
    // An alarm's picture keeps its shape in any view; the view's own background is its bars.
    PictureFit::show(label, QPixmap::fromImage(image), fileName, Qt::transparent);
    label->setProperty("imageNotResource", true);  // the cloud's picture, stored at run time
}

void showStandIn(QLabel* label, const QString& name) {
    PictureFit::show(label, named(name), name, Qt::transparent);
    label->setProperty("imageNotResource", false);
}

QByteArray readPicture(const QString& path) {
    QFile f(path);
    // A file of 1024 bytes or less counts as no picture, as does a missing one, whose size is 0.
    // The length is checked again after reading because the file may have changed or the read may
    // have come up short.
    if (f.size() <= 1024 || !f.open(QIODevice::ReadOnly)) return QByteArray();
    QByteArray b = f.readAll();
    return b.size() > 1024 ? b : QByteArray();
}

} // namespace AlarmImages

namespace PhotoAlbum {

namespace {
// Guards g_folder only; the serial is atomic and needs no lock.
std::mutex g_mu;
QString g_folder;
std::atomic<int> g_serial{0};
} // namespace

QString folder() {
    std::lock_guard<std::mutex> g(g_mu);
    return g_folder.isEmpty() ? AppPaths::base() + QStringLiteral("/Pictures") : g_folder;
}

void setFolder(const QString& path) {
    std::lock_guard<std::mutex> g(g_mu);
    g_folder = path;
}

bool save(const QImage& image) {
    if (image.isNull()) return false;
    const QString dir = folder();
    if (!QDir().mkpath(dir)) return false;
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString name;
    // Each try takes a new serial, so the name changes even within one millisecond and an existing
    // file is not chosen.
    do {
        name = dir + QStringLiteral("/alarm-%1-%2.jpg")
                         .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")))
                         .arg(g_serial++);
    } while (QFile::exists(name));
    // The data reaches the final name only at commit, so a failed encoding leaves no partial
    // picture there.
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!image.save(&out, "JPEG", 90)) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace PhotoAlbum
