// The dense meshes (thousands of small triangles) cost a software GL far more per pixel than
// one quad: every partly covered block of pixels is shaded whole, once per triangle. So the
// meshes run only when the view changes, writing each pixel's picture coordinate (15 bits
// per axis, 1/65280 of the picture: well under a pixel) into a mapping texture; each frame
// then reads it back over one quad and only samples and converts colour.
#include "VrMapPass.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "VrPrograms.h"
#include "vr/GridMesh.h"
#include "vr/VrDraw.h"
#include "vr/VrLog.h"

namespace {
bool g_enabled = true, g_floatMap = true, g_cull = true;

// 16 bits per axis: the coordinate times 65280, so a high byte of 255 never occurs and
// marks what the view shows black (the clear, or a coordinate outside the picture). The
// low byte's fraction is left to the colour buffer's rounding (at worst one step).
// Both passes need highp (coordinates to a fraction of a pixel).
const char* kHighp = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
#error no highp
#endif
)";

// The view pixel's picture coordinate, and 1 when it shows the picture (what lies behind the
// eye is discarded).
const char* kMapCommon = R"(
varying vec3 v_coordsValid;
uniform float u_yTextureScaleAdjustment;
float pictureCoords(out vec2 t) {
  if (v_coordsValid.z <= 0.0) discard;
  t = v_coordsValid.xy;
  return (t.x > 0.0 && t.x < 1.0 && t.y > 0.0 && t.y < u_yTextureScaleAdjustment) ? 1.0 : 0.0;
}
)";

const char* kMapFragment = R"(
void main() {
  vec2 t;
  float ok = pictureCoords(t);
  vec2 q = clamp(t, 0.0, 1.0) * 65280.0;
  vec2 hi = min(floor(q * 0.00390625), 254.0);
  vec2 lo = min(q - hi * 256.0, 255.0);
  gl_FragColor = ok > 0.5 ? vec4(hi.x, lo.x, hi.y, lo.y) / 255.0 : vec4(1.0);
}
)";

// Where the GL renders into float textures: the coordinate itself, whether it shows the
// picture, and 1 (the clear leaves zeros: black).
const char* kMapFloatFragment = R"(
void main() {
  vec2 t;
  float ok = pictureCoords(t);
  gl_FragColor = vec4(t, ok, 1.0);
}
)";

const char* kLookupVertex = R"(
attribute vec3 a_position;
varying vec2 v_map;
void main() {
  gl_Position = vec4(a_position.xy, 0.0, 1.0);
  v_map = a_position.xy * 0.5 + 0.5;
}
)";

// After the textured program's colour conversion (VrPictureRgbShader).
const char* kLookupMain = R"(
varying vec2 v_map;
uniform sampler2D u_map;
void main() {
  vec4 m = texture2D(u_map, v_map);
  // Whole bytes first: a GL may turn texels into floats only nearly exactly.
  vec4 b = floor(m * 255.0 + 0.5);
  float ok = step(b.r, 254.5);
  vec2 t = vec2(b.r * 256.0 + b.g, b.b * 256.0 + b.a) / 65280.0;
  gl_FragColor = vec4(pictureRgb(t) * ok, 1.0);
}
)";

// The float map's look-up: nothing to decode. Its sampler is highp: a GL may give a default
// (lowp) sampler's texels at lower precision.
const char* kLookupFloatMain = R"(
varying vec2 v_map;
uniform highp sampler2D u_map;
void main() {
  vec4 m = texture2D(u_map, v_map);
  gl_FragColor = vec4(pictureRgb(m.xy) * m.z, 1.0);
}
)";

constexpr int kMapUnit = 4;
constexpr GLint kRGBA32F = 0x8814;
constexpr int kFewTriangles = 64;

bool hasExtension(const char* name) {
  const char* e = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!e) return false;
  std::string all = std::string(" ") + e + " ";
  return all.find(std::string(" ") + name + " ") != std::string::npos;
}

// Rendering into a float texture (sized RGBA32F, an ES 3 format).
bool hasFloatRendering() { return hasExtension("GL_OES_texture_float") && hasExtension("GL_EXT_color_buffer_float"); }

void deletePrograms(PanomiraHandle* h) {
  if (h->mapProgram) glDeleteProgram(h->mapProgram);
  if (h->lookupProgram) glDeleteProgram(h->lookupProgram);
  h->mapProgram = h->lookupProgram = 0;
}

bool buildPrograms(PanomiraHandle* h) {
  if (h->mapProgram && h->lookupProgram) return true;
  deletePrograms(h);
  h->mapFloat = g_floatMap && !h->mapFloatBroken && hasFloatRendering();
  // The textured program's vertex stage, unchanged, so the coordinates are the same.
  h->mapProgram =
      VrLinkProgram(VrTexturedVertexShader(),
                    std::string(kHighp) + kMapCommon + (h->mapFloat ? kMapFloatFragment : kMapFragment), h);
  h->lookupProgram = h->mapProgram ? VrLinkProgram(kLookupVertex,
                                                   std::string(kHighp) + VrPictureRgbShader() +
                                                       (h->mapFloat ? kLookupFloatMain : kLookupMain),
                                                   h)
                                   : 0;
  if (!h->mapProgram || !h->lookupProgram) return false;
  glUseProgram(h->lookupProgram);
  glUniform1i(glGetUniformLocation(h->lookupProgram, "u_map"), kMapUnit);
  glUniform1i(glGetUniformLocation(h->lookupProgram, "u_dewarperYTexture"), 1);
  glUniform1i(glGetUniformLocation(h->lookupProgram, "u_dewarperUTexture"), 2);
  glUniform1i(glGetUniformLocation(h->lookupProgram, "u_dewarperVTexture"), 3);
  glUseProgram(h->program);
  return true;
}

// A target of the drawable's size: the mapping texture and a depth buffer as deep as the
// drawable's (the models rely on the depth test where surfaces overlap).
bool buildTarget(PanomiraHandle* h, int w, int hgt, int depthBits) {
  if (h->mapFbo && h->mapWidth == w && h->mapHeight == hgt && h->mapDepthBits == depthBits) return true;
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!h->mapFbo) glGenFramebuffers(1, &h->mapFbo);
  if (!h->mapTexture) glGenTextures(1, &h->mapTexture);
  if (!h->mapDepth) glGenRenderbuffers(1, &h->mapDepth);
  if (!h->mapFbo || !h->mapTexture || !h->mapDepth) return false;
  glActiveTexture(GL_TEXTURE0 + kMapUnit);
  glBindTexture(GL_TEXTURE_2D, h->mapTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, h->mapFloat ? kRGBA32F : GL_RGBA, w, hgt, 0, GL_RGBA,
               h->mapFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
  glBindRenderbuffer(GL_RENDERBUFFER, h->mapDepth);
#ifndef GL_DEPTH_COMPONENT24_OES
#define GL_DEPTH_COMPONENT24_OES 0x81A6
#endif
  const bool deep = depthBits > 16 && hasExtension("GL_OES_depth24");
  if (depthBits > 0) glRenderbufferStorage(GL_RENDERBUFFER, deep ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16, w, hgt);
  glBindFramebuffer(GL_FRAMEBUFFER, h->mapFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, h->mapTexture, 0);
  // Depth as deep as the drawable's, or none when it has none: overlapping surfaces must
  // resolve the same way.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBits > 0 ? h->mapDepth : 0);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!ok && h->mapFloat) {
    // No rendering into float textures here after all: the byte map from now on.
    while (glGetError() != GL_NO_ERROR) {
    }
    h->mapFloatBroken = 1;
    deletePrograms(h);
    ok = buildPrograms(h);
    if (ok) {
      glActiveTexture(GL_TEXTURE0 + kMapUnit);
      glBindTexture(GL_TEXTURE_2D, h->mapTexture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, hgt, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glBindFramebuffer(GL_FRAMEBUFFER, h->mapFbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, h->mapTexture, 0);
      ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
  }
  h->mapWidth = w;
  h->mapHeight = hgt;
  h->mapDepthBits = depthBits;
  h->mapValid = 0;
  return ok;
}

// The window rectangle that the dry run's draws can touch ({x0, y0, x1, y1}): the look-up
// shades only that (a strip fills a small part of the view). A vertex at or behind the eye
// makes it the whole viewport.
struct Rect {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  void add(double ax, double ay, double bx, double by) {
    x0 = std::min(x0, ax), y0 = std::min(y0, ay), x1 = std::max(x1, bx), y1 = std::max(y1, by);
  }
};

void coverOf(const PanomiraHandle* h, const std::vector<VrDrawCall>& calls, int w, int hgt, Rect* r) {
  const VertexSet* set = h->currentVertices;
  double vp[4] = {0, 0, static_cast<double>(w), static_cast<double>(hgt)}, offset = 0;
  Matrix4 m{};
  for (const VrDrawCall& c : calls) {
    if (c.kind == VrDrawCall::Viewport) {
      vp[0] = c.x, vp[1] = c.y, vp[2] = c.w, vp[3] = c.h;
    } else if (c.kind == VrDrawCall::Mvp) {
      m = c.mvp;
    } else if (c.kind == VrDrawCall::Uniform) {
      offset = c.value;
    } else if (c.kind == VrDrawCall::Triangles) {
      const size_t n = std::min(static_cast<size_t>(std::max(c.count, 0)), set->positions.size() / 3);
      double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
      bool whole = false;
      for (size_t k = 0; k < n && !whole; ++k) {
        const float* p = &set->positions[k * 3];
        double q[4];
        for (int i = 0; i < 4; ++i) q[i] = m.e[i] * p[0] + m.e[4 + i] * p[1] + m.e[8 + i] * p[2] + m.e[12 + i];
        q[1] += offset;
        if (!(q[3] > 1e-6)) {
          whole = true;
          break;
        }
        for (int i = 0; i < 2; ++i) {
          lo[i] = std::min(lo[i], q[i] / q[3]);
          hi[i] = std::max(hi[i], q[i] / q[3]);
        }
      }
      if (n == 0) continue;
      if (whole) {
        lo[0] = lo[1] = -1;
        hi[0] = hi[1] = 1;
      }
      auto win = [&](double ndc, int axis) {
        return vp[axis] + (std::clamp(ndc, -1.0, 1.0) + 1) * 0.5 * vp[axis + 2];
      };
      r->add(win(lo[0], 0), win(lo[1], 1), win(hi[0], 0), win(hi[1], 1));
    }
  }
}

// The draws of one viewport, with the matrices and offsets in force when it began.
struct Part {
  std::vector<VrDrawCall> calls;
  int viewport[4] = {0, 0, 0, 0};
};

// Splits a frame's draws at its viewports. Where two viewports overlap (a layout whose
// sizes round to one shared column), the depth test decides between their surfaces there:
// those rectangles (x0, y0, x1, y1) are given back, to be drawn again directly, every part
// that reaches them in order, after the frame's parts (see redrawOverlaps).
std::vector<Part> partsOf(const std::vector<VrDrawCall>& calls, int w, int hgt, std::vector<std::array<int, 4>>* overlaps) {
  std::vector<Part> parts(1);
  parts[0].viewport[2] = w, parts[0].viewport[3] = hgt;
  std::vector<VrDrawCall> inForce;  // the last Mvp and Uniform of each location
  bool drawn = false;  // the part has drawn triangles
  for (const VrDrawCall& c : calls) {
    if (c.kind == VrDrawCall::Viewport) {
      if (drawn) {
        parts.emplace_back();
        parts.back().calls = inForce;
        drawn = false;
      }
      int* v = parts.back().viewport;
      v[0] = c.x, v[1] = c.y, v[2] = c.w, v[3] = c.h;
    }
    drawn = drawn || c.kind == VrDrawCall::Triangles;
    if (c.kind == VrDrawCall::Mvp || c.kind == VrDrawCall::Uniform) {
      auto same = [&](const VrDrawCall& o) { return o.kind == c.kind && o.location == c.location; };
      inForce.erase(std::remove_if(inForce.begin(), inForce.end(), same), inForce.end());
      inForce.push_back(c);
    }
    parts.back().calls.push_back(c);
  }
  overlaps->clear();
  for (size_t i = 0; i < parts.size(); ++i)
    for (size_t j = i + 1; j < parts.size(); ++j) {
      const int *a = parts[i].viewport, *b = parts[j].viewport;
      const int x0 = std::max(a[0], b[0]), y0 = std::max(a[1], b[1]);
      const int x1 = std::min(a[0] + a[2], b[0] + b[2]), y1 = std::min(a[1] + a[3], b[1] + b[3]);
      if (x0 < x1 && y0 < y1) overlaps->push_back({x0, y0, x1, y1});
    }
  return parts;
}

// What the mapping depends on besides the geometry: the draws the model issued (viewports,
// matrices, offsets, counts) and the coordinate uniforms.
std::vector<double> viewOf(const PanomiraHandle* h, int w, int hgt, float textureScale,
                           const std::vector<VrDrawCall>& calls) {
  std::vector<double> v = {static_cast<double>(w), static_cast<double>(hgt), h->yScaleAdjust, h->aspectRatio,
                           textureScale, static_cast<double>(reinterpret_cast<uintptr_t>(h->currentVertices))};
  for (const VrDrawCall& c : calls) {
    v.push_back(c.kind);
    switch (c.kind) {
      case VrDrawCall::Viewport: v.insert(v.end(), {double(c.x), double(c.y), double(c.w), double(c.h)}); break;
      case VrDrawCall::Mvp: v.insert(v.end(), c.mvp.e, c.mvp.e + 16); break;
      case VrDrawCall::Uniform: v.insert(v.end(), {double(c.location), double(c.value)}); break;
      case VrDrawCall::Triangles: v.push_back(c.count); break;
      default: break;
    }
  }
  return v;
}

// The vertex set with each vertex once and the triangles as indices into it: the meshes
// repeat every vertex in up to six triangles, and a software GL runs the vertex stage (and
// clips) per vertex it is given. The same triangles in the same order: the same picture.
// False where it cannot help (a set that changes every frame, or too many vertices for
// 16-bit indices).
bool bindShared(PanomiraHandle* h, bool geometryChanged) {
  const VertexSet* set = h->currentVertices;
  if (geometryChanged || !set) return false;
  if (h->sharedOf != set) {
    h->sharedOf = set;
    h->sharedPositions.clear();
    h->sharedTexCoords.clear();
    h->sharedIndices.clear();
    const size_t n = set->positions.size() / 3;
    std::unordered_map<std::string, uint16_t> seen;
    seen.reserve(n);
    bool fits = n == set->texCoords.size() / 2;
    for (size_t k = 0; k < n && fits; ++k) {
      float v[5] = {set->positions[3 * k], set->positions[3 * k + 1], set->positions[3 * k + 2],
                    set->texCoords[2 * k], set->texCoords[2 * k + 1]};
      std::string key(reinterpret_cast<const char*>(v), sizeof v);
      auto it = seen.find(key);
      if (it == seen.end()) {
        if (seen.size() >= 65535) {
          fits = false;
          break;
        }
        it = seen.emplace(key, static_cast<uint16_t>(seen.size())).first;
        h->sharedPositions.insert(h->sharedPositions.end(), v, v + 3);
        h->sharedTexCoords.insert(h->sharedTexCoords.end(), v + 3, v + 5);
      }
      h->sharedIndices.push_back(it->second);
    }
    if (!fits) h->sharedIndices.clear();
  }
  if (h->sharedIndices.empty()) return false;
  glVertexAttribPointer(h->positionAttrib, 3, GL_FLOAT, GL_FALSE, 12, h->sharedPositions.data());
  glVertexAttribPointer(h->texCoordAttrib, 2, GL_FLOAT, GL_FALSE, 8, h->sharedTexCoords.data());
  glEnableVertexAttribArray(h->positionAttrib);
  glEnableVertexAttribArray(h->texCoordAttrib);
  return true;
}

// The triangles of an indexed draw that can show anything: a triangle whose three corners lie
// beyond the same side of the clip volume makes no pixel, so leaving it out gives the same
// picture (the others keep their order, so depth resolves alike). A software GL spends on
// every triangle it is given, and a split layout draws the whole sphere into each of its
// views, most of it outside. The test is made in clip space, where it holds whatever the
// sign of w, with a margin for the GL's single precision; the position is the textured
// vertex stage's (the matrix, then the vertical offset).
// lo, hi: the part of the viewport that matters, in normalised device x and y (-1 and 1:
// all of it).
void visibleTriangles(const PanomiraHandle* h, const Matrix4& m, double offset, const double lo[2],
                      const double hi[2], const uint16_t* idx, int count, std::vector<uint8_t>* codes,
                      std::vector<uint16_t>* out) {
  const std::vector<float>& pos = h->sharedPositions;
  const size_t nv = pos.size() / 3;
  codes->resize(nv);
  for (size_t k = 0; k < nv; ++k) {
    const float* p = &pos[k * 3];
    double q[4];
    for (int i = 0; i < 4; ++i) q[i] = m.e[i] * p[0] + m.e[4 + i] * p[1] + m.e[8 + i] * p[2] + m.e[12 + i];
    q[1] += offset;
    const double w = q[3];
    uint8_t c = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const double l = axis < 2 ? lo[axis] : -1.0, u = axis < 2 ? hi[axis] : 1.0;
      const double tol = 1e-4 * (std::fabs(q[axis]) + std::fabs(w)) + 1e-6;
      if (q[axis] - l * w < -tol) c |= static_cast<uint8_t>(1u << (2 * axis));  // below l w
      if (u * w - q[axis] < -tol) c |= static_cast<uint8_t>(2u << (2 * axis));  // above u w
    }
    (*codes)[k] = c;
  }
  out->clear();
  const uint8_t* code = codes->data();
  for (int t = 0; t + 2 < count; t += 3) {
    if (idx[t] >= nv || idx[t + 1] >= nv || idx[t + 2] >= nv) {  // not the shared set's: keep it
      out->insert(out->end(), idx + t, idx + t + 3);
      continue;
    }
    if (code[idx[t]] & code[idx[t + 1]] & code[idx[t + 2]]) continue;
    out->insert(out->end(), idx + t, idx + t + 3);
  }
}

// Issues recorded draws (through the seam, so a test's recorder sees them too), with the
// matrix and offset uniforms moved to another program's places when asked; from the shared
// vertices when given their indices, leaving out the triangles that cannot show (the
// recorded matrix and offset sit at mvpAt and offAt).
// only: a window rectangle (x0, y0, x1, y1) that alone matters (the rest is scissored away):
// triangles that cannot reach it are left out too.
void replay(PanomiraHandle* h, const std::vector<VrDrawCall>& calls, unsigned mvpAt, unsigned offAt,
            unsigned mvpFrom = 0, unsigned mvpTo = 0, unsigned offFrom = 0, unsigned offTo = 0,
            const std::vector<uint16_t>* indices = nullptr, const std::array<int, 4>* only = nullptr) {
  auto place = [&](unsigned l) { return l == mvpFrom && mvpFrom != mvpTo ? mvpTo : l == offFrom ? offTo : l; };
  Matrix4 m{};
  bool haveMatrix = false;
  double offset = 0, lo[2] = {-1, -1}, hi[2] = {1, 1};
  for (const VrDrawCall& c : calls) {
    switch (c.kind) {
      case VrDrawCall::Viewport:
        VrDraw_Viewport(c.x, c.y, c.w, c.h);
        if (only && c.w > 0 && c.h > 0) {
          // A pixel beyond the rectangle on each side: its centre rule is the GL's business.
          const int at[2] = {c.x, c.y}, size[2] = {c.w, c.h};
          for (int a = 0; a < 2; ++a) {
            lo[a] = std::max(-1.0, (static_cast<double>((*only)[a]) - 1 - at[a]) / size[a] * 2 - 1);
            hi[a] = std::min(1.0, (static_cast<double>((*only)[a + 2]) + 1 - at[a]) / size[a] * 2 - 1);
          }
        }
        break;
      case VrDrawCall::Mvp:
        if (c.location == mvpAt) m = c.mvp, haveMatrix = true;
        VrDraw_UploadMvp(mvpTo || mvpFrom ? place(c.location) : c.location, c.mvp);
        break;
      case VrDrawCall::Uniform:
        if (c.location == offAt) offset = c.value;
        VrDraw_Uniform1f(offTo || offFrom ? place(c.location) : c.location, c.value);
        break;
      case VrDrawCall::Triangles:
        if (indices && c.count <= static_cast<int>(indices->size())) {
          if (g_cull && haveMatrix) {
            visibleTriangles(h, m, offset, lo, hi, indices->data(), c.count, &h->cullCodes, &h->cullIndices);
            if (!h->cullIndices.empty()) VrDraw_IndexedTriangles(h->cullIndices.data(), static_cast<int>(h->cullIndices.size()));
          } else {
            VrDraw_IndexedTriangles(indices->data(), c.count);
          }
        } else {
          VrDraw_Triangles(c.count);
        }
        break;
      default: break;
    }
  }
}
}  // namespace

void VrMapPass_SetEnabled(bool on) { g_enabled = on; }

void VrMapPass_SetFloatMap(bool on) { g_floatMap = on; }

void VrMapPass_SetCulling(bool on) { g_cull = on; }

bool VrMapPass_Draw(PanomiraHandle* h, bool geometryChanged, float textureScale,
                    const std::function<void(unsigned mvp, unsigned offset)>& drawModel) {
  // A new vertex set may sit where a freed one was (a new picture size makes the sets anew):
  // what was made from the old one goes, or a view that looks the same would keep its map.
  if (geometryChanged) {
    h->sharedOf = nullptr;
    h->mapValid = 0;
    h->mapParts.clear();
    h->mapLastParts.clear();
  }
  if (!g_enabled || h->mapBroken || !h->usingYUV || !h->currentVertices) return false;
  if (VrDraw_Recorder() && !VrDraw_Recorder()->forwardToGl) return false;
  // A few triangles cost less drawn directly than a look-up over the view.
  if (h->currentVertices->triangleCount < kFewTriangles) return false;
  const int s = getScreenScale();
  const int w = h->width * s, hgt = h->height * s;
  if (w <= 0 || hgt <= 0) return false;
  GLint callerFbo = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &callerFbo);
  if (!buildPrograms(h)) {
    h->mapBroken = 1;
    return false;
  }
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  if (!buildTarget(h, w, hgt, depthBits)) {
    glBindFramebuffer(GL_FRAMEBUFFER, callerFbo);
    h->mapBroken = 1;
    return false;
  }
  // After the target: a GL that cannot render into a float map has the byte map's programs.
  const GLint mvp = glGetUniformLocation(h->mapProgram, "u_mvpMatrix");
  const GLint offset = glGetUniformLocation(h->mapProgram, "u_verticalOffset");
  glBindFramebuffer(GL_FRAMEBUFFER, callerFbo);
  // The model runs once a frame (it may step its own state): its draws are recorded, then
  // issued into the mapping texture only when they differ from the ones it holds.
  VrDrawRecorder* outer = VrDraw_Recorder();
  VrDrawRecorder frame;
  frame.forwardToGl = false;
  VrDraw_SetRecorder(&frame);
  drawModel(static_cast<unsigned>(mvp), static_cast<unsigned>(offset));
  VrDraw_SetRecorder(outer);
  // Each viewport's draws are a part of the map of their own: a split layout whose one view
  // is dragged keeps looking the others up and draws only that one directly.
  std::vector<std::array<int, 4>> overlaps;
  std::vector<Part> parts = partsOf(frame.calls, w, hgt, &overlaps);
  const size_t n = parts.size();
  std::vector<std::vector<double>> views(n);
  for (size_t i = 0; i < n; ++i) views[i] = viewOf(h, w, hgt, textureScale, parts[i].calls);
  if (h->mapParts.size() != n) {
    h->mapParts.assign(n, {});
    h->mapCovers.assign(n * 4, 0);
  }
  // A view that changes every frame (a drag, an easing, a morph) costs less drawn directly
  // than mapped and looked up: a part is mapped once its view holds still for a frame.
  std::vector<char> same(n), remap(n);
  bool anyLookup = false, anyRemap = false;
  for (size_t i = 0; i < n; ++i) {
    same[i] = !geometryChanged && h->mapValid && views[i] == h->mapParts[i];
    const bool settled = !geometryChanged && h->mapLastParts.size() == n && views[i] == h->mapLastParts[i];
    remap[i] = !same[i] && settled;
    anyLookup = anyLookup || same[i] || remap[i];
    anyRemap = anyRemap || remap[i];
  }
  h->mapLastParts = views;
  if (!anyLookup) {
    glUseProgram(h->program);
    const bool shared = bindShared(h, geometryChanged);
    replay(h, frame.calls, static_cast<unsigned>(mvp), static_cast<unsigned>(offset), static_cast<unsigned>(mvp),
           h->mvpUniform, static_cast<unsigned>(offset),
           h->verticalOffsetUniform, shared ? &h->sharedIndices : nullptr);
    return true;
  }
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
  glEnable(GL_SCISSOR_TEST);
  if (anyRemap) {
    glBindFramebuffer(GL_FRAMEBUFFER, h->mapFbo);
    // Coordinates: no blending or dithering may touch them.
    const bool dither = glIsEnabled(GL_DITHER);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    if (h->mapFloat) glClearColor(0, 0, 0, 0);  // not covered
    else glClearColor(1, 1, 1, 1);
    glUseProgram(h->mapProgram);
    glUniform1f(glGetUniformLocation(h->mapProgram, "u_yTextureScaleAdjustment"), static_cast<float>(h->yScaleAdjust));
    glUniform1f(glGetUniformLocation(h->mapProgram, "u_aspectRatio"), static_cast<float>(h->aspectRatio));
    glUniform1f(glGetUniformLocation(h->mapProgram, "u_textureScale"), textureScale);
    const bool shared = bindShared(h, geometryChanged);
    if (!h->mapValid) {  // nothing in the map is anyone's yet
      glScissor(0, 0, w, hgt);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      h->mapParts.assign(n, {});
      h->mapCovers.assign(n * 4, 0);
    }
    for (size_t i = 0; i < n; ++i) {
      if (!remap[i]) continue;
      const int* v = parts[i].viewport;
      glScissor(v[0], v[1], v[2], v[3]);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      VrDraw_Viewport(v[0], v[1], v[2], v[3]);
      replay(h, parts[i].calls, static_cast<unsigned>(mvp), static_cast<unsigned>(offset), 0, 0, 0, 0,
             shared ? &h->sharedIndices : nullptr);
      h->mapParts[i] = views[i];
      // The window rectangle its draws reach, kept with the map: working it out takes every
      // vertex through the matrix, which a frame that only looks the map up need not do.
      Rect c;
      coverOf(h, parts[i].calls, w, hgt, &c);
      const double r[4] = {c.x0, c.y0, c.x1, c.y1};
      std::copy(r, r + 4, h->mapCovers.begin() + static_cast<std::ptrdiff_t>(i * 4));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, callerFbo);
    glEnable(GL_BLEND);
    if (dither) glEnable(GL_DITHER);
    glClearColor(0, 0, 0, 1);
    h->mapValid = 1;
  }
  // The look-up writes every pixel it covers and no depth (the parts drawn directly after it
  // find the depth buffer as the frame's clear left it).
  VrDraw_Viewport(0, 0, w, hgt);
  glUseProgram(h->lookupProgram);
  glActiveTexture(GL_TEXTURE0 + kMapUnit);
  glBindTexture(GL_TEXTURE_2D, h->mapTexture);
  glDisable(GL_DEPTH_TEST);
  static const float kQuad[18] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
  glDisableVertexAttribArray(h->texCoordAttrib);
  glVertexAttribPointer(h->positionAttrib, 3, GL_FLOAT, GL_FALSE, 12, kQuad);
  glEnableVertexAttribArray(h->positionAttrib);
  for (size_t i = 0; i < n; ++i) {
    if (!same[i] && !remap[i]) continue;
    // Pixels beyond the draws' reach keep the clear (as black as an uncovered texel).
    const double* c = &h->mapCovers[i * 4];
    const int x0 = std::max(0, static_cast<int>(std::floor(c[0])) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(c[1])) - 1);
    const int x1 = std::min(w, static_cast<int>(std::ceil(c[2])) + 1);
    const int y1 = std::min(hgt, static_cast<int>(std::ceil(c[3])) + 1);
    if (x1 <= x0 || y1 <= y0) continue;
    glScissor(x0, y0, x1 - x0, y1 - y0);
    VrDraw_Triangles(6);
  }
  glScissor(box[0], box[1], box[2], box[3]);
  if (!scissor) glDisable(GL_SCISSOR_TEST);
  glEnable(GL_DEPTH_TEST);
  glActiveTexture(GL_TEXTURE0);
  bool direct = false, shared = false;
  // The textured program and the vertex set, once, for whatever is drawn directly.
  auto beginDirect = [&] {
    if (direct) return;
    glUseProgram(h->program);
    shared = bindShared(h, geometryChanged);
    if (!shared) {
      const VertexSet* set = h->currentVertices;
      glVertexAttribPointer(h->positionAttrib, 3, GL_FLOAT, GL_FALSE, 12, set->positions.data());
      glVertexAttribPointer(h->texCoordAttrib, 2, GL_FLOAT, GL_FALSE, 8, set->texCoords.data());
      glEnableVertexAttribArray(h->texCoordAttrib);
    }
    direct = true;
  };
  for (size_t i = 0; i < n; ++i) {
    if (same[i] || remap[i]) continue;
    beginDirect();
    replay(h, parts[i].calls, static_cast<unsigned>(mvp), static_cast<unsigned>(offset), static_cast<unsigned>(mvp),
           h->mvpUniform, static_cast<unsigned>(offset),
           h->verticalOffsetUniform, shared ? &h->sharedIndices : nullptr);
  }
  // Where viewports overlap, the looked-up parts wrote their own pixels whatever lay in front:
  // each such rectangle is cleared as the frame began and every part that reaches it drawn
  // again directly, in the frame's order, so the depth test decides as it did.
  if (!overlaps.empty()) {
    beginDirect();
    GLint keep[4];
    glGetIntegerv(GL_SCISSOR_BOX, keep);
    const bool scissorOn = glIsEnabled(GL_SCISSOR_TEST);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);  // the frame's clear (Panomira_Drawself)
    for (const auto& r : overlaps) {
      glScissor(r[0], r[1], r[2] - r[0], r[3] - r[1]);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      for (size_t i = 0; i < n; ++i) {
        const int* v = parts[i].viewport;
        if (v[0] >= r[2] || v[0] + v[2] <= r[0] || v[1] >= r[3] || v[1] + v[3] <= r[1]) continue;
        replay(h, parts[i].calls, static_cast<unsigned>(mvp), static_cast<unsigned>(offset),
               static_cast<unsigned>(mvp), h->mvpUniform, static_cast<unsigned>(offset), h->verticalOffsetUniform,
               shared ? &h->sharedIndices : nullptr, &r);
      }
    }
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glScissor(keep[0], keep[1], keep[2], keep[3]);
    if (!scissorOn) glDisable(GL_SCISSOR_TEST);
  }
  VR_GL_CHECK();
  return true;
}

void VrMapPass_Delete(PanomiraHandle* h) {
  deletePrograms(h);
  if (h->mapFbo) glDeleteFramebuffers(1, &h->mapFbo);
  if (h->mapTexture) glDeleteTextures(1, &h->mapTexture);
  if (h->mapDepth) glDeleteRenderbuffers(1, &h->mapDepth);
  h->mapProgram = h->lookupProgram = h->mapFbo = h->mapTexture = h->mapDepth = 0;
  h->mapWidth = h->mapHeight = h->mapValid = h->mapDepthBits = 0;
  h->mapParts.clear();
  h->mapLastParts.clear();
  h->mapCovers.clear();
  h->sharedOf = nullptr;
  h->sharedPositions.clear();
  h->sharedTexCoords.clear();
  h->sharedIndices.clear();
}
