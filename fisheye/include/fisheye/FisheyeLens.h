#pragma once
#include <vector>

// The lens model of the dewarp engine: which point of the fisheye picture a direction lands
// on. Angles in radians unless a name says degrees.
namespace fisheye {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoOverPi = 0.63661975;  // f = R x 2/pi: R at 90 degrees
constexpr double kDegToRad = 0.01745329252;

// One row of a lens-factor table: k(rho^2) = intercept + slope x rho^2 for rho^2 up to bound.
struct SegmentRow {
    double bound;
    double intercept;
    double slope;
};

// A lens profile: the radius curve (image height at 0, step, 2 step ... degrees; only the
// ratio to the last entry matters) and its lens-factor table. Profile 0 is equidistant.
struct LensProfile {
    std::vector<double> curve;  // empty: equidistant
    double step = 0;            // degrees between curve entries
    std::vector<SegmentRow> segments;
};

constexpr int kLensProfiles = 10;
// Profiles 0..9, made once on first use.
const LensProfile& GetLensProfile(int index);

// atan(rho)/rho, the lens factor of the equidistant lens.
double EquidistantFactor(double rho2);
// A lens-factor table of rows whose bounds are given, each a straight line in rho^2 through
// the exact factor at both ends of its range (a continuous piecewise-linear fit).
std::vector<SegmentRow> FitSegments(const std::vector<double>& bounds, double (*factor)(double, const void*),
                                    const void* ctx);
// Largest |table - exact| over a dense sample of rho^2 in (0, last bound].
double SegmentFitError(const std::vector<SegmentRow>& rows, double (*factor)(double, const void*),
                       const void* ctx);

struct Vec3 {
    double x, y, z;
};

// The camera-distance projection S_c(x, y): c = 0 gnomonic from the sphere centre, c = 1
// inverse stereographic from the pole.
Vec3 CameraDistance(double x, double y, double c);

} // namespace fisheye
