#pragma once
// GL side of the handle: the textured and flat-colour programs, texture slots and their
// I420 upload, the outline primitive and the GL error trace.
#include <string>

#include "vr/PanomiraHandle.h"

int OpenGLError(const char* file, int line);
#define VR_GL_CHECK() OpenGLError(__FILE__, __LINE__)

void VrPrograms_Build(PanomiraHandle* h);
// The textured program's vertex stage (the mapping pass draws the same coordinates with it).
const char* VrTexturedVertexShader();
// GLSL: `vec3 pictureRgb(vec2 t)`, the I420 picture's colour at t (with its uniforms).
const char* VrPictureRgbShader();
// Compiles and links; 0 (and a log line) when a stage does not compile or the program does
// not link. bindAttributes: put a_position and a_textureCoords where that handle's textured
// program has them (programs that share its vertex arrays).
unsigned VrLinkProgram(const std::string& vertex, const std::string& fragment,
                       const PanomiraHandle* bindAttributes = nullptr);
void VrPrograms_Delete(PanomiraHandle* h);
void VrTexture_Create(TextureSlot* slot);
void VrTexture_Delete(TextureSlot* slot);
// refreshTexture: uploads a pending picture; the result is the slot's loaded flag.
int VrTexture_Refresh(PanomiraHandle* h, TextureSlot* slot);
void VrTexture_Bind(const TextureSlot* slot);
// Line loop over the whole drawable in the flat program.
void VrOutline(PanomiraHandle* h, const float* points, int count, const float color[4]);
