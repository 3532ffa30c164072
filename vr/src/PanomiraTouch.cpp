// Touch routing: the model picks the view under a touch-down and that view's sub-view gets
// the gesture; in two 360 layouts a drag aims another view instead (linked navigation).
// After drawing, the selected view of a split layout is outlined in red.
#include <algorithm>
#include <cmath>
#include <vector>

#include "VrMath.h"
#include "VrPrograms.h"
#include "vr/PanomiraHandle.h"
#include "vr/PanomiraModel.h"
#include "vr/VrLog.h"

namespace {
const float kRed[4] = {0.95f, 0.08f, 0.08f, 1.0f};

// hitTest's result is stored unchecked in selectedSubView, so the range is tested here before
// indexing. Callers must also expect null.
PanomiraSubViewOps* selected(PanomiraHandle* h) {
  if (h->selectedSubView < 0 || h->selectedSubView >= kPanomiraSubViews) return nullptr;
  return h->subViews[h->selectedSubView];
}

// Edges run from -1 to 1 with y upwards, so top is greater than bottom. The table pulls each edge
// in by about 0.001, which keeps neighbouring outlines apart.
struct Frame {
  int shape, view;
  float left, top, right, bottom;
};

const Frame kFrames[] = {
    {7, 0, -0.999f, 0.999f, -0.001f, 0.001f},       {7, 1, 0.001f, 0.999f, 0.999f, 0.001f},
    {7, 2, -0.999f, -0.001f, -0.001f, -0.999f},     {7, 3, 0.001f, -0.001f, 0.999f, -0.999f},
    {10, 0, -0.999f, 0.999f, 0.999f, -0.332333f},   {10, 1, -0.999f, -0.334333f, -0.001f, -0.999f},
    {10, 2, 0.001f, -0.334333f, 0.999f, -0.999f},   {8, 1, 0.334333f, 0.999f, 0.999f, 0.334333f},
    {8, 2, 0.334333f, 0.332333f, 0.999f, -0.332333f}, {8, 3, 0.334333f, -0.334333f, 0.999f, -0.999f},
    {8, 4, -0.332333f, -0.334333f, 0.332333f, -0.999f}, {8, 5, -0.999f, -0.334333f, -0.334333f, -0.999f},
    {9, 0, -0.999f, 0.999f, -0.001f, -0.332333f},   {9, 1, 0.001f, 0.999f, 0.999f, -0.332333f},
};

const Frame* findFrame(int shape, int view) {
  for (const Frame& f : kFrames)
    if (f.shape == shape && f.view == view) return &f;
  return nullptr;
}

// The % operator keeps the sign of its left side, so -30 stays -30 and needs 360 added to give
// 330.
int positiveMod360(int v) {
  v %= 360;
  return v < 0 ? v + 360 : v;
}

// Where the selected small view of shape 8 looks, drawn over the large view.
std::vector<float> fan(double aspect, double pan, double tilt) {
  // Returns 100 points of three floats: 50 along the outer arc, then 50 along the inner one,
  // forming one closed loop around the middle of the large view. The aspect is height over width
  // and squeezes x so that the arcs look round.
  const double degToRad = M_PI / 180;
  // The outer arc spans 110 degrees on a square picture and about 160 at 16:9, where it matches
  // the inner arc's 50 steps of 3.2 degrees.
  const double span = 110 + 50 * (1 / aspect - 1) / 0.7777777800000001;
  // Tilt pushes both radii outwards: at tilt 0 they are 0.375 and -0.28, at tilt 60 they are 0.705
  // and 0.05.
  const double k = -0.33 + 0.33 * tilt / 60;
  const double ro = 0.705 + k, ri = 0.05 + k;
  const int start0 = positiveMod360(vrToInt(90 - pan - span / 2));
  const int start1 = positiveMod360(vrToInt(90 - pan - 80));
  std::vector<float> pts;
  pts.reserve(300);
  for (int i = 0; i < 50; ++i) {
    double a = (start0 + i * span / 50) * degToRad;
    pts.push_back(static_cast<float>(ro * std::cos(a) * aspect) - 0.333333f);
    pts.push_back(static_cast<float>(ro * std::sin(a)) + 0.337333f);
    pts.push_back(0);
  }
  for (int j = 0; j < 50; ++j) {
    // A positive inner radius is walked backwards so that the loop closes without crossing itself.
    // A negative one puts the points on the opposite side, so walking forwards continues the
    // circle: with pan 0 at 16:9 the outer arc starts at 10 degrees and ends near 167, and the
    // inner one goes on from 190.
    double a = (start1 + (ri > 0 ? 49 - j : j) * 3.2) * degToRad;
    pts.push_back(static_cast<float>(ri * std::cos(a) * aspect) - 0.333333f);
    pts.push_back(static_cast<float>(ri * std::sin(a)) + 0.337333f);
    pts.push_back(0);
  }
  return pts;
}

// Where the selected upper view of shape 9 looks, drawn on the panorama band.
std::vector<float> footprint(double aspect, double pan, double tilt, double fov) {
  // Pan 0 gives e = 180 and cx = 0, the middle of the band, which agrees with the pan that
  // Panomira_LinkedNavigation() computes for a touch there.
  const int e = positiveMod360(vrToInt(pan - 90 - 90));
  const double cx = e * 2.0 / 360 - 1;
  // The rectangle grows with the field of view: g is 0.7 at fov 5 and 1.0 at fov 40.
  const double g = 0.7 + 0.30000000000000004 * (fov - 5) / 35;
  const double w = 90 / aspect * 2 / 360 * 1.5 * g;
  const double hgt = 0.6666666666666666 * 1.2 * g;
  const double f = -0.4 + 0.050000000000000044 * (fov - 5) / 35;
  const double t1 = -0.1 + 0.1 * (fov - 5) / 35;
  // The centre rises with tilt, from f below the band's middle at tilt 0 to t1 at tilt 50. With
  // fov 40 that is from -1.017 to -0.667.
  const double cy = -0.33333333333333337 - 0.6666666666666666 / 2 + tilt * (t1 - f) / 50 + f;
  return {static_cast<float>(cx - w / 2), static_cast<float>(cy + hgt / 2), 0,
          static_cast<float>(cx + w / 2), static_cast<float>(cy + hgt / 2), 0,
          static_cast<float>(cx + w / 2), static_cast<float>(cy - hgt / 2), 0,
          static_cast<float>(cx - w / 2), static_cast<float>(cy - hgt / 2), 0};
}

bool finiteAngles(double a, double b, double c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }
}  // namespace

// Returns 1 when the gesture has been used up and 0 when the caller should pass it to the touched
// view. Two views matter here: selectedSubView is the one under the finger, while
// getSelectedView() names the one being aimed. The handle must not be null.
int Panomira_LinkedNavigation(PanomiraHandle* h, int autoAdjust, float x, float y) {
  PanomiraModelOps* m = h->model;
  if (!m || !m->getShape || !m->getSelectedView || !m->getViewAngles) return 0;
  const int shape = m->getShape(m);
  const bool largeView = shape == 8 && h->selectedSubView == 0;
  const bool band = shape == 9 && h->selectedSubView > 1;
  if (!largeView && !band) return 0;
  const int i = m->getSelectedView(m);
  if (i < 0 || i >= kPanomiraSubViews) return 0;
  PanomiraSubViewOps* sv = h->subViews[i];
  if (!sv || !sv->setLinkedView || !sv->autoAdjust) return 0;
  if (autoAdjust) {
    sv->autoAdjust(sv);
    return 1;
  }
  double fov = 0, spin = 0;
  m->getViewAngles(m, i, nullptr, nullptr, &fov, &spin);
  double pan, tilt;
  if (largeView) {
    const int W2 = h->backingWidth * 2 / 3, H2 = h->backingHeight * 2 / 3;
    const double cx = W2 / 2, cy = H2 / 2;
    const double angle = std::atan2(y - cy, x - cx);
    const double dist = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
    const double r = std::min(W2 / 2, H2 / 2);
    if (r <= 0) return 1;
    // Distance from the centre becomes tilt, 60 at half the radius and 90 from three quarters
    // outwards. On a 1920 by 1080 surface the centre is (640, 360) and the radius 360, so a touch
    // at (640, 180) gives tilt 60 and, through the next line, pan 0.
    tilt = std::clamp(60 * dist / (r / 2), 0.0, 90.0);
    pan = angle * 180 / M_PI + 90;
  } else {
    if (h->backingWidth <= 0 || h->backingHeight / 3 <= 0) return 1;
    pan = x * 360.0 / h->backingWidth + 180;
    // The band's bottom edge gives tilt 5 and its top edge 90 - fov: with fov 40 and height 1080,
    // y = 1080 gives 5 and y = 720 gives 50.
    tilt = 5 + (90 - fov - 5) * (h->backingHeight - y) / (h->backingHeight / 3);
  }
  sv->setLinkedView(sv, pan, tilt, fov, spin);
  return 1;
}

void Panomira_DrawOverlays(PanomiraHandle* h) {
  PanomiraModelOps* m = h->model;
  if (!m || !m->getSelectedView || !m->getShape) return;
  const int shape = m->getShape(m);
  const int sel = m->getSelectedView(m);
  // View 0 of shape 8 and the band of shape 9 get no outline; they are where the selected view's
  // direction is drawn instead.
  const bool framed = (shape == 7 && sel >= 0 && sel < 4) || (shape == 10 && sel >= 0 && sel < 3) ||
                      (shape == 8 && sel > 0 && sel < 6) || (shape == 9 && sel >= 0 && sel < 2);
  if (!framed) return;
  const Frame* f = findFrame(shape, sel);
  if (!f) return;
  const float loop[12] = {f->left, f->top, 0, f->right, f->top, 0, f->right, f->bottom, 0, f->left, f->bottom, 0};
  VrOutline(h, loop, 4, kRed);
  if (!m->getViewAngles || h->backingWidth <= 0 || h->backingHeight <= 0) return;
  double pan = 0, tilt = 0, fov = 0;
  m->getViewAngles(m, sel, &pan, &tilt, &fov, nullptr);
  // A NaN or infinite angle would otherwise spread into the vertices.
  if (!finiteAngles(pan, tilt, fov)) return;
  if (shape == 8) {
    const double aspect = static_cast<double>(h->backingHeight) / h->backingWidth;
    std::vector<float> pts = fan(aspect, pan, tilt);
    // The count must match the 100 points that fan() builds.
    VrOutline(h, pts.data(), 100, kRed);
  } else if (shape == 9) {
    const int num = h->backingHeight * 2 / 3, den = h->backingWidth / 2;
    // Integer division can give zero for a tiny surface even though both sizes are positive, and
    // footprint() divides by this ratio.
    if (num <= 0 || den <= 0) return;
    std::vector<float> pts = footprint(static_cast<double>(num) / den, pan, tilt, fov);
    VrOutline(h, pts.data(), 4, kRed);
  }
}

extern "C" {

void Panomira_TouchBegan(VRHANDLE handle, float x, float y) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  if (h->model && h->model->hitTest) {
    h->selectedSubView = h->model->hitTest(h->model, vrToInt(x), vrToInt(y));
    // When linked navigation takes the touch, the view under the finger gets no touchBegan.
    if (Panomira_LinkedNavigation(h, 0, x, y)) return;
  } else {
    h->selectedSubView = 0;
  }
  PanomiraSubViewOps* sv = selected(h);
  if (sv && sv->touchBegan) sv->touchBegan(sv, x, y);
}

void Panomira_TouchMoved(VRHANDLE handle, float x, float y) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  if (Panomira_LinkedNavigation(h, 0, x, y)) return;
  PanomiraSubViewOps* sv = selected(h);
  if (sv && sv->touchMoved) sv->touchMoved(sv, x, y);
}

void Panomira_TouchEnded(VRHANDLE handle, float x, float y) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  PanomiraSubViewOps* sv = selected(h);
  if (sv && sv->touchEnded) sv->touchEnded(sv, x, y);
}

void Panomira_TouchFling(VRHANDLE handle, float vx, float vy) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  PanomiraSubViewOps* sv = selected(h);
  if (sv && sv->fling) sv->fling(sv, vx, vy);
}

void Panomira_Pinch(VRHANDLE handle, float scale) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  PanomiraSubViewOps* sv = selected(h);
  if (sv && sv->pinch) sv->pinch(sv, scale);
}

void Panomira_AutoAdjust(VRHANDLE handle) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  // The position is not read in this mode, so zeros will do.
  if (Panomira_LinkedNavigation(h, 1, 0, 0)) return;
  PanomiraSubViewOps* sv = selected(h);
  if (sv && sv->autoAdjust) sv->autoAdjust(sv);
}

void Panomira_DisplayRect(VRHANDLE handle, int x0, int y0, int x1, int y1, unsigned w, unsigned h) {
  VrLog("Panomira_DisplayRect(x0: %d, y0: %d, x1: %d, y1: %d, w: %d, h:%d)", x0, y0, x1, y1, static_cast<int>(w),
        static_cast<int>(h));
  PanomiraHandle* p = checkVRHandle(handle);
  if (!p) {
    VrLog("Panomira_DisplayRect Error, handle is NULL!");
    return;
  }
  if (x0 >= x1 || y0 >= y1) {
    VrLog("Panomira_DisplayRect, point info error!");
    return;
  }
  if (p->type != 0) {
    VrLog("current type is not support -> [%d]!", static_cast<int>(p->type));
    return;
  }
  // The shape is set to 0 before the rectangle is handed on; empty or reversed rectangles have
  // already been turned away above.
  if (Panomira_GetShape(p) != 0) Panomira_SetShape(p, 0);
  PanomiraSubViewOps* sv = selected(p);
  if (sv && sv->displayRect) sv->displayRect(sv, x0, y0, x1, y1, static_cast<int>(w), static_cast<int>(h));
}

}  // extern "C"
