#pragma once
// Screenshot tests: a picture of a screen compared with a reference stored beside the test,
// by a tolerant pixel difference (fonts and the software rasteriser differ a little between
// machines; a broken layout moves far more pixels). XS_UPDATE_SCREENSHOTS=1 rewrites the
// references. Each picture taken is also saved as a test artefact next to the binary.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdlib>

namespace screenshot {

// One font on every machine: DejaVu Sans when the system has it (the setup script installs it).
inline void UseFixedFont() {
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
    if (id < 0) return;
    QStringList fam = QFontDatabase::applicationFontFamilies(id);
    if (fam.isEmpty()) return;
    QFont f(fam.first());
    f.setPixelSize(13);
    QApplication::setFont(f);
}

// Share of pixels whose largest channel difference exceeds tol; 1.0 when sizes differ.
inline double BadShare(const QImage& a0, const QImage& b0, int tol) {
    if (a0.size() != b0.size()) return 1.0;
    QImage a = a0.convertToFormat(QImage::Format_RGB32), b = b0.convertToFormat(QImage::Format_RGB32);
    qint64 bad = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
            if (d > tol) ++bad;
        }
    }
    return (double)bad / ((double)a.width() * a.height());
}

inline ::testing::AssertionResult MatchesReference(QWidget* w, const QString& referencePath, double maxBadShare = 0.05,
                                                   int tol = 64) {
    QImage got = w->grab().toImage();
    const QString artefacts = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(artefacts);
    got.save(artefacts + u'/' + QFileInfo(referencePath).fileName());
    if (qEnvironmentVariableIntValue("XS_UPDATE_SCREENSHOTS") == 1) {
        QDir().mkpath(QFileInfo(referencePath).path());
        got.save(referencePath);
        return ::testing::AssertionSuccess();
    }
    QImage ref(referencePath);
    if (ref.isNull())
        return ::testing::AssertionFailure() << "no reference " << referencePath.toStdString()
                                             << " (XS_UPDATE_SCREENSHOTS=1 writes it)";
    double share = BadShare(got, ref, tol);
    if (share > maxBadShare)
        return ::testing::AssertionFailure() << referencePath.toStdString() << ": " << share * 100
                                             << "% of the pixels differ (allowed " << maxBadShare * 100 << "%)";
    return ::testing::AssertionSuccess();
}

}  // namespace screenshot
