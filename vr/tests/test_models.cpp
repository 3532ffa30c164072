// Display models, driven directly through their tables with the draw calls recorded.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "VrTestSupport.h"
#include "vr/PanomiraModel.h"
#include "vr/VrDraw.h"

namespace {

// Fixture that owns one model and records every draw call it makes. The model gets a pointer to
// lens_, a member, so the lens outlives the model, which TearDown destroys while the fixture still
// stands.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder and the screen scale are set outside the model, so each test puts both into a
    // known state before it creates one.
    VrDraw_SetRecorder(&rec_);
    setScreenScale(1);
  }
  void TearDown() override {
    // The model goes first, while the recorder is still in place. The recorder is then detached
    // because rec_ dies with the fixture.
    if (model_) model_->destroy(model_);
    VrDraw_SetRecorder(nullptr);
  }
  // Call once per test, since model_ holds a single pointer and TearDown destroys only that one.
  // The viewport is set after reset, so the size is the last thing the model is told before a test
  // uses it.
  PanomiraModelOps* Make(PanomiraModelOps* (*factory)(FishEyeConfig*), int type, int w, int h) {
    lens_ = LensWithTexture(1024, 1024, type);
    model_ = factory(&lens_);
    model_->reset(model_);
    model_->setViewport(model_, w, h);
    return model_;
  }
  // Returns copies in recorded order. Calls pile up over successive draws, so a test that counts
  // them must clear rec_.calls before the draw it looks at.
  std::vector<VrDrawCall> Calls(VrDrawCall::Kind kind) const {
    std::vector<VrDrawCall> out;
    for (const auto& c : rec_.calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  // Normalised device coordinates of a model point under the last uploaded matrix.
  std::array<double, 3> Ndc(double x, double y, double z) const {
    // Needs at least one drawSelf beforehand, as it takes the newest matrix. x and y are divided
    // by clip w; the third value returned is w itself, not a depth.
    auto mvps = Calls(VrDrawCall::Mvp);
    const double p[3] = {x, y, z};
    double out[4];
    Matrix_TransformPoint(&mvps.back().mvp, p, out);
    return {out[0] / out[3], out[1] / out[3], out[3]};
  }

  VrLogCapture log_;
  VrDrawRecorder rec_;
  FishEyeConfig lens_;
  PanomiraModelOps* model_ = nullptr;
};

// The field of view shrinks as zoom grows. 0.625 lies halfway between 0.25 and 1, and its 95
// degrees halfway between 100 and 90, so that stretch is linear there.
TEST(ZoomToFov, SharedRule) {
  EXPECT_DOUBLE_EQ(PanomiraZoomToFov(0.25), 100);
  EXPECT_DOUBLE_EQ(PanomiraZoomToFov(1), 90);
  EXPECT_DOUBLE_EQ(PanomiraZoomToFov(20), 20);
  EXPECT_DOUBLE_EQ(PanomiraZoomToFov(0.625), 95);
}

TEST_F(ModelTest, OriginalCachesItsSetAndFillsANinetyDegreeView) {
  PanomiraModelOps* m = Make(PanomiraModelOriginal_Create, 2, 800, 800);
  // Table entries may be null: this model has no shapes, so callers must test these two pointers
  // before calling through them.
  EXPECT_EQ(m->setShape, nullptr);
  EXPECT_EQ(m->getShape, nullptr);
  EXPECT_EQ(m->isAnimating(m), 0);
  VertexSet* a = m->buildVertices(m);
  ASSERT_NE(a, nullptr);
  // The same pointer comes back until releaseVertices, so a repeated build costs no new mesh.
  EXPECT_EQ(m->buildVertices(m), a);
  EXPECT_EQ(a->triangleCount, 2);

  m->drawSelf(m, 7, 8);
  auto tri = Calls(VrDrawCall::Triangles);
  ASSERT_EQ(tri.size(), 1u);
  // Count is in vertices: 2 triangles of 3 each. The 7 and 8 passed to drawSelf are the shader
  // locations of the matrix and of the uniform, in that order.
  EXPECT_EQ(tri[0].count, 6);
  EXPECT_EQ(Calls(VrDrawCall::Mvp)[0].location, 7u);
  EXPECT_EQ(Calls(VrDrawCall::Uniform)[0].location, 8u);
  EXPECT_EQ(Calls(VrDrawCall::Uniform)[0].value, 0.0f);
  // The 2-unit-wide plane at distance 1 meets the edges of the view.
  EXPECT_NEAR(Ndc(1, 0, 0)[0], 1, 1e-6);
  EXPECT_NEAR(Ndc(-1, 0, 0)[0], -1, 1e-6);

  // pan moves the picture left by pan / 180 units.
  m->setView(m, 3, 0, 180, 5, 1);  // index ignored
  double tilt, pan, roll, zoom;
  m->getView(m, 0, &tilt, &pan, &roll, &zoom);
  EXPECT_EQ(pan, 180);
  EXPECT_EQ(roll, 5);
  m->drawSelf(m, 7, 8);
  // Pan 180 shifts by one unit, so the centre lands on the left edge and the right edge on the
  // centre. The roll of 5 reads back but does not turn the picture: a 5 degree turn would move one
  // of these x values by about 0.004, far beyond the tolerance.
  EXPECT_NEAR(Ndc(0, 0, 0)[0], -1, 1e-6);
  EXPECT_NEAR(Ndc(1, 0, 0)[0], 0, 1e-6);

  m->releaseVertices(m);
  VertexSet* b = m->buildVertices(m);
  ASSERT_NE(b, nullptr);
  m->resetView(m);
  m->getView(m, 0, &tilt, &pan, &roll, &zoom);
  EXPECT_EQ(zoom, 1);
  EXPECT_EQ(pan, 0);
}

TEST_F(ModelTest, WideModelUsesTheCorrectionGrid) {
  PanomiraModelOps* m = Make(PanomiraModelTarvik_Create, 3, 800, 600);
  VertexSet* set = m->buildVertices(m);
  ASSERT_NE(set, nullptr);
  // 50 x 50 cells of two triangles, against the 2 triangles of the plain rectangle.
  EXPECT_EQ(set->triangleCount, 5000);
}

TEST_F(ModelTest, Model180IgnoresShapesWithoutADrawMode) {
  PanomiraModelOps* m = Make(PanomiraModel180VR_Create, 1, 800, 600);
  // Starts from 5 rather than the initial shape, so that an ignored call can be told from one that
  // falls back to 0.
  m->setShape(m, 5);
  for (int s : {1, 2, 4, 6, 8, 9, 11, -3}) {
    m->setShape(m, s);
    EXPECT_EQ(m->getShape(m), 5) << s;
  }
  // reset keeps the shape but goes back to draw mode 0.
  m->reset(m);
  EXPECT_EQ(m->getShape(m), 5);
}

// A draw mode the model has no mesh for is taken, and leaves it without geometry until a
// known mode comes back.
TEST_F(ModelTest, Model180UnknownDrawModeHasNoGeometry) {
  PanomiraModelOps* m = Make(PanomiraModel180VR_Create, 1, 800, 600);
  ASSERT_NE(m->buildVertices(m), nullptr);
  for (int mode : {4, -1}) {
    m->setDrawMode(m, mode);
    // The bad mode surfaces here, as a null set and a log line naming the mode, so the result must
    // be tested before use.
    EXPECT_EQ(m->buildVertices(m), nullptr) << mode;
    EXPECT_TRUE(log_.Has("getVerticesCache() mode is error : " + std::to_string(mode))) << mode;
  }
  m->setDrawMode(m, 1);
  VertexSet* panorama = m->buildVertices(m);
  ASSERT_NE(panorama, nullptr);
  EXPECT_EQ(panorama->triangleCount, 12000);
}

TEST_F(ModelTest, Model180MorphsDiscToPanoramaOver18Frames) {
  PanomiraModelOps* m = Make(PanomiraModel180VR_Create, 1, 800, 600);
  VertexSet* disc = m->buildVertices(m);
  ASSERT_NE(disc, nullptr);
  // Copied by value, because it is compared after many later builds.
  const std::vector<float> discPos = disc->positions;
  m->setShape(m, 5);
  ASSERT_TRUE(m->isAnimating(m));
  VertexSet* target = nullptr;
  int blends = 0;
  // Each buildVertices call advances the morph by one step, so the number of builds sets its
  // length. The bound of 30 ends the loop even if the morph does not finish.
  for (int frame = 1; frame <= 30 && m->isAnimating(m); ++frame) {
    VertexSet* set = m->buildVertices(m);
    ASSERT_NE(set, nullptr);
    if (m->isAnimating(m)) {
      ++blends;
      if (frame == 10) {
        // A blend lives in a set of its own and leaves the disc's set alone; both ends have 12000
        // triangles, so vertices pair up one to one.
        EXPECT_NE(set, disc);
        EXPECT_EQ(set->triangleCount, 12000);
      }
    } else {
      target = set;
    }
  }
  // Builds 1 to 18 return blends; the 19th returns the panorama itself and ends the animation.
  EXPECT_EQ(blends, 18);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(m->buildVertices(m), target) << "the target set is kept once the morph ends";
  // A blend is a linear mix: step 1 of 20 lies 1/20 of the way from the disc.
  m->setShape(m, 0);
  // Going to shape 0 and straight back, with no build in between, starts the morph again from the
  // disc, so the next build is step 1. A coordinate running from 0 to 1 would then stand at 0.05.
  m->setShape(m, 5);
  VertexSet* step1 = m->buildVertices(m);
  size_t k = 1234;
  EXPECT_NEAR(step1->positions[k], discPos[k] + (target->positions[k] - discPos[k]) * 1.0 / 20, 1e-5);
}

TEST_F(ModelTest, Model180JumpsToAndFromTheCylinder) {
  PanomiraModelOps* m = Make(PanomiraModel180VR_Create, 1, 800, 600);
  m->buildVertices(m);
  m->setShape(m, 3);
  // The change is pending until the next build, which returns the cylinder at once without any
  // blend.
  EXPECT_TRUE(m->isAnimating(m));
  VertexSet* cyl = m->buildVertices(m);
  EXPECT_FALSE(m->isAnimating(m));
  EXPECT_EQ(cyl->depth, 1);  // the cylinder's depth rides with its set
}

// One touch: the shape on show, a point in view pixels with y counted down from the top, and the
// view that should answer.
struct Hit {
  int shape, x, y, view;
};

TEST_F(ModelTest, Model180HitTests) {
  PanomiraModelOps* m = Make(PanomiraModel180VR_Create, 1, 800, 600);
  // Shape 7 splits at the middle, and a point exactly on the split belongs to the right and lower
  // side: (400, 300) is view 3, while (399, 299) is view 0.
  const Hit hits[] = {
      {10, 100, 360, 0},  // y = 0.6 H
      {10, 100, 420, 1},  // y = 0.7 H, left
      {10, 500, 420, 2},
      {7, 400, 300, 3},   // exactly the centre
      {7, 399, 299, 0},
      {7, 400, 0, 1},
      {7, 0, 300, 2},
      {0, 700, 500, 0},
  };
  for (const auto& h : hits) {
    m->setShape(m, h.shape);
    EXPECT_EQ(m->hitTest(m, h.x, h.y), h.view) << "shape " << h.shape << " at " << h.x << "," << h.y;
    // In this model a hit also selects the view it returns, view 0 included.
    EXPECT_EQ(m->getSelectedView(m), h.view);
  }
}

TEST_F(ModelTest, Model180SplitViewports) {
  PanomiraModelOps* m = Make(PanomiraModel180VR_Create, 1, 800, 600);
  setScreenScale(2);
  m->setShape(m, 7);
  m->buildVertices(m);
  m->drawSelf(m, 1, 2);
  auto vp = Calls(VrDrawCall::Viewport);
  ASSERT_EQ(vp.size(), 4u);
  // At scale 2 the 800 x 600 view covers 1600 x 1200 pixels, so each quarter is 800 x 600.
  // Viewport y counts up from the bottom, which puts the upper views at y = 600.
  const int expected[4][4] = {{0, 600, 800, 600}, {800, 600, 800, 600}, {0, 0, 800, 600}, {800, 0, 800, 600}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(vp[i].x, expected[i][0]);
    EXPECT_EQ(vp[i].y, expected[i][1]);
    EXPECT_EQ(vp[i].w, expected[i][2]);
    EXPECT_EQ(vp[i].h, expected[i][3]);
  }
  // Each of the four views draws the whole mesh: 12000 triangles of 3 vertices.
  for (const auto& t : Calls(VrDrawCall::Triangles)) EXPECT_EQ(t.count, 36000);
  rec_.calls.clear();
  m->setShape(m, 10);
  m->drawSelf(m, 1, 2);
  vp = Calls(VrDrawCall::Viewport);
  ASSERT_EQ(vp.size(), 3u);
  // The large view takes the upper two thirds, 800 of 1200 pixels, above a band of 400 that the
  // other two views share side by side.
  EXPECT_EQ(vp[0].y, 400);
  EXPECT_EQ(vp[0].w, 1600);
  EXPECT_EQ(vp[0].h, 800);
  EXPECT_EQ(vp[2].x, 800);
  setScreenScale(1);
}

TEST_F(ModelTest, Model360ClampsCamerasByMountAndShape) {
  PanomiraModelOps* m = Make(PanomiraModel360VR_Create, 0, 800, 800);
  double pan, tilt, fov, spin;
  m->setViewAngles(m, 0, 30, 120, 200, 7, 0);
  m->getViewAngles(m, 0, &pan, &tilt, &fov, &spin);
  // Mount 0 cuts tilt 120 and fov 200 down to 90 each, while pan 30 and spin 7 pass unchanged.
  EXPECT_EQ(tilt, 90);
  EXPECT_EQ(fov, 90);
  EXPECT_EQ(pan, 30);
  EXPECT_EQ(spin, 7);
  m->getViewAngles(m, 0, nullptr, nullptr, nullptr, nullptr);  // null pointers are skipped

  m->setMount(m, 2);
  m->setViewAngles(m, 0, 200, 120, 2, 0, 0);
  m->getViewAngles(m, 0, &pan, &tilt, &fov, nullptr);
  // Mount 2 has other limits: tilt 120 now passes, pan 200 stops at 180 and fov 2 is raised to 5.
  EXPECT_EQ(tilt, 120);
  EXPECT_EQ(pan, 180);
  EXPECT_EQ(fov, 5);

  // Shape changes are taken with mounts 0 and 1 only.
  m->setShape(m, 3);
  EXPECT_EQ(m->getShape(m), 0);
  m->setMount(m, 0);
  m->setShape(m, 7);
  EXPECT_EQ(m->getShape(m), 7);
  m->setMount(m, 1);
  EXPECT_EQ(m->getShape(m), 0) << "a new mount starts from the sphere";

  // Values outside the model's tables are refused.
  m->setMount(m, 4);
  m->setMount(m, -1);
  EXPECT_EQ(m->getMount(m), 1);
  m->setShape(m, 11);
  m->setShape(m, -1);
  EXPECT_EQ(m->getShape(m), 0);
}

TEST_F(ModelTest, Model360CeilingMountMorphsFromALookStraightUp) {
  PanomiraModelOps* m = Make(PanomiraModel360VR_Create, 0, 800, 800);
  m->setMount(m, 1);
  m->resetView(m);
  m->buildVertices(m);
  m->setShape(m, 5);
  EXPECT_EQ(m->getShape(m), 5);
  double pan, tilt, fov;
  m->getViewAngles(m, 0, &pan, &tilt, &fov, nullptr);
  // The shape change sets the camera at once, before the first blend is built.
  EXPECT_EQ(pan, 90);
  EXPECT_EQ(tilt, 90);
  EXPECT_EQ(fov, 90);
  EXPECT_TRUE(m->isAnimating(m));
  VertexSet* set = m->buildVertices(m);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->triangleCount, 3600);
  // Mounts 2 and 3 keep the sphere whatever shape is asked.
  m->setMount(m, 3);
  m->setShape(m, 7);
  EXPECT_EQ(m->getShape(m), 0);
}

TEST_F(ModelTest, Model360BallPullsTheCameraBackInsteadOfWidening) {
  PanomiraModelOps* m = Make(PanomiraModel360VR_Create, 0, 800, 800);
  m->buildVertices(m);
  // From fov 90 to 40 the projection stays at 90 degrees and the camera moves from -1 to 0.12
  // instead. At fov 5 the camera is still at 0.12 and the projection has narrowed by the same 35
  // degrees, to 55.
  struct Case {
    double fov, camZ, projectedFov;
  } cases[] = {{90, -1, 90}, {40, 0.12, 90}, {5, 0.12, 55}};
  for (const auto& c : cases) {
    rec_.calls.clear();
    // pan 90 and tilt 0 leave the sphere unrotated.
    m->setViewAngles(m, 0, 90, 0, c.fov, 0, 0);
    m->drawSelf(m, 1, 2);
    auto mvp = Calls(VrDrawCall::Mvp).back().mvp;
    // The first matrix element is the cotangent of half the projected angle, 1 for 90 degrees. The
    // square view adds no aspect factor.
    EXPECT_NEAR(mvp.e[0], 1 / std::tan(c.projectedFov * kVrDegToRad / 2), 1e-9) << c.fov;
    const double origin[3] = {0, 0, 0};
    double out[4];
    Matrix_TransformPoint(&mvp, origin, out);
    EXPECT_NEAR(out[3], -c.camZ, 1e-9) << "clip w of the sphere's centre is its distance";
  }
}

TEST_F(ModelTest, Model360MorphBlendsTheCommonTrianglesThenShowsTheStrip) {
  PanomiraModelOps* m = Make(PanomiraModel360VR_Create, 0, 800, 400);
  VertexSet* ball = m->buildVertices(m);
  ASSERT_EQ(ball->triangleCount, 3600);
  m->setShape(m, 5);
  int blends = 0;
  VertexSet* last = nullptr;
  while (m->isAnimating(m)) {
    last = m->buildVertices(m);
    ASSERT_NE(last, nullptr);
    // The ball has 3600 triangles and the strip 3120, so blends already carry the smaller count.
    EXPECT_EQ(last->triangleCount, 3120);
    if (m->isAnimating(m)) ++blends;
    // Stops the test should the morph never end.
    ASSERT_LT(blends, 40);
  }
  // The 30th build returns the strip itself, which is then kept.
  EXPECT_EQ(blends, 29);
  VertexSet* strip = m->buildVertices(m);
  EXPECT_EQ(strip, last);
  EXPECT_EQ(strip->triangleCount, 3120);

  // Shape 5 with pan 10 on a 2:1 view: the strip is drawn twice to wrap around.
  m->setViewAngles(m, 0, 10, 0, 90, 0, 0);
  rec_.calls.clear();
  m->drawSelf(m, 1, 2);
  auto tri = Calls(VrDrawCall::Triangles);
  ASSERT_EQ(tri.size(), 2u);
  EXPECT_EQ(tri[0].count, 3120 * 3);
  // Far from the seam it is drawn once.
  m->setViewAngles(m, 0, 500, 0, 90, 0, 0);
  rec_.calls.clear();
  m->drawSelf(m, 1, 2);
  EXPECT_EQ(Calls(VrDrawCall::Triangles).size(), 1u);
}

TEST_F(ModelTest, Model360HitTestsAndSelection) {
  PanomiraModelOps* m = Make(PanomiraModel360VR_Create, 0, 900, 900);
  m->setShape(m, 8);
  EXPECT_EQ(m->getSelectedView(m), 1);
  EXPECT_EQ(m->hitTest(m, 100, 100), 0) << "large view";
  // A hit on the large view is reported but does not change the selection, so the return value and
  // getSelectedView can differ.
  EXPECT_EQ(m->getSelectedView(m), 1) << "the small view stays selected";
  EXPECT_EQ(m->hitTest(m, 100, 800), 5);
  EXPECT_EQ(m->getSelectedView(m), 5);
  EXPECT_EQ(m->hitTest(m, 700, 400), 2);
  EXPECT_EQ(m->hitTest(m, 450, 700), 4);
  EXPECT_EQ(m->hitTest(m, 650, 700), 3);
  m->setShape(m, 9);
  EXPECT_EQ(m->hitTest(m, 500, 100), 1);
  EXPECT_EQ(m->hitTest(m, 500, 700), 2);
  EXPECT_EQ(m->getSelectedView(m), 1) << "the band steers, it is not selected";
  EXPECT_EQ(m->getExtraPassCount(m), 1);
  EXPECT_NE(m->buildExtraVertices(m, 0), nullptr);
  m->setMount(m, 1);
  // The new mount falls back to the sphere, a single view without a band, so the whole area
  // answers 0 and the extra pass is gone.
  EXPECT_EQ(m->hitTest(m, 800, 800), 0);
  EXPECT_EQ(m->getExtraPassCount(m), 0);
  EXPECT_EQ(m->buildExtraVertices(m, 0), nullptr);
}

TEST_F(ModelTest, Model360SplitLayoutsDrawEveryView) {
  PanomiraModelOps* m = Make(PanomiraModel360VR_Create, 0, 900, 600);
  m->buildVertices(m);
  struct Case {
    int shape;
    size_t draws;
  } cases[] = {{7, 4}, {8, 6}, {9, 2}, {6, 2}, {0, 1}};
  for (const auto& c : cases) {
    m->setShape(m, c.shape);
    while (m->isAnimating(m)) m->buildVertices(m);
    // Shapes that change without a morph skip the loop above, so this build is the one that
    // readies their mesh.
    m->buildVertices(m);
    rec_.calls.clear();
    m->drawSelf(m, 1, 2);
    // A lower bound, because a strip near its seam is drawn twice.
    EXPECT_GE(Calls(VrDrawCall::Triangles).size(), c.draws) << c.shape;
  }
  m->setShape(m, 9);
  rec_.calls.clear();
  m->drawExtra(m, 0, 1, 2);
  auto vp = Calls(VrDrawCall::Viewport);
  ASSERT_EQ(vp.size(), 1u);
  EXPECT_EQ(vp[0].w, 900);
  // The band is the full width and one third of the height, 200 of 600, and it draws the strip
  // mesh.
  EXPECT_EQ(vp[0].h, 200);
  EXPECT_EQ(Calls(VrDrawCall::Triangles)[0].count, 3120 * 3);
}

}  // namespace
