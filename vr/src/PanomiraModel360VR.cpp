// The 360-degree model: the fisheye picture on a sphere, cylinder or unrolled strip, seen
// through up to six cameras; the mount orients the sphere and bounds the cameras. A shape
// change morphs the geometry and the camera of view 0 over 30 frames.
#include <algorithm>
#include <cmath>

#include "ModelSlots.h"
#include "vr/FishEyeConfig.h"
#include "vr/Matrix4.h"
#include "vr/PanomiraModel.h"
#include "vr/VrDraw.h"
#include "vr/VrLog.h"

namespace {
constexpr int kViews = 6;
constexpr int kMounts = 4;
constexpr int kShapes = 11;
constexpr int kMorphSteps = 30;
// drawView divides strip pan by 100, so this is 2π model units times 100.
constexpr double kStripTurn = 628.3185307179587;  // one full turn of the strip, in pan units

struct Camera {
  double pan = 0, spin = 0, scale = 1.0, tilt = 0, elevation = 0, fov = 180;
};

struct MorphCamera {
  double pan = 0, spin = 0, tilt = 0, elevation = 0, fov = 0;
};

// Maps a from the range a0..a1 onto b0..b1 in a straight line. Nothing is clamped, so inputs
// outside the range extrapolate, and a0 must differ from a1. lerp(65, 90, -1, 40, 0.12) is halfway
// and gives -0.44.
double lerp(double a, double a0, double b0, double a1, double b1) { return b0 + (b1 - b0) * (a - a0) / (a1 - a0); }

class PanomiraModel360VR {
 public:
  PanomiraModel360VR(PanomiraModelOps* ops, FishEyeConfig* lens) : ops_(ops), lens_(lens) {}

  void reset() {
    mount_ = 0;
    for (auto& c : views_) {
      c = Camera{};
      applyDefaults(c);
    }
  }

  void resetView() {
    for (auto& c : views_) applyDefaults(c);
  }

  // The table pointer is copied first because ops_ is gone once the object is deleted. Geometry is
  // released by hand; lens_ is not freed here.
  void destroy() {
    releaseVertices();
    PanomiraModelOps* ops = ops_;
    delete this;
    delete ops;
  }

  void setMount(int m) {
    if (m < 0 || m >= kMounts) return;  // only mounts with geometry are taken
    if (m == mount_) return;
    mount_ = m;
    shape_ = 0;
  }
  int getMount() { return mount_; }

  // On mount 0 a change starts a morph from the old shape, except that shapes 8 and 9 appear at
  // once. On mount 1 view 0 is first put in a fixed pose, then the geometry morphs. Mounts 2 and 3
  // keep their shape.
  void setShape(int s) {
    if (s < 0 || s >= kShapes) return;  // only shapes with geometry are taken
    if (s == shape_) return;
    if (mount_ == 0) {
      if (s == 8) {
        // Equal ends make isAnimating false whatever the step counter says, so this layout shows
        // without a morph.
        fromShape_ = toShape_ = 8;
        selectedView_ = 1;
      } else if (s == 9) {
        fromShape_ = toShape_ = 9;
        selectedView_ = 0;
      } else {
        morphStep_ = 0;
        fromShape_ = shape_;
        toShape_ = s;
        MorphCamera start = morphOf(views_[0]);
        // drawView turns shape 1 by -pan and shape 2 by +pan. Negating the start keeps the old
        // heading on the first morph frame: pan 90 in shape 1 and pan -90 in shape 2 are both a
        // turn of -90.
        if ((shape_ == 1 && s == 2) || (shape_ == 2 && s == 1)) start.pan = -start.pan;
        // Strip pan is a distance, not an angle, so the old heading cannot carry over and the
        // morph starts at 0.
        if (s == 5) start.pan = 0;
        morphStart_ = morphCamera_ = start;
        selectedView_ = 0;
      }
      // Assigned last, because the morph start and the pan test above need the old shape.
      shape_ = s;
    } else if (mount_ == 1) {
      morphStep_ = 0;
      fromShape_ = shape_;
      toShape_ = s;
      Camera& v0 = views_[0];
      v0.pan = 90, v0.spin = 0, v0.tilt = 90, v0.elevation = 0, v0.fov = 90;
      morphStart_ = morphCamera_ = morphOf(v0);
      shape_ = s;
    }
  }
  int getShape() { return shape_; }

  void setViewport(int width, int height) {
    ops_->viewWidth = width;
    ops_->viewHeight = height;
  }
  int reserved() { return 0; }
  double getTextureScale() { return ops_->textureScale; }

  // Each call moves a morph on by one step, so its length is counted in calls, not in time. Steps
  // 1 to 29 return a blend and the 30th call returns the plain target geometry. The set stays
  // owned by this object. Its triangle count is kept for drawSelf, which therefore has to come
  // after a build.
  VertexSet* buildVertices() {
    if (morphStep_ < kMorphSteps) morphStep_ += 1;
    VertexSet* result;
    if (!isAnimating()) {
      result = geometry(mount_, shape_);
      // The blend buffer exists for a morph only; drawView also tests it before it uses the morph
      // camera.
      VertexSet_Free(blendSet_);
      blendSet_ = nullptr;
    } else {
      result = blend(geometry(mount_, fromShape_), geometry(mount_, toShape_));
      const Camera& v0 = views_[0];
      const double f = static_cast<double>(morphStep_) / kMorphSteps;
      // The end point is read live from view 0, so angles set during a morph are still reached
      // smoothly. From pan 0 to 90, step 15 gives 45.
      morphCamera_.pan = morphStart_.pan + (v0.pan - morphStart_.pan) * f;
      morphCamera_.spin = morphStart_.spin + (v0.spin - morphStart_.spin) * f;
      morphCamera_.tilt = morphStart_.tilt + (v0.tilt - morphStart_.tilt) * f;
      morphCamera_.elevation = morphStart_.elevation + (v0.elevation - morphStart_.elevation) * f;
      morphCamera_.fov = morphStart_.fov + (v0.fov - morphStart_.fov) * f;
    }
    if (result) triangleCount_ = result->triangleCount;
    return result;
  }

  void releaseVertices() {
    for (auto& row : cache_)
      for (auto& c : row) {
        VertexSet_Free(c);
        c = nullptr;
      }
    VertexSet_Free(blendSet_);
    blendSet_ = nullptr;
  }

  // Viewports count y from the bottom while hitTest counts it from the top; the cells here and the
  // regions there have to change together. Shape 5 and the default case draw into the current
  // viewport.
  void drawSelf(unsigned mvp, unsigned offset) {
    const int s = getScreenScale();
    const int W = ops_->viewWidth, H = ops_->viewHeight;
    if (W <= 0 || H <= 0) return;
    switch (shape_) {
      case 5:
        drawStrip(0, W, H, mvp, offset);
        break;
      case 6: {
        // Copied before the first drawStrip, which overwrites the pan of view 0. The lower strip
        // gets its half-turn offset inside drawStrip.
        views_[1].pan = views_[0].pan;
        views_[1].tilt = views_[0].tilt;
        views_[1].fov = views_[0].fov;
        const int w = s * W, h = s * (H / 2);
        VrDraw_Viewport(0, h, w, h);
        drawStrip(0, w, h, mvp, offset);
        VrDraw_Viewport(0, 0, w, h);
        drawStrip(1, w, h, mvp, offset);
        break;
      }
      case 7: {
        const int w = s * (W / 2), h = s * (H / 2);
        const int cells[4][2] = {{0, h}, {w, h}, {0, 0}, {w, 0}};
        for (int v = 0; v < 4; ++v) {
          VrDraw_Viewport(cells[v][0], cells[v][1], w, h);
          drawView(v, 0, mvp, offset, triangleCount_);
        }
        break;
      }
      case 8: {
        VrDraw_Viewport(0, s * (H / 3), s * (W * 2 / 3), s * (H * 2 / 3));
        drawView(0, 0, mvp, offset, triangleCount_);
        const int cw = s * (W / 3), ch = s * (H / 3);
        // In a 900 by 600 view with s = 1, the large view takes 600 by 400 at (0, 200). The 300 by
        // 200 cells run down the right side from (600, 400), then leftwards along the bottom to
        // (0, 0).
        const int cells[5][2] = {{2 * cw, 2 * ch}, {2 * cw, ch}, {2 * cw, 0}, {cw, 0}, {0, 0}};
        for (int v = 1; v <= 5; ++v) {
          VrDraw_Viewport(cells[v - 1][0], cells[v - 1][1], cw, ch);
          drawView(v, 0, mvp, offset, triangleCount_);
        }
        break;
      }
      case 9: {
        const int w = s * (W / 2), h = s * (H * 2 / 3);
        VrDraw_Viewport(0, s * (H / 3), w, h);
        drawView(0, 0, mvp, offset, triangleCount_);
        VrDraw_Viewport(s * (W / 2), s * (H / 3), w, h);
        drawView(1, 0, mvp, offset, triangleCount_);
        break;
      }
      default:
        drawView(0, 0, mvp, offset, triangleCount_);
        break;
    }
  }

  int getExtraPassCount() { return shape_ == 9 ? 1 : 0; }

  VertexSet* buildExtraVertices(int pass) {
    if (pass != 0 || shape_ != 9) return nullptr;
    return geometry(mount_, 5);
  }

  void drawExtra(int pass, unsigned mvp, unsigned offset) {
    if (pass != 0 || shape_ != 9) return;
    const int s = getScreenScale();
    const int W = ops_->viewWidth, H = ops_->viewHeight;
    if (W <= 0 || H <= 0) return;
    VertexSet* band = geometry(mount_, 5);
    VrDraw_Viewport(0, 0, s * W, s * (H / 3));
    // Index 2 selects the fixed band camera in drawView. The count comes from the strip itself
    // because triangleCount_ describes the sphere; a missing strip draws zero triangles.
    drawView(2, 0, mvp, offset, band ? band->triangleCount : 0);
  }

  void setViewAngles(int i, double pan, double tilt, double fov, double spin, double elevation) {
    if (i < 0 || i >= kViews) return;
    Camera& c = views_[i];
    c.pan = pan, c.tilt = tilt, c.fov = fov, c.spin = spin, c.elevation = elevation;
    clamp(c);
  }

  void getViewAngles(int i, double* pan, double* tilt, double* fov, double* spin) {
    if (i < 0 || i >= kViews) return;
    const Camera& c = views_[i];
    if (pan) *pan = c.pan;
    if (tilt) *tilt = c.tilt;
    if (fov) *fov = c.fov;
    if (spin) *spin = c.spin;
  }

  int isAnimating() { return fromShape_ != toShape_ && morphStep_ < kMorphSteps; }

  // More than a query: the hit view also becomes the selected one, apart from the exceptions
  // below. For shape 8 at 900 by 600, the point (700, 100) lies right of 600 and above 200, so it
  // is view 1. Other mounts return 0 and leave the selection alone.
  int hitTest(int x, int y) {
    if (mount_ != 0) return 0;
    const int W = ops_->viewWidth, H = ops_->viewHeight;
    int v = 0;
    if (shape_ == 7) {
      v = (y >= H / 2 ? 2 : 0) + (x >= W / 2 ? 1 : 0);
    } else if (shape_ == 8) {
      if (y < H * 2 / 3) {
        if (x < W * 2 / 3) v = 0;
        else v = y < H / 3 ? 1 : 2;
      } else {
        v = x < W / 3 ? 5 : (x < 2 * (W / 3) ? 4 : 3);
      }
    } else if (shape_ == 9) {
      v = y < H * 2 / 3 ? (x >= W / 2 ? 1 : 0) : 2;
    }
    // The large view of shape 8 and the band of shape 9 steer the selected view instead.
    if (!((shape_ == 8 && v == 0) || (shape_ == 9 && v == 2))) selectedView_ = v;
    return v;
  }
  int getSelectedView() { return selectedView_; }

 private:
  static MorphCamera morphOf(const Camera& c) { return MorphCamera{c.pan, c.spin, c.tilt, c.elevation, c.fov}; }

  // The clamp at the end completes the defaults: shapes 7, 8 and 9 on mount 0 are given a fov of
  // 90 here and leave with 40.
  void applyDefaults(Camera& c) const {
    c.pan = 90;
    c.fov = 90;
    if (mount_ == 0) {
      if (shape_ == 1) {
        c.tilt = 75;
        c.spin = 0;
      } else if (shape_ == 2) {
        c.tilt = -75;
        c.spin = 0;
      } else if (shape_ == 5) {
        c.pan = 0;
      } else {
        c.tilt = 0;
      }
    } else if (mount_ == 1 || mount_ == 2) {
      c.tilt = 90;
    } else if (mount_ == 3) {
      c.tilt = -90;
    }
    c.spin = 0;
    c.elevation = 0;
    clamp(c);
  }

  // applyLimits in PanomiraSubView360 keeps closely matching ranges for the camera it pushes here.
  // Change a range in both places, or the gesture camera and the drawn one drift apart.
  void clamp(Camera& c) const {
    if (mount_ == 2 || mount_ == 3) {
      c.pan = std::clamp(c.pan, 0.0, 180.0);
      c.tilt = std::clamp(c.tilt, 0.0, 180.0);
      c.fov = std::clamp(c.fov, 5.0, 90.0);
      return;
    }
    if (mount_ == 1) {
      c.tilt = std::clamp(c.tilt, 0.0, 90.0);
      c.fov = shape_ == 5 ? 90 : std::clamp(c.fov, 5.0, 90.0);
      return;
    }
    switch (shape_) {
      case 1:
        c.tilt = std::clamp(c.tilt, 60.0, 100.0);
        c.fov = 90;
        c.spin = 0;
        break;
      case 2:
        c.tilt = std::clamp(c.tilt, -100.0, -60.0);
        c.fov = 90;
        c.spin = 0;
        break;
      case 3:
        c.tilt = std::clamp(c.tilt, -45.0, 45.0);
        c.fov = 90;
        break;
      case 4:
        c.tilt = std::clamp(c.tilt, -10.0, 10.0);
        c.fov = 90;
        break;
      case 7: case 8: case 9:
        c.tilt = std::clamp(c.tilt, 0.0, 90.0);
        c.fov = std::clamp(c.fov, 5.0, 40.0);
        break;
      default:
        c.tilt = std::clamp(c.tilt, 0.0, 90.0);
        c.fov = std::clamp(c.fov, 5.0, 90.0);
        break;
    }
  }

  // Builds a shape on first use. slot is a reference into the cache, so the assignment stores the
  // set; if it stays null, the next call tries again. Callers must not free the result.
  VertexSet* geometry(int mount, int shape) {
    if (mount < 0 || mount >= kMounts || shape < 0 || shape >= kShapes) return nullptr;
    // On mount 0 these layouts show the same sphere several times, so they share the slot of shape
    // 0.
    if (mount == 0 && (shape == 7 || shape == 8 || shape == 9)) shape = 0;
    VertexSet*& slot = cache_[mount][shape];
    if (!slot) {
      GridMesh* mesh = GridMesh_Create_360VR(lens_, mount, shape);
      slot = VertexSet_FromMesh(mesh, true);
      GridMesh_Free(mesh);
    }
    return slot;
  }

  // Moves float k of one shape towards float k of the other, so both meshes must list matching
  // vertices in the same order. The result takes its size and texture coordinates from the target;
  // floats past the end of a shorter source become 0. A triangle needs 9 floats, three corners of
  // three coordinates.
  VertexSet* blend(const VertexSet* from, const VertexSet* to) {
    if (!to) return nullptr;
    if (!from) return const_cast<VertexSet*>(to);
    const int n = to->triangleCount;
    if (!blendSet_ || blendSet_->triangleCount != n) {
      VertexSet_Free(blendSet_);
      blendSet_ = new VertexSet;
      blendSet_->triangleCount = n;
      blendSet_->texCoords = to->texCoords;
      blendSet_->positions.resize(static_cast<size_t>(n) * 9);
    }
    const size_t fromFloats = static_cast<size_t>(from->triangleCount) * 9;
    const double f = static_cast<double>(morphStep_) / kMorphSteps;
    for (size_t k = 0; k < blendSet_->positions.size(); ++k)
      blendSet_->positions[k] =
          k < fromFloats ? static_cast<float>(from->positions[k] + (to->positions[k] - from->positions[k]) * f) : 0.0f;
    return blendSet_;
  }

  // Shapes 5 and 6: the unrolled strip wraps around, so a view near the seam draws it twice.
  void drawStrip(int v, int w, int h, unsigned mvp, unsigned offset) {
    // The pan is replaced below by a shifted drawing position, so the view needs a fresh
    // setViewAngles before its next draw.
    Camera& c = views_[v];
    // Converting a double outside the range of long is undefined, and long may have 32 bits, hence
    // the limit of 1e9 before the cast. A NaN or infinite pan counts as 0. View 1 sits half a
    // turn, 314 units, ahead.
    long p = static_cast<long>(std::isfinite(c.pan) ? std::trunc(std::clamp(c.pan, -1e9, 1e9)) : 0) +
             (static_cast<long>(v) * 628) / 2;
    p %= 628;
    if (p < 0) p += 628;
    // m is the visible width in pan units, about 355.6 at 1600 by 900. Pan 100 then gives p = 100
    // and a drawing pan of -77; as p is below m, a second copy follows one turn further on.
    const double m = 2.0 * w / h * 100;
    c.pan = std::trunc(p - m / 2);
    drawView(v, 0, mvp, offset, triangleCount_);
    if (p < m && !isAnimating()) drawView(v, kStripTurn, mvp, offset, triangleCount_);
  }

  void drawView(int v, double extraPan, unsigned mvp, unsigned offset, int count) {
    const Camera& c = views_[v];
    const int W = ops_->viewWidth, H = ops_->viewHeight;
    double pan = c.pan + extraPan, spin = c.spin, tilt = c.tilt, elevation = c.elevation, fov = c.fov;
    double camZ = -1, sx = 1, sy = 1;
    if (shape_ == 8 && v == 0) {
      pan = spin = tilt = elevation = 0;
      // 91 lies just past the zoom ramp below, so lerp extrapolates camZ to about -1.02, slightly
      // further out than at 90.
      fov = 91;
    } else if (shape_ == 9 && v >= 2) {
      pan = kStripTurn / 2;
      spin = tilt = elevation = 0;
      fov = 90;
      // Squeezes the whole turn into the width of the view: at 1600 by 900 the factor is 355.6 /
      // 628.3, about 0.57.
      sx = (2.0 * W / H * 100) / kStripTurn;
      sy = 1.21;
    }
    if (isAnimating() && blendSet_) {
      double e = extraPan;
      // The four views share the morph camera, spread by 0, 90, 180 and 270 degrees, the headings
      // PanomiraSubView360 gives them in setShape.
      if (shape_ == 7) e = v * 90;
      pan = morphCamera_.pan + e;
      spin = morphCamera_.spin;
      tilt = morphCamera_.tilt;
      elevation = morphCamera_.elevation;
      fov = morphCamera_.fov;
    }
    Matrix4 m;
    Matrix_LoadIdentity(&m);
    const bool ball = shape_ == 0 || shape_ == 7 || shape_ == 8 || (shape_ == 9 && v < 2);
    const bool strip = shape_ == 5 || shape_ == 6 || (shape_ == 9 && v >= 2);
    if (mount_ == 1) {
      if (shape_ != 5) {
        Matrix_RotateZ(&m, spin);
        Matrix_RotateX(&m, elevation - 90);
        Matrix_RotateZ(&m, 90 - pan);
        Matrix_RotateX(&m, tilt);
      }
    } else if (mount_ == 2) {
      Matrix_RotateZ(&m, spin - 180);
      Matrix_RotateX(&m, elevation - 90);
      Matrix_RotateZ(&m, 90 - pan);
      Matrix_RotateX(&m, tilt);
    } else if (mount_ == 3) {
      Matrix_RotateZ(&m, spin);
      Matrix_RotateZ(&m, 90 - pan);
      Matrix_RotateX(&m, tilt);
    } else if (mount_ == 0) {
      if (ball) {
        // Zooming out past 40 degrees pulls the camera back through the sphere's centre
        // instead of widening the projection.
        double t;
        // Both branches meet at 40 with camZ 0.12, tilt offset 17, factor 59.5 and a 90-degree
        // projection, so the zoom does not jump there. Change an end value in both branches
        // together. At fov 65 camZ is -0.44 and the offset 8.5; at fov 5 the projection has
        // narrowed to 55.
        if (fov > 40) {
          camZ = lerp(fov, 90, -1, 40, 0.12);
          tilt += lerp(fov, 90, 0, 40, 17);
          t = lerp(fov, 90, 90, 40, 59.5);
          fov = 90;
        } else {
          camZ = 0.12;
          tilt += lerp(fov, 40, 17, 5, -13);
          t = lerp(fov, 40, 59.5, 5, 75.5);
          fov = 50 + fov;
        }
        // At fov 40 a tilt of 50 becomes (50 + 17) * 59.5 / 90, about 44.3 degrees.
        tilt = tilt * t / 90;
        Matrix_RotateZ(&m, spin);
        Matrix_RotateZ(&m, 90 - pan);
        Matrix_RotateX(&m, -tilt);
      } else if (shape_ == 1) {
        Matrix_RotateZ(&m, spin);
        Matrix_RotateZ(&m, -pan);
        Matrix_RotateX(&m, tilt);
        Matrix_Translate(&m, 0, -0.2, 0.55);
      } else if (shape_ == 2) {
        Matrix_RotateZ(&m, spin);
        Matrix_RotateZ(&m, pan);
        Matrix_RotateX(&m, tilt);
        Matrix_Translate(&m, 0, 0.2, 0.55);
      } else if (shape_ == 3) {
        Matrix_RotateY(&m, pan);
        Matrix_RotateX(&m, tilt);
        Matrix_Translate(&m, 0, 0, 1.2);
      } else if (strip) {
        Matrix_Translate(&m, -pan / 100, 0, 0);
      } else if (shape_ == 4) {
        Matrix_RotateY(&m, -pan);
        Matrix_RotateX(&m, -tilt);
        Matrix_Translate(&m, 0, 0, -1.2);
      }
    }
    Matrix_Scale(&m, sx, sy, -1);
    Matrix_Translate(&m, 0, 0, camZ);
    const double lo = std::min(W, H), hi = std::max(W, H);
    Matrix_Perspective(&m, fov, kVrNear, kVrFar, W, H, lo / hi);
    VrDraw_UploadMvp(mvp, m);
    VrDraw_Uniform1f(offset, 0);
    VrDraw_Triangles(count * 3);
  }

  PanomiraModelOps* ops_;
  // Read whenever a shape is first built, which can be long after creation, so it has to outlive
  // the model.
  FishEyeConfig* lens_;
  int mount_ = 0, shape_ = 0;
  Camera views_[kViews];
  int triangleCount_ = 0;
  VertexSet* cache_[kMounts][kShapes] = {};
  int fromShape_ = 0, toShape_ = 0, morphStep_ = 0;
  VertexSet* blendSet_ = nullptr;
  MorphCamera morphStart_, morphCamera_;
  int selectedView_ = 0;
};
}  // namespace

PanomiraModelOps* PanomiraModel360VR_Create(FishEyeConfig* lens) {
  using M = PanomiraModel360VR;
  auto* ops = new PanomiraModelOps;
  ops->state = new M(ops, lens);
  ops->reset = VR_SLOT(M, reset);
  ops->destroy = VR_SLOT(M, destroy);
  ops->setMount = VR_SLOT(M, setMount);
  ops->getMount = VR_SLOT(M, getMount);
  ops->setShape = VR_SLOT(M, setShape);
  ops->getShape = VR_SLOT(M, getShape);
  ops->setViewport = VR_SLOT(M, setViewport);
  ops->reserved = VR_SLOT(M, reserved);
  ops->getTextureScale = VR_SLOT(M, getTextureScale);
  ops->buildVertices = VR_SLOT(M, buildVertices);
  ops->releaseVertices = VR_SLOT(M, releaseVertices);
  ops->drawSelf = VR_SLOT(M, drawSelf);
  ops->getExtraPassCount = VR_SLOT(M, getExtraPassCount);
  ops->buildExtraVertices = VR_SLOT(M, buildExtraVertices);
  ops->drawExtra = VR_SLOT(M, drawExtra);
  ops->resetView = VR_SLOT(M, resetView);
  ops->setViewAngles = VR_SLOT(M, setViewAngles);
  ops->getViewAngles = VR_SLOT(M, getViewAngles);
  ops->isAnimating = VR_SLOT(M, isAnimating);
  ops->hitTest = VR_SLOT(M, hitTest);
  ops->getSelectedView = VR_SLOT(M, getSelectedView);
  return ops;
}
