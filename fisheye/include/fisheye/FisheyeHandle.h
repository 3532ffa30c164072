#pragma once
#include <mutex>
#include "fisheye/Fisheye.h"
#include "fisheye/FisheyeRenderer.h"

// The context behind a Fisheye_* handle.
struct FisheyeHandle {
    fisheye::FisheyeRenderer* renderer = nullptr;
    const fisheye::FisheyeRendererOps* ops = nullptr;
    uint32_t version = 0;
    fisheye::FisheyeRenderOptions options;
    float lastPan = 0, lastTilt = 0, lastZoom = 1.0f;
    fisheye::IFisheyeGL* gl = nullptr;  // owned
    std::recursive_mutex lock;
};

namespace fisheye {
// Fisheye_Initial with a GL side of the caller's choosing (tests run the CPU side with
// NullFisheyeGL(), which the handle does not own).
int64_t FisheyeInitialWith(FisheyeHandle** handle, uint32_t version, IFisheyeGL* gl, bool ownGl);
}
