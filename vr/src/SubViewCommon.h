#pragma once
// Shared pieces of the three sub-view kinds: the table's own mutex and the easing of a
// shown camera value towards its requested one.
#include <pthread.h>

#include <algorithm>
#include <cmath>

#include "vr/PanomiraModel.h"

class SubViewLock {
 public:
  explicit SubViewLock(PanomiraSubViewOps* ops) : mutex_(static_cast<pthread_mutex_t*>(ops->mutex)) {
    if (mutex_) pthread_mutex_lock(mutex_);
  }
  ~SubViewLock() {
    if (mutex_) pthread_mutex_unlock(mutex_);
  }
  SubViewLock(const SubViewLock&) = delete;
  SubViewLock& operator=(const SubViewLock&) = delete;

 private:
  pthread_mutex_t* mutex_;
};

// Moves value towards target by `amount` without passing it.
inline double vrApproach(double value, double target, double amount) {
  if (value < target) return std::min(value + amount, target);
  if (value > target) return std::max(value - amount, target);
  return value;
}

// The easing step of tilt, pan and roll: quick from afar, slowing near the target, slower
// still after a fling.
inline double vrEaseStep(double distance, bool flung) {
  double s = distance > 50 ? 10 : distance / 5;
  s = flung ? s / 3 : s * 2;
  return std::clamp(s, 0.1, 10.0);
}

// An integer from a double that may have grown without bound (pan keeps drifting).
inline long vrTruncLong(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<long>(std::clamp(v, -1e12, 1e12));
}

PanomiraSubViewOps* vrNewSubViewTable(VRHANDLE handle, int index);
