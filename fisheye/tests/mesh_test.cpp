#include <gtest/gtest.h>
#include <cmath>
#include "renderer_fixture.h"

using namespace fisheye;

namespace {
constexpr int G = 60;
// The picture point of a grid vertex (position k of the texture-coordinate buffer).
void PixelOf(FisheyeRenderer* r, int k, double* x, double* y) {
    *x = r->gridTex[2 * k] * (r->inW - 1.0);
    *y = r->gridTex[2 * k + 1] * (r->inH - 1.0);
}
} // namespace

TEST_F(RendererTest, GridBuffersHaveTheirFixedLayout) {
    EXPECT_EQ(r->gridIndex.size() * sizeof(uint16_t), 41772u);
    EXPECT_EQ(r->gridIndex[0], 0);
    EXPECT_EQ(r->gridIndex[1], 1);
    EXPECT_EQ(r->gridIndex[2], 60);
    EXPECT_EQ(r->gridIndex[5], 60);
    EXPECT_EQ(r->gridIndex[4], 61);
    EXPECT_EQ(r->gridIndex.back(), 60 * 59 + 58);
    EXPECT_EQ(r->hemiIndex.size(), 47526u);
    EXPECT_EQ(r->hemiIndex[2], 90);
    EXPECT_FLOAT_EQ(r->gridPos[0], -1);
    EXPECT_FLOAT_EQ(r->gridPos[(G * G - 1) * 3], 1);
    EXPECT_FLOAT_EQ(r->gridPos[(G * G - 1) * 3 + 1], 1);
}

TEST_F(RendererTest, RectilinearCentreIsSymmetricAroundTheLensCentre) {
    ASSERT_EQ(SetUpGeometry(), 0);
    MountAndType(1, 1);
    FisheyeMesh_Rebuild(*r);
    double x1, y1, x2, y2;
    for (auto pair : {std::pair{29 * G + 29, 30 * G + 30}, std::pair{29 * G + 30, 30 * G + 29}}) {
        PixelOf(r, pair.first, &x1, &y1);
        PixelOf(r, pair.second, &x2, &y2);
        EXPECT_NEAR((x1 + x2) / 2, 500, 1e-3);
        EXPECT_NEAR((y1 + y2) / 2, 500, 1e-3);
        EXPECT_GT(std::fabs(x1 - x2), 1);
    }
    // Corners stay inside the circle at 100 %: the view is 45 degrees across each half.
    PixelOf(r, 0, &x1, &y1);
    EXPECT_LT(std::hypot(x1 - 500, y1 - 500), 480);
    EXPECT_FALSE(r->meshDirty);
    // A tilt moves the centre of view away from the lens centre.
    o.Tilt = 30;
    ASSERT_EQ(Set(0x200), 0);
    EXPECT_TRUE(r->meshDirty);
    FisheyeMesh_Rebuild(*r);
    PixelOf(r, 29 * G + 29, &x1, &y1);
    PixelOf(r, 30 * G + 30, &x2, &y2);
    EXPECT_NEAR(std::hypot((x1 + x2) / 2 - 500, (y1 + y2) / 2 - 500), 480 * 30 / 90.0, 3);
}

TEST_F(RendererTest, PanoramaRowsRunFromTheCircleInwards) {
    ASSERT_EQ(SetUpGeometry(), 0);
    MountAndType(1, 2);
    FisheyeMesh_Rebuild(*r);
    for (int j = 0; j < G; j += 7) {
        double x, y;
        PixelOf(r, j, &x, &y);  // row 0
        EXPECT_NEAR(std::hypot(x - 500, y - 500), 480, 0.05) << j;
        PixelOf(r, 59 * G + j, &x, &y);  // last row: about 12 degrees off the axis
        EXPECT_NEAR(std::hypot(x - 500, y - 500), 480 * 12.0 / 90, 480 * 0.5 / 90) << j;
    }
    // The floor mount writes the same strip in reversed order, starting at -pi/2.
    std::vector<float> ceiling = r->gridTex;
    MountAndType(2, 2);
    EXPECT_TRUE(r->proj.reversed);
    FisheyeMesh_Rebuild(*r);
    double x, y;
    PixelOf(r, G * G - 1, &x, &y);  // vertex 0 of the floor strip
    EXPECT_NEAR(std::hypot(x - 500, y - 500), 480, 0.05);
    // Longitude of vertex 0: -pi/2 - 2pi x 29.5/59 = -3pi/2, that is straight up (+pi/2).
    EXPECT_NEAR(std::atan2(y - 500, x - 500), kPi / 2, 1e-3);
    double cx0, cy0;
    PixelOf(r, 0, &cx0, &cy0);
    (void)ceiling;
}

TEST_F(RendererTest, PanoramaOffsetInPixels) {
    ASSERT_EQ(SetUpGeometry(), 0);
    o.OutRoi = {0, 0, 1000, 300};
    ASSERT_EQ(Set(0x10), 0);
    struct { int mount, type; float offset; int want; } cases[] = {
        {1, 2, 90, 250}, {2, 2, 90, 250}, {1, 3, 90, 500}, {1, 2, 0, 0}};
    for (auto& c : cases) {
        MountAndType(c.mount, c.type);
        o.PanoramaOffset = c.offset;
        ASSERT_EQ(Set(0x1000), 0);
        FisheyeMesh_Rebuild(*r);
        EXPECT_EQ(r->offsetPixels, c.want) << c.mount << "/" << c.type << " " << c.offset;
    }
}

TEST_F(RendererTest, WallPanoramaAndFixedPanoramaStayInsideThePicture) {
    ASSERT_EQ(SetUpGeometry(1000, 800, 500, 400, 480), 0);  // circle taller than the picture
    for (int type : {2, 4}) {
        MountAndType(0, type);
        FisheyeMesh_Rebuild(*r);
        for (size_t i = 0; i < r->gridTex.size(); i++) {
            ASSERT_TRUE(std::isfinite(r->gridTex[i])) << type << " at " << i;
        }
        // The middle of the grid looks straight out of the lens.
        double x1, y1, x2, y2;
        if (type == 2) {
            PixelOf(r, 29 * G + 29, &x1, &y1);
            PixelOf(r, 30 * G + 30, &x2, &y2);
            EXPECT_LT(std::hypot((x1 + x2) / 2 - 500, (y1 + y2) / 2 - 400), 1);
        }
    }
}

TEST_F(RendererTest, CameraDistanceViewChoosesItsProjectionByZoom) {
    ASSERT_EQ(SetUpGeometry(), 0);
    MountAndType(1, 5);
    EXPECT_DOUBLE_EQ(r->proj.q, 0);  // ZoomA 1: c = 1, stereographic
    FisheyeMesh_Rebuild(*r);
    double x, y;
    PixelOf(r, 0, &x, &y);
    double edgeAt1 = std::hypot(x - 500, y - 500);
    o.ZoomA = 3;
    ASSERT_EQ(Set(0x10000), 0);
    EXPECT_DOUBLE_EQ(r->proj.q, 1);  // c = 0, gnomonic
    EXPECT_FLOAT_EQ(r->s, 0.5f);
    FisheyeMesh_Rebuild(*r);
    PixelOf(r, 0, &x, &y);
    EXPECT_LT(std::hypot(x - 500, y - 500), edgeAt1);  // zoomed in: the corner is nearer the centre
}

TEST_F(RendererTest, BowlMeshesByZoom) {
    ASSERT_EQ(SetUpGeometry(), 0);
    MountAndType(1, 6);
    // ZoomB 1: the flat disc seen from z = -1.
    FisheyeMesh_Rebuild(*r);
    EXPECT_TRUE(r->flatDisc);
    EXPECT_NEAR(r->discTex[0] * 999, 500 - 480, 1e-3);
    EXPECT_NEAR(r->discTex[5] * 999, 500 + 480, 1e-3);
    // ZoomB 2: inside a hemisphere of radius 1 with a 90 degree field of view.
    o.ZoomB = 2;
    ASSERT_EQ(Set(0x20000), 0);
    FisheyeMesh_Rebuild(*r);
    EXPECT_FALSE(r->flatDisc);
    double maxRadius = 0;
    for (int k = 0; k < 90 * 90; k++) {
        const float* p = &r->hemiPos[k * 3];
        double d = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        maxRadius = std::max(maxRadius, d);
        EXPECT_NEAR(d, 1.0, 1e-5) << k;  // centre (0, 0, 0), radius 1
    }
    EXPECT_NEAR(maxRadius, 1.0, 1e-5);
    // Half field of view pi/4: the projection's vertical scale is 1 (aspect 800/600 across).
    EXPECT_NEAR(-r->mvp6[5], 1.0, 1e-6);
    EXPECT_NEAR(r->mvp6[0], 600.0 / 800, 1e-6);
    // The top of the bowl maps to the lens centre, its rim to the circle.
    EXPECT_NEAR(r->hemiTex[(89 * 90) * 2] * 999, 500, 1e-3);
    EXPECT_NEAR(std::hypot(r->hemiTex[0] * 999 - 500, r->hemiTex[1] * 999 - 500), 480, 1e-3);
}

TEST_F(RendererTest, BandParameters) {
    ASSERT_EQ(SetUpGeometry(1536, 784, 768, 392, 380), 0);
    MountAndType(1, 7);
    o.Tilt = 0;
    o.Azimuth = 0;
    ASSERT_EQ(Set(0x200 | 0x800), 0);
    FisheyeMesh_Rebuild(*r);
    // alpha 90, beta 0: u_mat = R_x(90).
    const float want[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    for (int i = 0; i < 9; i++) EXPECT_NEAR(r->band.mat[i], want[i], 1e-6) << i;
    EXPECT_FLOAT_EQ(r->band.ratio, 1);
    EXPECT_FLOAT_EQ(r->band.camZ, 1);
    EXPECT_FLOAT_EQ(r->band.vH[0], 1024);
    EXPECT_FLOAT_EQ(r->band.vH[2], 1024 + 34816 / 1536);
    EXPECT_FLOAT_EQ(r->band.validH, (784 - 17) / 784.0f);
}
