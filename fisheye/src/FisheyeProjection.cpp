/*
 * Maps view directions to source pixels through a lens described in two ways: a curve of radius
 * against angle, and straight-line segments giving a factor against squared flat radius. Input
 * size, lens circle and tables are set first, and the mapping methods read them. Without a curve
 * or segments the equidistant formulas apply.
 */
#include "fisheye/FisheyeProjection.h"
#include <cmath>

namespace fisheye {

void FisheyeProjection::Angle::Set(double degrees) {
    deg = degrees;
    rad = degrees * kDegToRad;
    cos = std::cos(rad);
    sin = std::sin(rad);
}

FisheyeProjection::FisheyeProjection() { SetProfile(0); }

// An index out of range leaves the present lens in force. The tables are copied, and the search
// position of LensFactor is reset because it belongs to the old segments.
void FisheyeProjection::SetProfile(int index) {
    if (index < 0 || index >= kLensProfiles) return;
    const LensProfile& p = GetLensProfile(index);
    profile = index;
    curve = p.curve;
    curveStep = p.step;
    segments = p.segments;
    lastRho2 = 0;
    lastSegment = 0;
    sphereDirty = true;
}

void FisheyeProjection::SetTables(const double* c, int curveCount, const SegmentRow* rows,
                                  int rowCount, double step) {
    profile = 0;
    curve.assign(c, c + curveCount);
    curveStep = (float)step;
    segments.assign(rows, rows + rowCount);
    lastRho2 = 0;
    lastSegment = 0;
    sphereDirty = true;
}

void FisheyeProjection::SetInput(int width, int height) {
    W = width;
    H = height;
    // Dividing by width - 1 puts the last pixel at texture coordinate 1.
    texW = width > 1 ? 1.0 / (width - 1) : 0;
    texH = height > 1 ? 1.0 / (height - 1) : 0;
    sphereDirty = true;
}

void FisheyeProjection::SetLens(double centreX, double centreY, double radius) {
    cx = centreX;
    cy = centreY;
    R = radius;
    f = radius * kTwoOverPi;
    sphereDirty = true;
}

double FisheyeProjection::Radius(double theta) const {
    if (curve.size() < 2) return R * theta * kTwoOverPi;
    auto lookup = [&](double t) {
        int n = (int)curve.size();
        // In units of the right angle, so that exactly 90 degrees is exactly the last entry.
        double x = t / (kPi / 2) * (n - 1);
        if (x < 0) return 0.0;
        int i = (int)x;
        if (i >= n - 1) return R;
        return R * (curve[i] + (x - i) * (curve[i + 1] - curve[i])) / curve[n - 1];
    };
    double r = lookup(theta);
    // Beyond 90 degrees the curve starts again on top of the full radius: 100 degrees gives R plus
    // the radius at 10 degrees.
    if (theta > kPi / 2) r += lookup(theta - kPi / 2);
    return r;
}

// Inverse of Radius up to 90 degrees. With a curve, larger radii are held at 90 degrees; without
// one, r / f has no upper limit.
double FisheyeProjection::AngleOf(double r) const {
    if (curve.size() < 2 || curveStep <= 0) return f > 0 ? r / f : 0;
    int n = (int)curve.size();
    double last = curve[n - 1];
    double v = f > 0 ? r * last / (f * kPi / 2) : 0;
    if (v < 0) return 0;
    if (v >= last) return kPi / 2;
    int i = n - 2;
    for (int k = 0; k + 1 < n; k++)
        if (curve[k] <= v && v < curve[k + 1]) {
            i = k;
            break;
        }
    double span = curve[i + 1] - curve[i];
    double frac = span > 0 ? (v - curve[i]) / span : 0;
    return (i * curveStep + frac * curveStep) * kPi / 180;
}

// The search starts from the segment of the previous call, which is quick for neighbouring points
// but writes to the object, so calls on one projection must not overlap. Bounds must ascend. Past
// the last bound its line is extended.
double FisheyeProjection::LensFactor(double rho2) {
    int n = (int)segments.size();
    if (n == 0) return EquidistantFactor(rho2);
    int j = lastSegment < n ? lastSegment : n - 1;
    if (rho2 >= lastRho2) {
        while (j < n - 1 && rho2 > segments[j].bound) j++;
    } else {
        while (j > 0 && rho2 <= segments[j - 1].bound) j--;
    }
    lastSegment = j;
    lastRho2 = rho2;
    return segments[j].intercept + segments[j].slope * rho2;
}

void FisheyeProjection::Source(double theta, double psi, float* u, float* v) const {
    double r = Radius(theta);
    *u = (float)((r * std::cos(psi) + cx) * texW);
    *v = (float)((r * std::sin(psi) + cy) * texH);
}

// The order is fixed: tilt about x, pan about y, then azimuth about z. Swapping steps gives
// another view.
Vec3 FisheyeProjection::Rotate(const Vec3& p) const {
    double y1 = tilt.cos * p.y + tilt.sin * p.z;
    double z1 = -tilt.sin * p.y + tilt.cos * p.z;
    double x2 = pan.cos * p.x - pan.sin * z1;
    double z2 = pan.sin * p.x + pan.cos * z1;
    double x3 = azimuth.cos * x2 - azimuth.sin * y1;
    double y3 = azimuth.sin * x2 + azimuth.cos * y1;
    return {x3, y3, z2};
}

} // namespace fisheye
