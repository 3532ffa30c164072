#pragma once
// The few GL calls the display models make, behind one seam so that tests can record what a
// model draws (viewports, matrices, counts) without a GL context.
#include <cstdint>
#include <vector>

#include "vr/Matrix4.h"

// Process-wide screen scale shared by all handles; viewports are points x scale.
int getScreenScale();
void setScreenScale(int scale);

struct VrDrawCall {
  enum Kind { Viewport, Mvp, Uniform, Triangles, LineLoop };
  Kind kind = Viewport;
  int x = 0, y = 0, w = 0, h = 0;  // Viewport
  unsigned location = 0;           // Mvp, Uniform
  Matrix4 mvp{};                   // Mvp
  float value = 0;                 // Uniform
  int count = 0;                   // Triangles (vertices), LineLoop (points)
  std::vector<float> points;       // LineLoop: x, y, z per point
  float color[4] = {0, 0, 0, 0};   // LineLoop
};

struct VrDrawRecorder {
  std::vector<VrDrawCall> calls;
  bool forwardToGl = false;  // also issue the GL calls (a context must be current)
};

// Installs a recorder for the calling test; null goes back to plain GL.
void VrDraw_SetRecorder(VrDrawRecorder* recorder);
VrDrawRecorder* VrDraw_Recorder();

void VrDraw_Viewport(int x, int y, int w, int h);
void VrDraw_UploadMvp(unsigned location, const Matrix4& m);
void VrDraw_Uniform1f(unsigned location, float value);
void VrDraw_Triangles(int vertexCount);
// The same triangles from shared vertices (the bound arrays hold each vertex once).
void VrDraw_IndexedTriangles(const uint16_t* indices, int vertexCount);
