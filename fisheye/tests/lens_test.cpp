/*
 * Checks the lens arithmetic from the inside out: first the mapping between ray angle and picture
 * radius, then the tables behind it, then the renderer calls that turn output and view points into
 * source pixels. The plain tests work on a FisheyeProjection or LensProfile directly and need no
 * renderer. The RendererTest cases feed options through the fixture and call the point mappings,
 * which answer "not ready" until the options they rest on have been given. A circle radius of 480
 * pixels for 90 degrees runs through most of the expected numbers.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include "fisheye/FisheyeProjection.h"
#include "renderer_fixture.h"

using namespace fisheye;

// With no profile chosen, the radius grows evenly with the angle: 480 pixels cover 90 degrees, so
// 45 degrees give 240. Past 90 degrees the mapping starts again on top of the full circle: 100
// degrees give 480 + 480 x 10 / 90 = 533.3.
TEST(Lens, EquidistantRadiusAndItsInverse) {
    FisheyeProjection p;
    p.SetLens(500, 500, 480);
    EXPECT_NEAR(p.Radius(kPi / 2), 480, 1e-3);
    EXPECT_NEAR(p.Radius(kPi / 4), 240, 1e-3);
    EXPECT_NEAR(p.Radius(0), 0, 1e-9);
    EXPECT_NEAR(p.Radius(100 * kDegToRad), 480 + p.Radius(10 * kDegToRad), 1e-3);
    for (double deg : {0.0, 10.0, 45.0, 89.0})
        EXPECT_NEAR(p.AngleOf(p.Radius(deg * kDegToRad)), deg * kDegToRad, 1e-6) << deg;
}

TEST(Lens, CurveLookupAtAndBeyondNinetyDegrees) {
    // Profile 0 is left out because its curve is empty, and this test reads the curve's size and
    // step.
    for (int profile = 1; profile < kLensProfiles; profile++) {
        SCOPED_TRACE(profile);
        FisheyeProjection p;
        p.SetProfile(profile);
        p.SetLens(500, 500, 480);
        EXPECT_DOUBLE_EQ(p.Radius(kPi / 2), 480);
        EXPECT_NEAR(p.Radius(100 * kDegToRad), 480 + p.Radius(10 * kDegToRad), 1e-6);
        EXPECT_GT(p.Radius(10 * kDegToRad), 0);
        // A source point beyond the curve's last entry maps to 90 degrees.
        EXPECT_DOUBLE_EQ(p.AngleOf(490), kPi / 2);
        // Lookup and inverse agree inside the curve, up to how far the profile's steps miss
        // a right angle (the lookup spreads the entries over 90 degrees, the inverse uses the step).
        double theta = 30 * kDegToRad;
        // Ratio of the angle the steps cover to a right angle. Profile 5 has 94 entries of 1.00538
        // degrees, so 93 x 1.00538 / 90 = 1.039, which allows 0.039 x 0.524 + 0.005 = 0.025 rad of
        // disagreement. Profile 1 covers 100 x 0.9 = 90 degrees and gets only the 0.005.
        double span = (p.curve.size() - 1) * p.curveStep / 90.0;
        EXPECT_NEAR(p.AngleOf(p.Radius(theta)), theta, std::fabs(span - 1) * theta + 0.005);
    }
}

TEST(Lens, ProfilesHaveTheirCurveAndTableSizes) {
    // The array index is the profile number, so the order of the rows matters. Profile 0 has no
    // curve, only segment rows.
    struct { int entries; double step; int rows; } want[] = {
        {0, 0, 164}, {101, 0.9, 163}, {101, 0.9, 162}, {51, 1.8, 167}, {51, 1.8, 169},
        {94, 1.00538, 172}, {101, 0.89, 174}, {98, 0.925, 167}, {49, 1.85, 169}, {98, 0.92, 167}};
    for (int i = 0; i < kLensProfiles; i++) {
        const LensProfile& p = GetLensProfile(i);
        EXPECT_EQ((int)p.curve.size(), want[i].entries) << i;
        EXPECT_DOUBLE_EQ(p.step, want[i].step) << i;
        EXPECT_EQ((int)p.segments.size(), want[i].rows) << i;
        // Strict growth is what gives each radius a single angle in the inverse lookup; two equal
        // entries would make it ambiguous. An empty curve skips the loop.
        for (size_t k = 1; k < p.curve.size(); k++) EXPECT_GT(p.curve[k], p.curve[k - 1]) << i;
        for (size_t k = 1; k < p.segments.size(); k++)
            EXPECT_GT(p.segments[k].bound, p.segments[k - 1].bound) << i;
    }
    const LensProfile& one = GetLensProfile(1);
    EXPECT_DOUBLE_EQ(one.curve[1], 0.02);
    EXPECT_DOUBLE_EQ(one.curve[3], 0.0599);
    EXPECT_DOUBLE_EQ(one.curve.back(), 2.2965);
}

// Each row gives the factor k = intercept + slope x, with x = rho squared, up to its bound.
// Neighbouring rows meet at the bound: at x = 0.201713 the first gives 1 - 0.29802 x 0.201713 =
// 0.93989, and the second gives the same.
TEST(Lens, DefaultSegmentTableFitsAtanRhoOverRho) {
    const LensProfile& p = GetLensProfile(0);
    ASSERT_EQ(p.segments.size(), 164u);
    EXPECT_DOUBLE_EQ(p.segments[0].bound, 0.201713);
    EXPECT_DOUBLE_EQ(p.segments[0].intercept, 1.0);
    EXPECT_DOUBLE_EQ(p.segments[0].slope, -0.29802);
    EXPECT_DOUBLE_EQ(p.segments[1].bound, 0.4353125);
    EXPECT_DOUBLE_EQ(p.segments[1].intercept, 0.98817685);
    EXPECT_DOUBLE_EQ(p.segments[1].slope, -0.23940624);
    EXPECT_NEAR(p.segments.back().bound, 2.47e6, 1e3);
    double err = SegmentFitError(p.segments, [](double x, const void*) { return EquidistantFactor(x); }, nullptr);
    std::printf("default segment table: 164 rows, maximum |k - atan(rho)/rho| = %.6f\n", err);
    EXPECT_LT(err, 2e-3);

    // The table as the renderer reads it: the source radius of a rectilinear ray.
    FisheyeProjection proj;
    double worst = 0;
    // A ray at angle a has rho = tan(a), and factor times rho must give a back: at 45 degrees rho
    // is 1 and the factor about 0.785, which is pi/4. The loop stops before 90 degrees, where the
    // tangent has no finite value.
    for (double deg = 0.5; deg < 89.9; deg += 0.5) {
        double rho = std::tan(deg * kDegToRad);
        worst = std::max(worst, std::fabs(proj.LensFactor(rho * rho) * rho - deg * kDegToRad));
    }
    std::printf("default segment table: maximum angle error %.5f degrees\n", worst / kDegToRad);
    EXPECT_LT(worst / kDegToRad, 0.2);
}

TEST(Lens, SegmentSearchGivesTheSameResultInAnyOrder) {
    FisheyeProjection a, b;
    std::vector<double> xs;
    // The inputs run from 0.01 to about 280000, all below the last bound of about 2.47 million.
    // One object is asked in rising and the other in falling order, so a search that depended on
    // the row found before would show up here.
    for (int i = 0; i < 200; i++) xs.push_back(std::pow(1.09, i) * 0.01);
    std::vector<double> forward;
    for (double x : xs) forward.push_back(a.LensFactor(x));
    for (int i = (int)xs.size() - 1; i >= 0; i--) EXPECT_DOUBLE_EQ(b.LensFactor(xs[i]), forward[i]);
    // Beyond the last bound the last row still answers.
    EXPECT_TRUE(std::isfinite(a.LensFactor(1e9)));
}

TEST(Lens, CameraDistanceProjection) {
    // The wanted vectors are where a ray from (0, 0, c) in direction (x, y, -1) meets the unit
    // sphere. With c = 1 and x = 1 the ray passes through (1, 0, 0), 90 degrees off the axis; with
    // c = 0 it is an ordinary perspective ray.
    struct { double x, y, c; Vec3 want; } cases[] = {
        {0, 0, 0, {0, 0, -1}},
        {0, 0, 1, {0, 0, -1}},
        {1, 0, 1, {1, 0, 0}},
        {1, 1, 0, {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), -1 / std::sqrt(3.0)}},
    };
    for (auto& c : cases) {
        Vec3 v = CameraDistance(c.x, c.y, c.c);
        EXPECT_NEAR(v.x, c.want.x, 1e-12);
        EXPECT_NEAR(v.y, c.want.y, 1e-12);
        EXPECT_NEAR(v.z, c.want.z, 1e-12);
    }
}

TEST_F(RendererTest, OutputCentreWithNoAnglesIsTheLensCentre) {
    ASSERT_EQ(SetUpGeometry(1000, 1000, 512, 488, 480), 0);
    o.MountType = 1;
    ASSERT_EQ(Set(0x80), 0);
    for (int type : {1, 5, 7}) {
        o.RenderType = type;
        ASSERT_EQ(Set(0x100), 0);
        // Reset on each pass so that a call that writes nothing cannot pass on the previous type's
        // result.
        int sx = -1, sy = -1;
        ASSERT_EQ(FisheyeRenderer_OutputToSource(r, 400, 300, &sx, &sy), 0);
        EXPECT_EQ(sx, 512) << type;
        EXPECT_EQ(sy, 488) << type;
    }
    int sx, sy;
    EXPECT_EQ(FisheyeRenderer_OutputToSource(r, 801, 300, &sx, &sy), FISHEYE_E_INVALID_ARG);
    EXPECT_EQ(FisheyeRenderer_OutputToSource(r, 10, 10, nullptr, &sy), FISHEYE_E_INVALID_ARG);
    // An edge point lands inside the picture, within the circle.
    ASSERT_EQ(FisheyeRenderer_OutputToSource(r, 0, 0, &sx, &sy), 0);
    // Type 7 is still set from the last pass of the loop. The extra pixel over the radius of 480
    // leaves room for whole-pixel coordinates.
    EXPECT_LE(std::hypot(sx - 512, sy - 488), 481);
}

TEST_F(RendererTest, PointMappingNeedsItsOptions) {
    int sx, sy;
    float p, t, a;
    EXPECT_EQ(FisheyeRenderer_OutputToSource(r, 0, 0, &sx, &sy), FISHEYE_E_NOT_READY);
    EXPECT_EQ(FisheyeRenderer_ViewToSource(r, &sx, &sy, 0, 0, 0), FISHEYE_E_NOT_READY);
    EXPECT_EQ(FisheyeRenderer_SourceToView(r, 0, 0, &p, &t, &a), FISHEYE_E_NOT_READY);
    ASSERT_EQ(SetUpGeometry(), 0);
    {
        // Input, centre and radius without an ROI: the output frame the view mappings
        // measure in is missing, so they wait for it; the source mapping needs none.
        FisheyeRenderer* bare = nullptr;
        ASSERT_EQ(FisheyeRenderer_Create(&bare, FISHEYE_VERSION, NullFisheyeGL()), 0);
        FisheyeRenderOptions part = o;
        // The ROI flag 0x10 is missing, although the copied options still hold a ROI: a field
        // counts only when its flag is sent.
        part.Flags = 0x1 | 0x4 | 0x20 | 0x40 | 0x80;
        ASSERT_EQ(FisheyeRenderer_SetOptions(bare, &part), 0);
        EXPECT_EQ(FisheyeRenderer_ViewToSource(bare, &sx, &sy, 0, 0, 0), FISHEYE_E_NOT_READY);
        EXPECT_EQ(FisheyeRenderer_OutputToSource(bare, 0, 0, &sx, &sy), FISHEYE_E_NOT_READY);
        EXPECT_EQ(FisheyeRenderer_SourceToView(bare, 500, 500, &p, &t, &a), 0);
        FisheyeRenderer_Destroy(&bare);
    }
    o.MountType = 1;
    ASSERT_EQ(Set(0x80), 0);
    // Ceiling: a point straight "below" the centre by R/2 is 45 degrees off the axis.
    ASSERT_EQ(FisheyeRenderer_SourceToView(r, 500, 740, &p, &t, &a), 0);
    // The point lies 240 pixels from the centre, half the radius of 480, hence half of 90 degrees.
    EXPECT_NEAR(t, 45, 0.01);
    EXPECT_NEAR(a, 180, 0.01);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(FisheyeRenderer_SourceToView(r, 1001, 0, &p, &t, &a), FISHEYE_E_INVALID_ARG);
    ASSERT_EQ(FisheyeRenderer_ViewToSource(r, &sx, &sy, 0, 0, 0), 0);
    EXPECT_EQ(sx, 500);
    EXPECT_EQ(sy, 500);
    // The renderer's own view is left alone.
    EXPECT_EQ(r->tilt, 0);
}

TEST_F(RendererTest, LensTablesAreCheckedAndCopied) {
    std::vector<double> curve = {0, 1, 2, 3};
    // One row with slope 0 and a huge bound makes the factor 1 for every input used here, so a
    // result of 1.0 shows that the new table is in use.
    std::vector<SegmentRow> rows = {{1e9, 1.0, 0.0}};
    EXPECT_EQ(FisheyeRenderer_SetLensTables(nullptr, curve.data(), 4, rows.data(), 1, 30), FISHEYE_E_NULL_HANDLE);
    EXPECT_EQ(FisheyeRenderer_SetLensTables(r, nullptr, 4, rows.data(), 1, 30), FISHEYE_E_INVALID_ARG);
    EXPECT_EQ(FisheyeRenderer_SetLensTables(r, curve.data(), 0, rows.data(), 1, 30), FISHEYE_E_INVALID_ARG);
    EXPECT_EQ(FisheyeRenderer_SetLensTables(r, curve.data(), 4, rows.data(), 1, 0), FISHEYE_E_INVALID_ARG);
    ASSERT_EQ(FisheyeRenderer_SetLensTables(r, curve.data(), 4, rows.data(), 1, 30), 0);
    curve.assign(4, -1);  // the caller's arrays may go
    rows.clear();
    r->proj.SetLens(500, 500, 480);
    // The last curve entry is scaled to the radius, so the entry for 30 degrees gives 480 x 1 / 3
    // = 160. Reading the caller's overwritten array would not give this.
    EXPECT_NEAR(r->proj.Radius(30 * kDegToRad), 160, 1e-9);
    EXPECT_DOUBLE_EQ(r->proj.LensFactor(5), 1.0);
}
