/*
 * Implements the C-style Fisheye_* calls as a thin, locked layer over a renderer reached through a
 * table of function pointers. Setters copy the caller's values into the option record kept in the
 * handle, mark the changed fields in Flags and pass the record to the renderer; getters read the
 * renderer's view back through the same record. Pan, tilt and zoom have no fixed field: the render
 * type and mount decide which one they mean, for writing and reading alike. A handle is created
 * first, given its options, and must pass the readiness check before the view can be moved.
 */
#include <cmath>
#include <new>
#include "fisheye/Fisheye.h"
#include "fisheye/FisheyeHandle.h"

using namespace fisheye;

namespace {

// The view the caller sees for the renderer's type and mount.
void ReportView(FisheyeHandle* h, float* pan, float* tilt, float* zoom) {
    // The choice of fields here has to match Fisheye_SetPanTiltZoom, or a caller would read back a
    // different angle from the one it set. Type 4 falls to the default and yields 0, 0 and 1.
    const FisheyeRenderOptions& o = h->options;
    int m = o.MountType;
    float p = 0, t = 0, z = 1.0f;
    switch (o.RenderType) {
    case 1:
        p = m == 0 ? o.WallPan : o.Azimuth;
        t = o.Tilt;
        // Type 1 keeps zoom as a whole percentage, so 150 is reported as 1.5; the other zooming
        // types store the factor itself.
        z = o.ZoomPercent / 100.0f;
        break;
    case 2:
    case 3:
        p = m == 0 ? 0.0f : o.PanoramaOffset;
        break;
    case 5:
        p = m == 0 ? o.WallPan : o.Azimuth;
        t = o.Tilt;
        z = o.ZoomA;
        break;
    case 6:
        p = o.WallPan;
        t = o.Tilt;
        z = o.ZoomB;
        break;
    case 7:
        p = o.Azimuth;
        t = o.Tilt;
        z = o.ZoomA;
        break;
    default:
        break;
    }
    h->lastPan = p;
    h->lastTilt = t;
    h->lastZoom = z;
    if (pan) *pan = p;
    if (tilt) *tilt = t;
    if (zoom) *zoom = z;
}

// Copies the renderer's current view values into the handle's record.
void PullView(FisheyeHandle* h) {
    FisheyeViewValues v;
    // On failure the record keeps its previous values, so the report that follows shows the last
    // known view.
    if (h->ops->GetView(h->renderer, &v) != 0) return;
    FisheyeRenderOptions& o = h->options;
    o.WallPan = v.WallPan;
    o.Tilt = v.Tilt;
    o.Azimuth = v.Azimuth;
    o.PanoramaOffset = v.PanoramaOffset;
    o.ZoomPercent = v.ZoomPercent;
    o.ZoomA = v.ZoomA;
    o.ZoomB = v.ZoomB;
}

} // namespace

int64_t fisheye::FisheyeInitialWith(FisheyeHandle** handle, uint32_t version, IFisheyeGL* gl,
                                    bool ownGl) {
    if (!handle) {
        // With ownGl set, ownership passes on entry, even when creation fails, so the caller must
        // not delete gl after an error.
        if (ownGl) delete gl;
        return FISHEYE_E_INVALID_ARG;
    }
    FisheyeHandle* h = new (std::nothrow) FisheyeHandle();
    if (!h) {
        if (ownGl) delete gl;
        *handle = nullptr;
        return FISHEYE_E_NO_MEMORY;
    }
    // The inner block releases the guard before the failure path deletes the handle, because
    // destroying a locked mutex is undefined.
    int64_t st;
    {
        std::lock_guard<std::recursive_mutex> g(h->lock);
        h->ops = &RendererOps();
        h->version = version;
        // A borrowed GL side is recorded as null, which turns the later deletes into no-ops; the
        // renderer is still given the real pointer.
        h->gl = ownGl ? gl : nullptr;
        st = h->ops->Create(&h->renderer, version, gl);
        if (st == 0) {
            h->lastPan = 0;
            h->lastTilt = 0;
            h->lastZoom = 1.0f;
            h->options.ZoomPercent = 100;
            h->options.ZoomA = 1.0f;
            h->options.ZoomB = 1.0f;
            h->options.RenderType = 1;
        }
    }
    if (st != 0) {
        // The renderer goes before the GL side because it holds a pointer to it, and the GL state
        // is freed through that object.
        if (h->renderer) h->ops->Destroy(&h->renderer);
        delete h->gl;
        delete h;
        *handle = nullptr;
        return st;
    }
    *handle = h;
    return 0;
}

extern "C" {

int64_t Fisheye_Initial(FisheyeHandle** handle, uint32_t version) {
    // The ES 2.0 side issues its GL calls in whatever context is current on the calling thread.
    return FisheyeInitialWith(handle, version, NewFisheyeGLES2(), true);
}

int64_t Fisheye_SetOption(FisheyeHandle* h, const _FisheyeOption* opt) {
    if (!h) return FISHEYE_E_NULL_HANDLE;
    if (!opt) return FISHEYE_E_INVALID_ARG;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    FisheyeRenderOptions& o = h->options;
    // Flags describes this call only, so bits left by an earlier refused call are not sent again.
    o.Flags = 0;
    const uint32_t F = opt->Flags;
    if (F & FISHEYE_OPT_IN_PICTURE) {
        if (opt->InVPicture.Format != 0 && opt->InVPicture.Format != 1) return FISHEYE_E_BAD_PICTURE;
        o.InVPicture.Width = opt->InVPicture.Width;
        o.InVPicture.Height = opt->InVPicture.Height;
        o.InVPicture.Stride = opt->InVPicture.Stride;
        o.InVPicture.Format = opt->InVPicture.Format;
        o.Flags |= RO_IN_GEOMETRY;
    }
    if (F & FISHEYE_OPT_IN_BUFFER) {
        if (!opt->InVPicture.Buffer) return FISHEYE_E_BAD_PICTURE;
        // Geometry and buffer have separate bits, so a caller can switch frames without repeating
        // the size. Only the pointer is stored here; no pixels are copied.
        o.InVPicture.Buffer = opt->InVPicture.Buffer;
        o.Flags |= RO_IN_BUFFER;
    }
    if (F & FISHEYE_OPT_OUT_PICTURE) {
        if (opt->OutVPicture.Format != 0 && opt->OutVPicture.Format != 1) return FISHEYE_E_BAD_PICTURE;
        o.OutVPicture.Width = opt->OutVPicture.Width;
        o.OutVPicture.Height = opt->OutVPicture.Height;
        o.OutVPicture.Stride = opt->OutVPicture.Stride;
        o.OutVPicture.Format = opt->OutVPicture.Format;
        o.Flags |= RO_OUTPUT;
    }
    if (F & FISHEYE_OPT_OUT_BUFFER) {
        if (!opt->OutVPicture.Buffer) return FISHEYE_E_BAD_PICTURE;
        o.OutVPicture.Buffer = opt->OutVPicture.Buffer;
        o.Flags |= RO_OUT_BUFFER;
    }
    if (F & FISHEYE_OPT_OUT_ROI) {
        o.OutRoi = opt->OutRoi;
        o.Flags |= RO_ROI;
    }
    if (F & FISHEYE_OPT_FOV_CENTER) {
        o.FOVCenter = opt->FOVCenter;
        o.Flags |= RO_CENTER;
    }
    if (F & FISHEYE_OPT_FOV_RADIUS) {
        // Beyond int range the value turns negative, which the renderer refuses.
        o.FOVRadius = (int)opt->FOVRadius;
        o.Flags |= RO_RADIUS;
    }
    if (F & FISHEYE_OPT_MOUNT) {
        if (opt->MountType < 0 || opt->MountType > 2) return FISHEYE_E_INVALID_ARG;
        o.MountType = opt->MountType;
        o.Flags |= RO_MOUNT;
    }
    if (F & FISHEYE_OPT_DEWARP) {
        if (opt->DewarpType < 0 || opt->DewarpType > 6) return FISHEYE_E_INVALID_ARG;
        // The public dewarp types 0 to 6 become render types 1 to 7, so dewarp type 3 is render
        // type 4, the one without pan, tilt or zoom.
        o.RenderType = opt->DewarpType + 1;
        o.Flags |= RO_TYPE;
    }
    if (o.Flags == 0) return 0;
    int64_t st = h->ops->SetOptions(h->renderer, &o);
    if (st != 0) return st;
    o.Flags = 0;
    return 0;
}

int64_t Fisheye_Draw(FisheyeHandle* h) {
    if (!h) return FISHEYE_E_NULL_HANDLE;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    return h->ops->Draw(h->renderer);
}

int64_t Fisheye_SetPanTiltZoom(FisheyeHandle* h, uint32_t relative, float pan, float tilt, float zoom) {
    if (!h) return FISHEYE_E_NULL_HANDLE;
    if (relative > 1) return FISHEYE_E_INVALID_ARG;
    // A NaN would compare unequal to any stored value, and once stored would spoil every later
    // relative move.
    if (!std::isfinite(pan) || !std::isfinite(tilt) || !std::isfinite(zoom)) return FISHEYE_E_INVALID_ARG;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    int64_t st = h->ops->CheckReady(h->renderer);
    if (st != 0) return st;
    FisheyeRenderOptions& o = h->options;
    int type = o.RenderType, mount = o.MountType;
    if (type == 4) return FISHEYE_E_NOT_FOR_TYPE;
    o.Flags = 0;
    if (type == 1 || type == 5 || type == 6 || type == 7) {
        // Types 1 and 5 turn WallPan on mount 0 and Azimuth on the others; type 6 uses WallPan and
        // type 7 Azimuth whatever the mount.
        bool wall = (mount == 0 && type != 7) || (mount != 0 && type == 6);
        float& slot = wall ? o.WallPan : o.Azimuth;
        float v = relative ? slot + pan : pan;
        if (v != slot) {
            slot = v;
            o.Flags |= wall ? RO_WALL_PAN : RO_AZIMUTH;
        }
        float t = relative ? o.Tilt + tilt : tilt;
        if (t != o.Tilt) {
            o.Tilt = t;
            o.Flags |= RO_TILT;
        }
    } else if ((type == 2 || type == 3) && mount != 0) {
        // On mount 0 this branch is skipped, so a panorama there ignores pan and the call can
        // still succeed.
        float v = relative ? o.PanoramaOffset + pan : pan;
        if (v != o.PanoramaOffset) {
            o.PanoramaOffset = v;
            o.Flags = RO_PANORAMA;
        }
    }
    if (type == 1) {
        // Converts the factor to percent: a relative 0.25 on a stored 100 gives 125. The clamp
        // limits one call's value to 100000 percent either way before the cast to int.
        long z = std::lround(zoom * 100.0);
        if (z > 100000) z = 100000;
        if (z < -100000) z = -100000;
        int v = (int)(relative ? o.ZoomPercent + z : z);
        if (v != o.ZoomPercent) {
            o.ZoomPercent = v;
            o.Flags |= RO_ZOOM_PERCENT;
        }
    } else if (type == 5 || type == 7) {
        // Relative zoom is added, not multiplied: 2.0 with a step of 0.5 becomes 2.5.
        float v = relative ? o.ZoomA + zoom : zoom;
        if (v != o.ZoomA) {
            o.ZoomA = v;
            o.Flags |= RO_ZOOM_A;
        }
    } else if (type == 6) {
        float v = relative ? o.ZoomB + zoom : zoom;
        if (v != o.ZoomB) {
            o.ZoomB = v;
            o.Flags |= RO_ZOOM_B;
        }
    }
    st = h->ops->SetOptions(h->renderer, &o);
    if (st != 0) return st;
    o.Flags = 0;
    ReportView(h, nullptr, nullptr, nullptr);
    return 0;
}

int64_t Fisheye_GetPanTiltZoom(FisheyeHandle* h, float* pan, float* tilt, float* zoom) {
    if (!h) return FISHEYE_E_NULL_HANDLE;
    if (!pan || !tilt || !zoom) return FISHEYE_E_INVALID_ARG;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    if (h->options.RenderType == 4) return FISHEYE_E_NOT_FOR_TYPE;
    // Refreshes the record first, so the caller gets the values the renderer holds rather than
    // those last requested.
    PullView(h);
    ReportView(h, pan, tilt, zoom);
    return 0;
}

int64_t Fisheye_GetTiltRange(FisheyeHandle* h, float* lowest, float* highest) {
    if (!h) return FISHEYE_E_NULL_HANDLE;
    if (!lowest || !highest) return FISHEYE_E_INVALID_ARG;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    int64_t st = h->ops->CheckReady(h->renderer);
    if (st != 0) return st;
    int t = h->options.RenderType;
    // These are the types for which Fisheye_SetPanTiltZoom does not touch tilt either.
    if (t == 2 || t == 3 || t == 4) return FISHEYE_E_NOT_FOR_TYPE;
    return h->ops->QueryRange(h->renderer, RO_TILT, lowest, highest);
}

int64_t Fisheye_Release(FisheyeHandle** handle) {
    if (!handle) return FISHEYE_E_INVALID_ARG;
    FisheyeHandle* h = *handle;
    if (!h) return FISHEYE_E_NULL_HANDLE;
    {
        // The guard must end before the handle that contains its mutex is deleted.
        std::lock_guard<std::recursive_mutex> g(h->lock);
        if (h->renderer) h->ops->Destroy(&h->renderer);
    }
    delete h->gl;
    delete h;
    *handle = nullptr;
    return 0;
}

} // extern "C"
