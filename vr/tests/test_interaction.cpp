// Sub-views and touch routing through a handle, frame by frame (one update per frame).
#include <gtest/gtest.h>

#include <cmath>

#include "HandleFixture.h"

namespace {

// 360 sub-views --------------------------------------------------------------------------

TEST_F(HandleTest, Sub360DragTurnsThePanByMount) {
  Prepare(0, 1024, 768);
  double pan;
  for (auto [mount, expected] : {std::pair{0, 65.0}, std::pair{1, 115.0}}) {
    Panomira_SetMount(handle_, mount);
    Panomira_TouchBegan(handle_, 500, 300);
    Panomira_TouchMoved(handle_, 600, 300);
    Frames(1);
    Angles(0, &pan, nullptr, nullptr);
    EXPECT_NEAR(pan, expected, 1e-9) << "mount " << mount;
  }
}

TEST_F(HandleTest, Sub360SplitPresets) {
  Prepare(0, 800, 800);
  Panomira_SetShape(handle_, 7);
  for (int v = 0; v < 4; ++v) {
    Frames(1, v);
    double pan, tilt, fov;
    Angles(v, &pan, &tilt, &fov);
    EXPECT_EQ(pan, v * 90);
    EXPECT_EQ(fov, 40);
    EXPECT_EQ(tilt, 50);
  }
  Panomira_SetShape(handle_, 8);
  Frames(1, 3);
  double pan;
  Angles(3, &pan, nullptr, nullptr);
  EXPECT_EQ(pan, 144);
}

TEST_F(HandleTest, Sub360SharpPinchZoomsOutAndBlocksDrags) {
  Prepare(0, 1024, 768);
  PanomiraSubViewOps* sv = Sub(0);
  sv->setLinkedView(sv, 90, 30, 60, 0);
  Panomira_TouchBegan(handle_, 100, 100);
  Panomira_Pinch(handle_, 0.7f);  // shrinks by 30 % in one event
  int frames = 0;
  double pan = 0, tilt = 0, fov = 0;
  for (; frames < 200; ++frames) {
    Frames(1);
    Angles(0, &pan, &tilt, &fov);
    if (fov == 90 && tilt == 0) break;
    // Drags are ignored while the zoom runs.
    sv->touchMoved(sv, 900, 700);
  }
  EXPECT_EQ(fov, 90);
  EXPECT_EQ(tilt, 0);
  EXPECT_EQ(pan, 90);
  EXPECT_GT(frames, 50);
  EXPECT_LE(frames, 101) << "2000 ms at 20 ms a frame";
  // Once it ended a new gesture moves the view again.
  Frames(5);
  Panomira_TouchBegan(handle_, 100, 100);
  Panomira_TouchMoved(handle_, 200, 100);
  Frames(1);
  Angles(0, &pan, nullptr, nullptr);
  EXPECT_NE(pan, 90);
}

TEST_F(HandleTest, Sub360FlingCarriesOnAsDrift) {
  Prepare(0, 1024, 768);
  Panomira_TouchBegan(handle_, 100, 100);
  Panomira_TouchEnded(handle_, 100, 100);
  Panomira_TouchFling(handle_, 6000, 0);
  double pan = 90, previous = 90;
  for (int frame = 0; frame < 102; ++frame) {  // 2000 ms and a little more
    Frames(1);
    previous = pan;
    Angles(0, &pan, nullptr, nullptr);
    EXPECT_LE(pan, previous) << "a fling to the right turns the pan down, mount 0";
  }
  EXPECT_LT(pan, 90 - 15);
  // After 2000 ms the view keeps drifting by a constant step.
  double a, b, c;
  Angles(0, &a, nullptr, nullptr);
  Frames(1);
  Angles(0, &b, nullptr, nullptr);
  Frames(1);
  Angles(0, &c, nullptr, nullptr);
  EXPECT_LT(b, a);
  EXPECT_NEAR(a - b, b - c, 1e-9);
  // The next touch stops it.
  Panomira_TouchBegan(handle_, 100, 100);
  Frames(1);
  Angles(0, &a, nullptr, nullptr);
  Frames(1);
  Angles(0, &b, nullptr, nullptr);
  EXPECT_EQ(a, b);
}

TEST_F(HandleTest, Sub360AutoAdjustZoomsIntoTheSphereOrSpringsBack) {
  Prepare(0, 1024, 768);
  PanomiraSubViewOps* sv = Sub(0);
  sv->setLinkedView(sv, 90, 20, 90, 0);
  Panomira_AutoAdjust(handle_);  // fov 90 and tilted: zoom in to 40 / 50
  Frames(120);
  double tilt, fov;
  Angles(0, nullptr, &tilt, &fov);
  EXPECT_EQ(fov, 40);
  EXPECT_EQ(tilt, 50);
  sv->setLinkedView(sv, 90, 80, 60, 0);  // tilt beyond maxTilt(60) = 30
  Panomira_AutoAdjust(handle_);
  Frames(120);
  Angles(0, nullptr, &tilt, nullptr);
  EXPECT_EQ(tilt, 30);
}

// 180 sub-views --------------------------------------------------------------------------

TEST_F(HandleTest, Sub180PinchSwitchesBetweenDiscAndSplitViews) {
  Prepare(1, 800, 600);
  double zoom;
  Panomira_TouchBegan(handle_, 100, 100);
  Panomira_Pinch(handle_, 1.1f);
  Frames(40);
  View(0, nullptr, nullptr, &zoom);
  EXPECT_EQ(zoom, 10) << "mode 3 starts at zoom 10";
  // Every sub-view heard of the mode: view 1 clamps its zoom to mode 3's range.
  Sub(1)->pinch(Sub(1), 1.5f);
  Frames(40, 1);
  View(1, nullptr, nullptr, &zoom);
  EXPECT_EQ(zoom, 10);

  Panomira_TouchBegan(handle_, 100, 100);
  Panomira_Pinch(handle_, 0.8f);  // z = 8 < 9: back to the disc
  Frames(40);
  View(0, nullptr, nullptr, &zoom);
  EXPECT_EQ(zoom, 1);
}

TEST_F(HandleTest, Sub180DragIsClampedInTheDisc) {
  Prepare(1, 800, 600);
  Panomira_TouchBegan(handle_, 400, 300);
  Panomira_TouchMoved(handle_, 340, 300);
  PanomiraSubViewOps* sv = Sub(0);
  (void)sv;
  Frames(1);
  Panomira_TouchMoved(handle_, 310, 300);  // 90 points to the left in all: +80, clamped to 70
  Frames(100);
  double pan, tilt;
  View(0, &tilt, &pan, nullptr);
  EXPECT_EQ(pan, 70);
  EXPECT_EQ(tilt, 0);
  // autoAdjust in the disc beyond 35 degrees opens the split views (zoom 10).
  Panomira_AutoAdjust(handle_);
  Frames(40);
  double zoom;
  View(0, nullptr, &pan, &zoom);
  EXPECT_EQ(zoom, 10);
  EXPECT_EQ(pan, 0);
}

TEST_F(HandleTest, Sub180ZoomEasesInSteps) {
  Prepare(1, 800, 600);
  Panomira_SetShape(handle_, 7);
  int frames = 0;
  double zoom = 1;
  while (zoom != 15 && frames < 100) {
    Frames(1);
    View(0, nullptr, nullptr, &zoom);
    ++frames;
  }
  EXPECT_EQ(frames, 19);
}

// Plain sub-view -------------------------------------------------------------------------

TEST_F(HandleTest, PlainSubViewKeepsAnUnzoomedPictureCentred) {
  Prepare(2, 800, 600);
  Panomira_TouchBegan(handle_, 400, 300);
  Panomira_TouchMoved(handle_, 200, 100);
  Frames(30);
  double tilt, pan, zoom;
  View(0, &tilt, &pan, &zoom);
  EXPECT_EQ(tilt, 0);
  EXPECT_EQ(pan, 0);

  Panomira_Pinch(handle_, 0.5f);
  Frames(30);
  View(0, nullptr, nullptr, &zoom);
  EXPECT_EQ(zoom, 0.5);
  Panomira_AutoAdjust(handle_);
  Frames(30);
  View(0, nullptr, nullptr, &zoom);
  EXPECT_EQ(zoom, 1);

  // Zoomed in, a drag moves the camera.
  Panomira_TouchBegan(handle_, 400, 300);
  Panomira_Pinch(handle_, 4.0f);
  Panomira_TouchBegan(handle_, 400, 300);
  Panomira_TouchMoved(handle_, 300, 300);
  Frames(60);
  View(0, &tilt, &pan, &zoom);
  EXPECT_EQ(zoom, 4);
  EXPECT_GT(pan, 0);
}

// Touch routing, linked navigation, overlays ---------------------------------------------

TEST_F(HandleTest, OriginalModelAlwaysSelectsSubViewZero) {
  Prepare(2, 800, 600);
  h_->selectedSubView = 3;
  Panomira_TouchBegan(handle_, 700, 500);
  EXPECT_EQ(h_->selectedSubView, 0);
}

TEST_F(HandleTest, Shape8SmallViewsAreSelectedAndTheLargeViewAimsThem) {
  Prepare(0, 900, 900);
  Panomira_SetShape(handle_, 8);
  EXPECT_EQ(h_->model->getSelectedView(h_->model), 1);
  // A touch-down in the bottom-left small view selects it.
  Panomira_TouchBegan(handle_, 100, 800);
  EXPECT_EQ(h_->selectedSubView, 5);
  EXPECT_EQ(h_->model->getSelectedView(h_->model), 5);

  // In the large view (600 x 600, centre (300, 300), r = 300) the drag aims view 5.
  struct Case {
    float x, y;
    double tilt, pan;
  } cases[] = {
      {300, 300, 0, 90},        // centre
      {450, 300, 60, 90},       // r / 2 to the right
      {300, 75, 90, 0},         // 3r / 4 up
      {50, 300, 90, 270},       // beyond, to the left
  };
  for (const auto& c : cases) {
    Panomira_TouchBegan(handle_, c.x, c.y);
    EXPECT_EQ(h_->selectedSubView, 0);
    EXPECT_EQ(h_->model->getSelectedView(h_->model), 5);
    Frames(1, 5);
    double pan, tilt;
    Angles(5, &pan, &tilt, nullptr);
    EXPECT_NEAR(tilt, c.tilt, 1e-9) << c.x << "," << c.y;
    EXPECT_NEAR(pan, c.pan, 1e-9) << c.x << "," << c.y;
  }
  // Moves keep aiming it; the selected sub-view (0) is not touched.
  Panomira_TouchMoved(handle_, 450, 300);
  Frames(1, 5);
  double tilt;
  Angles(5, nullptr, &tilt, nullptr);
  EXPECT_NEAR(tilt, 60, 1e-9);
}

TEST_F(HandleTest, Shape9BandAimsTheSelectedUpperView) {
  Prepare(0, 900, 900);
  Panomira_SetShape(handle_, 9);
  Panomira_TouchBegan(handle_, 800, 100);  // right upper view
  EXPECT_EQ(h_->model->getSelectedView(h_->model), 1);
  Panomira_TouchBegan(handle_, 900, 899);  // band, right edge
  EXPECT_EQ(h_->selectedSubView, 2);
  Frames(1, 1);
  double pan;
  Angles(1, &pan, nullptr, nullptr);
  EXPECT_EQ(pan, 540);
}

TEST_F(HandleTest, OverlayFramesTheSelectedViewInRed) {
  Prepare(0, 800, 800);
  Panomira_SetShape(handle_, 7);
  rec_.calls.clear();
  Panomira_DrawOverlays(h_);
  ASSERT_EQ(rec_.calls.size(), 1u);
  const VrDrawCall& frame = rec_.calls[0];
  EXPECT_EQ(frame.kind, VrDrawCall::LineLoop);
  ASSERT_EQ(frame.count, 4);
  const float expected[12] = {-0.999f, 0.999f, 0, -0.001f, 0.999f, 0, -0.001f, 0.001f, 0, -0.999f, 0.001f, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(frame.points[i], expected[i]) << i;
  EXPECT_EQ(frame.color[0], 0.95f);
  EXPECT_EQ(frame.color[1], 0.08f);
  EXPECT_EQ(frame.color[2], 0.08f);
  EXPECT_EQ(frame.color[3], 1.0f);

  // Shape 8 adds the fan of the selected small view; shape 9 the footprint.
  Panomira_SetShape(handle_, 8);
  rec_.calls.clear();
  Panomira_DrawOverlays(h_);
  ASSERT_EQ(rec_.calls.size(), 2u);
  EXPECT_EQ(rec_.calls[1].count, 100);
  Panomira_SetShape(handle_, 9);
  rec_.calls.clear();
  Panomira_DrawOverlays(h_);
  ASSERT_EQ(rec_.calls.size(), 2u);
  EXPECT_EQ(rec_.calls[1].count, 4);
  // No frame without a split layout.
  Panomira_SetShape(handle_, 0);
  rec_.calls.clear();
  Panomira_DrawOverlays(h_);
  EXPECT_TRUE(rec_.calls.empty());
}

}  // namespace
