/*
 * Fixes fonts and style for screenshot tests and judges pictures against stored references.
 * MatchesReference() loads the reference, lets CountDifferentPixels() count the pixels beyond the
 * channel tolerance, and accepts a limited share of them. Call UseTestLook() before drawing, after
 * the QApplication exists, since it changes the application's font and style.
 */
#include "ScreenshotCompare.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QStyleFactory>
#include <cstdlib>

namespace ShellScreenshot {

void UseTestLook() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
        QFontDatabase::addApplicationFont(QStringLiteral(XS_TEST_FONTS "/") + QLatin1String(f));
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels does not scale with the screen's DPI, and without hinting the glyph shapes
    // depend less on the platform's font settings.
    font.setPixelSize(13);
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

long CountDifferentPixels(const QImage& a0, const QImage& b0, int channel, QImage* diff) {
    // Returns before diff is touched, so the caller's picture stays null when the sizes differ.
    if (a0.size() != b0.size()) return -1;
    // Both pictures get the same 32-bit layout, so their scan lines can be read as QRgb whatever
    // format they came in.
    const QImage a = a0.convertToFormat(QImage::Format_ARGB32);
    const QImage b = b0.convertToFormat(QImage::Format_ARGB32);
    if (diff) {
        *diff = QImage(a.size(), QImage::Format_ARGB32);
        diff->fill(Qt::white);
    }
    long bad = 0;
    for (int y = 0; y < a.height(); y++) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); x++) {
            // The largest of the four channel differences decides. Green 20 against 70 gives 50,
            // above the default 40, so the pixel counts even if red, blue and alpha are equal; a
            // difference of exactly 40 does not.
            const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                    std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
            if (d > channel) {
                ++bad;
                if (diff) diff->setPixel(x, y, qRgb(255, 0, 0));
            }
        }
    }
    return bad;
}

::testing::AssertionResult MatchesReference(const QImage& shot, const QString& refDir, const QString& name,
                                            Tolerance tol) {
    if (shot.isNull()) return ::testing::AssertionFailure() << "no picture for " << name.toStdString();
    const QString ref = refDir + u'/' + name + QStringLiteral(".png");
    const QImage want(ref);
    const char* update = std::getenv("TESK_UPDATE_SCREENSHOTS");
    // A reference that exists but cannot be read as a picture is null too and is written anew. The
    // variable counts when its first character is 1.
    if (want.isNull() || (update && *update == '1')) {
        QDir().mkpath(refDir);
        shot.save(ref);
        return ::testing::AssertionFailure() << "reference written: " << ref.toStdString()
                                             << " (look at it, commit it, run again)";
    }
    QImage diff;
    const long bad = CountDifferentPixels(shot, want, tol.channel, &diff);
    const long total = (long)shot.width() * shot.height();
    // For 100 x 100 pixels and a fraction of 0.01, 100 differing pixels still match and 101 do
    // not. The test for bad >= 0 keeps the -1 for unequal sizes from passing as a match.
    if (bad >= 0 && bad <= (long)(tol.maxBadFraction * total)) return ::testing::AssertionSuccess();
    QDir().mkpath(QStringLiteral("screenshots_out"));
    shot.save(QStringLiteral("screenshots_out/") + name + QStringLiteral(".png"));
    if (bad >= 0) diff.save(QStringLiteral("screenshots_out/") + name + QStringLiteral(".diff.png"));
    if (bad < 0)
        return ::testing::AssertionFailure() << name.toStdString() << ": size " << shot.width() << "x"
                                             << shot.height() << ", reference " << want.width() << "x" << want.height();
    return ::testing::AssertionFailure() << name.toStdString() << ": " << bad << " of " << total
                                         << " pixels differ (see screenshots_out/)";
}

} // namespace ShellScreenshot
