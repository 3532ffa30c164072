// The sub-view of the 180-degree model: drags, pinches and flings move a requested camera
// {tilt, pan, roll, zoom}; the shown camera eases towards it. A pinch can switch the model
// between the flat disc and the split views.
#include <cmath>

#include "ModelSlots.h"
#include "SubViewCommon.h"
#include "vr/Animators.h"
#include "vr/Panomira.h"
#include "vr/PanomiraModel.h"
#include "vr/VrLog.h"

namespace {
class PanomiraSubView180 {
 public:
  explicit PanomiraSubView180(PanomiraSubViewOps* ops) : ops_(ops) {}

  // A new touch stops a running bounce and the swing. The lock is needed because update steps and
  // frees the same animators. A distance of -1 marks that no finger pair has been measured yet.
  void touchBegan(float x, float y) {
    {
      SubViewLock lock(ops_);
      freeBounces();
      swing_ = 0;
      swingSpeed_ = 0;
    }
    startX_ = x, startY_ = y;
    twoFinger_ = 0;
    startZoom_ = zoomTarget_;
    startDistance_ = lastDistance_ = -1;
    lastX_ = x, lastY_ = y;
  }
  void touchEnded(float x, float y) { lastX_ = x, lastY_ = y; }
  void touchMoved(float x, float y) {
    // Once a second finger has taken part, drags are ignored until the next touchBegan, so the
    // finger left on the screen does not pull the view.
    if (twoFinger_) return;
    adjustPan(-(x - lastX_) * 0.8888889);
    adjustTilt(-(y - lastY_) * 0.8888889);
    lastX_ = x, lastY_ = y;
  }
  void twoFingerMove(float x1, float y1, float x2, float y2) {
    double d = std::hypot(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1);
    if (startDistance_ < 0) {
      // A zero distance cannot serve as the base, since later moves divide by it.
      if (d <= 0) return;
      startDistance_ = lastDistance_ = d;
      twoFinger_ = 1;
    }
    double change = d - lastDistance_;
    if (change != 0) {
      double f = d / startDistance_;
      // Half of the finger movement counts in mode 3: spreading to 1.5 times the distance gives g
      // = 1.25 and takes zoom 10 to 12.5.
      double g = (f - 1) / 2 + 1;
      if (drawMode_ == 3) {
        setZoom(startZoom_ * g);
        // Going back to the disc takes a gesture that began at the minimum zoom of 10 and a single
        // event that closes the fingers by more than 15.
        if (g < 1 && startZoom_ <= 10 && change < -15) switchDrawMode(0);
      } else if (drawMode_ == 1) {
        setZoom(startZoom_ * f);
      } else if (drawMode_ == 0) {
        if (g > 1 && change > 10) switchDrawMode(3);
      }
    }
    lastDistance_ = d;
    lastX_ = x2, lastY_ = y2;
  }
  void pinch(float scale) {
    twoFinger_ = 1;
    if (scale == 0) return;
    double z = startZoom_ * scale;
    if (drawMode_ == 3) {
      setZoom(z);
      // Starting from zoom 10, the scale has to fall below 0.9 before the disc returns.
      if (scale < 1 && startZoom_ <= 10 && z < 9) switchDrawMode(0);
    } else if (drawMode_ == 1) {
      setZoom(z);
    } else if (drawMode_ == 0) {
      if (scale > 1 && z > 1.05) switchDrawMode(3);
    }
  }
  // There is no fling animation of its own: the target jumps and update eases after it. flung_ is
  // set last because adjustPan and adjustTilt clear it. Up to zoom 2, a vx of 1000 shifts the pan
  // target by about -8.9.
  void fling(float vx, float vy) {
    adjustPan(-(vx / 100.0) * 0.8888889);
    adjustTilt(-(vy / 20.0) * 0.8888889);
    flung_ = 1;
  }
  void deviceMotion(float a, float b, float) {
    tiltTarget_ = std::clamp(12.0 * b, -60.0, 60.0);
    panTarget_ = std::clamp(12.0 * a, -70.0, 70.0);
    flung_ = 1;
    discCheck();
  }
  void deviceAttitude(float a, float b, float c) {
    const float da = a - lastAttitude_[0], db = b - lastAttitude_[1], dc = c - lastAttitude_[2];
    lastAttitude_[0] = a, lastAttitude_[1] = b, lastAttitude_[2] = c;
    // The new attitude is already stored, so a jump such as a wrap from 359 to 1 costs one sample
    // and the next difference is small again.
    if (std::fabs(da) > 20 || std::fabs(db) > 20 || std::fabs(dc) > 20) return;
    if (std::fabs(dc) > 0.6) {
      // adjustPan divides by half of the same zoom value, so the two cancel out: a turn of 1
      // degree moves the target by 2 at zoom 10 as well as at zoom 1.
      adjustPan(dc * std::max(zoom_, 2.0));
      flung_ = 1;
    }
    if (std::fabs(da) > 0.6) {
      adjustTilt(da * std::max(zoom_, 2.0));
      flung_ = 1;
    }
    discCheck();
  }
  // Later stages win: easing runs first, a bounce then overwrites its angle, and the swing adds to
  // the pan last. The camera is copied under the lock and pushed after the lock is released.
  void update() {
    double tilt, pan, roll, zoom;
    {
      SubViewLock lock(ops_);
      zoom_ = vrApproach(zoom_, zoomTarget_, zoomTarget_ >= 1 ? 0.76 : 0.075);
      tilt_ = vrApproach(tilt_, tiltTarget_, 2 * vrEaseStep(std::fabs(tiltTarget_ - tilt_), flung_));
      pan_ = vrApproach(pan_, panTarget_, 2 * vrEaseStep(std::fabs(panTarget_ - pan_), flung_));
      roll_ = vrApproach(roll_, rollTarget_, 2 * vrEaseStep(std::fabs(rollTarget_ - roll_), flung_));
      if (tiltBounce_) {
        tilt_ = BounceAnimator_Next(tiltBounce_);
        if (BounceAnimator_IsDone(tiltBounce_)) {
          BounceAnimator_Free(tiltBounce_);
          tiltBounce_ = nullptr;
        }
      }
      if (panBounce_) {
        pan_ = BounceAnimator_Next(panBounce_);
        if (BounceAnimator_IsDone(panBounce_)) {
          BounceAnimator_Free(panBounce_);
          panBounce_ = nullptr;
        }
      }
      if (swing_) {
        pan_ += swingSpeed_;
        // At 39.9 with a speed of 0.2 the pan is set to 40 and the speed turns to -0.2. The target
        // follows the pan, or the easing would pull against the swing.
        if (pan_ < -40 || pan_ > 40) {
          pan_ = pan_ < -40 ? -40 : 40;
          swingSpeed_ = -swingSpeed_;
        }
        panTarget_ = pan_;
      }
      tilt = tilt_, pan = pan_, roll = roll_, zoom = zoom_;
    }
    Panomira_SetViewAt(ops_->handle, ops_->index, tilt, pan, roll, zoom);
  }
  void autoAdjust() {
    if (drawMode_ == 3 && zoomTarget_ >= 10) {
      SubViewLock lock(ops_);
      const double a = zoomTarget_ - 10;
      // The permitted angle grows with the zoom: 40 at zoom 10, 50 at 15 and 60 at 20. lookAt uses
      // the same formula.
      const float bound = static_cast<float>(40 + 2 * a);
      panTarget_ = std::clamp(panTarget_, -static_cast<double>(bound), static_cast<double>(bound));
      tiltTarget_ = std::clamp(tiltTarget_, -static_cast<double>(bound), static_cast<double>(bound));
      // Spring back when the shown camera went past a bound.
      if (std::fabs(tiltTarget_) == bound && std::fabs(tilt_) > bound && tilt_ * tiltTarget_ > 0) {
        BounceAnimator_Free(tiltBounce_);
        tiltBounce_ = BounceAnimator_Create(700, tilt_, tiltTarget_);
      }
      if (std::fabs(panTarget_) == bound && std::fabs(pan_) > bound && pan_ * panTarget_ > 0) {
        BounceAnimator_Free(panBounce_);
        panBounce_ = BounceAnimator_Create(700, pan_, panTarget_);
      }
      flung_ = 1;
    } else if (drawMode_ == 0) {
      // The same limits as in discCheck: looking further than this from the middle of the disc
      // leads to the split views.
      if (std::fabs(panTarget_) > 35 || std::fabs(tiltTarget_) > 30) switchDrawMode(3);
      else recentre();
    } else if (drawMode_ == 1 && zoomTarget_ <= 2) {
      recentre();
    }
  }
  void onDrawModeChanged(int mode) { drawMode_ = mode; }
  void setMount(int) {}
  void setShape(int s) {
    const int previous = drawMode_;
    switch (s) {
      case 0:
      case 5:
        drawMode_ = s == 0 ? 0 : 1;
        zoomTarget_ = 1;
        recentre();
        // Mode 2 leaves the pan unlimited, so easing back from there could sweep through a long
        // way; the shown angles jump to 0 instead.
        if (previous == 2) tilt_ = pan_ = roll_ = 0;
        break;
      case 3:
        drawMode_ = 2;
        zoomTarget_ = 1;
        recentre();
        break;
      case 7: {
        // The mode has to be set before recentre, whose request for zoom 1 is raised to 10 in mode
        // 3. An index without a preset keeps that centred camera.
        drawMode_ = 3;
        recentre();
        static constexpr double kPresets[4][2] = {{-20, -35}, {-20, 35}, {35, -35}, {35, 35}};
        if (ops_->index >= 0 && ops_->index < 4) {
          tiltTarget_ = kPresets[ops_->index][0];
          panTarget_ = kPresets[ops_->index][1];
          zoomTarget_ = 15;
        }
        // The targets stay on the preset while the shown camera jumps to the centre, so the view
        // glides out to its place.
        startFromCentre();
        break;
      }
      case 10: {
        drawMode_ = 3;
        recentre();
        static constexpr double kPans[3] = {0, -35, 35};
        if (ops_->index >= 0 && ops_->index < 3) {
          panTarget_ = kPans[ops_->index];
          tiltTarget_ = 0;
          zoomTarget_ = 10;
        }
        startFromCentre();
        break;
      }
      default:
        break;
    }
  }
  void startSwing(double speed) {
    if (drawMode_ != 0 && drawMode_ != 1 && drawMode_ != 3) return;
    {
      SubViewLock lock(ops_);
      swing_ = 1;
      swingSpeed_ = 0.2 * speed;
      tilt_ = pan_ = tiltTarget_ = panTarget_ = 0;
    }
    switchDrawMode(3);
  }
  void stopSwing() {
    SubViewLock lock(ops_);
    swing_ = 0;
    swingSpeed_ = 0;
  }
  void displayRect(int x0, int y0, int x1, int y1, int w, int h) {
    // The midpoint of two ints always fits an int; their sum may not.
    lookAt(static_cast<int>((static_cast<long long>(x0) + x1) / 2),
           static_cast<int>((static_cast<long long>(y0) + y1) / 2), w, h);
  }
  void lookAt(int x, int y, int w, int h) {
    if (drawMode_ != 3 || w / 2 == 0 || h / 2 == 0) return;
    // At zoom 15 the bound is 50, so in a picture 800 wide the point x = 600 gives 200 * 50 / 400,
    // a pan of 25.
    const double bound = 40 + (zoomTarget_ - 10) * 20 / 10;
    const double dx = static_cast<double>(x) - w / 2, dy = static_cast<double>(y) - h / 2;
    const double ex = dx * bound / (w / 2);
    const double ey = dy * bound / (h / 2);
    VrLog("rect center(%f, %f)", static_cast<double>(x), static_cast<double>(y));
    VrLog("image center(%f, %f)", w / 2.0, h / 2.0);
    VrLog("dy : %f, dx = %f", dy, dx);
    VrLog("xMax : %f, yMax : %f ", bound, bound);
    VrLog("xAngle : %f, yAngle : %f -> %f, %f", tilt_, pan_, ex, ey);
    // Horizontal offsets steer the pan and vertical ones the tilt, as every other gesture does.
    panTarget_ = ex;
    tiltTarget_ = ey;
  }
  void release() {
    freeBounces();
    PanomiraSubViewOps* ops = ops_;
    Panomira_MutexDestroy(ops->mutex);
    delete this;
    delete ops;
  }

 private:
  void freeBounces() {
    BounceAnimator_Free(tiltBounce_);
    BounceAnimator_Free(panBounce_);
    tiltBounce_ = panBounce_ = nullptr;
  }
  // The shown zoom scales the step: a delta of 10 moves the target by 10 up to zoom 2 and by 2 at
  // zoom 10. In mode 1 the range widens with the zoom, to 105 at zoom 5.
  void adjustPan(double delta) {
    panTarget_ += delta / (std::max(zoom_, 2.0) / 2);
    if (drawMode_ == 1 && zoomTarget_ > 1) {
      const double bound = 70 + 7 * zoomTarget_;
      panTarget_ = std::clamp(panTarget_, -bound, bound);
    } else if (drawMode_ != 2) {
      panTarget_ = std::clamp(panTarget_, -70.0, 70.0);
    }
    flung_ = 0;
  }
  void adjustTilt(double delta) {
    tiltTarget_ += delta / (std::max(zoom_, 2.0) / 2);
    const double bound = drawMode_ == 1 && zoomTarget_ > 1 ? 60 + 6 * zoomTarget_ : 60;
    tiltTarget_ = std::clamp(tiltTarget_, -bound, bound);
    flung_ = 0;
  }
  void setZoom(double z) { zoomTarget_ = drawMode_ == 3 ? std::clamp(z, 10.0, 20.0) : std::clamp(z, 0.25, 20.0); }
  void recentre() {
    tiltTarget_ = panTarget_ = rollTarget_ = 0;
    setZoom(1);
  }
  void switchDrawMode(int mode) {
    // Switch first, recentre after: the zoom of 1 is limited by whatever mode drawMode_ holds at
    // that moment.
    Panomira_SetDrawMode(ops_->handle, mode);
    recentre();
  }
  void discCheck() {
    if (drawMode_ == 0 && (std::fabs(panTarget_) > 35 || std::fabs(tiltTarget_) > 30)) switchDrawMode(3);
  }
  void startFromCentre() {
    rollTarget_ = 0;
    tilt_ = pan_ = roll_ = 0;
    zoom_ = 1;
  }

  PanomiraSubViewOps* ops_;
  int drawMode_ = 0;
  float lastX_ = 0, lastY_ = 0;
  double zoomTarget_ = 1, zoom_ = 1;
  double tiltTarget_ = 0, panTarget_ = 0, rollTarget_ = 0;
  double tilt_ = 0, pan_ = 0, roll_ = 0;
  // Set when the last change came from a fling, a sensor or the spring-back; vrEaseStep takes it
  // when working out the easing step.
  int flung_ = 0;
  double startX_ = 0, startY_ = 0;
  int twoFinger_ = 0;
  double startZoom_ = 1;
  double startDistance_ = -1, lastDistance_ = -1;
  BounceAnimator* tiltBounce_ = nullptr;
  BounceAnimator* panBounce_ = nullptr;
  float lastAttitude_[3] = {0, 0, 0};
  int swing_ = 0;
  double swingSpeed_ = 0;
};
}  // namespace

PanomiraSubViewOps* PanomiraSubView180_Create(VRHANDLE handle, int index) {
  using S = PanomiraSubView180;
  PanomiraSubViewOps* ops = vrNewSubViewTable(handle, index);
  ops->state = new S(ops);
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
  // For this model the auto-rotate slot drives a swing between -40 and 40 degrees, not a full
  // rotation.
  ops->startAutoRotate = VR_SLOT(S, startSwing);
  ops->stopAutoRotate = VR_SLOT(S, stopSwing);
  ops->displayRect = VR_SLOT(S, displayRect);
  ops->lookAt = VR_SLOT(S, lookAt);
  ops->release = VR_SLOT(S, release);
  return ops;
}
