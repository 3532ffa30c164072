#pragma once
#include <vector>
#include "fisheye/FisheyeLens.h"

namespace fisheye {

// The projection state one renderer shares with its meshes and shaders: input and lens
// geometry, the view angles, the zoom scale, the grid order, the output aspect and the lens
// tables in force.
struct FisheyeProjection {
    struct Angle {
        double deg = 0, rad = 0, cos = 1, sin = 0;
        void Set(double degrees);
    };

    // Grid of the meshes: 60 x 60 vertices, 59 x 59 cells.
    static constexpr int kGrid = 60;

    int W = 0, H = 0;
    double texW = 0, texH = 0;  // 1/(W-1), 1/(H-1)
    double cx = 0, cy = 0;
    double R = 0, f = 0;
    Angle tilt, pan, azimuth;  // azimuth signed as the renderer stores it
    double s = 1.0;
    bool reversed = false;  // vertex order: forward from 0, or backward from the last vertex
    double lonOffset = kPi / 2;
    double roiW = 0, roiH = 0, A = 1.0;
    int profile = 0;
    std::vector<double> curve;  // empty: equidistant
    double curveStep = 0;
    std::vector<SegmentRow> segments;
    double lastRho2 = 0;
    int lastSegment = 0;
    double q = 1.0;  // camera-distance parameter; c = 1 - q
    std::vector<float> spherePoints;  // 60 x 60 x 3, type 5
    bool sphereDirty = true;

    FisheyeProjection();
    // Installs lens profile index (0..9); out of range keeps the current one.
    void SetProfile(int index);
    void SetTables(const double* curve, int curveCount, const SegmentRow* rows, int rowCount, double step);
    void SetInput(int width, int height);
    void SetLens(double centreX, double centreY, double radius);

    int StartIndex() const { return reversed ? kGrid * kGrid - 1 : 0; }
    int Step() const { return reversed ? -1 : 1; }
    void SetOrder(bool rev) {
        reversed = rev;
        lonOffset = rev ? -kPi / 2 : kPi / 2;
    }

    // Image radius of a ray theta radians off the lens axis (R at 90 degrees).
    double Radius(double theta) const;
    // Inverse of Radius: the angle of an image radius.
    double AngleOf(double r) const;
    // Lens factor k(rho^2) from the segment table; resumes the search at the last row used.
    double LensFactor(double rho2);
    // Texture coordinate of a direction theta off the axis at azimuth psi.
    void Source(double theta, double psi, float* u, float* v) const;
    // A camera-space point turned into the lens frame: tilt, wall pan, azimuth.
    Vec3 Rotate(const Vec3& p) const;
};

} // namespace fisheye
