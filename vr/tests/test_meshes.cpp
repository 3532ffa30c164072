// The mesh builders of the four display models.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "VrTestSupport.h"
#include "vr/GridMesh.h"

namespace {

struct MeshDeleter {
  void operator()(GridMesh* m) const { GridMesh_Free(m); }
};
using MeshPtr = std::unique_ptr<GridMesh, MeshDeleter>;

// Vertex k of triangle t: (x, y, z, u, v).
const double* Vertex(const GridMesh& m, int t, int k) { return &m.vertices[static_cast<size_t>(t) * 15 + k * 5]; }

TEST(Mesh180, EveryModeHas12000TrianglesAndBadModesAreRefused) {
  VrLogCapture log;
  FishEyeConfig lens = LensWithTexture(1024, 1024, 1);
  for (int mode = 0; mode < 4; ++mode) {
    MeshPtr m(GridMesh_Create_180VR(mode, &lens, 800, 600));
    ASSERT_NE(m, nullptr) << mode;
    EXPECT_EQ(m->triangleCount, 12000);
    EXPECT_EQ(m->vertices.size(), 12000u * 15);
    for (double d : m->vertices) ASSERT_TRUE(std::isfinite(d)) << "mode " << mode;
  }
  for (int mode : {4, -1}) {
    EXPECT_EQ(GridMesh_Create_180VR(mode, &lens, 800, 600), nullptr);
    EXPECT_TRUE(log.Has("GridMesh_Create_180VR Error : drawMode = " + std::to_string(mode)));
  }
  FishEyeConfig noTexture;
  EXPECT_EQ(GridMesh_Create_180VR(0, &noTexture, 800, 600), nullptr);
}

TEST(Mesh180, CentredCircleTouchingTheEdgesSpansThePictureWithMirroredEnds) {
  FishEyeConfig lens = LensWithTexture(1024, 1024, 1);  // centre (512, 512), R = 512
  MeshPtr m(GridMesh_Create_180VR(0, &lens, 800, 600));
  ASSERT_NE(m, nullptr);
  // Cell (row 0, column 0): first triangle's P0 is the top of the circle.
  EXPECT_NEAR(Vertex(*m, 0, 0)[4], 0.0, 1e-12);
  // Cell (row 49, column 0): its P1 (second vertex) ends at the bottom.
  const int lastRowFirstCell = 49 * 120 * 2;
  EXPECT_NEAR(Vertex(*m, lastRowFirstCell, 1)[4], 1.0, 1e-12);
  // The first and the last column of each row are mirror images about u = 0.5.
  for (int row : {0, 10, 25, 49}) {
    const double* first = Vertex(*m, row * 240, 0);          // P0 at column 0
    const double* last = Vertex(*m, row * 240 + 239, 2);     // P3 at column 120
    EXPECT_NEAR(first[3] + last[3], 1.0, 1e-12) << row;
    EXPECT_NEAR(first[4], last[4], 1e-12) << row;
  }
  EXPECT_EQ(m->extra, 0);
}

TEST(Mesh180, CircleInsideThePictureRunsFromTopToBottomOfTheCircle) {
  // Wide picture, circle of radius 300 centred: the circle lies inside vertically.
  FishEyeConfig lens = LensWithTexture(1280, 720, 1);
  FishEyeConfig_SetFecParams(&lens, 640, 360, 300, 1280, 720);
  MeshPtr m(GridMesh_Create_180VR(0, &lens, 800, 600));
  ASSERT_NE(m, nullptr);
  // Top of the circle: v = (360 - 300) / 720; bottom: (360 + 300) / 720.
  EXPECT_NEAR(Vertex(*m, 0, 0)[4], 60.0 / 720, 1e-9);
  EXPECT_NEAR(Vertex(*m, 49 * 240, 1)[4], 660.0 / 720, 1e-9);
}

TEST(Mesh180, DepthOfTheCurvedModes) {
  FishEyeConfig lens = LensWithTexture(1024, 1024, 1);  // rF = 512 * 2 / 1024 = 1
  MeshPtr cylinder(GridMesh_Create_180VR(2, &lens, 800, 600));
  MeshPtr wall(GridMesh_Create_180VR(3, &lens, 800, 600));
  EXPECT_EQ(cylinder->extra, 1);
  EXPECT_EQ(wall->extra, 1);  // Rc = 1.15 * 1.06 = 1.219
  // The cylinder goes once round: the first and the last column meet.
  const double* first = Vertex(*cylinder, 0, 0);
  const double* last = Vertex(*cylinder, 239, 2);
  EXPECT_NEAR(first[0], 0, 1e-9);
  EXPECT_NEAR(first[2], -0.6, 1e-9);
  EXPECT_NEAR(last[0], 0, 1e-9);
  EXPECT_NEAR(last[2], -0.6, 1e-9);
}

struct Count360 {
  int mount, shape, triangles;
};

TEST(Mesh360, TriangleCountsPerMountAndShape) {
  FishEyeConfig lens = LensWithTexture(1024, 1024, 0);
  const Count360 cases[] = {{0, 0, 3600}, {0, 3, 3480}, {0, 4, 3600}, {0, 5, 3120}, {0, 6, 2640},
                            {1, 0, 3600}, {1, 3, 3600}, {1, 5, 3600}, {2, 0, 3600}, {3, 0, 3600}};
  for (const auto& c : cases) {
    MeshPtr m(GridMesh_Create_360VR(&lens, c.mount, c.shape));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->triangleCount, c.triangles) << "mount " << c.mount << " shape " << c.shape;
    EXPECT_EQ(m->vertices.size(), static_cast<size_t>(c.triangles) * 15);
  }
}

TEST(Mesh360, PairsWithoutGeometrySitAtTheOrigin) {
  FishEyeConfig lens = LensWithTexture(1024, 1024, 0);
  for (auto [mount, shape] : {std::pair{1, 3}, std::pair{2, 5}, std::pair{0, 10}}) {
    MeshPtr m(GridMesh_Create_360VR(&lens, mount, shape));
    ASSERT_NE(m, nullptr);
    for (int t = 0; t < m->triangleCount; ++t)
      for (int k = 0; k < 3; ++k) {
        const double* v = Vertex(*m, t, k);
        ASSERT_EQ(v[0], 0);
        ASSERT_EQ(v[1], 0);
        ASSERT_EQ(v[2], 0);
      }
  }
}

TEST(Mesh360, SplitShapesShareTheSphere) {
  FishEyeConfig lens = LensWithTexture(1024, 768, 0);
  MeshPtr ball(GridMesh_Create_360VR(&lens, 0, 0));
  for (int shape : {7, 8, 9}) {
    MeshPtr m(GridMesh_Create_360VR(&lens, 0, shape));
    EXPECT_EQ(m->vertices, ball->vertices) << shape;
  }
}

TEST(Mesh360, RingZeroIsTheCentreAndRingThirtyTheRim) {
  FishEyeConfig lens = LensWithTexture(1024, 768, 0);  // centre (512, 384), R = 384
  MeshPtr m(GridMesh_Create_360VR(&lens, 0, 0));
  // Triangle (A, B, D) of slice 0, ring 0: A is the centre.
  const double* A = Vertex(*m, 0, 0);
  EXPECT_DOUBLE_EQ(A[3], 0.5);
  EXPECT_DOUBLE_EQ(A[4], 0.5);
  EXPECT_NEAR(A[2], 1.09, 1e-12) << "alpha 0 lies on the axis";
  // Slice 0, ring 29: its B is on ring 30, the rim, where alpha = 85 degrees.
  const double* B = Vertex(*m, 29 * 2, 1);
  EXPECT_NEAR(B[3], (512.0 + 384) / 1024, 1e-9);
  EXPECT_NEAR(B[2], 1.09 * std::cos(85 * 0.017453293), 1e-6);
  // Sphere shapes flip y.
  const double* slice10 = Vertex(*m, 10 * 30 * 2 + 29 * 2, 1);  // phi = 60 degrees, rim
  EXPECT_LT(slice10[1], 0);
}

TEST(MeshWide, GridAxesAndCentre) {
  FishEyeConfig lens = LensWithTexture(704, 576, 3);
  MeshPtr m(GridMesh_Create_Tarvik(&lens, 800, 600));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->triangleCount, 5000);
  double u, v;
  // Half-axes for 704 x 576: A = 704 * 1.31 / 2 = 461.12, B = 704.
  TarvikWarp(100, 50, 704, 576, 461.12, 704, &u, &v);
  const double A2 = 461.12 * 461.12, B2 = 704.0 * 704;
  const double yExp = std::sqrt((100.0 * 100 - A2) / (100.0 * 100 / B2 - A2 / 2500));
  const double xExp = std::sqrt((B2 - 2500) / (B2 / 10000 - 2500 / A2));
  EXPECT_NEAR(u, (xExp + 352) / 704, 1e-12);
  EXPECT_NEAR(v, (yExp + 288) / 576, 1e-12);
  // Points on the centre lines keep their texture position.
  TarvikWarp(0, 0, 704, 576, 461.12, 704, &u, &v);
  EXPECT_DOUBLE_EQ(u, 0.5);
  EXPECT_DOUBLE_EQ(v, 0.5);
  TarvikWarp(-200, 0, 704, 576, 461.12, 704, &u, &v);
  EXPECT_DOUBLE_EQ(u, 152.0 / 704);
  TarvikWarp(0, 100, 704, 576, 461.12, 704, &u, &v);
  EXPECT_DOUBLE_EQ(v, 388.0 / 576);
  // The grid's middle vertex (column 25, row 25, corner A) is the picture centre.
  const double* centre = Vertex(*m, (25 * 50 + 25) * 2, 0);
  EXPECT_NEAR(centre[3], 0.5, 1e-12);
  EXPECT_NEAR(centre[4], 0.5, 1e-12);
  EXPECT_NEAR(centre[0], 0, 1e-12);
  EXPECT_NEAR(centre[1], 0, 1e-12);
  for (double d : m->vertices) ASSERT_TRUE(std::isfinite(d));
}

TEST(MeshOriginal, RectangleFitsTheBacking) {
  struct Case {
    int tw, th, bw, bh;
    double w, h;
  } cases[] = {
      {1920, 1080, 1024, 768, 2, 1.125},             // picture wider than the backing: ratio 1
      {1920, 1080, 0, 0, 2, 1.125},                  // no backing yet: ratio 1
      {1000, 1000, 800, 400, 2 * 0.5, 2 * 0.5},      // taller than the backing: height fits
  };
  for (const auto& c : cases) {
    FishEyeConfig lens = LensWithTexture(c.tw, c.th, 2);
    MeshPtr m(GridMesh_Create_Original(&lens, c.bw, c.bh));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->triangleCount, 2);
    const double* A = Vertex(*m, 0, 0);
    const double* C = Vertex(*m, 1, 1);
    EXPECT_NEAR(C[0] - A[0], c.w, 1e-12) << c.tw << "x" << c.th << " on " << c.bw << "x" << c.bh;
    EXPECT_NEAR(A[1] - C[1], c.h, 1e-12);
    EXPECT_EQ(A[3], 0);
    EXPECT_EQ(A[4], 0);
    EXPECT_EQ(C[3], 1);
    EXPECT_EQ(C[4], 1);
  }
}

}  // namespace
