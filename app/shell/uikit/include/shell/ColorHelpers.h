#pragma once
#include <QColor>
#include <QString>
#include <cstdint>

namespace ColorHelpers {
QColor colorWithHex(uint32_t rgb, double alpha = 1.0);
// "#RRGGBB", "#RRGGBBAA", "0xRRGGBB", "0xRRGGBBAA"; black without one of the prefixes.
QColor colorWithHexStr(const QString& text);
} // namespace ColorHelpers
