// Geometry of the flat models: the Original model's single rectangle and the wide model's
// 50 x 50 grid whose texture coordinates are bent by an elliptic mapping.
#include <algorithm>
#include <cmath>

#include "vr/FishEyeConfig.h"
#include "vr/GridMesh.h"
#include "vr/VrLog.h"

namespace {
// Builds flat vertex lists, five doubles per vertex: x, y, a zero z, u and v. Both creators return
// null when the lens is missing or has no useful texture, and otherwise a new mesh that the caller
// owns. Positions are scaled by display size over texture width, then fitted to the view. The wide
// creator sends each grid corner through TarvikWarp for its texture coordinates, while the single
// rectangle uses plain 0 and 1.
constexpr double kLength = 2.0;
constexpr int kWideCells = 50;

double sign(double v) { return v < 0 ? -1.0 : 1.0; }

void push(GridMesh* mesh, double x, double y, double u, double v) {
  mesh->vertices.insert(mesh->vertices.end(), {x, y, 0.0, u, v});
}
}  // namespace

// (x, y) is measured from the picture's centre, and sign() puts each root back in its own
// quadrant. The formulas divide by x * x and y * y, so points on an axis take the other branches.
// Both roots are real while |x| < A and |y| < B. For tw = 4, th = 3, A = 2.7 and B = 3, the corner
// (2, 1.5) gives u about 0.966 and v about 0.862.
void TarvikWarp(double x, double y, double tw, double th, double A, double B, double* u, double* v) {
  double xo = x, yo = y;
  if (y != 0 && x != 0) {
    const double A2 = A * A, B2 = B * B;
    yo = sign(y) * std::sqrt((x * x - A2) / (x * x / B2 - A2 / (y * y)));
    xo = sign(x) * std::sqrt((B2 - y * y) / (B2 / (x * x) - y * y / A2));
  } else if (y == 0) {
    yo = 0;
  } else {
    xo = 0;
  }
  *u = std::max(xo + tw / 2, 0.0) / tw;
  *v = std::max(yo + th / 2, 0.0) / th;
}

GridMesh* GridMesh_Create_Tarvik(const FishEyeConfig* lens, int width, int height) {
  VrLog("GridMesh_Create_Tarvik()");
  if (!lens || !FishEyeConfig_TextureUseful(lens)) return nullptr;
  const double tw = FishEyeConfig_GetTextureWidth(lens);
  const double th = FishEyeConfig_GetTextureHeight(lens);
  const double dw = FishEyeConfig_GetDisplayWidth(lens);
  const double dh = FishEyeConfig_GetDisplayHeight(lens);
  const double w = width, h = height;

  double ratio = 1, ratioX = 1, ratioY = 1;
  // In both branches x ends up scaled by 1 and y by b / a. With a = 0.75 and b = 0.5, ratio is
  // 0.667 and ratioX is 1.5, so x keeps 1 and y gets 0.667. A view without a size leaves all
  // factors at 1 and avoids dividing by zero.
  if (w > 0 && h > 0) {
    double a = dh / dw, b = h / w;
    if (a > b) {
      ratio = h * dw / w / dh;
      ratioX = a / b;
      ratioY = 1;
    } else {
      ratioX = 1;
      ratioY = b / a;
    }
  }
  VrLog("display as : %f x %f, ratio : %f, ratioX : %f, ratioY : %f", dw, dh, ratio, ratioX, ratioY);

  double A = tw * 1.35 / 2, B = tw * 1.5 / 2;
  if (FishEyeConfig_GetTextureWidth(lens) == 704 && FishEyeConfig_GetTextureHeight(lens) == 576) {
    A = tw * 1.31 / 2;
    B = tw * 2 / 2;
  }
  const double stepX = tw / kWideCells, stepY = th / kWideCells;
  const double c = dw * kLength / tw, d = dh * kLength / tw;
  const double stepPX = c / kWideCells, stepPY = d / kWideCells;

  auto* mesh = new GridMesh;
  mesh->triangleCount = kWideCells * kWideCells * 2;
  // Each triangle takes three vertices of five values, so 5000 triangles need 75000 doubles.
  mesh->vertices.reserve(static_cast<size_t>(mesh->triangleCount) * 15);
  auto vertex = [&](double x, double y, double px, double py) {
    double u, v;
    TarvikWarp(x, y, tw, th, A, B, &u, &v);
    push(mesh, px * ratio * ratioX, py * ratio * ratioY, u, v);
  };
  for (int i = 0; i < kWideCells; ++i) {
    for (int j = 0; j < kWideCells; ++j) {
      double x0 = -tw / 2 + i * stepX, x1 = x0 + stepX;
      // Texture y falls from th / 2 while py rises from -d / 2, which puts the larger v at the
      // lower edge.
      double y0 = th / 2 - j * stepY, y1 = y0 - stepY;
      double px0 = -c / 2 + i * stepPX, px1 = px0 + stepPX;
      double py0 = -d / 2 + j * stepPY, py1 = py0 + stepPY;
      // A = (x0, y0), B = (x0, y1), C = (x1, y1), D = (x1, y0); triangles ABD and BCD.
      vertex(x0, y0, px0, py0);
      vertex(x0, y1, px0, py1);
      vertex(x1, y0, px1, py0);
      vertex(x0, y1, px0, py1);
      vertex(x1, y1, px1, py1);
      vertex(x1, y0, px1, py0);
    }
  }
  return mesh;
}

GridMesh* GridMesh_Create_Original(const FishEyeConfig* lens, int backingWidth, int backingHeight) {
  VrLog("GridMesh_Create_Original()");
  if (!lens || !FishEyeConfig_TextureUseful(lens)) return nullptr;
  const double tw = FishEyeConfig_GetTextureWidth(lens);
  const double th = FishEyeConfig_GetTextureHeight(lens);
  const double dw = FishEyeConfig_GetDisplayWidth(lens);
  const double dh = FishEyeConfig_GetDisplayHeight(lens);
  VrLog("backing : %d x %d", backingWidth, backingHeight);
  VrLog("original : %f x %f, length = %f", tw, th, kLength);
  double ratio = 1;
  // The picture shrinks, on both axes alike, only when it is taller in proportion than the view. A
  // 4:3 display in a 1000 x 500 view gets ratio 0.667.
  if (backingWidth > 0 && backingHeight > 0 &&
      dh / dw > static_cast<double>(backingHeight) / backingWidth)
    ratio = backingHeight * dw / backingWidth / dh;
  VrLog("display as : %f x %f, ratio : %f", dw, dh, ratio);
  const double W = dw * kLength / tw * ratio;
  const double H = dh * kLength / tw * ratio;

  auto* mesh = new GridMesh;
  mesh->triangleCount = 2;
  // A (-W/2, H/2), B (-W/2, -H/2), C (W/2, -H/2), D (W/2, H/2); triangles ABD and BCD.
  push(mesh, -W / 2, H / 2, 0, 0);
  push(mesh, -W / 2, -H / 2, 0, 1);
  push(mesh, W / 2, H / 2, 1, 0);
  push(mesh, -W / 2, -H / 2, 0, 1);
  push(mesh, W / 2, -H / 2, 1, 1);
  push(mesh, W / 2, H / 2, 1, 0);
  return mesh;
}
