// The 180-degree model: one of four draw modes in one, four (2 x 2) or three views, with a
// short morph between the disc and the panorama when the shape changes.
#include <algorithm>

#include "ModelSlots.h"
#include "vr/FishEyeConfig.h"
#include "vr/Matrix4.h"
#include "vr/PanomiraModel.h"
#include "vr/VrDraw.h"
#include "vr/VrLog.h"

namespace {
// Keeps one cached vertex set per draw mode and draws it once per view, each view with its own
// camera. A shape selects a draw mode and starts a morph from the old mode to the new one. While
// the morph runs, each buildVertices call moves it one step and returns a blended set, then the
// target set itself. buildVertices also stores the depth and lens offset that drawView uses, so it
// has to run before drawSelf. Returned sets still belong to the model.
constexpr int kViews = 6;
constexpr int kModes = 4;

class PanomiraModel180VR {
 public:
  PanomiraModel180VR(PanomiraModelOps* ops, FishEyeConfig* lens) : ops_(ops), lens_(lens) {}

  void reset() {
    drawMode_ = 0;
    resetView();
    selectedView_ = 0;
    offsetX_ = offsetY_ = 0;
    clearMorph();
    VertexSet_Free(blendSet_);
    blendSet_ = nullptr;
  }

  void resetView() {
    for (auto& v : views_) v = Camera{};
  }

  // delete this ends access to the members, so ops_ is copied first. The table goes too, and the
  // caller must not touch it afterwards.
  void destroy() {
    VertexSet_Free(blendSet_);
    blendSet_ = nullptr;
    releaseVertices();
    PanomiraModelOps* ops = ops_;
    delete this;
    delete ops;
  }

  void setShape(int s) {
    int mode = modeOfShape(s);
    if (mode < 0) return;  // shapes without a draw mode leave the model as it is
    int old = drawMode_;
    // setDrawMode clears all morph state, so the old mode is read before it and the transition
    // starts after it. Shape 0 to 5 gives modes 0 to 1 in 20 steps; 7 to 10 stays in mode 3 and
    // does not animate.
    setDrawMode(mode);
    startTransition(old, mode, 1, 20);
    shape_ = s;
  }
  int getShape() { return shape_; }

  void setDrawMode(int mode) {
    transitionActive_ = 0;
    drawMode_ = mode;
    clearMorph();
  }

  void startTransition(int from, int to, int step, int steps) {
    if (from != fromMode_ || to != toMode_ || step != step_ || steps != steps_) {
      fromMode_ = from, toMode_ = to, step_ = step, steps_ = steps;
      needsBlend_ = 1;
    }
    transitionActive_ = 1;
  }

  void setViewport(int width, int height) {
    ops_->viewWidth = width;
    ops_->viewHeight = height;
  }
  int reserved() { return 0; }
  double getTextureScale() { return ops_->textureScale; }

  VertexSet* buildVertices() {
    VertexSet* result = nullptr;
    if (isAnimating()) {
      VertexSet* from = vertices(fromMode_);
      VertexSet* to = vertices(toMode_);
      if (shape_ == 7 || shape_ == 10 || fromMode_ == 2 || toMode_ == 2) {
        // The cylinder and the split shapes do not blend: jump straight there.
        needsBlend_ = 0;
        transitionActive_ = 0;
        result = to;
      } else {
        // With 20 steps, step_ starts at 1 and the first frame is 1/20 of the way. The 18th call
        // returns 18/20; the 19th raises step_ to 20, ends the morph and returns the target set.
        if (needsBlend_ || !blendSet_) {
          if (from && to) {
            blend(from, to);
            needsBlend_ = 0;
          } else {
            VrLog("----------------> error pCtxtFrom = %p, pCtxtTo = %p", static_cast<void*>(from),
                  static_cast<void*>(to));
          }
        }
        result = blendSet_;
        step_ += 1;
        if (step_ < steps_) {
          needsBlend_ = 1;
        } else {
          needsBlend_ = 0;
          transitionActive_ = 0;
          result = to;
        }
      }
    } else {
      result = vertices(drawMode_);
      if (!result) VrLog("error pCtxt = NULL");
    }
    // The offset is the distance of the lens centre from the image centre as a share of the image
    // size. Width 1000 and centre 450 give (500 - 450) / 1000 = 0.05.
    if (FishEyeConfig_isFecValid(lens_)) {
      double w = lens_->m_Fec_imgWidth, h = lens_->m_Fec_imgHeight;
      offsetX_ = (w / 2 - lens_->m_Fec_xCenter) / w;
      offsetY_ = (h / 2 - lens_->m_Fec_yCenter) / h;
    } else {
      offsetX_ = offsetY_ = 0;
    }
    if (result) depth_ = result->depth;
    return result;
  }

  // Pointers returned earlier by buildVertices dangle after this, which is why the draw clears
  // currentVertices right after the call. The blend set is kept.
  void releaseVertices() {
    for (auto& c : cache_) {
      VertexSet_Free(c);
      c = nullptr;
    }
  }

  void drawSelf(unsigned mvp, unsigned offset) {
    const int s = getScreenScale();
    const int W = ops_->viewWidth, H = ops_->viewHeight;
    if (W <= 0 || H <= 0) return;
    if (shape_ == 7) {
      const int w = W / 2, h = H / 2;
      // GL's y starts at the bottom, so views 0 and 1 form the upper row. In a 400 x 300 view at
      // scale 1 they start at y = 150.
      const int cells[4][2] = {{0, s * h}, {s * w, s * h}, {0, 0}, {s * w, 0}};
      for (int v = 0; v < 4; ++v) {
        VrDraw_Viewport(cells[v][0], cells[v][1], s * w, s * h);
        drawView(v, w, h, mvp, offset);
      }
    } else if (shape_ == 10) {
      // View 0 takes the upper two thirds and views 1 and 2 share the lower third. For 300 x 300
      // at scale 1, view 0 is 300 x 200 at y = 100.
      VrDraw_Viewport(0, s * (H / 3), 2 * s * (W / 2), 2 * s * (H / 3));
      drawView(0, W, 2 * (H / 3), mvp, offset);
      VrDraw_Viewport(0, 0, s * (W / 2), s * (H / 3));
      drawView(1, W / 2, H / 3, mvp, offset);
      VrDraw_Viewport(s * (W / 2), 0, s * (W / 2), s * (H / 3));
      drawView(2, W / 2, H / 3, mvp, offset);
    } else {
      drawView(0, W, H, mvp, offset);
    }
  }

  void setView(int index, double tilt, double pan, double roll, double zoom) {
    if (index < 0 || index >= kViews) return;
    // The braces follow the field order of Camera, zoom first, not the parameter order. Reordering
    // the fields would silently mix up the values.
    views_[index] = Camera{zoom, tilt, pan, roll};
  }
  void getView(int index, double* tilt, double* pan, double* roll, double* zoom) {
    if (index < 0 || index >= kViews) return;
    const Camera& c = views_[index];
    if (tilt) *tilt = c.tilt;
    if (pan) *pan = c.pan;
    if (roll) *roll = c.roll;
    if (zoom) *zoom = c.zoom;
  }

  // Equal modes mean there is nothing to blend, even with the transition flag set.
  int isAnimating() { return transitionActive_ && fromMode_ != toMode_ && steps_ > 0; }

  // Here y counts down from the top, in points, unlike the GL viewports in drawSelf; the view
  // numbers must match theirs. In a 400 x 300 view of shape 7, (250, 200) gives 2 + 1 = 3. The
  // result is also remembered as the selected view.
  int hitTest(int x, int y) {
    const int W = ops_->viewWidth, H = ops_->viewHeight;
    int v = 0;
    if (shape_ == 7) {
      v = (y >= H / 2 ? 2 : 0) + (x >= W / 2 ? 1 : 0);
    } else if (shape_ == 10) {
      if (y < H * 2 / 3) v = 0;
      else v = x < W / 2 ? 1 : 2;
    }
    selectedView_ = v;
    return v;
  }
  int getSelectedView() { return selectedView_; }

 private:
  struct Camera {
    double zoom = 1, tilt = 0, pan = 0, roll = 0;
  };

  static int modeOfShape(int s) {
    switch (s) {
      case 0: return 0;
      case 5: return 1;
      case 3: return 2;
      // Both shapes share one mesh and differ only in how drawSelf splits the view.
      case 7: case 10: return 3;
      default: return -1;
    }
  }

  void clearMorph() {
    transitionActive_ = fromMode_ = toMode_ = step_ = steps_ = needsBlend_ = 0;
  }

  // Builds a mode's set on first use and keeps it until releaseVertices. A failed build stores
  // null, so the next call tries again.
  VertexSet* vertices(int mode) {
    if (mode < 0 || mode >= kModes) {
      VrLog("getVerticesCache() mode is error : %d", mode);
      VrLog("createVertices() mode is error : %d", mode);
      return nullptr;
    }
    if (cache_[mode]) return cache_[mode];
    VrLog("createVertices(%d)", mode);
    GridMesh* mesh = GridMesh_Create_180VR(mode, lens_, ops_->viewWidth, ops_->viewHeight);
    VertexSet* set = VertexSet_FromMesh(mesh, true);
    if (set) {
      triangleCount_ = set->triangleCount;
      // Has to be copied before the mesh is freed below.
      set->depth = mesh->extra;
    }
    GridMesh_Free(mesh);
    cache_[mode] = set;
    return set;
  }

  // Only positions are interpolated; texture coordinates come from the target at once. The
  // smallest size bounds each loop, so sets of different length are not read past their end.
  void blend(const VertexSet* from, const VertexSet* to) {
    if (!blendSet_) {
      blendSet_ = new VertexSet;
      blendSet_->triangleCount = triangleCount_;
      blendSet_->positions.resize(static_cast<size_t>(triangleCount_) * 9);
      blendSet_->texCoords.resize(static_cast<size_t>(triangleCount_) * 6);
    }
    const size_t nPos = std::min({blendSet_->positions.size(), from->positions.size(), to->positions.size()});
    const size_t nTex = std::min(blendSet_->texCoords.size(), to->texCoords.size());
    std::copy(to->texCoords.begin(), to->texCoords.begin() + static_cast<long>(nTex), blendSet_->texCoords.begin());
    // The cast keeps the fraction: in integers 1 / 20 would be 0.
    const double f = static_cast<double>(step_) / steps_;
    for (size_t k = 0; k < nPos; ++k)
      blendSet_->positions[k] = static_cast<float>(from->positions[k] + (to->positions[k] - from->positions[k]) * f);
    blendSet_->depth = to->depth;
  }

  void drawView(int v, int w, int h, unsigned mvp, unsigned offset) {
    const Camera& c = views_[v];
    Matrix4 m;
    Matrix_LoadIdentity(&m);
    Matrix_Scale(&m, 1, 1, -1);
    Matrix_RotateY(&m, 180);
    if (offsetX_ != 0 || offsetY_ != 0) Matrix_Translate(&m, offsetX_, offsetY_, 0);
    switch (drawMode_) {
      case 0:
        Matrix_RotateY(&m, c.pan / 2);
        Matrix_RotateX(&m, -c.tilt / 2);
        // Pan both turns and shifts the disc: a pan of 90 turns it by 45 degrees and moves it by
        // -0.5.
        Matrix_Translate(&m, -c.pan / 180, c.tilt / 180, 0);
        break;
      case 1:
        Matrix_Translate(&m, -c.pan / 100, c.tilt / 100, 0);
        break;
      case 2:
        Matrix_RotateY(&m, -c.pan);
        Matrix_RotateX(&m, c.tilt / 2);
        Matrix_Translate(&m, 0, 0, -depth_);
        Matrix_Translate(&m, 0, 0.1, 0);
        break;
      default:
        // The pan and roll turns sit between a shift by -depth_ and one back by +depth_, so they
        // turn the mesh about a point at that distance, not about the origin.
        Matrix_Translate(&m, 0, 0, -depth_);
        Matrix_RotateY(&m, c.pan);
        Matrix_RotateZ(&m, c.roll);
        Matrix_Translate(&m, 0, 0, depth_);
        Matrix_RotateX(&m, -c.tilt / 2);
        Matrix_Translate(&m, 0, c.tilt / 100, 0);
        break;
    }
    Matrix_Translate(&m, 0, 0, -1);
    // w and h are the size of this view's cell, so each view keeps its own proportions.
    Matrix_Perspective(&m, PanomiraZoomToFov(c.zoom), kVrNear, kVrFar, w, h, 1);
    VrDraw_UploadMvp(mvp, m);
    VrDraw_Uniform1f(offset, 0);
    VrDraw_Triangles(triangleCount_ * 3);
  }

  PanomiraModelOps* ops_;
  FishEyeConfig* lens_;
  Camera views_[kViews];
  int selectedView_ = 0, drawMode_ = 0, shape_ = 0;
  int transitionActive_ = 0, fromMode_ = 0, toMode_ = 0, step_ = 0, steps_ = 0, needsBlend_ = 0;
  VertexSet* blendSet_ = nullptr;
  VertexSet* cache_[kModes] = {};
  double depth_ = 0;
  int triangleCount_ = 0;
  double offsetX_ = 0, offsetY_ = 0;
};
}  // namespace

PanomiraModelOps* PanomiraModel180VR_Create(FishEyeConfig* lens) {
  using M = PanomiraModel180VR;
  // The table is made first because the model keeps a pointer to it, and state points back at the
  // model. The handle calls reset, resetView, drawSelf and getTextureScale without a null test, so
  // those slots must be filled.
  auto* ops = new PanomiraModelOps;
  ops->state = new M(ops, lens);
  ops->reset = VR_SLOT(M, reset);
  ops->destroy = VR_SLOT(M, destroy);
  ops->setShape = VR_SLOT(M, setShape);
  ops->getShape = VR_SLOT(M, getShape);
  ops->setDrawMode = VR_SLOT(M, setDrawMode);
  ops->startTransition = VR_SLOT(M, startTransition);
  ops->setViewport = VR_SLOT(M, setViewport);
  ops->reserved = VR_SLOT(M, reserved);
  ops->getTextureScale = VR_SLOT(M, getTextureScale);
  ops->buildVertices = VR_SLOT(M, buildVertices);
  ops->releaseVertices = VR_SLOT(M, releaseVertices);
  ops->drawSelf = VR_SLOT(M, drawSelf);
  ops->resetView = VR_SLOT(M, resetView);
  ops->setView = VR_SLOT(M, setView);
  ops->getView = VR_SLOT(M, getView);
  ops->isAnimating = VR_SLOT(M, isAnimating);
  ops->hitTest = VR_SLOT(M, hitTest);
  ops->getSelectedView = VR_SLOT(M, getSelectedView);
  return ops;
}
