/*
 * Builds the GL programs and picture textures that a PanomiraHandle draws with, and draws flat
 * outlines. VrPrograms_Build links the programs and stores their locations in the handle, where
 * outlines and the mapping pass read them, so it comes first. Pictures follow the slot's dirty
 * flag: VrTexture_Refresh creates the texture names if needed, uploads the three planes and clears
 * the flag; VrTexture_Bind puts them back on their units for drawing. Everything here needs a
 * current GL context.
 */
#include "VrPrograms.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "VrMapPass.h"
#include "vr/VrDraw.h"
#include "vr/VrLog.h"

namespace {
// The texture-coordinate mapping is affine, so the vertex shader computes it and the
// rasteriser interpolates it exactly. One varying of three channels (coordinates and the
// valid flag) keeps the per-triangle set-up small, which dominates on software GL with the
// dense meshes. The three planes share the coordinates: every upload sets the three scale
// adjustments to 1.0 and nothing else changes them, so their mappings are the same (as is
// the RGB picture's, which uses 1.0).
const char* kVertexShader = R"(
attribute vec3 a_position;
attribute vec2 a_textureCoords;
uniform mat4 u_mvpMatrix;
uniform float u_verticalOffset;
uniform float u_yTextureScaleAdjustment;
uniform float u_aspectRatio;
uniform float u_textureScale;
varying vec3 v_coordsValid;

void main() {
  vec4 p = u_mvpMatrix * vec4(a_position, 1.0);
  p.y += u_verticalOffset;
  float a = u_yTextureScaleAdjustment;
  float c = 0.5 * a;
  vec2 t = a_textureCoords;
  vec2 m = vec2((t.x * a - c) / (u_textureScale * u_aspectRatio) + c, (t.y - c) / u_textureScale + c);
  v_coordsValid = vec3(m, p.z < 0.0 ? 0.0 : 1.0);
  gl_Position = p;
}
)";

// The picture's colour at t from its three planes (video range): the textured program and
// the mapping look-up share it.
const char* kPictureRgb = R"(
uniform sampler2D u_dewarperYTexture;
uniform sampler2D u_dewarperUTexture;
uniform sampler2D u_dewarperVTexture;
vec3 pictureRgb(vec2 t) {
  float Y = texture2D(u_dewarperYTexture, t).r;
  float U = texture2D(u_dewarperUTexture, t).r - 0.5;
  float V = texture2D(u_dewarperVTexture, t).r - 0.5;
  float y = 1.1643 * (Y - 0.0625);
  return vec3(y + 1.5958 * V, y - 0.39173 * U - 0.81290 * V, y + 2.017 * U);
}
)";

// Goes ahead of kPictureRgb when the source is joined: a fragment shader has no default float
// precision, so the float code after it would not compile without this.
const char* kFragmentHead = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
)";

// The valid flag is interpolated, so only pixels where it falls to zero are discarded: halfway
// between a corner with 0 and one with 1 it is 0.5 and the pixel stays. Coordinates outside the
// picture give opaque black instead of the clamped edge texel.
const char* kFragmentMain = R"(
varying vec3 v_coordsValid;
uniform sampler2D u_dewarperTexture;
uniform bool u_usingYUV;
uniform float u_yTextureScaleAdjustment;

void main() {
  if (v_coordsValid.z <= 0.0) discard;
  vec2 t = v_coordsValid.xy;
  if (u_usingYUV) {
    if (t.x > 0.0 && t.x < 1.0 && t.y > 0.0 && t.y < u_yTextureScaleAdjustment) {
      gl_FragColor = vec4(pictureRgb(t), 1.0);
    } else {
      gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
    }
  } else if (t.x > 0.0 && t.x < 1.0 && t.y > 0.0 && t.y < 1.0) {
    gl_FragColor = texture2D(u_dewarperTexture, t);
  } else {
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
  }
}
)";

// No matrix here: points arrive already in clip space.
const char* kFlatVertexShader = R"(
attribute vec4 vPosition;
void main() {
  gl_Position = vPosition;
}
)";

const char* kFlatFragmentShader = R"(
precision mediump float;
uniform vec4 vColor;
void main() {
  gl_FragColor = vColor;
}
)";

// Gives a shader the caller must delete, or 0 after a failure, with nothing left to free.
GLuint compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  VR_GL_CHECK();
  if (!shader) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  VR_GL_CHECK();
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
      // One zeroed byte more than GL reports, so the text is terminated whatever the driver
      // writes.
      std::vector<char> log(static_cast<size_t>(length) + 1, 0);
      glGetShaderInfoLog(shader, length, nullptr, log.data());
      VrLog("Could not compile shader %d:\n%s\n", static_cast<int>(type), log.data());
    }
    // Failed without a log as well: the caller must not link it.
    glDeleteShader(shader);
    shader = 0;
  }
  return shader;
}

// A name the program lacks gives -1, kept here as 4294967295. Cast back to GLint it is -1 again,
// which the glUniform calls silently ignore.
uint32_t uniform(GLuint program, const char* name) {
  return static_cast<uint32_t>(glGetUniformLocation(program, name));
}
uint32_t attrib(GLuint program, const char* name) { return static_cast<uint32_t>(glGetAttribLocation(program, name)); }

// Expects width * height * 3 / 2 bytes, the Y, U and V planes one after another without row
// padding. For 1920 x 1080, U starts at byte 2073600 and V at 2592000. A picture over the texture
// limit returns before any texture or scale is touched.
void uploadI420(PanomiraHandle* h, TextureSlot* slot) {
  const int width = slot->width, height = slot->height;
  VrLog("setNewYUVTextureBuffer(txtNo = %d, %d x %d)", 0, width, height);
  VrLog("Y = %u, U = %u, V = %u", slot->dewarperTextureName[1], slot->dewarperTextureName[2],
        slot->dewarperTextureName[3]);
  if (height > h->maxTextureSize) {
    VrLog("Height (%d) exceeds the maximum allowed texture size (%d)", height, h->maxTextureSize);
    return;
  }
  if (width > h->maxTextureSize) {
    VrLog("Invalid pixel format for YUYV data.");
    return;
  }
  // Examples of the ratio below: 1920 x 1080 gives 1, 2560 x 1080 gives 2, and 1080 x 1920 gives
  // 0, raised to 1. The vertex shader divides by it.
  h->yScaleAdjust = h->uScaleAdjust = h->vScaleAdjust = 1.0;
  // The integer quotient, at least 1 so that a portrait picture is not scaled to nothing.
  h->aspectRatio = height > 0 ? std::max(1, width / height) : 0;
  const uint8_t* y = slot->data.get();
  const uint8_t* u = y + static_cast<size_t>(width) * height;
  const uint8_t* v = u + static_cast<size_t>(width) * height / 4;
  // Rows are packed to the byte. With GL's default alignment of 4, a chroma row of 683 bytes would
  // be read as 684 and the plane would shear.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Same size as the pictures before: replace the contents instead of the storage.
  const bool sameSize = slot->uploadedWidth == width && slot->uploadedHeight == height;
  const uint8_t* planes[3] = {y, u, v};
  // Plane i goes to texture name and unit i + 1, since index 0 belongs to the RGB sampler. Chroma
  // is half size on both axes: 960 x 540 for 1920 x 1080.
  for (int i = 0; i < 3; ++i) {
    const int pw = i ? width / 2 : width, ph = i ? height / 2 : height;
    glActiveTexture(GL_TEXTURE1 + i);
    glBindTexture(GL_TEXTURE_2D, slot->dewarperTextureName[i + 1]);
    if (sameSize)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
    else
      glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, pw, ph, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
    VR_GL_CHECK();
  }
  // Remembered for the next picture's sameSize test; creating or deleting the textures resets both
  // to 0, which forces new storage.
  slot->uploadedWidth = width;
  slot->uploadedHeight = height;
}
}  // namespace

// Returns 1 when no error is pending and 0 after logging one. Each call takes a single error flag
// from GL, and the path is cut to its last component.
int OpenGLError(const char* file, int line) {
  GLenum error = glGetError();
  if (error == GL_NO_ERROR) return 1;
  const char* name = std::strrchr(file, '/');
  VrLog("OpenGLError: %d , %s:%d", static_cast<int>(error), name ? name + 1 : file, line);
  return 0;
}

const char* VrTexturedVertexShader() { return kVertexShader; }

const char* VrPictureRgbShader() { return kPictureRgb; }

// Returns 0 if either stage fails to compile or the link fails, having freed what it made. Passing
// a handle gives the new program the same attribute places as the textured one, so vertex arrays
// set up for one also serve the other.
GLuint VrLinkProgram(const std::string& vertex, const std::string& fragment, const PanomiraHandle* bindAttributes) {
  GLuint vs = compile(GL_VERTEX_SHADER, vertex.c_str());
  GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragment.c_str()) : 0;
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  VR_GL_CHECK();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Attribute places take effect only at link time, so they are bound before it. Naming an
  // attribute the shader does not declare is allowed, which the look-up program relies on: it has
  // no a_textureCoords.
  if (bindAttributes) {
    glBindAttribLocation(program, bindAttributes->positionAttrib, "a_position");
    if (bindAttributes->texCoordAttrib != bindAttributes->positionAttrib)
      glBindAttribLocation(program, bindAttributes->texCoordAttrib, "a_textureCoords");
  }
  glLinkProgram(program);
  VR_GL_CHECK();
  // The program keeps the shaders alive while attached.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    VrLog("Could not link program");
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// Deletes the previous programs first, so building again does not leak them. The mapping pass
// loses its programs too and links them anew at its next draw, with the places found here.
void VrPrograms_Build(PanomiraHandle* h) {
  VrPrograms_Delete(h);
  h->flatProgram = VrLinkProgram(kFlatVertexShader, kFlatFragmentShader);
  h->program = VrLinkProgram(kVertexShader, std::string(kFragmentHead) + kPictureRgb + kFragmentMain);
  const GLuint p = h->program;
  h->positionAttrib = attrib(p, "a_position");
  h->texCoordAttrib = attrib(p, "a_textureCoords");
  h->mvpUniform = uniform(p, "u_mvpMatrix");
  h->verticalOffsetUniform = uniform(p, "u_verticalOffset");
  h->usingYUVUniform = uniform(p, "u_usingYUV");
  h->yScaleUniform = uniform(p, "u_yTextureScaleAdjustment");
  h->uScaleUniform = uniform(p, "u_uTextureScaleAdjustment");
  h->vScaleUniform = uniform(p, "u_vTextureScaleAdjustment");
  // Indexed like dewarperTextureName: 0 is the RGB picture, 1 to 3 are Y, U and V.
  h->samplerUniforms[0] = uniform(p, "u_dewarperTexture");
  h->samplerUniforms[1] = uniform(p, "u_dewarperYTexture");
  h->samplerUniforms[2] = uniform(p, "u_dewarperUTexture");
  h->samplerUniforms[3] = uniform(p, "u_dewarperVTexture");
  h->aspectRatioUniform = uniform(p, "u_aspectRatio");
  h->textureScaleUniform = uniform(p, "u_textureScale");
  h->flatPositionAttrib = attrib(h->flatProgram, "vPosition");
  h->flatColorUniform = uniform(h->flatProgram, "vColor");
  VR_GL_CHECK();
}

// The zeroed names make a second call harmless and let VrPrograms_Build start from here.
void VrPrograms_Delete(PanomiraHandle* h) {
  VrMapPass_Delete(h);  // its programs follow the textured one's attribute places
  if (h->program) glDeleteProgram(h->program);
  if (h->flatProgram) glDeleteProgram(h->flatProgram);
  h->program = h->flatProgram = 0;
}

// Overwrites the slot's names without freeing them, so call it only on a slot that holds none, as
// VrTexture_Refresh does.
void VrTexture_Create(TextureSlot* slot) {
  GLuint names[4] = {0, 0, 0, 0};
  glGenTextures(4, names);
  VR_GL_CHECK();
  static const uint8_t kPlaceholder[8 * 8 * 4] = {};
  // The placeholder is 8 x 8 RGBA, not a luminance plane, so the first real upload has to allocate
  // storage instead of replacing contents.
  slot->uploadedWidth = slot->uploadedHeight = 0;
  for (int i = 0; i < 4; ++i) {
    slot->dewarperTextureName[i] = names[i];
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, names[i]);
    // ES 2 samples textures whose sides are not powers of two only with clamped edges and no
    // mipmap filter; the default settings would read as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, kPlaceholder);
    } else {
      VrLog("Failed to set up texture object %d  with error %d", i, static_cast<int>(status));
    }
    VR_GL_CHECK();
  }
}

void VrTexture_Delete(TextureSlot* slot) {
  // The first name stands for all four: they are created and deleted together.
  if (slot->dewarperTextureName[0] == kPanomiraNoTexture) return;
  GLuint names[4];
  for (int i = 0; i < 4; ++i) names[i] = slot->dewarperTextureName[i];
  glDeleteTextures(4, names);
  for (auto& n : slot->dewarperTextureName) n = kPanomiraNoTexture;
  slot->uploadedWidth = slot->uploadedHeight = 0;
}

// Returns whether the slot has ever loaded a picture, not whether this call uploaded one. With
// missing data or another format, loaded keeps its value and the earlier textures stay in place.
int VrTexture_Refresh(PanomiraHandle* h, TextureSlot* slot) {
  if (!slot->dirty) return slot->loaded;
  if (slot->dewarperTextureName[0] == kPanomiraNoTexture) VrTexture_Create(slot);
  if (slot->data && slot->fixelFmt == kPanomiraI420) {
    uploadI420(h, slot);
    slot->loaded = 1;
  } else if (slot->data) {
    VrLog("not support texture. fixelFmt = %u", slot->fixelFmt);
  } else {
    VrLog("refreshTexture no data");
  }
  // Cleared on failure too, so a bad picture is reported once and not every frame; the next
  // attempt waits until the slot is marked dirty again.
  slot->dirty = 0;
  return slot->loaded;
}

// Leaves unit 3 active and unit 0 untouched; code that then binds a texture must select its unit
// first.
void VrTexture_Bind(const TextureSlot* slot) {
  if (slot->fixelFmt != kPanomiraI420) {
    VrLog("not support texture. fixelFmt = %u", slot->fixelFmt);
    return;
  }
  for (int i = 1; i <= 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, slot->dewarperTextureName[i]);
  }
  VR_GL_CHECK();
}

// Takes count points of three floats each and joins the last to the first. The viewport, program
// and line width it sets stay in force afterwards.
void VrOutline(PanomiraHandle* h, const float* points, int count, const float color[4]) {
  const int s = getScreenScale();
  if (VrDrawRecorder* r = VrDraw_Recorder()) {
    VrDrawCall c;
    c.kind = VrDrawCall::LineLoop;
    c.count = count;
    // Copied, so the record stays valid after the caller's array is gone.
    c.points.assign(points, points + static_cast<size_t>(count) * 3);
    std::memcpy(c.color, color, sizeof c.color);
    r->calls.push_back(c);
    if (!r->forwardToGl) return;
  }
  glViewport(0, 0, static_cast<GLsizei>(h->width) * s, static_cast<GLsizei>(h->height) * s);
  glUseProgram(h->flatProgram);
  glLineWidth(2.0f);
  glUniform4fv(static_cast<GLint>(h->flatColorUniform), 1, color);
  glEnableVertexAttribArray(h->flatPositionAttrib);
  // GL reads the caller's memory during glDrawArrays, so points must live until then and no array
  // buffer may be bound.
  glVertexAttribPointer(h->flatPositionAttrib, 3, GL_FLOAT, GL_FALSE, 12, points);
  glDrawArrays(GL_LINE_LOOP, 0, count);
  // Left enabled, this array would still point at the caller's memory in later draws.
  glDisableVertexAttribArray(h->flatPositionAttrib);
  VR_GL_CHECK();
}
