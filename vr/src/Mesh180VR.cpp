// Geometry of the 180-degree model: the part of the fisheye circle inside the picture,
// sampled row by row as horizontal chords, laid on a disc, a panorama, a cylinder or a
// curved wall. Every mode has the same 50 x 120 cells so the model can blend any two.
#include <algorithm>
#include <cmath>

#include "VrMath.h"
#include "vr/FishEyeConfig.h"
#include "vr/GridMesh.h"
#include "vr/VrLog.h"

namespace {
constexpr int kRows = 50;
constexpr int kCols = 120;
// The texture width in model units: a radius of 960 in a 1920-wide texture gives rF = 1.
constexpr double kLength = 2.0;

struct Inputs {
  double tw, th, dw, dh, cx, cy, R, uRate, vRate, dx, dy, rF;
};

// rF is the lens radius in model units and chord its diameter. Rb is the circle the chord is bent
// over, Rc the radius of the curved wall; fields a mode does not use stay 0.
struct Surface {
  int mode;
  double rF, dx;
  double Rb = 0, Rc = 0, chord = 0, k = 0, y0 = 0, rowStep = 0;
};

double columnX(const Surface& s, int j) { return -s.chord / 2 + j * s.chord / kCols; }

// Position of column j on the row whose angle is t; `upper` picks the row's upper edge.
void position(const Surface& s, int row, bool upper, double t, int j, double out[3]) {
  // A row's lower edge has the index of the next row's upper edge, so rows join without a gap. The
  // index runs from 49 at the top down to -1.
  const int yIndex = upper ? 49 - row : 48 - row;
  switch (s.mode) {
    // cos(t) is negative here, so column 0 is the left end of the chord and column 120 the right.
    // At a full circle's top the chord shrinks to a point.
    case 0:
      out[0] = s.rF * std::cos(t) + j * (-2 * s.rF * std::cos(t) / kCols) - s.dx;
      out[1] = s.rF * std::sin(t);
      out[2] = 0;
      break;
    case 1: {
      double xs = columnX(s, j);
      // Replaces the chord by its arc length, which widens the columns toward the sides: with rF =
      // 1 and dx = 0, x runs to about 1.31 instead of 1.
      out[0] = (s.Rb * std::asin(xs / s.Rb) - s.dx) * 2 / s.chord;
      out[1] = yIndex * s.k / kRows + s.y0;
      out[2] = -0.26;
      break;
    }
    case 2: {
      double xs = columnX(s, j);
      // Doubling the angle wraps the chord once round the cylinder, from 0 to 2 pi. The clamp
      // stops rounding at the end columns from giving asin a value beyond 1 and so a NaN.
      double theta = 2 * std::asin(std::clamp(xs / s.rF, -1.0, 1.0)) + M_PI;
      out[0] = 0.6 * s.rF * std::sin(theta);
      out[1] = yIndex * s.rowStep + s.y0;
      out[2] = -0.6 * s.rF * std::cos(std::fabs(theta));
      break;
    }
    default: {
      double xs = columnX(s, j);
      // Keeps the arc length but lays it on the larger circle, so the wall bends less: the end
      // columns reach about 61 degrees instead of 71.
      double theta = std::asin(xs / s.Rb) * s.Rb / s.Rc;
      out[0] = s.Rc * std::sin(theta);
      out[1] = yIndex * s.rowStep + s.y0;
      out[2] = s.Rc - s.Rc * std::cos(std::fabs(theta));
      break;
    }
  }
}

// u falls as j grows: with R = tw / 2, a centred lens and t = pi, column 0 gets 1 and column 120
// gets 0.
void texCoord(const Inputs& in, double t, int j, double* u, double* v) {
  double uA = (in.tw / 2 - in.R * std::cos(t) * in.uRate) / in.tw;
  double vA = (in.th / 2 - in.R * std::sin(t) * in.vRate) / in.th;
  *u = uA + j * (1 - 2 * uA) / kCols + in.dx;
  *v = vA + in.dy;
}
}  // namespace

GridMesh* GridMesh_Create_180VR(int drawMode, const FishEyeConfig* lens, int width, int height) {
  (void)width;
  (void)height;
  VrLog("GridMesh_Create_180VR : drawMode = %d", drawMode);
  if (drawMode < 0 || drawMode > 3) {
    VrLog("GridMesh_Create_180VR Error : drawMode = %d", drawMode);
    return nullptr;
  }
  // The texture size and the radius are divisors below, so none may be zero.
  if (!lens || !FishEyeConfig_TextureUseful(lens) || FishEyeConfig_GetRadius(lens) <= 0) return nullptr;

  Inputs in{};
  in.tw = FishEyeConfig_GetTextureWidth(lens);
  in.th = FishEyeConfig_GetTextureHeight(lens);
  in.dw = FishEyeConfig_GetDisplayWidth(lens);
  in.dh = FishEyeConfig_GetDisplayHeight(lens);
  in.cx = FishEyeConfig_GetCenterX(lens);
  in.cy = FishEyeConfig_GetCenterY(lens);
  in.R = FishEyeConfig_GetRadius(lens);
  in.uRate = in.tw / in.dw;
  // Converts displayed heights to texture heights: 1080 shown as 1440 gives 0.75. uRate is 1, as
  // the display width is the texture width.
  in.vRate = in.th / in.dh;
  in.dx = (in.cx - in.tw / 2) / in.tw;
  in.dy = (in.cy - in.th / 2) / in.th;
  in.rF = in.R * kLength / in.tw;
  VrLog("180vr original : %f x %f, length = %f", in.tw, in.th, kLength);
  VrLog("180vr center : %f x %f", in.cx, in.cy);

  Surface s{};
  s.mode = drawMode;
  s.rF = in.rF;
  s.dx = in.dx;
  s.chord = 2 * in.rF;
  int extra = 0;
  if (drawMode == 1 || drawMode == 3) {
    // The 6 percent margin keeps xs / Rb at or below about 0.943, so asin needs no clamp in modes
    // 1 and 3.
    s.Rb = 1.06 * in.rF;
    double arc = s.Rb * 2 * std::asin(in.rF / s.Rb);
    // The height grows by the same factor as the width did when the chord became an arc.
    double H = (in.th * kLength / in.tw) * arc / s.chord;
    if (drawMode == 1) {
      s.k = ((s.chord * 2) / (H / in.vRate)) * in.dh / in.dw * (2 / s.chord) * 0.95;
      s.y0 = (-(1 - in.dy) * s.k / 2) * 0.97;
    } else {
      s.Rc = 1.15 * s.Rb;
      s.rowStep = H / kRows / in.vRate;
      s.y0 = (-H / 2) / in.vRate;
      extra = vrToInt(s.Rc);
    }
  } else if (drawMode == 2) {
    double H = (in.th * kLength / in.tw) * (in.rF * M_PI) / (2 * in.rF) * 0.35;
    s.rowStep = H / kRows / in.vRate;
    s.y0 = (-H / 2) / in.vRate;
    extra = vrToInt(in.rF);
  }

  // Rows run from the top of the visible circle (or picture edge) to its bottom.
  double m = in.cy / in.vRate;
  // A picture edge can cut the circle. With R = 960 and the centre 540 from both edges the sine is
  // 0.5625, so the rows cover 34.2 degrees each way, about 1.37 per row.
  double s1 = std::min(1.0, m / in.R);
  double s2 = std::min(1.0, (in.dh - m) / in.R);
  double a1 = std::asin(std::clamp(s1, -1.0, 1.0));
  double a2 = std::asin(std::clamp(s2, -1.0, 1.0));
  double step = (a1 + a2) / kRows;
  VrLog("dispAngle = %f, uRate = %f, vRate = %f", (a1 + a2) * 180 / M_PI, in.uRate, in.vRate);

  auto* mesh = new GridMesh;
  mesh->triangleCount = kRows * kCols * 2;
  mesh->extra = extra;
  mesh->vertices.reserve(static_cast<size_t>(mesh->triangleCount) * 15);
  auto push = [&](int row, bool upper, double t, int j) {
    double p[3];
    position(s, row, upper, t, j, p);
    double u, v;
    texCoord(in, t, j, &u, &v);
    mesh->vertices.insert(mesh->vertices.end(), {p[0], p[1], p[2], u, v});
  };
  // Vertex order and texture coordinates do not depend on the mode, so vertex n shows the same
  // picture point in each mode. Blending relies on this.
  for (int i = 0; i < kRows; ++i) {
    // Angles start in the left half above the centre, pass pi at the centre row and end below it.
    double a = M_PI - a1 + i * step;
    double b = a + step;
    for (int j = 0; j < kCols; ++j) {
      // P0 = (a, j), P1 = (b, j), P2 = (b, j + 1), P3 = (a, j + 1)
      push(i, true, a, j);
      push(i, false, b, j);
      push(i, true, a, j + 1);
      // The second triangle shares the diagonal P1-P3 with the first.
      push(i, false, b, j);
      push(i, false, b, j + 1);
      push(i, true, a, j + 1);
    }
  }
  return mesh;
}
