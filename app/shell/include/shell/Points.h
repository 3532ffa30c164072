#pragma once
#include <QRect>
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
// The size a screen has on the reference phone, in points.
inline constexpr double kScreenWidth = 375;
inline constexpr double kScreenHeight = 667;
} // namespace Points
