#pragma once
#include <QImage>
#include <QString>

class QWidget;

// Screenshot test of a widget: its picture against a stored reference, by a tolerant pixel
// difference (fonts and rasterisers differ between machines). With XS_UPDATE_SCREENSHOTS=1
// (or no reference yet) the reference is written instead.
namespace ScreenshotCompare {
// Fonts shipped with the system's test fonts (DejaVu) as the application font.
void useTestFont();
// Empty when the picture matches; else what differs.
QString check(QWidget* w, const QString& name, double maxDifferentShare = 0.03, int channelTolerance = 48);
double differentShare(const QImage& a, const QImage& b, int channelTolerance);
} // namespace ScreenshotCompare
