// Bounce and step animators.
#include <gtest/gtest.h>

#include <vector>

#include "vr/Animators.h"

namespace {

TEST(BounceAnimator, RisesFallsToEightyPercentAndSettles) {
  BounceAnimator* a = BounceAnimator_Create(700, 0, 100);
  // The path is 100 up, 20 back and 20 up again, 140 in all, and baseStep is that whole path
  // shared over 36.
  EXPECT_NEAR(a->baseStep, 140.0 / 36, 1e-12);
  std::vector<double> values;
  while (!BounceAnimator_IsDone(a)) {
    values.push_back(BounceAnimator_Next(a));
    // Ends the test with a failure instead of looping forever if done is never set.
    ASSERT_LT(values.size(), 1000u);
  }
  // Up to exactly 100, down to exactly 80, up to exactly 100, then one call sets done.
  size_t i = 0;
  while (values[i] < 100) ++i;
  EXPECT_EQ(values[i], 100);
  // Moves past the arrival itself, so the loop below demands that the very next value is already
  // under 100.
  ++i;
  while (values[i] > 80) {
    EXPECT_LT(values[i], 100);
    ++i;
  }
  EXPECT_EQ(values[i], 80);
  ++i;
  while (values[i] < 100) {
    EXPECT_GT(values[i], 80);
    ++i;
  }
  EXPECT_EQ(values[i], 100);
  EXPECT_EQ(values.size(), i + 2) << "the call after the last arrival sets done";
  EXPECT_EQ(values.back(), 100);
  BounceAnimator_Free(a);
}

TEST(BounceAnimator, DownwardAndStandingStill) {
  BounceAnimator* down = BounceAnimator_Create(800, 50, 10);
  double lowest = 50, highest = -1;
  bool sawMid = false;
  while (!BounceAnimator_IsDone(down)) {
    double v = BounceAnimator_Next(down);
    lowest = std::min(lowest, v);
    if (lowest == 10) highest = std::max(highest, v);
    if (v == 18) sawMid = true;  // 10 + 40 / 5
  }
  EXPECT_EQ(lowest, 10);
  EXPECT_TRUE(sawMid);
  EXPECT_EQ(down->current, 10);
  BounceAnimator_Free(down);

  // With no distance to cover, each call completes one leg, so phase counts 1, 2, 3 while the
  // value stays 5; done still takes a fourth call.
  BounceAnimator* still = BounceAnimator_Create(700, 5, 5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(BounceAnimator_Next(still), 5);
    EXPECT_FALSE(BounceAnimator_IsDone(still));
    EXPECT_EQ(still->phase, i + 1);
  }
  BounceAnimator_Next(still);
  EXPECT_TRUE(BounceAnimator_IsDone(still));
  BounceAnimator_Free(still);
  // Null counts as finished, so a loop on IsDone ends at once.
  EXPECT_EQ(BounceAnimator_IsDone(nullptr), 1);
  BounceAnimator_Free(nullptr);
}

TEST(StepAnimator, JumpsThenDeceleratesToAFloor) {
  StepAnimator* a = StepAnimator_Create(1000, 0, 51);
  std::vector<double> steps;
  double previous = 0;
  while (!StepAnimator_IsDone(a)) {
    double v = StepAnimator_Next(a);
    steps.push_back(v - previous);
    previous = v;
    ASSERT_LT(steps.size(), 1000u);
  }
  ASSERT_GE(steps.size(), 3u);
  EXPECT_DOUBLE_EQ(steps[0], 5);
  EXPECT_DOUBLE_EQ(steps[1], 2);
  EXPECT_NEAR(steps[2], 1.98, 1e-12);
  // The last step is left out: it ends on the target and may be shorter than the 0.2 floor.
  for (size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_GE(steps[i], 0.2 - 1e-12) << i;
  EXPECT_EQ(previous, 51) << "ends exactly on the target";
  StepAnimator_Free(a);

  StepAnimator* down = StepAnimator_Create(2000, 90, 40);
  double v = 90;
  int frames = 0;
  while (!StepAnimator_IsDone(down)) {
    double n = StepAnimator_Next(down);
    // Strict, so the call that reaches 40 must also set done; a further call repeating the target,
    // as the bounce animator needs, would fail here.
    EXPECT_LT(n, v);
    v = n;
    ++frames;
  }
  EXPECT_EQ(v, 40);
  // 2000 / 20 gives 100 frames, and one more is allowed.
  EXPECT_LE(frames, 101) << "within the duration at 20 ms a frame";
  StepAnimator_Free(down);
  EXPECT_EQ(StepAnimator_IsDone(nullptr), 1);
}

}  // namespace
