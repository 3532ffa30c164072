/*
 * Grabs a widget as an image and measures which share of its pixels differs from a stored PNG.
 * check() ties the steps together and reports by text, so a test can expect an empty string and
 * print the reason otherwise.
 */
#include "ScreenshotCompare.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QWidget>
#include <cstdlib>

namespace ScreenshotCompare {

void useTestFont() {
    static bool done = false;
    if (done) return;
    done = true;
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (id >= 0) {
        QFont f(QFontDatabase::applicationFontFamilies(id).value(0));
        f.setPixelSize(13);
        QApplication::setFont(f);
    }
}

double differentShare(const QImage& a0, const QImage& b0, int tol) {
    // Also covers a reference that cannot be loaded: it is a null image of size 0x0, so it counts
    // as wholly different.
    if (a0.size() != b0.size()) return 1.0;
    const QImage a = a0.convertToFormat(QImage::Format_RGB32), b = b0.convertToFormat(QImage::Format_RGB32);
    long diff = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        // A pixel counts once, however many channels are off. With a tolerance of 48, red 100
        // against 148 still matches and 149 does not.
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qRed(pa[x]) - qRed(pb[x])) > tol || std::abs(qGreen(pa[x]) - qGreen(pb[x])) > tol ||
                std::abs(qBlue(pa[x]) - qBlue(pb[x])) > tol)
                ++diff;
    }
    // The 1 avoids a division by zero when both images are empty.
    return (double)diff / std::max(1, a.width() * a.height());
}

QString check(QWidget* w, const QString& name, double maxShare, int tol) {
    const QImage shot = w->grab().toImage();
    const QString ref = QStringLiteral(XS_LIVE_SCREENSHOTS "/") + name + QStringLiteral(".png");
    const char* update = std::getenv("XS_UPDATE_SCREENSHOTS");
    if ((update && *update == '1') || !QFile::exists(ref)) {
        QDir().mkpath(QStringLiteral(XS_LIVE_SCREENSHOTS));
        shot.save(ref);
        return QString();
    }
    const double share = differentShare(shot, QImage(ref), tol);
    // At a share of 0.03 a 375x667 picture, 250125 pixels, may differ in 7503 of them.
    if (share <= maxShare) return QString();
    shot.save(QDir::tempPath() + QStringLiteral("/") + name + QStringLiteral(".actual.png"));
    return QStringLiteral("%1: %2 of the pixels differ (picture in %3)")
        .arg(name).arg(share).arg(QDir::tempPath());
}

} // namespace ScreenshotCompare
