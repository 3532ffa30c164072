// The sub-view of the 360-degree model: touches, pinches, flings, device motion and look-at
// requests become a camera {pan, tilt, fov, spin, elevation}, animated and kept inside the
// limits of the mount and shape, and pushed into the model once per frame.
#include <cmath>

#include "ModelSlots.h"
#include "SubViewCommon.h"
#include "VrMath.h"
#include "vr/Animators.h"
#include "vr/Panomira.h"
#include "vr/PanomiraModel.h"
#include "vr/VrLog.h"

namespace {
// Takes the pointer by reference and clears it, since a null pointer is how the class knows that
// no such animation is running.
template <class A, void (*Free)(A*)>
void freeAnim(A*& a) {
  Free(a);
  a = nullptr;
}
#define VR_FREE_STEP(a) freeAnim<StepAnimator, &StepAnimator_Free>(a)
#define VR_FREE_BOUNCE(a) freeAnim<BounceAnimator, &BounceAnimator_Free>(a)

class PanomiraSubView360 {
 public:
  explicit PanomiraSubView360(PanomiraSubViewOps* ops) : ops_(ops) { resetCamera(); }

  void setLinkedView(double pan, double tilt, double fov, double spin) {
    SubViewLock lock(ops_);
    stopAll();
    pan_ = pan, tilt_ = tilt, fov_ = fov, spin_ = spin;
  }
  // Drags are measured from the pose and position stored here, not from event to event.
  void touchBegan(float x, float y) {
    SubViewLock lock(ops_);
    stopAll();
    startX_ = x, startY_ = y;
    startPan_ = pan_, startTilt_ = tilt_, startFov_ = fov_, startSpin_ = spin_;
    touchMode_ = 1;
    startDistance_ = -1;
    pinching_ = 0;
    rotating_ = 0;
    firstAngle_ = 1;
    startAngle_ = 0;
    // stopAll leaves this flag alone, yet animating() reads it. A touch that cuts a zoom short
    // would otherwise have its own moves ignored.
    zooming_ = 0;
  }
  void touchEnded(float x, float y) {
    startX_ = x, startY_ = y;
    startPan_ = pan_, startTilt_ = tilt_;
    touchMode_ = 1;
  }
  void touchMoved(float x, float y) {
    SubViewLock lock(ops_);
    if (animating() || pinching_) return;
    const double s = mount_ != 0 ? 1 : -1;
    // At fov 90 and a width of 1024 the factor is 0.25, so on mount 0 a drag of 100 to the right
    // lowers the pan by 25; the other mounts raise it.
    const double k = dragFactor();
    pan_ = startPan_ + k * s * (x - startX_);
    tilt_ = startTilt_ - k * s * (y - startY_);
  }
  void twoFingerMove(float x1, float y1, float x2, float y2) {
    SubViewLock lock(ops_);
    if (animating() || shape_ == 8) return;
    // The first event with two fingers takes the current fov as its base. Later ones move the drag
    // base along, so that a remaining finger continues without a jump.
    if (touchMode_ == 1) {
      startDistance_ = -1;
      startFov_ = fov_;
    } else {
      startX_ = x2, startY_ = y2;
      startPan_ = pan_, startTilt_ = tilt_;
    }
    touchMode_ = 2;
    const double d = std::hypot(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1);
    if (d <= 0) return;
    if (startDistance_ < 0) {
      startDistance_ = d;
      // Fingers that start close together are taken as a pinch at once, which rules out a rotation
      // for this gesture.
      if (d < 250) pinching_ = 1;
      lastDistance_ = d;
    }
    const double frame = d / lastDistance_;
    lastDistance_ = d;
    const double ratio = d / startDistance_;
    double newFov = startFov_ / ratio;
    if (!rotating_ && ratio > 1.2) pinching_ = 1;
    if (!pinching_) {
      const float lineAngle = static_cast<float>(std::atan2(y2 - y1, x2 - x1) * 180 / M_PI);
      if (firstAngle_) {
        startAngle_ = lineAngle;
        firstAngle_ = 0;
      } else {
        angle_ = lineAngle;
        // A twist counts as a rotation when the finger distance has stayed within 10 percent and
        // the line between the fingers has turned by more than 10 degrees.
        if (ratio > 0.9 && ratio < 1.1 && std::fabs(angle_ - startAngle_) > 10) rotating_ = 1;
      }
    } else {
      angle_ = 0;
    }
    if (rotating_) {
      newFov = startFov_;
      spin_ = startSpin_ + (angle_ - startAngle_);
    }
    if (mount_ != 0) {
      fov_ = newFov;
      return;
    }
    // On mount 0 the first measured pair already settles the gesture as a pinch, so twists change
    // the spin on the other mounts only.
    pinching_ = 1;
    zoomDecision(newFov, frame);
  }
  void pinch(float scale) {
    SubViewLock lock(ops_);
    // Written as !(scale > 0) so that NaN is rejected together with zero and negative scales.
    if (animating() || shape_ == 8 || !(scale > 0)) return;
    if (!pinching_) {
      pinching_ = 1;
      startFov_ = fov_;
      lastDistance_ = scale;  // the first scale is also the previous one
    }
    const double newFov = startFov_ / scale;
    const double frame = scale / lastDistance_;
    lastDistance_ = scale;
    if (mount_ != 0) fov_ = newFov;
    else zoomDecision(newFov, frame);
  }
  void fling(float vx, float vy) {
    SubViewLock lock(ops_);
    if (animating() || pinching_) return;
    const double fastest = std::max(std::fabs(vx), std::fabs(vy));
    // A speed of 3000 gives a duration of 1000, and 6000 or more gives 2000. The animators deliver
    // increments that fade to 0, which update adds to the angles.
    const int duration = vrToInt(std::min(std::trunc(fastest / 3), 2000.0));
    const double k = dragFactor();
    VR_FREE_STEP(flingTiltAnim_);
    VR_FREE_STEP(flingPanAnim_);
    flingTiltAnim_ = StepAnimator_Create(duration, vy / 100.0 * k, 0);
    flingPanAnim_ = StepAnimator_Create(duration, -vx / 100.0 * k, 0);
  }
  void deviceMotion(float a, float b, float) {
    SubViewLock lock(ops_);
    pan_ += 5.0 * a;
    tilt_ += 5.0 * b;
    sphereCheck();
  }
  void deviceAttitude(float a, float b, float c) {
    SubViewLock lock(ops_);
    const float da = a - lastAttitude_[0], db = b - lastAttitude_[1], dc = c - lastAttitude_[2];
    lastAttitude_[0] = a, lastAttitude_[1] = b, lastAttitude_[2] = c;
    // A jump of more than 20 is dropped but already stored as the new reference, so a wrap at 360
    // costs one sample.
    if (std::fabs(da) > 20 || std::fabs(db) > 20 || std::fabs(dc) > 20) return;
    if (std::fabs(dc) > 0.6) pan_ += 1.2 * dc;
    if (std::fabs(da) > 0.6) tilt_ += 1.2 * da;
    sphereCheck();
  }
  // The order matters: animators write the camera, flings and rotation add to it, finished
  // animators are freed and the limits come last, so the pushed values are in range. The push
  // happens outside the lock.
  void update() {
    double pan, tilt, fov, spin, elevation;
    {
      SubViewLock lock(ops_);
      if (panAnim_) pan_ = StepAnimator_Next(panAnim_);
      if (tiltAnim_) tilt_ = StepAnimator_Next(tiltAnim_);
      else if (bounceTiltAnim_) tilt_ = BounceAnimator_Next(bounceTiltAnim_);
      if (fovAnim_) {
        fov_ = StepAnimator_Next(fovAnim_);
        if (StepAnimator_IsDone(fovAnim_)) zooming_ = 0;
      }
      if (flingTiltAnim_) tilt_ += StepAnimator_Next(flingTiltAnim_);
      if (flingPanAnim_) {
        pan_ += StepAnimator_Next(flingPanAnim_);
        // The view keeps turning at the speed the fling ended with.
        if (StepAnimator_IsDone(flingPanAnim_)) drift_ = -flingPanAnim_->step;
      } else if (drift_ != 0 && mount_ == 0 && !(shape_ >= 5 && shape_ <= 9)) {
        pan_ += drift_;
      } else if (autoRotate_ && mount_ == 0) {
        pan_ += autoRotateSpeed_;
      }
      // Freed after the values above were taken, so the last value still reaches the camera and
      // the drift can read the fling's step.
      if (StepAnimator_IsDone(panAnim_)) VR_FREE_STEP(panAnim_);
      if (StepAnimator_IsDone(tiltAnim_)) VR_FREE_STEP(tiltAnim_);
      if (StepAnimator_IsDone(fovAnim_)) VR_FREE_STEP(fovAnim_);
      if (StepAnimator_IsDone(flingTiltAnim_)) VR_FREE_STEP(flingTiltAnim_);
      if (StepAnimator_IsDone(flingPanAnim_)) VR_FREE_STEP(flingPanAnim_);
      if (BounceAnimator_IsDone(bounceTiltAnim_)) VR_FREE_BOUNCE(bounceTiltAnim_);
      applyLimits();
      pan = pan_, tilt = tilt_, fov = fov_, spin = spin_, elevation = elevation_;
    }
    Panomira_SetViewAngles(ops_->handle, ops_->index, pan, tilt, fov, spin, elevation);
  }
  void autoAdjust() {
    SubViewLock lock(ops_);
    if (animating() || mount_ != 0) return;
    if (!(shape_ == 0 || shape_ == 7 || shape_ == 8 || (shape_ == 9 && ops_->index < 2))) return;
    if (fov_ >= 85 && tilt_ > 0) zoomIn();
    else springBack();
  }
  void onDrawModeChanged(int) {}
  void setMount(int m) {
    if (m == mount_) return;
    mount_ = m;
    shape_ = 0;
    resetCamera();
  }
  void setShape(int s) {
    shape_ = s;
    // Defaults come first because the presets below overwrite parts of them. The presets spread
    // the views evenly: 90 degrees apart in shape 7, 72 in shape 8 and 180 in shape 9, with fov 40
    // and therefore a tilt of 50.
    resetCamera();
    const int i = ops_->index;
    bool preset = false;
    if (s == 7) {
      pan_ = i * 90;
      preset = true;
    } else if (s == 8 && i > 0) {
      pan_ = 72 * (i - 1);
      preset = true;
    } else if (s == 9 && i < 2) {
      pan_ = 180 * i;
      preset = true;
    }
    if (preset) {
      fov_ = 40;
      tilt_ = maxTilt(40);
    }
  }
  void startAutoRotate(double speed) {
    SubViewLock lock(ops_);
    if (mount_ != 0) return;
    autoRotate_ = 1;
    autoRotateSpeed_ = 0.2 * speed;
    // update prefers a leftover drift to auto-rotation, so it has to be cleared here.
    drift_ = 0;
    if (shape_ == 0) zoomIn();
  }
  void stopAutoRotate() {
    SubViewLock lock(ops_);
    autoRotate_ = 0;
    autoRotateSpeed_ = 0;
  }
  void displayRect(int x0, int y0, int x1, int y1, int w, int h) {
    // The midpoint of two ints always fits an int; their sum may not.
    lookAt(static_cast<int>((static_cast<long long>(x0) + x1) / 2),
           static_cast<int>((static_cast<long long>(y0) + y1) / 2), w, h);
  }
  void lookAt(int x, int y, int w, int h) {
    if (w / 2 <= 0 || h / 2 <= 0) return;
    VrLog("rect center(%f, %f)", static_cast<double>(x), static_cast<double>(y));
    VrLog("image center(%f, %f)", static_cast<double>(w / 2), static_cast<double>(h / 2));
    const double dx = static_cast<double>(x) - w / 2, dy = static_cast<double>(y) - h / 2;
    VrLog("dy : %f, dx = %f", dy, dx);
    const double angle = std::atan2(-dy, dx) * 180 / M_PI;
    const double dist = std::sqrt(dx * dx + dy * dy);
    VrLog("pan : %f, tilt : %f -> angle : %f, distance = %f", pan_, tilt_, angle, dist);
    SubViewLock lock(ops_);
    VR_FREE_STEP(panAnim_);
    VR_FREE_STEP(tiltAnim_);
    VR_FREE_STEP(flingPanAnim_);
    drift_ = 0;
    autoRotate_ = 0;
    // The direction from the picture's centre becomes a pan. In an 800 by 600 picture the point
    // (800, 300) has angle 0, so turn is 360 and the target pan is 180.
    const double turn = 360 - (angle < 0 ? angle + 360 : angle);
    VrLog("need roate : %f", turn);
    // Whole turns are removed from the start value, so a pan of 450 starts at 90 and the view does
    // not unwind the extra turn.
    const double from = static_cast<double>(vrTruncLong(pan_) % 360);
    const double target = static_cast<double>((vrTruncLong(turn) % 360 + 180) % 360);
    VrLog("fromPan : %f - > %f", from, target);
    panAnim_ = StepAnimator_Create(1000, from, target);
    const double half = std::sqrt(static_cast<double>(w / 2) * (w / 2) + static_cast<double>(h / 2) * (h / 2));
    // The distance from the centre sets the tilt, with a corner reaching maxTilt. In the example
    // above, at fov 40, it is 400 * 50 / 500 = 40.
    const double tiltTarget = dist * maxTilt(fov_) / half;
    tiltAnim_ = StepAnimator_Create(1000, tilt_, tiltTarget);
    VrLog("fromTilt : %f - > %f", tilt_, tiltTarget);
  }
  void release() {
    stopAll();
    PanomiraSubViewOps* ops = ops_;
    Panomira_MutexDestroy(ops->mutex);
    delete this;
    delete ops;
  }

 private:
  // Blocks gestures while the camera is being steered. Flings and bounces are left out, so the
  // view can be moved during them.
  bool animating() const { return tiltAnim_ || fovAnim_ || zooming_; }

  // Degrees per pixel. Scaling by 1024 / w makes a swipe across the full view turn the camera
  // equally far at any width, and a narrow fov makes drags finer. An unknown width counts as 1024.
  double dragFactor() const {
    int w = 0;
    Panomira_GetSize(ops_->handle, &w, nullptr);
    if (w <= 0) w = 1024;
    return fov_ / 360 * (1024.0 / w);
  }

  // Tilt and fov together may reach 90: fov 40 allows a tilt of 50, and fov 90 allows none.
  double maxTilt(double fov) const {
    return std::clamp(90 - fov, 0.0, mount_ == 2 || mount_ == 3 ? 180.0 : 90.0);
  }

  void stopAll() {
    VR_FREE_STEP(panAnim_);
    VR_FREE_STEP(tiltAnim_);
    VR_FREE_STEP(fovAnim_);
    VR_FREE_BOUNCE(bounceTiltAnim_);
    VR_FREE_STEP(flingTiltAnim_);
    VR_FREE_STEP(flingPanAnim_);
    drift_ = 0;
    autoRotate_ = 0;
  }

  // Keep these ranges in step with clamp in PanomiraModel360VR, which limits the pushed values
  // again.
  void applyLimits() {
    if (mount_ == 2 || mount_ == 3) {
      pan_ = std::clamp(pan_, 0.0, 180.0);
      tilt_ = std::clamp(tilt_, 0.0, 180.0);
      fov_ = std::clamp(fov_, 5.0, 90.0);
    } else if (mount_ == 1) {
      tilt_ = std::clamp(tilt_, 0.0, 90.0);
      fov_ = shape_ == 5 ? 90 : std::clamp(fov_, 5.0, 90.0);
    } else {
      switch (shape_) {
        case 1: tilt_ = std::clamp(tilt_, 60.0, 100.0); fov_ = 90; break;
        case 2: tilt_ = std::clamp(tilt_, -100.0, -60.0); fov_ = 90; break;
        case 3: tilt_ = std::clamp(tilt_, -45.0, 45.0); fov_ = 90; break;
        case 4: tilt_ = std::clamp(tilt_, -10.0, 10.0); fov_ = 90; break;
        case 5: case 6: tilt_ = 0; fov_ = 90; break;
        case 7: case 8: case 9:
          tilt_ = std::clamp(tilt_, 0.0, 90.0);
          fov_ = std::clamp(fov_, 5.0, 40.0);
          break;
        default:
          tilt_ = std::clamp(tilt_, 0.0, 90.0);
          fov_ = std::clamp(fov_, 5.0, 90.0);
          break;
      }
    }
  }

  void resetCamera() {
    pan_ = 90;
    fov_ = 90;
    if (mount_ == 0) {
      if (shape_ == 1) tilt_ = 75;
      else if (shape_ == 2) tilt_ = -75;
      else if (shape_ == 5) pan_ = 0;
      else tilt_ = 0;
    } else if (mount_ == 1 || mount_ == 2) {
      tilt_ = 90;
    } else if (mount_ == 3) {
      tilt_ = -90;
    }
    spin_ = 0;
    elevation_ = 0;
    applyLimits();
  }

  // Both animations share one duration, so fov 40 and its largest tilt of 50 are reached together.
  void zoomIn() {
    VR_FREE_STEP(fovAnim_);
    VR_FREE_STEP(tiltAnim_);
    fovAnim_ = StepAnimator_Create(2000, fov_, 40);
    tiltAnim_ = StepAnimator_Create(2000, tilt_, maxTilt(40));
    zooming_ = 1;
  }
  void zoomOut() {
    zooming_ = 1;
    VR_FREE_STEP(fovAnim_);
    VR_FREE_STEP(tiltAnim_);
    fovAnim_ = StepAnimator_Create(2000, fov_, 90);
    tiltAnim_ = StepAnimator_Create(2000, tilt_, 0);
  }
  void springBack() {
    if (maxTilt(fov_) < tilt_) {
      // A fling still adding to the tilt would fight the bounce, so it ends here. At fov 60, a
      // tilt of 50 springs back to 30.
      VR_FREE_STEP(flingTiltAnim_);
      VR_FREE_BOUNCE(bounceTiltAnim_);
      bounceTiltAnim_ = BounceAnimator_Create(800, tilt_, maxTilt(fov_));
    }
  }
  void sphereCheck() {
    if (mount_ != 0 || shape_ != 0) return;
    if (fov_ >= 85 && tilt_ > 0) zoomIn();
    else tilt_ = std::min(tilt_, maxTilt(fov_));
  }
  // frame is the change since the previous event, newFov the total since the gesture began.
  // Closing fast (frame below 0.8) or widening past 70 runs zoomOut; opening fast (above 1.2) runs
  // zoomIn while newFov is above 15. Steps in between set the fov directly. From fov 60, a total
  // ratio of 0.8 gives 75 and zooms out.
  void zoomDecision(double newFov, double frame) {
    if ((newFov > startFov_ && newFov > 70) || frame < 0.8) zoomOut();
    else if (frame <= 1.2) fov_ = newFov;
    else if (newFov > 15) zoomIn();
    else {
      fov_ = newFov;
      springBack();
    }
  }

  PanomiraSubViewOps* ops_;
  double pan_ = 0, spin_ = 0, tilt_ = 0, elevation_ = 0, fov_ = 180;
  int mount_ = 0, shape_ = 0;
  int touchMode_ = 0;
  // lastDistance_ holds a finger distance in twoFingerMove but a scale in pinch; both use it just
  // for the ratio to the previous event.
  double startDistance_ = -1, lastDistance_ = 0;
  double startX_ = 0, startY_ = 0;
  double startPan_ = 0, startTilt_ = 0, startFov_ = 0, startSpin_ = 0;
  int pinching_ = 0, rotating_ = 0, firstAngle_ = 0;
  float startAngle_ = 0, angle_ = 0;
  // Owned here, with null meaning idle. stopAll frees all six, which release relies on.
  StepAnimator* panAnim_ = nullptr;
  StepAnimator* tiltAnim_ = nullptr;
  StepAnimator* fovAnim_ = nullptr;
  BounceAnimator* bounceTiltAnim_ = nullptr;
  StepAnimator* flingTiltAnim_ = nullptr;
  StepAnimator* flingPanAnim_ = nullptr;
  double drift_ = 0;
  int zooming_ = 0;
  float lastAttitude_[3] = {0, 0, 0};
  int autoRotate_ = 0;
  double autoRotateSpeed_ = 0;
};
}  // namespace

PanomiraSubViewOps* PanomiraSubView360_Create(VRHANDLE handle, int index) {
  using S = PanomiraSubView360;
  PanomiraSubViewOps* ops = vrNewSubViewTable(handle, index);
  ops->state = new S(ops);
  ops->setLinkedView = VR_SLOT(S, setLinkedView);
  ops->touchBegan = VR_SLOT(S, touchBegan);
  ops->touchEnded = VR_SLOT(S, touchEnded);
  ops->touchMoved = VR_SLOT(S, touchMoved);
  ops->twoFingerMove = VR_SLOT(S, twoFingerMove);
  ops->pinch = VR_SLOT(S, pinch);
  ops->fling = VR_SLOT(S, fling);
  ops->deviceMotion = VR_SLOT(S, deviceMotion);
  ops->deviceAttitude = VR_SLOT(S, deviceAttitude);
  ops->update = VR_SLOT(S, update);
  ops->autoAdjust = VR_SLOT(S, autoAdjust);
  ops->onDrawModeChanged = VR_SLOT(S, onDrawModeChanged);
  ops->setMount = VR_SLOT(S, setMount);
  ops->setShape = VR_SLOT(S, setShape);
  ops->startAutoRotate = VR_SLOT(S, startAutoRotate);
  ops->stopAutoRotate = VR_SLOT(S, stopAutoRotate);
  ops->displayRect = VR_SLOT(S, displayRect);
  ops->lookAt = VR_SLOT(S, lookAt);
  ops->release = VR_SLOT(S, release);
  return ops;
}
