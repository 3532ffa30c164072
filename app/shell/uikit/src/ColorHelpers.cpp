/*
 * Builds colours from a packed RGB number or from hex text, the text form ending in the numeric
 * one.
 */
#include "shell/ColorHelpers.h"

namespace ColorHelpers {

QColor colorWithHex(uint32_t rgb, double alpha) {
    QColor c;
    // 0xFF8000 splits into 255, 128 and 0.
    c.setRgbF(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f,
              (float)std::clamp(alpha, 0.0, 1.0));
    return c;
}

namespace {
int HexDigit(QChar c) {
    ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}
// Reads hex digits until the first non-hex one.
uint32_t ReadHex(const QString& s) {
    uint32_t v = 0;
    for (QChar c : s) {
        int d = HexDigit(c);
        if (d < 0) break;
        v = v * 16 + (uint32_t)d;
    }
    return v;
}
} // namespace

// Text without a "#" or "0x" prefix gives opaque black.
QColor colorWithHexStr(const QString& text) {
    int skip;
    if (text.startsWith(u'#')) skip = 1;
    else if (text.startsWith(u"0x")) skip = 2;
    else return colorWithHex(0, 1.0);
    QString rest = text.mid(skip);
    uint32_t rgb = ReadHex(rest.left(6));
    int alpha = 255;
    // Alpha counts only with exactly eight digits, and comes last: "#FF800080" has alpha 128,
    // about 0.5.
    if (rest.size() == 8) alpha = (int)ReadHex(rest.mid(6, 2));
    return colorWithHex(rgb, alpha / 255.0);
}

} // namespace ColorHelpers
