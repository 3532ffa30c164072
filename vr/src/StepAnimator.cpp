/*
 * Moves a value from one number to another in shrinking steps, one per StepAnimator_Next() call,
 * and lands exactly on the target.
 */
#include <algorithm>

#include "vr/Animators.h"

StepAnimator* StepAnimator_Create(int duration, double from, double to) {
  auto* a = new StepAnimator{};
  a->from = from;
  a->to = to;
  a->duration = duration;
  a->current = from;
  a->done = 0;
  double avg = (to - from) / (duration / 20 + 1);
  a->step = 5 * avg;
  a->deceleration = avg / 50;
  if (avg > 0) {
    a->lowestStep = avg / 5;
    a->highestStep = 2 * avg;
  } else {
    // Falling steps are negative, so the bounds swap to keep lowestStep below highestStep, as
    // std::clamp needs: avg -1 gives -2 and -0.2.
    a->lowestStep = 2 * avg;
    a->highestStep = avg / 5;
  }
  return a;
}

double StepAnimator_Next(StepAnimator* a) {
  if (!a) return 0;
  if (a->done) return a->current;
  a->current += a->step;
  const bool upward = a->to >= a->from;
  if (upward ? a->current >= a->to : a->current <= a->to) {
    a->current = a->to;
    a->done = 1;
  } else {
    a->step = std::clamp(a->step - a->deceleration, a->lowestStep, a->highestStep);
  }
  return a->current;
}

int StepAnimator_IsDone(const StepAnimator* a) { return a ? a->done : 1; }
void StepAnimator_Free(StepAnimator* a) { delete a; }
