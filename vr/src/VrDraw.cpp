/*
 * Sends viewport, uniform and triangle calls to OpenGL ES and, while a recorder is set, first
 * appends a description of each to its list. The recorder also decides whether the call still
 * reaches GL; without one it does. The screen scale kept here is separate from drawing.
 */
#include "vr/VrDraw.h"

#include <GLES2/gl2.h>

#include <atomic>

namespace {
// Screens have scales of 1 to 3; anything far above would overflow the pixel sizes.
constexpr int kMaxScreenScale = 16;
std::atomic<int> g_screenScale{1};
VrDrawRecorder* g_recorder = nullptr;

bool forward() { return !g_recorder || g_recorder->forwardToGl; }
}  // namespace

int getScreenScale() { return g_screenScale.load(); }

void setScreenScale(int scale) {
  // A scale outside 1 to 16 is ignored and the previous one stays.
  if (scale > 0 && scale <= kMaxScreenScale) g_screenScale.store(scale);
}

// Only the pointer is kept, so the recorder must outlive its use here; null ends recording.
void VrDraw_SetRecorder(VrDrawRecorder* recorder) { g_recorder = recorder; }
VrDrawRecorder* VrDraw_Recorder() { return g_recorder; }

void VrDraw_Viewport(int x, int y, int w, int h) {
  if (g_recorder) {
    VrDrawCall c;
    c.kind = VrDrawCall::Viewport;
    c.x = x, c.y = y, c.w = w, c.h = h;
    g_recorder->calls.push_back(c);
  }
  if (forward()) glViewport(x, y, w, h);
}

void VrDraw_UploadMvp(unsigned location, const Matrix4& m) {
  if (g_recorder) {
    VrDrawCall c;
    c.kind = VrDrawCall::Mvp;
    c.location = location;
    c.mvp = m;
    g_recorder->calls.push_back(c);
  }
  if (forward()) {
    // GL takes floats, so the elements are narrowed here, while the recorder keeps the matrix as
    // given.
    GLfloat f[16];
    for (int i = 0; i < 16; ++i) f[i] = static_cast<GLfloat>(m.e[i]);
    glUniformMatrix4fv(static_cast<GLint>(location), 1, GL_FALSE, f);
  }
}

void VrDraw_Uniform1f(unsigned location, float value) {
  if (g_recorder) {
    VrDrawCall c;
    c.kind = VrDrawCall::Uniform;
    c.location = location;
    c.value = value;
    g_recorder->calls.push_back(c);
  }
  if (forward()) glUniform1f(static_cast<GLint>(location), value);
}

void VrDraw_Triangles(int vertexCount) {
  if (g_recorder) {
    VrDrawCall c;
    c.kind = VrDrawCall::Triangles;
    c.count = vertexCount;
    g_recorder->calls.push_back(c);
  }
  // Counts of zero or less are recorded but not drawn.
  if (forward() && vertexCount > 0) glDrawArrays(GL_TRIANGLES, 0, vertexCount);
}

void VrDraw_IndexedTriangles(const uint16_t* indices, int vertexCount) {
  if (g_recorder) {
    VrDrawCall c;
    c.kind = VrDrawCall::Triangles;
    // The indices are not recorded, so this entry looks just like one from VrDraw_Triangles().
    c.count = vertexCount;
    g_recorder->calls.push_back(c);
  }
  if (forward() && vertexCount > 0) glDrawElements(GL_TRIANGLES, vertexCount, GL_UNSIGNED_SHORT, indices);
}
