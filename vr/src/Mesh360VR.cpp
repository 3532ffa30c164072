// Geometry of the 360-degree model: the fisheye circle on a polar grid of 60 slices of
// 6 degrees by 30 rings of 3 degrees, each grid point placed on a sphere, a cylinder or a
// flat strip according to the mount and the shape.
#include <cmath>

#include "vr/FishEyeConfig.h"
#include "vr/GridMesh.h"
#include "vr/VrLog.h"

namespace {
constexpr int kSlices = 60;
constexpr int kRings = 30;
constexpr double kRingStep = 0.05235987755982988;   // 3 degrees
constexpr double kSliceStep = 0.10471975511965977;  // 6 degrees
// gridPoint uses the square of this radius, 1.1881, as a literal; change the two together.
constexpr double kSphere = 1.09;

struct Params {
  const FishEyeConfig* lens;
  int flipX, flipY;
  int xCenter, yCenter;
  double maxRadius;
  int textureWidth, textureHeight;
  int shape, mount;
  double yOffset;
};

void sphere(double alpha, double phi, double out[3]) {
  out[0] = kSphere * std::sin(alpha) * std::cos(phi);
  out[1] = kSphere * std::sin(alpha) * std::sin(phi);
  out[2] = kSphere * std::cos(alpha);
}

// Places one grid point and gives its texture coordinates. Slice 60 has phi = 2 pi, not 0: round
// shapes close there, while a strip gets its right end.
void gridPoint(const Params& p, int ring, int slice, double out[5]) {
  const double theta = ring * kRingStep;
  const double phi = slice * kSliceStep;
  const double R = p.maxRadius;
  // Rings follow the sine, so they crowd toward the rim: ring 10 lies at half the radius and ring
  // 30 on the rim.
  double tx = R * std::sin(theta) * std::cos(phi);
  double ty = R * std::sin(theta) * std::sin(phi);
  double r = std::sqrt(tx * tx + ty * ty);
  // RadiusToAngle measures across the whole lens, so half of it is the angle from the axis, at
  // most 85 degrees. Ring 10 gives 42.5 degrees, about 0.742 radians.
  double alpha = 0.017453293 * FishEyeConfig_RadiusToAngle(p.lens, r) / 2;
  // A mount and shape without a case below keeps this zero, so all its points coincide and its
  // triangles have no area.
  double pos[3] = {0, 0, 0};
  if (p.mount == 0) {
    switch (p.shape) {
      case 0: case 1: case 2: case 7: case 8: case 9:
        sphere(alpha, phi, pos);
        break;
      case 3:
        // A cylinder around the y axis, with the angle from the lens axis as its height.
        pos[0] = 1.308 * std::cos(phi);
        pos[1] = alpha;
        pos[2] = 1.308 * std::sin(phi);
        break;
      case 4:
        pos[0] = kSphere * std::cos(phi);
        pos[1] = alpha;
        pos[2] = kSphere * std::sin(phi);
        break;
      case 5:
        // The cylinder unrolled: phi becomes x, from 0 to 2 pi, and z stays 0.
        pos[0] = phi;
        pos[1] = 1.4 * alpha;
        break;
      case 6:
        pos[0] = phi;
        pos[1] = 2.3 * alpha;
        break;
      default:
        break;
    }
  } else if (p.mount == 1) {
    if (p.shape == 0) {
      sphere(alpha, phi, pos);
    } else if (p.shape == 5) {
      // A sphere squeezed so that its rim fills the view without a rotation.
      double X = kSphere * std::sin(alpha) * std::cos(phi);
      double Y = kSphere * std::sin(alpha) * std::sin(phi);
      // Stretches each row by the sphere's half width at that height. The root stays above zero
      // because alpha ends at 85 degrees, short of the equator.
      pos[0] = kSphere * X / std::sqrt(1.1881 - Y * Y);
      pos[1] = Y;
      pos[2] = kSphere * std::cos(alpha) / 2;
    }
  } else if ((p.mount == 2 || p.mount == 3) && p.shape == 0) {
    sphere(alpha, phi, pos);
  }
  if (p.flipY) pos[1] = -pos[1];
  if (p.flipX) pos[0] = -pos[0];
  // Added after the flips, so its sign does not depend on them.
  pos[1] += p.yOffset;
  out[0] = pos[0];
  out[1] = pos[1];
  out[2] = pos[2];
  // tx is in pixels from the lens centre: centre 960 and radius 540 in a 1920-wide texture put
  // ring 30, slice 0 at 1500 / 1920 = 0.78125.
  out[3] = tx / p.textureWidth + static_cast<double>(p.xCenter) / p.textureWidth;
  out[4] = ty / p.textureHeight + static_cast<double>(p.yCenter) / p.textureHeight;
}
}  // namespace

GridMesh* GridMesh_Create_360VR(const FishEyeConfig* lens, int mount, int shape) {
  if (!lens || !FishEyeConfig_TextureUseful(lens)) return nullptr;
  Params p{};
  p.lens = lens;
  p.flipX = 0;
  const bool flatShape = mount == 0 && shape >= 3 && shape <= 6;
  // The flat shapes use the angle itself as height, with the lens centre at the bottom, and stay
  // unflipped.
  p.flipY = flatShape ? 0 : 1;
  p.xCenter = FishEyeConfig_GetCenterX(lens);
  p.yCenter = FishEyeConfig_GetCenterY(lens);
  p.maxRadius = FishEyeConfig_GetRadius(lens);
  p.textureWidth = FishEyeConfig_GetTextureWidth(lens);
  p.textureHeight = FishEyeConfig_GetTextureHeight(lens);
  p.shape = shape;
  p.mount = mount;
  int startRing = 0;
  if (mount == 0) {
    switch (shape) {
      // For shapes 3 and 4 the offset is half the largest alpha, 1.4835, which centres the height
      // range on zero.
      case 3: startRing = 1; p.yOffset = -0.7417649525000001; break;
      case 4: startRing = 0; p.yOffset = -0.7417649525000001; break;
      // Ring 0 is a single picture point that a strip would smear over its full width, so the
      // inner rings are left out. Starting at ring 4, y runs from about -0.82 to 0.82.
      case 5: startRing = 4; p.yOffset = -1.2566370614359172; break;
      case 6: startRing = 8; p.yOffset = -2.395464398362217; break;
      default: break;
    }
  }
  VrLog("FishEyeConfig_GetWidth = %f", FishEyeConfig_GetWidth(lens));
  VrLog("m_MaxRadius = %f", p.maxRadius);
  VrLog("m_Shape = %d", shape);

  auto* mesh = new GridMesh;
  // 3600 triangles from ring 0, 3120 from ring 4 and 2640 from ring 8.
  mesh->triangleCount = kSlices * (kRings - startRing) * 2;
  mesh->vertices.reserve(static_cast<size_t>(mesh->triangleCount) * 15);
  VrLog("numTriangles = %d", mesh->triangleCount);
  double A[5], B[5], C[5], D[5];
  auto push = [&](const double* v) { mesh->vertices.insert(mesh->vertices.end(), v, v + 5); };
  for (int i = 0; i < kSlices; ++i) {
    // At ring 0 of a sphere A and D are both the pole, so the first triangle there has no area; it
    // still counts in triangleCount.
    for (int j = startRing; j < kRings; ++j) {
      gridPoint(p, j, i, A);
      gridPoint(p, j + 1, i, B);
      gridPoint(p, j + 1, i + 1, C);
      gridPoint(p, j, i + 1, D);
      push(A); push(B); push(D);
      push(B); push(C); push(D);
    }
  }
  return mesh;
}
