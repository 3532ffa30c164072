/*
 * Turns text into a symbol with libqrencode, then into a picture by collecting the dark modules in
 * one path and filling it once. Both picture functions encode first, then make a transparent
 * canvas, then draw, and return a null image as soon as either of the first two steps yields
 * nothing. The plain one can lay a picture over the centre; the styled one picks a square or a
 * circle per module.
 */
#include "about/QRCodeGenerator.h"
#include <QPainter>
#include <QPainterPath>
#include <qrencode.h>

namespace {


// A size below 1 gives a null image, which the callers test. The fill is needed because a new
// QImage holds uninitialised pixels.
QImage Canvas(double size) {
    const int n = (int)size;
    if (n <= 0) return QImage();
    QImage img(n, n, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Row i sets y and column j sets x, both shifted by the 3-module margin: with size 270 and w 21 a
// module is 10 wide, and the first one starts at 30, 30.
QRectF Module(int i, int j, double size, int w) {
    const float m = (float)(size / (w + 6));
    return QRectF((double)(m * (float)(j + 3)), (double)(m * (float)(i + 3)), m, m);
}

bool Dark(const QRSymbol& c, int i, int j) { return c.data[(size_t)(i * c.width + j)] & 1; }

} // namespace

QRSymbol QRCodeGenerator::encode(const QString& text) {
    QRSymbol s;
    if (text.isEmpty()) return s;
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code) return s;
    s.width = code->width;
    s.data.assign(code->data, code->data + (size_t)code->width * (size_t)code->width);
    QRcode_free(code);
    return s;
}

QImage QRCodeGenerator::qrImageForString(const QString& text, double size, const QImage* top) {
    const QRSymbol s = encode(text);
    if (!s.width) return QImage();
    QImage img = Canvas(size);
    if (img.isNull()) return img;
    {
        QPainter p(&img);
        drawQRCode(s, p, size);
        if (top && !top->isNull()) {
            const float side = (float)(img.width() * 35.0 / 240.0);
            p.drawImage(QRectF((img.width() - side) / 2.0, (img.height() - side) / 2.0, side, side), *top);
        }
    }
    return img;
}

void QRCodeGenerator::drawQRCode(const QRSymbol& code, QPainter& p, double size) {
    if (!code.width) return;
    QPainterPath path;
    for (int i = 0; i < code.width; ++i)
        for (int j = 0; j < code.width; ++j)
            if (Dark(code, i, j)) path.addRect(Module(i, j, size, code.width));
    p.setPen(Qt::NoPen);
    p.fillPath(path, Qt::black);
}

QImage QRCodeGenerator::qrImageForString(const QString& text, double size, int pointType, int positionType,
                                         const QColor& color) {
    const QRSymbol s = encode(text);
    if (!s.width) return QImage();
    QImage img = Canvas(size);
    if (img.isNull()) return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawQRCode(s, p, pointType, positionType, color, size);
    return img;
}

void QRCodeGenerator::drawQRCode(const QRSymbol& code, QPainter& p, int pointType, int positionType, const QColor& color,
                                 double size) {
    if (!code.width) return;
    const int w = code.width;
    // The three 7-module corner squares. The range from w - 8 also takes in the light separator
    // beside them, which the dark test has already skipped.
    auto finder = [w](int i, int j) {
        return (i <= 6 && (j <= 6 || j >= w - 8)) || (j <= 6 && i >= w - 8);
    };
    QPainterPath path;
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < w; ++j) {
            if (!Dark(code, i, j)) continue;
            const QRectF r = Module(i, j, size, w);
            // Type pairs outside 0 and 1 add nothing to the path, which leaves the canvas
            // transparent.
            bool square;
            if (positionType == 0 && (pointType == 0 || pointType == 1)) square = pointType == 0;
            else if (positionType == 1 && (pointType == 0 || pointType == 1)) square = pointType == 0 || finder(i, j);
            else continue;
            if (square) path.addRect(r);
            else path.addEllipse(r);
        }
    QColor c = color.isValid() ? color : QColor(Qt::black);
    c.setAlpha(255);
    p.setPen(Qt::NoPen);
    p.fillPath(path, c);
}
