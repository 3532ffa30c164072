#pragma once
#include <QRect>
#include <QSizeF>
#include <cmath>

// Geometry stays in points, as the screens are laid out; one scale factor turns points
// into pixels of the widget system.
namespace Points {
inline double& scaleRef() {
    static double s = 1.0;
    return s;
}
inline double scale() { return scaleRef(); }
inline void setScale(double s) { scaleRef() = s > 0 ? s : 1.0; }
inline int pt(double v) { return (int)std::lround(v * scale()); }
inline double fromPx(int px) { return px / scale(); }
inline QRect rect(double x, double y, double w, double h) { return QRect(pt(x), pt(y), pt(w), pt(h)); }
// The size a screen has on the reference phone, in points: the window's size when it opens.
inline constexpr double kScreenWidth = 375;
inline constexpr double kScreenHeight = 667;
// The screen's width W and height H of the layouts: the application window's size in points,
// which the window keeps up to date as it is resized.
inline QSizeF& screenSizeRef() {
    static QSizeF s(kScreenWidth, kScreenHeight);
    return s;
}
inline double screenWidth() { return screenSizeRef().width(); }
inline double screenHeight() { return screenSizeRef().height(); }
inline void setScreenSize(double w, double h) {
    if (w > 0 && h > 0) screenSizeRef() = QSizeF(w, h);
}
} // namespace Points
