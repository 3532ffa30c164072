/*
 * Moves a value from start to target, back by a fifth of the distance, then to target again, one
 * step per Next call. The phase picks the leg, and a leg that reaches its end snaps to it, so no
 * overshoot carries over. IsDone turns 1 on the call after the second landing.
 */
#include <algorithm>

#include "vr/Animators.h"

namespace {
bool reached(double value, double bound, bool upward) { return upward ? value >= bound : value <= bound; }
}  // namespace

BounceAnimator* BounceAnimator_Create(int duration, double start, double target) {
  auto* a = new BounceAnimator{};
  a->start = start;
  a->target = target;
  a->midpoint = target - (target - start) / 5;
  a->duration = duration;
  a->current = start;
  a->done = 0;
  // The division is on integers: duration 400 gives 21, so a run from 0 to 100 has a base step of
  // about 6.67, limits of 0.67 and 10, and turns back at 80.
  a->baseStep = 1.4 * (target - start) / (duration / 20 + 1);
  a->step = a->baseStep;
  a->accel = a->baseStep / 10;
  // A falling run has negative steps, so min and max put the limits in the order std::clamp
  // requires.
  a->minStep = std::min(a->baseStep / 10, 1.5 * a->baseStep);
  a->maxStep = std::max(a->baseStep / 10, 1.5 * a->baseStep);
  a->phase = 0;
  return a;
}

double BounceAnimator_Next(BounceAnimator* a) {
  if (!a) return 0;
  switch (a->phase) {
    case 0:
      a->current += a->step;
      if (reached(a->current, a->target, a->start < a->target)) {
        a->current = a->target;
        a->step = a->baseStep + a->accel;
        a->phase = 1;
      } else {
        a->step = std::clamp(a->step + a->accel, a->minStep, a->maxStep);
      }
      break;
    case 1:
      a->current -= a->step;
      if (reached(a->current, a->midpoint, a->target < a->midpoint)) {
        a->current = a->midpoint;
        a->step = a->baseStep / 2;
        a->phase = 2;
      } else {
        a->step = std::clamp(a->step - 1.2 * a->accel, a->minStep, a->maxStep);
      }
      break;
    case 2:
      a->current += a->step;
      if (reached(a->current, a->target, a->midpoint < a->target)) {
        a->current = a->target;
        a->step = a->baseStep + a->accel;
        a->phase = 3;
      } else {
        a->step = std::clamp(a->step + a->accel, a->minStep, a->maxStep);
      }
      break;
    default:
      a->current = a->target;
      a->done = 1;
      break;
  }
  return a->current;
}

int BounceAnimator_IsDone(const BounceAnimator* a) { return a ? a->done : 1; }
void BounceAnimator_Free(BounceAnimator* a) { delete a; }
