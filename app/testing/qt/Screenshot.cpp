/*
 * Renders a widget to an opaque image and measures how far an image strays from a PNG on disk.
 * Compare first settles whether to store the picture, then rejects unequal sizes, and only then
 * counts pixels, because its loop walks both images with one set of bounds.
 */
#include "testing/Screenshot.h"
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <cstdlib>

namespace screenshot {

QImage Grab(QWidget* w) {
    w->ensurePolished();
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage is uninitialised, so spots the widget leaves unpainted would hold random
    // pixels.
    img.fill(Qt::white);
    w->render(&img);
    return img.convertToFormat(QImage::Format_RGB32);
}

Result Compare(const QImage& shot, const QString& reference, int channelTolerance, double maxDiffering) {
    Result r;
    const char* update = std::getenv("XS_UPDATE_SCREENSHOTS");
    if (!QFileInfo::exists(reference) || (update && *update == '1')) {
        QDir().mkpath(QFileInfo(reference).absolutePath());
        r.ok = shot.save(reference, "PNG");
        r.message = QStringLiteral("reference written: ") + reference;
        return r;
    }
    // The QRgb casts below need 32-bit pixels, and a PNG may load in another format.
    QImage ref = QImage(reference).convertToFormat(QImage::Format_RGB32);
    QImage got = shot.convertToFormat(QImage::Format_RGB32);
    const QString actual = QFileInfo(reference).completeBaseName() + QStringLiteral(".actual.png");
    if (ref.size() != got.size()) {
        got.save(actual, "PNG");
        r.message = QStringLiteral("size %1x%2, reference %3x%4")
                        .arg(got.width()).arg(got.height()).arg(ref.width()).arg(ref.height());
        return r;
    }
    qint64 bad = 0;
    for (int y = 0; y < got.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(got.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(ref.constScanLine(y));
        for (int x = 0; x < got.width(); ++x) {
            // The worst channel decides: at tolerance 40, green 100 against 141 counts, against
            // 140 does not.
            int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                              std::abs(qBlue(a[x]) - qBlue(b[x]))});
            bad += d > channelTolerance;
        }
    }
    // For 100x50 pixels, a limit of 0.02 passes 100 bad ones and fails 101.
    r.differing = (double)bad / ((double)got.width() * got.height());
    r.ok = r.differing <= maxDiffering;
    if (!r.ok) {
        got.save(actual, "PNG");
        r.message = QStringLiteral("%1% of pixels differ (allowed %2%); picture in %3")
                        .arg(r.differing * 100, 0, 'f', 2).arg(maxDiffering * 100, 0, 'f', 2).arg(actual);
    }
    return r;
}

}  // namespace screenshot
