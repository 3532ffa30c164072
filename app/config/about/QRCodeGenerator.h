#pragma once
#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;

// An encoded symbol: width modules a side, row by row from the top; bit 0 set is dark.
struct QRSymbol {
    int width = 0;
    std::vector<uint8_t> data;
};

// A text as the picture of its QR symbol (smallest version, level L, 8-bit, case-sensitive):
// black modules on transparent pixels with a 3-module quiet zone, module side size / (w + 6).
class QRCodeGenerator {
public:
    // No picture for an empty text or one the symbol cannot hold. With top, that picture is
    // drawn over the centre (side: width * 35 / 240).
    static QImage qrImageForString(const QString& text, double size, const QImage* top = nullptr);
    // Width 0 when there is nothing to encode or it does not fit.
    static QRSymbol encode(const QString& text);
    static void drawQRCode(const QRSymbol& code, QPainter& p, double size);
    // Styled modules: point type 0 square, 1 circle; position type 1 keeps the finder patterns
    // square. Black when no colour is given.
    static QImage qrImageForString(const QString& text, double size, int pointType, int positionType,
                                   const QColor& color = QColor());
    static void drawQRCode(const QRSymbol& code, QPainter& p, int pointType, int positionType, const QColor& color,
                           double size);
};
