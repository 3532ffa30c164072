#pragma once
// The record behind a VRHANDLE. Exposed for the library's own tests; callers hold only the
// opaque handle.
#include <cstdint>
#include <memory>
#include <vector>

#include "vr/FishEyeConfig.h"
#include "vr/Panomira.h"

struct PanomiraModelOps;
struct PanomiraSubViewOps;
struct VertexSet;

constexpr uint32_t kPanomiraTag = 0x10203040;
constexpr int kPanomiraSubViews = 6;
constexpr int kPanomiraTextureSlots = 36;
constexpr uint32_t kPanomiraNoTexture = 0xFFFFFFFFu;
constexpr uint32_t kPanomiraI420 = 3;
constexpr unsigned kPanomiraMaxViewSize = 32768;  // points

// A CPU buffer that Panomira_PushYUVFrame fills and the draw uploads, and its GL names:
// [0] an RGB picture on unit 0, [1]-[3] the Y, U and V planes on units 1-3.
struct TextureSlot {
  std::unique_ptr<uint8_t[]> data;
  int capacity = 0;
  int width = 0, height = 0;
  int dirty = 0;
  int loaded = 0;
  uint32_t fixelFmt = 0;
  int uploadedWidth = 0, uploadedHeight = 0;  // size of the planes in the textures
  uint32_t dewarperTextureName[4] = {kPanomiraNoTexture, kPanomiraNoTexture, kPanomiraNoTexture,
                                     kPanomiraNoTexture};
};

struct PanomiraHandle {
  uint32_t tag = kPanomiraTag;  // first four bytes, checked by every entry point
  uint32_t width = 0, height = 0;
  int backingWidth = 0, backingHeight = 0;
  uint32_t program = 0;
  uint32_t positionAttrib = 0, texCoordAttrib = 0;
  uint32_t mvpUniform = 0, verticalOffsetUniform = 0;
  uint32_t usingYUVUniform = 0, yScaleUniform = 0, uScaleUniform = 0, vScaleUniform = 0;
  uint32_t samplerUniforms[4] = {0, 0, 0, 0};
  uint32_t aspectRatioUniform = 0, textureScaleUniform = 0;
  int maxTextureSize = 0;
  int usingYUV = 0;
  double yScaleAdjust = 1.0, uScaleAdjust = 1.0, vScaleAdjust = 1.0;
  double aspectRatio = 0;
  uint32_t flatProgram = 0, flatPositionAttrib = 0, flatColorUniform = 0;
  const VertexSet* currentVertices = nullptr;
  int verticesDirty = 0;
  void* mutex = nullptr;
  int typeChangeCount = 0;
  uint32_t type = 0xFFFF;
  PanomiraModelOps* model = nullptr;
  FishEyeConfig lensConfig;
  PanomiraSubViewOps* subViews[kPanomiraSubViews] = {};
  int selectedSubView = 0;
  uint32_t withSubViews = 0;
  int lastConfigCount = -1;
  TextureSlot textureSlots[kPanomiraTextureSlots];
  int gridRows = 3, gridCols = 3;
  int prepared = 0;  // Panomira_Prepare made GL objects that Panomira_Destroy must delete
  // The mapping pass (VrMapPass.cpp): its programs, target and the view it holds.
  uint32_t mapProgram = 0, lookupProgram = 0, mapFbo = 0, mapTexture = 0, mapDepth = 0;
  int mapWidth = 0, mapHeight = 0, mapDepthBits = 0, mapValid = 0, mapBroken = 0;
  // mapFloat: the map holds float coordinates (the GL renders into float textures);
  // mapFloatBroken: it cannot here (the byte map serves).
  int mapFloat = 0, mapFloatBroken = 0;
  // Per part of the frame (the draws of one viewport): what the map holds, what the last
  // frame drew.
  std::vector<std::vector<double>> mapParts, mapLastParts;
  std::vector<double> mapCovers;  // per part: the window rectangle its map covers (x0, y0, x1, y1)
  // The vertex set drawn directly, each vertex once (sharedOf: the set it was made from).
  const void* sharedOf = nullptr;
  std::vector<float> sharedPositions, sharedTexCoords;
  std::vector<uint16_t> sharedIndices;
  // The triangles of one draw that can show (and each shared vertex's side of the clip volume).
  std::vector<uint16_t> cullIndices;
  std::vector<uint8_t> cullCodes;
};

// The handle record if the pointer carries the tag, else null (with the line on stdout).
PanomiraHandle* checkVRHandle(VRHANDLE handle);

// Slot buffer helpers (no GL): made ready for a width x height picture, then filled.
bool TextureSlot_Prepare(TextureSlot* slot, int width, int height);
bool TextureSlot_Copy(TextureSlot* slot, const unsigned char* data, int length, int width, int height);

// Linked navigation of the 360 split layouts: 1 when the event steered another view.
int Panomira_LinkedNavigation(PanomiraHandle* h, int autoAdjust, float x, float y);
// Off: the dense models draw their meshes every frame instead of through the mapping
// texture (tests compare the two).
void VrMapPass_SetEnabled(bool on);
// Off: the mapping texture holds bytes (16 bits per axis, decoded at each look-up) even
// where the GL renders into float textures. Takes effect for handles prepared after.
void VrMapPass_SetFloatMap(bool on);
// Off: every triangle of the shared vertex set is given to the GL, also those beyond the
// clip volume (tests compare the two).
void VrMapPass_SetCulling(bool on);
// The red frames (and the aim marks of shapes 8 and 9) after the model has drawn.
void Panomira_DrawOverlays(PanomiraHandle* h);
