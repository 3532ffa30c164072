/*
 * Measures text, searches it and looks up resolution names.
 */
#include "shell/TextHelpers.h"
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

namespace TextHelpers {

int getStringLength(const QString& text) {
    int n = 0;
    for (QChar c : text) n += (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) ? 2 : 1;
    return n;
}

// Counts the non-zero bytes of the UTF-16 units and halves the sum, rounding up: "abc" has 3 and
// gives 2, while U+4E2D has 2 and gives 1.
int countLengthWithString(const QString& text) {
    int n = 0;
    for (QChar c : text) {
        ushort u = c.unicode();
        n += ((u & 0xFF) != 0) + ((u >> 8) != 0);
    }
    return (n + 1) / 2;
}

bool isContainsString(const QString& haystack, const QString& needle) {
    // An empty needle that is not null goes on to contains(), which finds it in any text.
    if (needle.isNull()) return false;
    return haystack.contains(needle);
}

int getResolutionByName(const QString& name) {
    // Entry 13 keeps its trailing blank, as the devices' list has it.
    static const char* kNames[] = {"D1",   "HD1",    "BCIF", "CIF",   "QCIF",  "VGA",   "QVGA",
                                   "SVCD", "QQVGA",  "ND1",  "650TVL", "720P", "1_3M",  "UXGA ",
                                   "1080P", "WUXGA", "2_5M", "3M",    "5M"};
    // The result is the position in the table, so its order must stay: "D1" gives 0, "5M" gives
    // 18, and "UXGA" without the blank gives -1.
    for (int i = 0; i < (int)(sizeof kNames / sizeof kNames[0]); ++i)
        if (name == QLatin1String(kNames[i])) return i;
    return -1;
}

QRectF getStringRect(const QString& text) {
    QFont f = QGuiApplication::font();
    f.setPointSizeF(25);
    QFontMetricsF fm(f);
    return fm.boundingRect(QRectF(0, 0, 3.0e38, 3.0e38), Qt::TextWordWrap, text);
}

} // namespace TextHelpers
