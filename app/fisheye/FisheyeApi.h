#pragma once
#include <cstdint>
#include "fisheye/Fisheye.h"
#include "vr/Panomira.h"

// The fisheye dewarp engine and the VR display library as the fisheye views call them: a
// table of the C entry points, so screen tests put recording fakes in their place.
struct FisheyeApi {
    int64_t (*Initial)(FisheyeHandle**, uint32_t);
    int64_t (*SetOption)(FisheyeHandle*, const _FisheyeOption*);
    int64_t (*Draw)(FisheyeHandle*);
    int64_t (*SetPanTiltZoom)(FisheyeHandle*, uint32_t, float, float, float);
    int64_t (*GetPanTiltZoom)(FisheyeHandle*, float*, float*, float*);
    int64_t (*GetTiltRange)(FisheyeHandle*, float*, float*);
    int64_t (*Release)(FisheyeHandle**);
};

struct PanomiraApi {
    void (*Create)(VRHANDLE*);
    void (*Destroy)(VRHANDLE);
    void (*Prepare)(VRHANDLE);
    void (*SetType)(VRHANDLE, int);
    void (*SetScreenScale)(int);
    void (*Init)(VRHANDLE, unsigned, unsigned);
    void (*SetMount)(VRHANDLE, int);
    void (*SetShape)(VRHANDLE, int);
    void (*SetFecParams)(VRHANDLE, int, int, int, int, int);
    void (*PushYUVFrame)(VRHANDLE, const unsigned char*, int, int, int);
    void (*Drawself)(VRHANDLE);
    void (*TouchBegan)(VRHANDLE, float, float);
    void (*TouchMoved)(VRHANDLE, float, float);
    void (*TouchEnded)(VRHANDLE, float, float);
    void (*TouchFling)(VRHANDLE, float, float);
    void (*Pinch)(VRHANDLE, float);
    void (*AutoAdjust)(VRHANDLE);
    void (*DisplayRect)(VRHANDLE, int, int, int, int, unsigned, unsigned);
};

// The tables in use: the libraries unless a test set others.
const FisheyeApi& Fisheye();
const PanomiraApi& Panomira();
// Tests: null restores the libraries. The caller keeps the table alive.
void SetFisheyeApiForTests(const FisheyeApi* api);
void SetPanomiraApiForTests(const PanomiraApi* api);
