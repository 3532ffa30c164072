#pragma once
// The fisheye dewarp engine's handle interface. Every call returns a signed 64-bit status:
// 0, one of the FISHEYE_E_* patterns (zero-extended), or -1 for a bad picture descriptor.
// Drawing and every call that can make GL objects need the caller's GL context current.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FISHEYE_VERSION 0x37313133u

#define FISHEYE_OK 0
#define FISHEYE_E_NULL_HANDLE ((int64_t)0x80000001u)
#define FISHEYE_E_NO_MEMORY ((int64_t)0x80000002u)
#define FISHEYE_E_INVALID_ARG ((int64_t)0x80000003u)
#define FISHEYE_E_VERSION ((int64_t)0x80000005u)
#define FISHEYE_E_NOT_READY ((int64_t)0x80060001u)
#define FISHEYE_E_NOT_FOR_TYPE ((int64_t)0x80060003u)
#define FISHEYE_E_SHADER ((int64_t)0x80070003u)
#define FISHEYE_E_BAD_PICTURE ((int64_t)-1)

typedef struct _FisheyeVPicture {
    uint32_t Width;
    uint32_t Height;
    uint32_t Stride;
    int Format;  // 0 planar I420, 1 RGBA
    unsigned char* Buffer;
} _FisheyeVPicture;

typedef struct _FisheyePoint {
    int X;
    int Y;
} _FisheyePoint;

typedef struct _FisheyeRect {
    int Left;
    int Top;
    int Right;
    int Bottom;
} _FisheyeRect;

// Option flags of _FisheyeOption.
#define FISHEYE_OPT_IN_PICTURE 0x1
#define FISHEYE_OPT_IN_BUFFER 0x2
#define FISHEYE_OPT_OUT_PICTURE 0x4
#define FISHEYE_OPT_OUT_BUFFER 0x8
#define FISHEYE_OPT_FOV_CENTER 0x10
#define FISHEYE_OPT_FOV_RADIUS 0x20
#define FISHEYE_OPT_MOUNT 0x40
#define FISHEYE_OPT_DEWARP 0x80
#define FISHEYE_OPT_OUT_ROI 0x100

typedef struct _FisheyeOption {
    uint32_t Flags;
    _FisheyeVPicture InVPicture;
    _FisheyeVPicture OutVPicture;
    _FisheyePoint FOVCenter;
    uint32_t FOVRadius;
    int MountType;   // 0 wall, 1 ceiling, 2 floor
    int DewarpType;  // 0..6
    _FisheyeRect OutRoi;
} _FisheyeOption;

typedef struct FisheyeHandle FisheyeHandle;

int64_t Fisheye_Initial(FisheyeHandle** handle, uint32_t version);
int64_t Fisheye_SetOption(FisheyeHandle* handle, const _FisheyeOption* option);
int64_t Fisheye_Draw(FisheyeHandle* handle);
int64_t Fisheye_SetPanTiltZoom(FisheyeHandle* handle, uint32_t relative, float pan, float tilt,
                               float zoom);
int64_t Fisheye_GetPanTiltZoom(FisheyeHandle* handle, float* pan, float* tilt, float* zoom);
int64_t Fisheye_GetTiltRange(FisheyeHandle* handle, float* lowest, float* highest);
// Ends a handle: frees its programs, textures and buffers (GL context current), then the
// handle, and clears the caller's variable. A view that opened a handle calls it on close.
int64_t Fisheye_Release(FisheyeHandle** handle);

#ifdef __cplusplus
}
#endif
