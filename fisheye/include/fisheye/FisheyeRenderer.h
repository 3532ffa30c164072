#pragma once
#include <cstdint>
#include <vector>
#include "fisheye/Fisheye.h"
#include "fisheye/FisheyeProjection.h"

namespace fisheye {

// Renderer option bits.
enum : uint32_t {
    RO_IN_GEOMETRY = 0x1,
    RO_IN_BUFFER = 0x2,
    RO_OUTPUT = 0x4,
    RO_OUT_BUFFER = 0x8,
    RO_ROI = 0x10,
    RO_CENTER = 0x20,
    RO_RADIUS = 0x40,
    RO_MOUNT = 0x80,
    RO_TYPE = 0x100,
    RO_TILT = 0x200,
    RO_WALL_PAN = 0x400,
    RO_AZIMUTH = 0x800,
    RO_PANORAMA = 0x1000,
    RO_ZOOM_PERCENT = 0x2000,
    RO_LENS_PROFILE = 0x4000,
    RO_ZOOM_A = 0x10000,
    RO_ZOOM_B = 0x20000,
};

// The option record the handle layer fills and the renderer reads (flagged fields) and
// writes back (accepted view values).
struct FisheyeRenderOptions {
    uint32_t Flags = 0;
    _FisheyeVPicture InVPicture{};
    _FisheyeVPicture OutVPicture{};
    _FisheyeRect OutRoi{};
    _FisheyePoint FOVCenter{};
    int FOVRadius = 0;
    int MountType = 0;
    int RenderType = 1;
    float Tilt = 0;
    float WallPan = 0;
    float Azimuth = 0;
    float PanoramaOffset = 0;
    int ZoomPercent = 100;
    int LensProfile = 0;
    float ZoomA = 1.0f;
    float ZoomB = 1.0f;
};

struct FisheyeViewValues {
    float WallPan, Tilt, Azimuth, PanoramaOffset;
    int ZoomPercent;
    float ZoomA, ZoomB;
};

// Uniforms of the per-pixel band dewarp (types 7 and 8).
struct BandParams {
    float mat[9];  // column-major
    float camZ, ratio;
    float oar[2];
    float vH[3];
    float validH;
};

struct FisheyeRenderer;

// The GL side the renderer state drives; the GLES2 implementation draws, a null one lets
// the CPU side run without a context.
class IFisheyeGL {
public:
    virtual ~IFisheyeGL() = default;
    // GL state at creation; the program for input format 1.
    virtual int64_t Create(FisheyeRenderer& r) = 0;
    // Program for the current type class (band or mesh) and input format.
    virtual int64_t SelectProgram(FisheyeRenderer& r) = 0;
    // Makes missing textures and uploads the current input picture.
    virtual int64_t Upload(FisheyeRenderer& r) = 0;
    // Draws one frame (ready checked, meshes rebuilt by the caller).
    virtual int64_t Draw(FisheyeRenderer& r) = 0;
    // Deletes programs and textures.
    virtual void Destroy(FisheyeRenderer& r) = 0;
};

// A GL side that does nothing and succeeds.
IFisheyeGL* NullFisheyeGL();
// The OpenGL ES 2.0 side (owned by the caller).
IFisheyeGL* NewFisheyeGLES2();
// Flat types draw in two passes (source coordinates once per view change, then a look-up
// per frame) where the GL allows; off draws them in one pass as the mapping's reference.
void FisheyeGLES2_SetTwoPass(bool on);
// Off: the grid types use the mapping texture instead of the per-vertex grid look-up.
void FisheyeGLES2_SetGridLookup(bool on);
// Off: the band's mapping texture holds bytes (15 bits per axis, decoded at each look-up)
// even where the GL renders into float textures. Takes effect for handles made after.
void FisheyeGLES2_SetFloatMap(bool on);

struct FisheyeRenderer {
    static constexpr int kGrid = FisheyeProjection::kGrid;
    static constexpr int kCells = kGrid - 1;
    static constexpr int kGridIndices = kCells * kCells * 6;  // 20886
    static constexpr int kHemi = 90;
    static constexpr int kHemiIndices = (kHemi - 1) * (kHemi - 1) * 6;  // 47526

    uint32_t flags = 0;  // every bit ever accepted
    int inW = 0, inH = 0, inStride = 0, inFormat = 1;
    const unsigned char* inBuffer = nullptr;
    int outW = 0, outH = 0, outStride = 0, outFormat = 1;
    const unsigned char* outBuffer = nullptr;
    _FisheyeRect roi{};
    int vpX = 0, vpY = 0, vpW = 0, vpH = 0;
    double aspect = 1.0;
    int cx = 0, cy = 0, R = 0;
    double f = 0;
    int mount = 0, type = 1;
    float tilt = 0, wallPan = 0, azimuth = 0, panoramaOffset = 0;  // azimuth, offset signed
    int zoomPercent = 100;
    float zoomA = 1.0f, zoomB = 1.0f;
    int lensProfile = 0;
    float s = 1.0f;
    int bandD = 0, bandOffset = 0;
    bool readyAll = false, readyBand = false;
    bool meshDirty = true, offsetDirty = true;
    int offsetPixels = 0;
    FisheyeProjection proj;

    std::vector<uint16_t> gridIndex;
    std::vector<float> gridPos, gridTex;
    float quadPos[12];
    float quadTex[8];
    uint16_t quadIndex[6];
    float discTex[8];
    std::vector<float> hemiPos, hemiTex;
    std::vector<uint16_t> hemiIndex;
    float mvp6[16];
    bool flatDisc = true;
    float maskCenter[2] = {0, 0}, maskInSize[2] = {0, 0};
    BandParams band{};
    float transform[16];
    float colour[16];

    IFisheyeGL* gl = nullptr;
    void* glState = nullptr;  // owned by the GL side
};

// The renderer operations, in the order of the handle layer's table.
int64_t FisheyeRenderer_Create(FisheyeRenderer** out, uint32_t version, IFisheyeGL* gl);
int64_t FisheyeRenderer_Destroy(FisheyeRenderer** r);
int64_t FisheyeRenderer_SetOptions(FisheyeRenderer* r, FisheyeRenderOptions* o);
int64_t FisheyeRenderer_Draw(FisheyeRenderer* r);
int64_t FisheyeRenderer_CheckReady(FisheyeRenderer* r);
int64_t FisheyeRenderer_GetView(FisheyeRenderer* r, FisheyeViewValues* out);
int64_t FisheyeRenderer_ViewToSource(FisheyeRenderer* r, int* sx, int* sy, float wallPan,
                                     float tilt, float azimuth);
int64_t FisheyeRenderer_SourceToView(FisheyeRenderer* r, int x, int y, float* wallPan,
                                     float* tilt, float* azimuth);
int64_t FisheyeRenderer_OutputToSource(FisheyeRenderer* r, int x, int y, int* sx, int* sy);
int64_t FisheyeRenderer_SetLensTables(FisheyeRenderer* r, const double* curve, int curveCount,
                                      const SegmentRow* rows, int rowCount, double step);
int64_t FisheyeRenderer_QueryRange(FisheyeRenderer* r, uint32_t key, float* lo, float* hi);

struct FisheyeRendererOps {
    int64_t (*Create)(FisheyeRenderer**, uint32_t, IFisheyeGL*);
    int64_t (*Destroy)(FisheyeRenderer**);
    int64_t (*SetOptions)(FisheyeRenderer*, FisheyeRenderOptions*);
    int64_t (*Draw)(FisheyeRenderer*);
    int64_t (*CheckReady)(FisheyeRenderer*);
    int64_t (*GetView)(FisheyeRenderer*, FisheyeViewValues*);
    int64_t (*ViewToSource)(FisheyeRenderer*, int*, int*, float, float, float);
    int64_t (*SourceToView)(FisheyeRenderer*, int, int, float*, float*, float*);
    int64_t (*OutputToSource)(FisheyeRenderer*, int, int, int*, int*);
    int64_t (*SetLensTables)(FisheyeRenderer*, const double*, int, const SegmentRow*, int, double);
    int64_t (*QueryRange)(FisheyeRenderer*, uint32_t, float*, float*);
};
const FisheyeRendererOps& RendererOps();

// Mesh work (FisheyeMesh.cpp): rebuild what the current type draws, when dirty.
void FisheyeMesh_Init(FisheyeRenderer& r);
void FisheyeMesh_Rebuild(FisheyeRenderer& r);
void FisheyeMesh_UpdateOffset(FisheyeRenderer& r);
// Type-1 limits and the limit function (exposed for tests).
double FisheyeLimitG(double a, double b);
double FisheyeTiltLimit(const FisheyeRenderer& r);
double FisheyePanLimit(const FisheyeRenderer& r, double tilt);

} // namespace fisheye
