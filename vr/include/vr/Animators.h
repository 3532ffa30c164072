#pragma once
// Per-frame value animators of the sub-views. Both advance once per drawn frame; their
// durations are in milliseconds at 20 ms per frame.

// Springs from start to target, back to 80 % of the way, and to the target again.
struct BounceAnimator {
  double start, target, midpoint;
  int duration;
  double current;
  int done;
  double baseStep, step, accel, minStep, maxStep;
  int phase;
};

BounceAnimator* BounceAnimator_Create(int duration, double start, double target);
double BounceAnimator_Next(BounceAnimator* a);
int BounceAnimator_IsDone(const BounceAnimator* a);
void BounceAnimator_Free(BounceAnimator* a);

// Starts with a jump and decelerates until it arrives.
struct StepAnimator {
  double from, to;
  int duration;
  double current;
  int done;
  double deceleration, step, lowestStep, highestStep;
};

StepAnimator* StepAnimator_Create(int duration, double from, double to);
double StepAnimator_Next(StepAnimator* a);
int StepAnimator_IsDone(const StepAnimator* a);
void StepAnimator_Free(StepAnimator* a);
