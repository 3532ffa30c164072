#pragma once
// Screenshot tests of screens: a picture of a widget compared with a stored reference by a
// tolerant pixel difference, so a broken layout fails while fonts and rasterisers that
// differ a little between machines do not.
#include <QImage>
#include <QString>

class QWidget;

namespace screenshot {

struct Result {
    bool ok = false;
    double differing = 0;  // fraction of pixels whose channels differ by more than the tolerance
    QString message;
};

// The widget as the offscreen platform draws it (device pixel ratio 1).
QImage Grab(QWidget* w);

// Compares with the PNG at reference. With no reference yet, or with XS_UPDATE_SCREENSHOTS=1
// in the environment, the picture becomes the reference (and the result says so). On a
// mismatch the picture is written beside the test binary as "<name>.actual.png".
Result Compare(const QImage& shot, const QString& reference, int channelTolerance = 40,
               double maxDiffering = 0.02);

}  // namespace screenshot
