// The Original model (the picture flat on one rectangle) and the wide model (the same
// camera over the wide correction mesh): one view, one camera {zoom, tilt, pan, roll}.
#include "ModelSlots.h"
#include "vr/FishEyeConfig.h"
#include "vr/Matrix4.h"
#include "vr/PanomiraModel.h"
#include "vr/VrDraw.h"
#include "vr/VrLog.h"

// Two straight lines that meet at zoom 1: 0.25 gives 100 degrees, 1 gives 90, 10.5 gives 55 and 20
// gives 20. Nothing is clamped; setZoom in PanomiraSubView180 keeps its requests within 0.25 to
// 20.
double PanomiraZoomToFov(double zoom) {
  if (zoom == 1) return 90;
  if (zoom < 1) return 100 + (zoom - 0.25) * (-10) / 0.75;
  return 90 + (zoom - 1) * (-70) / 19;
}

namespace {
using MeshBuilder = GridMesh* (*)(const FishEyeConfig*, int, int);

class PanomiraModelOriginal {
 public:
  PanomiraModelOriginal(PanomiraModelOps* ops, FishEyeConfig* lens, MeshBuilder builder)
      : ops_(ops), lens_(lens), builder_(builder) {}

  void reset() { zoom_ = 1, tilt_ = 0, pan_ = 0, roll_ = 0; }
  void resetView() { reset(); }
  void destroy() {
    releaseVertices();
    PanomiraModelOps* ops = ops_;
    delete this;
    delete ops;
  }
  void setViewport(int width, int height) {
    ops_->viewWidth = width;
    ops_->viewHeight = height;
  }
  int reserved() { return 0; }
  double getTextureScale() { return ops_->textureScale; }

  // The mesh is built once, for the view size known at that moment. After a later setViewport,
  // releaseVertices has to run before a build can pick up the new size. A failed build leaves
  // vertices_ null, so the next call tries again.
  VertexSet* buildVertices() {
    if (vertices_) return vertices_;
    VrLog("createVertices()");
    GridMesh* mesh = builder_(lens_, ops_->viewWidth, ops_->viewHeight);
    vertices_ = VertexSet_FromMesh(mesh, false);
    if (vertices_) triangleCount_ = vertices_->triangleCount;
    GridMesh_Free(mesh);
    if (!vertices_) VrLog("error pCtxt = NULL");
    return vertices_;
  }

  void releaseVertices() {
    VertexSet_Free(vertices_);
    vertices_ = nullptr;
  }

  void drawSelf(unsigned mvp, unsigned offset) {
    if (ops_->viewWidth <= 0 || ops_->viewHeight <= 0) return;
    Matrix4 m;
    Matrix_LoadIdentity(&m);
    Matrix_Scale(&m, 1, 1, -1);
    // Pan and tilt slide the flat picture instead of turning a camera: a pan of 90 moves it by
    // half a unit. The zoom acts through the projection angle alone.
    Matrix_Translate(&m, -pan_ / 180, tilt_ / 180, 0);
    Matrix_Translate(&m, 0, 0, -1);
    Matrix_Perspective(&m, PanomiraZoomToFov(zoom_), kVrNear, kVrFar, ops_->viewWidth, ops_->viewHeight, 1);
    VrDraw_UploadMvp(mvp, m);
    VrDraw_Uniform1f(offset, 0);
    VrDraw_Triangles(triangleCount_ * 3);
  }

  // The index is ignored because there is one camera. The order is tilt, pan, roll, zoom, unlike
  // setViewAngles of the 360 model, which takes pan first.
  void setView(int, double tilt, double pan, double roll, double zoom) {
    tilt_ = tilt, pan_ = pan, roll_ = roll, zoom_ = zoom;
  }
  void getView(int, double* tilt, double* pan, double* roll, double* zoom) {
    if (tilt) *tilt = tilt_;
    if (pan) *pan = pan_;
    if (roll) *roll = roll_;
    if (zoom) *zoom = zoom_;
  }
  int isAnimating() { return 0; }

 private:
  PanomiraModelOps* ops_;
  FishEyeConfig* lens_;
  MeshBuilder builder_;
  double zoom_ = 1, tilt_ = 0, pan_ = 0, roll_ = 0;
  VertexSet* vertices_ = nullptr;
  int triangleCount_ = 0;
};

// The builder is the sole difference between the two models created below; camera, drawing and
// table are shared. The destroy slot frees both the state and the table.
PanomiraModelOps* createFlat(FishEyeConfig* lens, MeshBuilder builder) {
  using M = PanomiraModelOriginal;
  auto* ops = new PanomiraModelOps;
  ops->state = new M(ops, lens, builder);
  ops->reset = VR_SLOT(M, reset);
  ops->destroy = VR_SLOT(M, destroy);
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
  return ops;
}
}  // namespace

PanomiraModelOps* PanomiraModelOriginal_Create(FishEyeConfig* lens) {
  return createFlat(lens, &GridMesh_Create_Original);
}

PanomiraModelOps* PanomiraModelTarvik_Create(FishEyeConfig* lens) { return createFlat(lens, &GridMesh_Create_Tarvik); }
