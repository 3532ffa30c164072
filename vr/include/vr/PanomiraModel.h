#pragma once
// The two tables the handle draws through: one main display model (geometry, per-view
// cameras, draw calls) and up to six sub-view models (the interaction of one view each).
// Both are records of function pointers in a fixed slot order; a null slot is absent and
// the handle calls a slot only when it is present, except where noted.

#include "vr/GridMesh.h"

struct FishEyeConfig;
typedef void* VRHANDLE;

struct PanomiraModelOps {
  double textureScale = 1.0;  // value of u_textureScale
  int viewHeight = 0;         // points, set by setViewport
  int viewWidth = 0;
  void* state = nullptr;

  void (*reset)(PanomiraModelOps*) = nullptr;    // called once after creation, without a check
  void (*destroy)(PanomiraModelOps*) = nullptr;  // frees caches, state and the table
  void (*setMount)(PanomiraModelOps*, int mount) = nullptr;
  int (*getMount)(PanomiraModelOps*) = nullptr;
  void (*setShape)(PanomiraModelOps*, int shape) = nullptr;
  int (*getShape)(PanomiraModelOps*) = nullptr;
  void (*setDrawMode)(PanomiraModelOps*, int mode) = nullptr;
  void (*startTransition)(PanomiraModelOps*, int from, int to, int step, int steps) = nullptr;
  void (*setViewport)(PanomiraModelOps*, int width, int height) = nullptr;
  int (*reserved)(PanomiraModelOps*) = nullptr;  // returns 0 in every model; never called
  double (*getTextureScale)(PanomiraModelOps*) = nullptr;
  VertexSet* (*buildVertices)(PanomiraModelOps*) = nullptr;
  void (*releaseVertices)(PanomiraModelOps*) = nullptr;
  void (*drawSelf)(PanomiraModelOps*, unsigned mvpLocation, unsigned verticalOffsetLocation) = nullptr;
  int (*getExtraPassCount)(PanomiraModelOps*) = nullptr;
  VertexSet* (*buildExtraVertices)(PanomiraModelOps*, int pass) = nullptr;
  void (*drawExtra)(PanomiraModelOps*, int pass, unsigned mvpLocation, unsigned verticalOffsetLocation) = nullptr;
  void (*resetView)(PanomiraModelOps*) = nullptr;
  void (*setViewAngles)(PanomiraModelOps*, int index, double pan, double tilt, double fov, double spin,
                        double elevation) = nullptr;
  void (*getViewAngles)(PanomiraModelOps*, int index, double* pan, double* tilt, double* fov,
                        double* spin) = nullptr;
  void (*setView)(PanomiraModelOps*, int index, double tilt, double pan, double roll, double zoom) = nullptr;
  void (*getView)(PanomiraModelOps*, int index, double* tilt, double* pan, double* roll, double* zoom) = nullptr;
  int (*isAnimating)(PanomiraModelOps*) = nullptr;
  int (*hitTest)(PanomiraModelOps*, int x, int y) = nullptr;
  int (*getSelectedView)(PanomiraModelOps*) = nullptr;
};

struct PanomiraSubViewOps {
  VRHANDLE handle = nullptr;
  void* mutex = nullptr;  // the sub-view's own, guards its animators
  int index = 0;
  void* state = nullptr;

  void (*setLinkedView)(PanomiraSubViewOps*, double pan, double tilt, double fov, double spin) = nullptr;
  void (*touchBegan)(PanomiraSubViewOps*, float x, float y) = nullptr;
  void (*touchEnded)(PanomiraSubViewOps*, float x, float y) = nullptr;
  void (*touchMoved)(PanomiraSubViewOps*, float x, float y) = nullptr;
  void (*twoFingerMove)(PanomiraSubViewOps*, float x1, float y1, float x2, float y2) = nullptr;
  void (*pinch)(PanomiraSubViewOps*, float scale) = nullptr;
  void (*fling)(PanomiraSubViewOps*, float vx, float vy) = nullptr;
  void (*deviceMotion)(PanomiraSubViewOps*, float a, float b, float c) = nullptr;
  void (*deviceAttitude)(PanomiraSubViewOps*, float a, float b, float c) = nullptr;
  void (*update)(PanomiraSubViewOps*) = nullptr;
  void (*autoAdjust)(PanomiraSubViewOps*) = nullptr;
  void (*onDrawModeChanged)(PanomiraSubViewOps*, int mode) = nullptr;
  void (*setMount)(PanomiraSubViewOps*, int mount) = nullptr;
  void (*setShape)(PanomiraSubViewOps*, int shape) = nullptr;
  void (*startAutoRotate)(PanomiraSubViewOps*, double speed) = nullptr;  // or startSwing
  void (*stopAutoRotate)(PanomiraSubViewOps*) = nullptr;                 // or stopSwing
  void (*displayRect)(PanomiraSubViewOps*, int x0, int y0, int x1, int y1, int w, int h) = nullptr;
  void (*lookAt)(PanomiraSubViewOps*, int x, int y, int w, int h) = nullptr;
  // Releases state, mutex and table (the handle calls it when the type changes).
  void (*release)(PanomiraSubViewOps*) = nullptr;
};

// Main models.
PanomiraModelOps* PanomiraModelOriginal_Create(FishEyeConfig* lens);
PanomiraModelOps* PanomiraModelTarvik_Create(FishEyeConfig* lens);
PanomiraModelOps* PanomiraModel180VR_Create(FishEyeConfig* lens);
PanomiraModelOps* PanomiraModel360VR_Create(FishEyeConfig* lens);

// Sub-view models.
PanomiraSubViewOps* PanomiraSubView360_Create(VRHANDLE handle, int index);
PanomiraSubViewOps* PanomiraSubView180_Create(VRHANDLE handle, int index);
PanomiraSubViewOps* PanomiraSubViewPlain_Create(VRHANDLE handle);
void PanomiraSubView_Release(PanomiraSubViewOps* subView);

// The zoom-to-angle rule of the flat and 180-degree models: 0.25 -> 100, 1 -> 90, 20 -> 20.
double PanomiraZoomToFov(double zoom);
