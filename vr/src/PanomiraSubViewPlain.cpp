// The sub-view of the flat models: touch, pinch and fling move a requested camera
// {tilt, pan, roll, zoom}; the shown camera eases towards it and is pushed into the model
// once per frame. At zoom 1 or less the picture stays centred.
#include <cmath>

#include "ModelSlots.h"
#include "SubViewCommon.h"
#include "vr/Panomira.h"
#include "vr/PanomiraModel.h"

namespace {
// Gesture methods set only the targets and their bookkeeping; update() alone moves the shown
// values. A target angle can leave zero only while zoomTarget_ is above 1, because both adjust
// methods return early otherwise and setZoom() clears the angles.
class PanomiraSubViewPlain {
 public:
  explicit PanomiraSubViewPlain(PanomiraSubViewOps* ops) : ops_(ops) {}

  void touchBegan(float x, float y) {
    startX_ = x, startY_ = y;
    twoFinger_ = 0;
    // Both pinch methods multiply this zoom, so touchBegan() has to run before a two-finger
    // gesture, or an older base is used.
    startZoom_ = zoomTarget_;
    startDistance_ = -1;
    lastX_ = x, lastY_ = y;
  }
  void touchEnded(float x, float y) { lastX_ = x, lastY_ = y; }
  void touchMoved(float x, float y) {
    // After a two-finger gesture, moves are ignored until the next touchBegan(), so a finger left
    // on the screen cannot swing the picture.
    if (twoFinger_) return;
    adjustPan(-(x - lastX_) * 0.44444445);
    adjustTilt(-(y - lastY_) * 0.44444445);
    lastX_ = x, lastY_ = y;
  }
  void twoFingerMove(float x1, float y1, float x2, float y2) {
    double d = std::hypot(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1);
    // A negative value means not measured yet. A zero distance is refused because it becomes the
    // divisor below.
    if (startDistance_ < 0) {
      if (d <= 0) return;
      startDistance_ = d;
      twoFinger_ = 1;
    }
    double r = d / startDistance_;
    if (r > 1) setZoom(startZoom_ * 4 * std::min(r, 5.0));
    else setZoom(startZoom_ * r);
    lastX_ = x2, lastY_ = y2;
  }
  void pinch(float scale) {
    twoFinger_ = 1;
    if (scale == 0) return;
    // The scale counts from touch-down, not from the last call: with a start zoom of 2, a scale of
    // 1.5 gives 3 however often it arrives.
    setZoom(startZoom_ * scale);
  }
  void fling(float vx, float vy) {
    adjustPan(-(vx / 100.0) * 0.44444445);
    flung_ = 1;
    adjustTilt(-(vy / 20.0) * 0.44444445);
    // Both adjust methods can clear flung_, so it is set after them; update() then eases at a
    // sixth of the drag step, before vrEaseStep() clamps it.
    flung_ = 1;
  }
  void update() {
    double tilt, pan, roll, zoom;
    {
      SubViewLock lock(ops_);
      zoom_ = vrApproach(zoom_, zoomTarget_, zoomTarget_ >= 1 ? 0.38 : 0.0375);
      tilt_ = vrApproach(tilt_, tiltTarget_, vrEaseStep(std::fabs(tiltTarget_ - tilt_), flung_));
      pan_ = vrApproach(pan_, panTarget_, vrEaseStep(std::fabs(panTarget_ - pan_), flung_));
      roll_ = vrApproach(roll_, rollTarget_, vrEaseStep(std::fabs(rollTarget_ - roll_), flung_));
      tilt = tilt_, pan = pan_, roll = roll_, zoom = zoom_;
    }
    // Works on the copies, so the mutex is already unlocked during this call.
    Panomira_SetView(ops_->handle, tilt, pan, roll, zoom);
  }
  void autoAdjust() {
    if (zoomTarget_ <= 3) recentre();
  }
  void onDrawModeChanged(int) {}
  void setMount(int) {}
  void setShape(int) {}
  void release() {
    // Copied first because ops_ cannot be read after delete this. The table is freed as well, so
    // callers must drop their pointer.
    PanomiraSubViewOps* ops = ops_;
    Panomira_MutexDestroy(ops->mutex);
    delete this;
    delete ops;
  }

 private:
  void adjustPan(double delta) {
    if (zoomTarget_ <= 1) return;
    // Magnified pictures turn less: at a shown zoom of 4 a delta of 10 becomes 5, while at 2 or
    // below it stays 10.
    panTarget_ += delta / (std::max(zoom_, 2.0) / 2);
    const double bound = 70 + 7 * zoomTarget_ / 2;
    panTarget_ = std::clamp(panTarget_, -bound, bound);
    flung_ = 0;
  }
  void adjustTilt(double delta) {
    if (zoomTarget_ <= 1) return;
    tiltTarget_ += delta / (std::max(zoom_, 2.0) / 2);
    // The limit widens with the requested zoom: 64 either way at zoom 2, 100 at zoom 20.
    const double bound = 60 + 4 * zoomTarget_ / 2;
    tiltTarget_ = std::clamp(tiltTarget_, -bound, bound);
    flung_ = 0;
  }
  void setZoom(double z) {
    zoomTarget_ = std::clamp(z, 0.25, 20.0);
    if (zoomTarget_ <= 1) tiltTarget_ = panTarget_ = rollTarget_ = 0;
  }
  void recentre() {
    tiltTarget_ = panTarget_ = rollTarget_ = 0;
    setZoom(1);
  }

  PanomiraSubViewOps* ops_;
  float lastX_ = 0, lastY_ = 0;
  double zoomTarget_ = 1, zoom_ = 1;
  double tiltTarget_ = 0, panTarget_ = 0, rollTarget_ = 0;
  double tilt_ = 0, pan_ = 0, roll_ = 0;
  int flung_ = 0;
  double startX_ = 0, startY_ = 0;
  int twoFinger_ = 0;
  double startZoom_ = 1;
  double startDistance_ = -1;
};
}  // namespace

PanomiraSubViewOps* vrNewSubViewTable(VRHANDLE handle, int index) {
  auto* ops = new PanomiraSubViewOps;
  ops->handle = handle;
  ops->index = index;
  ops->mutex = Panomira_MutexCreate();
  return ops;
}

void PanomiraSubView_Release(PanomiraSubViewOps* subView) {
  if (subView && subView->release) subView->release(subView);
}

PanomiraSubViewOps* PanomiraSubViewPlain_Create(VRHANDLE handle) {
  using S = PanomiraSubViewPlain;
  PanomiraSubViewOps* ops = vrNewSubViewTable(handle, 0);
  ops->state = new S(ops);
  ops->touchBegan = VR_SLOT(S, touchBegan);
  ops->touchEnded = VR_SLOT(S, touchEnded);
  ops->touchMoved = VR_SLOT(S, touchMoved);
  ops->twoFingerMove = VR_SLOT(S, twoFingerMove);
  ops->pinch = VR_SLOT(S, pinch);
  ops->fling = VR_SLOT(S, fling);
  ops->update = VR_SLOT(S, update);
  ops->autoAdjust = VR_SLOT(S, autoAdjust);
  ops->onDrawModeChanged = VR_SLOT(S, onDrawModeChanged);
  ops->setMount = VR_SLOT(S, setMount);
  ops->setShape = VR_SLOT(S, setShape);
  ops->release = VR_SLOT(S, release);
  return ops;
}
