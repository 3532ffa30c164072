// Lens configuration, matrix helpers and the mesh-to-vertex-set conversion.
#include <gtest/gtest.h>

#include <cmath>

#include "VrTestSupport.h"
#include "vr/FishEyeConfig.h"
#include "vr/GridMesh.h"
#include "vr/Matrix4.h"

namespace {

// One row of the circle test: the inputs in the order the setters take them, then the expected
// centre and radius in texture pixels.
struct CircleCase {
  const char* name;
  int type, tw, th;
  int fec[5];  // xCenter, yCenter, radius, imgWidth, imgHeight (-1: none)
  int cx, cy;
  double radius;
};

TEST(FishEyeConfig, CircleFromTextureTypeAndDeviceValues) {
  // Device values are scaled per axis by texture size over device picture size. For 1024 x 512 and
  // 2000 x 2000 the radius 950 becomes 950 * 1024 / 2000 = 486.4 across and 950 * 512 / 2000 =
  // 243.2 down; the type decides which one counts.
  const CircleCase cases[] = {
      {"no device values, 180 kind: longer side", 1, 1920, 1080, {-1, -1, -1, -1, -1}, 960, 540, 960},
      {"no device values, 360 kind: shorter side", 0, 1920, 1080, {-1, -1, -1, -1, -1}, 960, 540, 540},
      {"square counts as longer", 1, 1024, 1024, {-1, -1, -1, -1, -1}, 512, 512, 512},
      {"one device value not positive is ignored", 1, 1920, 1080, {1000, 0, 950, 2000, 2000}, 960, 540, 960},
      {"device circle scaled to the texture", 1, 1024, 1024, {1000, 1000, 950, 2000, 2000}, 512, 512, 486.4},
      {"360 kind takes the smaller scaled radius", 0, 1024, 512, {1000, 1000, 950, 2000, 2000}, 512, 256, 243.2},
      {"others take the horizontal radius", 1, 1024, 512, {1000, 1000, 950, 2000, 2000}, 512, 256, 486.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FishEyeConfig cfg;
    FishEyeConfig_Reset(&cfg);
    FishEyeConfig_SetType(&cfg, c.type);
    FishEyeConfig_SetFecParams(&cfg, c.fec[0], c.fec[1], c.fec[2], c.fec[3], c.fec[4]);
    // Set last on purpose: without a texture size nothing is computed, so type and device values
    // take effect together here.
    FishEyeConfig_SetTextureSize(&cfg, c.tw, c.th);
    EXPECT_EQ(FishEyeConfig_GetCenterX(&cfg), c.cx);
    EXPECT_EQ(FishEyeConfig_GetCenterY(&cfg), c.cy);
    EXPECT_NEAR(FishEyeConfig_GetRadius(&cfg), c.radius, 1e-9);
    EXPECT_DOUBLE_EQ(FishEyeConfig_GetWidth(&cfg), 2 * c.radius);
    EXPECT_DOUBLE_EQ(cfg.angle, 170);
  }
}

// The change count goes up once per recomputed circle, so it shows which setter calls had an
// effect. Repeating equal values must leave it alone.
TEST(FishEyeConfig, OnlyEffectiveChangesRecompute) {
  VrLogCapture quiet;
  FishEyeConfig cfg;
  FishEyeConfig_Reset(&cfg);
  FishEyeConfig_SetType(&cfg, 1);
  EXPECT_EQ(FishEyeConfig_GetChangeCount(&cfg), 0) << "no texture size yet: nothing to compute";
  FishEyeConfig_SetTextureSize(&cfg, 1024, 1024);
  EXPECT_EQ(FishEyeConfig_GetChangeCount(&cfg), 1);
  FishEyeConfig_SetTextureSize(&cfg, 1024, 1024);
  FishEyeConfig_SetType(&cfg, 1);
  EXPECT_EQ(FishEyeConfig_GetChangeCount(&cfg), 1);
  FishEyeConfig_SetFecParams(&cfg, 1000, 1000, 950, 2000, 2000);
  EXPECT_EQ(FishEyeConfig_GetChangeCount(&cfg), 2);
  FishEyeConfig_SetFecParams(&cfg, 1000, 1000, 950, 2000, 2000);
  EXPECT_EQ(FishEyeConfig_GetChangeCount(&cfg), 2);
  FishEyeConfig_SetType(&cfg, 0);
  EXPECT_EQ(FishEyeConfig_GetChangeCount(&cfg), 3);

  // A reset forgets texture and device values without recomputing.
  FishEyeConfig_Reset(&cfg);
  // The count survives the reset instead of starting again at 0.
  EXPECT_EQ(FishEyeConfig_GetChangeCount(&cfg), 3);
  EXPECT_FALSE(FishEyeConfig_TextureUseful(&cfg));
  EXPECT_FALSE(FishEyeConfig_isFecValid(&cfg));
  EXPECT_NEAR(FishEyeConfig_GetRadius(&cfg), 486.4, 1e-9) << "the circle keeps its last values";
}

TEST(FishEyeConfig, RadiusToAngleAndDisplaySize) {
  FishEyeConfig cfg = LensWithTexture(1920, 1080, 1);
  // The angle grows in proportion to the radius: 960 is the full circle with 170 degrees, 480
  // gives 170 * 480 / 960 = 85, and larger radii are held at 170.
  EXPECT_DOUBLE_EQ(FishEyeConfig_RadiusToAngle(&cfg, 960), 170);
  EXPECT_DOUBLE_EQ(FishEyeConfig_RadiusToAngle(&cfg, 480), 85);
  EXPECT_DOUBLE_EQ(FishEyeConfig_RadiusToAngle(&cfg, 5000), 170);
  EXPECT_DOUBLE_EQ(FishEyeConfig_GetDisplayHeight(&cfg), 1080);
  // The device's picture proportions win over the texture's.
  FishEyeConfig_SetFecParams(&cfg, 1000, 750, 700, 2000, 1500);
  EXPECT_DOUBLE_EQ(FishEyeConfig_GetDisplayWidth(&cfg), 1920);
  // The width stays at the texture's 1920 and the height follows the device picture: 1920 * 1500 /
  // 2000 = 1440.
  EXPECT_DOUBLE_EQ(FishEyeConfig_GetDisplayHeight(&cfg), 1440);
}

TEST(Matrix, PerspectiveAndRotations) {
  Matrix4 m;
  Matrix_LoadIdentity(&m);
  Matrix_Perspective(&m, 90, kVrNear, 30, 200, 100, 1);
  // The 90 degrees span the width: 1 / tan(45) = 1 for x, and the aspect 200 / 100 doubles it for
  // y.
  EXPECT_NEAR(m.e[0], 1, 1e-9);
  EXPECT_NEAR(m.e[5], 2, 1e-9);
  EXPECT_NEAR(m.e[10], -1.0067, 1e-4);
  // With 0 in e[15] this makes w equal to -z, which the perspective division needs.
  EXPECT_EQ(m.e[11], -1);
  EXPECT_NEAR(m.e[14], -0.2007, 1e-4);
  EXPECT_EQ(m.e[15], 0);

  // The rotations multiply onto the matrix they get, so each check starts from the identity.
  Matrix_LoadIdentity(&m);
  Matrix_RotateZ(&m, 90);
  EXPECT_NEAR(m.e[0], 0, 1e-9);
  // Points are row vectors, so row 0 is where the x axis goes: here to -y. Below, RotateX takes y
  // to -z and RotateY takes x to -z.
  EXPECT_NEAR(m.e[1], -1, 1e-9);
  EXPECT_NEAR(m.e[4], 1, 1e-9);
  EXPECT_NEAR(m.e[5], 0, 1e-9);

  Matrix_LoadIdentity(&m);
  Matrix_RotateX(&m, 90);
  EXPECT_NEAR(m.e[6], -1, 1e-9);
  EXPECT_NEAR(m.e[9], 1, 1e-9);
  Matrix_LoadIdentity(&m);
  Matrix_RotateY(&m, 90);
  EXPECT_NEAR(m.e[2], -1, 1e-9);
  EXPECT_NEAR(m.e[8], 1, 1e-9);
}

TEST(Matrix, FirstOperationActsFirstOnAVertex) {
  // Scale then translate: (1, 0, 0) -> (2, 0, 0) -> (2, 5, 0).
  Matrix4 m;
  Matrix_LoadIdentity(&m);
  Matrix_Scale(&m, 2, 2, 2);
  Matrix_Translate(&m, 0, 5, 0);
  const double p[3] = {1, 0, 0};
  double out[4];
  Matrix_TransformPoint(&m, p, out);
  EXPECT_DOUBLE_EQ(out[0], 2);
  // The reverse order would scale the shift as well and give 10.
  EXPECT_DOUBLE_EQ(out[1], 5);
  EXPECT_DOUBLE_EQ(out[3], 1);

  // Multiply uses the old M on the left: M[4i+j] = sum_k M[4i+k] P[4k+j].
  Matrix4 a, b;
  // All entries within a matrix differ, so swapped operands or a transposed result would show.
  for (int i = 0; i < 16; ++i) a.e[i] = i + 1, b.e[i] = 16 - i;
  Matrix4 expected{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) expected.e[4 * i + j] += a.e[4 * i + k] * b.e[4 * k + j];
  // Overwrites a, which is why the expected product is worked out first.
  Matrix_Multiply(&a, &b);
  for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(a.e[i], expected.e[i]) << i;
}

// Converts one triangle with and without truncation, using values that separate rounding towards
// zero from rounding to nearest and rounding down.
TEST(VertexSet, OrderFirstThirdSecondAndTruncation) {
  GridMesh mesh;
  mesh.triangleCount = 1;
  // vertices: (x, y, z, u, v)
  mesh.vertices = {1, 2, 3, 0.1, 0.9999, 4, 5, 6, 0.5, 0.5, 7, 8, 9, 1.0 / 2048, -1.0 / 2048};
  VertexSet* plain = VertexSet_FromMesh(&mesh, false);
  ASSERT_NE(plain, nullptr);
  // Swapping the second and third vertex reverses the triangle's winding; the texture coordinates
  // must be swapped with them.
  const float expectPos[9] = {1, 2, 3, 7, 8, 9, 4, 5, 6};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(plain->positions[i], expectPos[i]) << i;
  EXPECT_FLOAT_EQ(plain->texCoords[0], 0.1f);
  EXPECT_FLOAT_EQ(plain->texCoords[2], static_cast<float>(1.0 / 2048));
  EXPECT_FLOAT_EQ(plain->texCoords[4], 0.5f);

  VertexSet* cut = VertexSet_FromMesh(&mesh, true);
  ASSERT_NE(cut, nullptr);
  EXPECT_FLOAT_EQ(cut->texCoords[0], 102.0f / 1024);  // 0.1 * 1024 = 102.4
  // 0.9999 * 1024 is 1023.9, which is cut to 1023; rounding to nearest would give 1024.
  EXPECT_FLOAT_EQ(cut->texCoords[1], 1023.0f / 1024);
  EXPECT_EQ(cut->texCoords[2], 0.0f) << "towards zero";
  // -1 / 2048 * 1024 is -0.5; rounding down would give -1 / 1024 instead of 0.
  EXPECT_EQ(cut->texCoords[3], 0.0f) << "towards zero, also for negatives";
  // Each conversion returns a set of its own, which the caller has to free.
  VertexSet_Free(plain);
  VertexSet_Free(cut);
  EXPECT_EQ(VertexSet_FromMesh(nullptr, true), nullptr);
}

}  // namespace
