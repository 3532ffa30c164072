#include "fisheye/FisheyeLens.h"
#include <cmath>
#include <mutex>

namespace fisheye {

namespace {

// Curve shape of the lens profiles: image height a x theta + b x theta^3 (theta in radians),
// sampled at the profile's step. Profile 1 keeps the entries quoted for the real lens.
struct ProfileShape {
    int entries;
    double step;
    int segments;
    double cubic;
};
const ProfileShape kShapes[kLensProfiles] = {
    {0, 0, 164, 0},         {101, 0.9, 163, 0.0765},  {101, 0.9, 162, 0.05},
    {51, 1.8, 167, 0.1},    {51, 1.8, 169, -0.05},    {94, 1.00538, 172, 0.02},
    {101, 0.89, 174, 0.12}, {98, 0.925, 167, -0.02},  {49, 1.85, 169, 0.08},
    {98, 0.92, 167, 0.03},
};

constexpr double kFirstBound = 0.201713;
constexpr double kSecondBound = 0.4353125;
constexpr double kLastBound = 2.47e6;

// Bounds of a table: the two quoted ones, then geometric steps to the last bound.
std::vector<double> TableBounds(int rows) {
    std::vector<double> b = {kFirstBound, kSecondBound};
    int rest = rows - 2;
    double ratio = std::pow(kLastBound / kSecondBound, 1.0 / rest);
    for (int i = 1; i <= rest; i++) b.push_back(i == rest ? kLastBound : kSecondBound * std::pow(ratio, i));
    return b;
}

double EquidistantCtx(double rho2, const void*) { return EquidistantFactor(rho2); }

// Normalised curve height (0..1 at 0..90 degrees) by linear interpolation.
double CurveAt(const std::vector<double>& c, double deg) {
    int n = (int)c.size();
    double x = deg * (n - 1) / 90.0;
    if (x < 0) return 0;
    int i = (int)x;
    if (i >= n - 1) return 1;
    return (c[i] + (x - i) * (c[i + 1] - c[i])) / c[n - 1];
}

// Lens factor of a curve lens: source radius / rectilinear radius, in units of f.
double CurveFactor(double rho2, const void* ctx) {
    const auto& c = *static_cast<const std::vector<double>*>(ctx);
    double rho = std::sqrt(rho2);
    if (rho < 1e-9) {
        // Slope of the curve at 0, in the same units.
        double step = 90.0 / (c.size() - 1);
        return (kPi / 2) * (c[1] / c.back()) / (step * kDegToRad);
    }
    double theta = std::atan(rho);
    return (kPi / 2) * CurveAt(c, theta / kDegToRad) / rho;
}

std::vector<LensProfile>* Build() {
    auto* all = new std::vector<LensProfile>(kLensProfiles);
    for (int p = 0; p < kLensProfiles; p++) {
        LensProfile& lp = (*all)[p];
        const ProfileShape& s = kShapes[p];
        std::vector<double> bounds = TableBounds(s.segments);
        if (p == 0) {
            lp.segments = FitSegments(bounds, EquidistantCtx, nullptr);
            // The quoted first rows of the equidistant table.
            lp.segments[0] = {kFirstBound, 1.0, -0.29802};
            lp.segments[1] = {kSecondBound, 0.98817685, -0.23940624};
            continue;
        }
        lp.step = s.step;
        const double a = 4 / kPi;
        for (int i = 0; i < s.entries; i++) {
            double t = i * s.step * kDegToRad;
            lp.curve.push_back(a * t + s.cubic * t * t * t);
        }
        if (p == 1) {
            const double head[] = {0.0, 0.02, 0.0399, 0.0599};
            const double tail[] = {2.2321, 2.268, 2.2965};
            for (int i = 0; i < 4; i++) lp.curve[i] = head[i];
            for (int i = 0; i < 3; i++) lp.curve[s.entries - 3 + i] = tail[i];
        }
        lp.segments = FitSegments(bounds, CurveFactor, &lp.curve);
    }
    return all;
}

} // namespace

double EquidistantFactor(double rho2) {
    if (rho2 < 1e-12) return 1.0;
    double rho = std::sqrt(rho2);
    return std::atan(rho) / rho;
}

std::vector<SegmentRow> FitSegments(const std::vector<double>& bounds,
                                    double (*factor)(double, const void*), const void* ctx) {
    std::vector<SegmentRow> rows;
    double lo = 0, klo = factor(0, ctx);
    for (double hi : bounds) {
        double khi = factor(hi, ctx);
        double slope = (khi - klo) / (hi - lo);
        rows.push_back({hi, klo - slope * lo, slope});
        lo = hi;
        klo = khi;
    }
    return rows;
}

double SegmentFitError(const std::vector<SegmentRow>& rows, double (*factor)(double, const void*),
                       const void* ctx) {
    double worst = 0, lo = 0;
    for (const SegmentRow& r : rows) {
        for (int k = 1; k <= 64; k++) {
            double x = lo + (r.bound - lo) * k / 64.0;
            worst = std::max(worst, std::fabs(r.intercept + r.slope * x - factor(x, ctx)));
        }
        lo = r.bound;
    }
    return worst;
}

const LensProfile& GetLensProfile(int index) {
    static std::vector<LensProfile>* all = Build();
    if (index < 0 || index >= kLensProfiles) index = 0;
    return (*all)[index];
}

Vec3 CameraDistance(double x, double y, double c) {
    double a = x * x + y * y;
    double root = a - a * c + 1;
    double z = (a * c - std::sqrt(root > 0 ? root : 0)) / (a + 1);
    return {(c - z) * x, (c - z) * y, z};
}

} // namespace fisheye
