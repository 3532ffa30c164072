/*
 * Keeps the state of one fisheye view behind a C-style interface: option calls check and store
 * values, hold the view to its limits and mark the mesh for rebuilding, while drawing is passed to
 * a GL backend. Azimuth and panorama offset are stored signed, positive for mount 1 and negative
 * otherwise, and are turned back when reported. Scale follows from type and zoom, and the tilt and
 * pan limits follow from scale, so updates have to run in that order. The coordinate queries use
 * the same projection object that the mesh is built from.
 */
#include "fisheye/FisheyeRenderer.h"
#include <algorithm>
#include <cmath>
#include <new>

namespace fisheye {

namespace {

// Inputs beyond what a GL texture holds are refused; it also keeps the integer band
// arithmetic and the texture factors 1/(W-1), 1/(H-1) finite.
constexpr int kMaxPicture = 16384;

bool IsBandType(int type) { return type == 7 || type == 8; }

// Both flags go together because the points cached for type 5 depend on scale and aspect, not just
// on the angles.
void Dirty(FisheyeRenderer& r) {
    r.meshDirty = true;
    r.proj.sphereDirty = true;
}

// The rebuild is requested when a value really changes, so repeating the same view costs nothing.
// The tests must come before the fields are overwritten.
void SetTiltPan(FisheyeRenderer& r, float tilt, float pan) {
    if (tilt != r.tilt || pan != r.wallPan) Dirty(r);
    r.tilt = tilt;
    r.wallPan = pan;
    r.proj.tilt.Set(tilt);
    r.proj.pan.Set(pan);
}

// Expects the stored form, already negated for mounts other than 1.
void SetAzimuth(FisheyeRenderer& r, float signedAz) {
    if (signedAz != r.azimuth) Dirty(r);
    r.azimuth = signedAz;
    r.proj.azimuth.Set(signedAz);
}

// The type limits applied to a requested tilt and wall pan.
void ApplyTypeLimits(FisheyeRenderer& r, float t, float p) {
    if (r.type == 1) {
        // Tilt is limited first because the pan limit is worked out for the tilt that results.
        double T = FisheyeTiltLimit(r);
        if (std::fabs(t) > T) t = (float)(t < 0 ? -T : T);
        if (r.mount == 0) {
            double P = FisheyePanLimit(r, t);
            if (std::fabs(p) > P) p = (float)(p < 0 ? -P : P);
        } else {
            p = 0;
        }
    } else if (r.type == 7) {
        if (r.bandD != 1024) {
            // 1024 band units are 180 degrees. A bandD of 768 spans 135 degrees, so mount 2 may
            // tilt down to -45 and mount 1 up to 45.
            float span = r.bandD * 180.0f / 1024;
            float lo = -90, hi = 90;
            if (r.mount == 2) lo = 90 - span;
            if (r.mount == 1) hi = span - 90;
            // std::clamp needs its lower bound first. A picture under 16 rows high makes bandD
            // negative and would turn the two around.
            t = std::clamp(t, std::min(lo, hi), std::max(lo, hi));
        } else {
            t = std::clamp(t, -90.0f, 90.0f);
        }
        p = 0;
    }
    SetTiltPan(r, t, p);
}

void ReapplyViewLimits(FisheyeRenderer& r) { ApplyTypeLimits(r, r.tilt, r.wallPan); }

// Derives the half size s of the view plane and the blend q from the zoom value that the type
// uses. For types 5 and 7, zoom 1.5 gives s = 1 and q = 0.5, while zoom 3 gives s = 0.5 and q = 1.
// Types 6 and 8 leave q as it was.
void RecomputeScale(FisheyeRenderer& r) {
    double s = 1.0, q = r.proj.q;
    switch (r.type) {
    case 5:
    case 7:
        if (r.zoomA < 2) {
            s = 1;
            q = r.zoomA - 1;
        } else {
            s = 1 / (r.zoomA - 1.0);
            q = 1;
        }
        break;
    case 6:
        s = r.zoomB < 2 ? 1 : 1 / (r.zoomB - 1.0);
        break;
    case 8:
        s = r.zoomA < 3 ? 1 : 1 / (r.zoomA - 2.0);
        break;
    default:  // 0 to 4
        s = 100.0 / r.zoomPercent;
        q = 1;
        break;
    }
    r.s = (float)s;
    r.proj.s = r.s;
    r.proj.q = q;
    // A wider view leaves less room to tilt and pan, so the present angles are limited again once
    // the new s is stored.
    ReapplyViewLimits(r);
    Dirty(r);
}

float Mod360(float v) {
    float m = std::fmod(v, 360.0f);
    if (m < 0) m += 360.0f;
    // A tiny negative angle plus 360 rounds to exactly 360 in float, which has to wrap to 0 to
    // keep the result below 360.
    if (m >= 360.0f) m = 0;
    return m;
}

// The band height is given in units where the picture's width counts 2048, leaving out 16 rows. A
// 2048 x 1040 picture gives 1024, a span of exactly 180 degrees. Mount 1 shifts a shorter band to
// the far end.
void SetBand(FisheyeRenderer& r) {
    r.bandD = r.inW > 0 ? (int)((2048LL * (r.inH - 16)) / r.inW) : 0;
    r.bandOffset = r.mount == 1 ? 1024 - r.bandD : 0;
}

// Tilt bounds of the mount and type before the type limits.
void TiltBounds(const FisheyeRenderer& r, float* lo, float* hi) {
    // Types 6, 7 and 8 may tilt through the full range under any mount; the others are held to the
    // half that the mount faces.
    bool free = r.type == 6 || IsBandType(r.type);
    *lo = (!free && r.mount == 1) ? 0.0f : -90.0f;
    *hi = (!free && r.mount == 2) ? 0.0f : 90.0f;
}

void FillMatrices(FisheyeRenderer& r) {
    const float transform[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    // Column-major conversion from full-range YCbCr to RGB. The last column removes the chroma
    // offset of one half: 1.402 / 2 = 0.701 for red.
    const float colour[16] = {1, 1, 1, 0, 0, -0.344f, 1.772f, 0, 1.402f, -0.714f, 0, 0,
                              -0.701f, 0.529f, -0.886f, 1};
    std::copy(transform, transform + 16, r.transform);
    std::copy(colour, colour + 16, r.colour);
}

} // namespace

// Largest turn, in degrees, that keeps the edge of a view with half extent a at distance b in
// front of the lens plane, with about one unit to spare. For a = b = 500 the half angle is 45
// degrees and the margin 0.0014 radians, which after cutting to thousandths leaves 0.783 radians,
// or 44.86 degrees.
double FisheyeLimitG(double a, double b) {
    double len = std::sqrt(a * a + b * b);
    // Written as negated tests so that NaN ends here too.
    if (!(b > 0) || !(len > 0)) return 0;
    double v = std::fabs(std::asin(std::min(1.0, 1.0 / len)) + std::atan(std::fabs(a) / b));
    double g = kPi / 2 - v;
    g = std::trunc(g * 1000) / 1000;
    return g * 57.29578;
}

// The half height of the view is f * s, so zooming in widens the range: with f = 500, s = 1 allows
// about 44.8 degrees and s = 0.5 about 63.3. While f is 0 the limit is 0.
double FisheyeTiltLimit(const FisheyeRenderer& r) {
    double m = std::min(90.0, FisheyeLimitG(r.f * r.s, r.f));
    return m > 0.05 ? m - 0.05 : 0;
}

// Tilting brings one horizontal edge of the view closer, so the limit is taken at the top, middle
// and bottom, and the smallest one counts. An edge nearer than 1 allows no pan.
double FisheyePanLimit(const FisheyeRenderer& r, double tilt) {
    double t = std::fabs(tilt) * kDegToRad;
    double P = 90;
    for (int y = 1; y >= -1; y--) {
        double e = r.f * std::cos(t) + r.f * r.s * y * std::sin(t);
        if (e < 1) return 0;
        P = std::min(P, FisheyeLimitG(r.aspect * r.f * r.s, e));
    }
    return P > 0.05 ? P - 0.05 : 0;
}

// For instance 0x3133 is accepted and 0x3233 is refused. On failure the caller's pointer is left
// untouched.
int64_t FisheyeRenderer_Create(FisheyeRenderer** out, uint32_t version, IFisheyeGL* gl) {
    // Low byte '3', the second at most '1' ("3117" and older interfaces); the upper two bytes
    // are not part of the interface's version.
    if ((version & 0xFF) != 0x33 || (version & 0xFF00) > 0x3100)
        return FISHEYE_E_VERSION;
    if (!out) return FISHEYE_E_INVALID_ARG;
    FisheyeRenderer* r = new (std::nothrow) FisheyeRenderer();
    if (!r) return FISHEYE_E_NO_MEMORY;
    // The nothrow form covers the object alone; the vectors sized here can still throw, and the
    // exception must not cross the interface.
    try {
        FisheyeMesh_Init(*r);
    } catch (const std::bad_alloc&) {
        delete r;
        return FISHEYE_E_NO_MEMORY;
    }
    FillMatrices(*r);
    r->proj.SetOrder(false);
    r->gl = gl ? gl : NullFisheyeGL();
    int64_t st = r->gl->Create(*r);
    if (st != 0) {
        // The backend's Destroy also runs after its own Create has failed, so a backend has to
        // cope with being half set up.
        r->gl->Destroy(*r);
        delete r;
        return st;
    }
    *out = r;
    return 0;
}

int64_t FisheyeRenderer_Destroy(FisheyeRenderer** pr) {
    if (!pr) return FISHEYE_E_INVALID_ARG;
    if (!*pr) return FISHEYE_E_NULL_HANDLE;
    (*pr)->gl->Destroy(**pr);
    // The backend goes first because its Destroy still uses the renderer.
    delete *pr;
    *pr = nullptr;
    return 0;
}

// Applies the flagged groups in a fixed order, so one call can bring size, buffer and view
// together. It is not all or nothing: groups handled before a refused one stay in force. View
// values that were clamped are written back into the caller's struct.
int64_t FisheyeRenderer_SetOptions(FisheyeRenderer* r, FisheyeRenderOptions* o) {
    if (!r) return FISHEYE_E_NULL_HANDLE;
    if (!o) return FISHEYE_E_INVALID_ARG;
    const uint32_t F = o->Flags;

    if (F & RO_IN_GEOMETRY) {
        const _FisheyeVPicture& p = o->InVPicture;
        if (p.Width < 2 || p.Height < 2 || p.Stride == 0 || p.Width > (uint32_t)kMaxPicture ||
            p.Height > (uint32_t)kMaxPicture)
            return FISHEYE_E_INVALID_ARG;
        r->inW = (int)p.Width;
        r->inH = (int)p.Height;
        r->inStride = (int)p.Stride;
        SetBand(*r);
        r->proj.SetInput(r->inW, r->inH);
        r->flags |= RO_IN_GEOMETRY;
        // Needed because the type 7 tilt limits depend on bandD, which the new size has just
        // changed.
        RecomputeScale(*r);
        Dirty(*r);
    }
    if (F & RO_IN_BUFFER) {
        const _FisheyeVPicture& p = o->InVPicture;
        if (!p.Buffer || (p.Format != 0 && p.Format != 1)) return FISHEYE_E_INVALID_ARG;
        r->inFormat = p.Format;
        r->inBuffer = p.Buffer;
        int64_t st = r->gl->SelectProgram(*r);
        if (st != 0) return st;
        st = r->gl->Upload(*r);
        if (st != 0) return st;
        // Set once both backend calls have succeeded, so a failed first upload does not count
        // towards readiness.
        r->flags |= RO_IN_BUFFER;
    }
    if (F & RO_OUTPUT) {
        const _FisheyeVPicture& p = o->OutVPicture;
        if (p.Width == 0 || p.Height == 0 || p.Format != 1 || p.Width > (uint32_t)kMaxPicture ||
            p.Height > (uint32_t)kMaxPicture)
            return FISHEYE_E_INVALID_ARG;
        r->outW = (int)p.Width;
        r->outH = (int)p.Height;
        r->outStride = (int)p.Stride;
        r->outFormat = p.Format;
        r->outBuffer = p.Buffer;
        r->flags |= RO_OUTPUT;
        // The viewport counts from the output's bottom edge.
        if (r->flags & RO_ROI) r->vpY = r->outH - r->roi.Bottom;
    }
    if (F & RO_ROI) {
        const _FisheyeRect& q = o->OutRoi;
        if (q.Left >= q.Right || q.Top >= q.Bottom) return FISHEYE_E_INVALID_ARG;
        // Widths must fit an int after subtraction.
        if ((int64_t)q.Right - q.Left > kMaxPicture || (int64_t)q.Bottom - q.Top > kMaxPicture)
            return FISHEYE_E_INVALID_ARG;
        // Sending the same region again must not cost a rebuild.
        bool same = (r->flags & RO_ROI) && q.Left == r->roi.Left && q.Top == r->roi.Top &&
                    q.Right == r->roi.Right && q.Bottom == r->roi.Bottom;
        if (!same) {
            r->roi = q;
            int w = q.Right - q.Left, h = q.Bottom - q.Top;
            // A region taller than wide counts as square: 300 x 600 gives 1, not 0.5.
            r->aspect = std::clamp((double)w / h, 1.0, 5.0);
            r->proj.roiW = w;
            r->proj.roiH = h;
            r->proj.A = r->aspect;
            r->vpX = q.Left;
            r->vpY = r->outH - q.Bottom;
            r->vpW = w;
            r->vpH = h;
            Dirty(*r);
            r->offsetDirty = true;
        }
        r->flags |= RO_ROI;
    }
    if (F & RO_CENTER) {
        if (o->FOVCenter.X <= 0 || o->FOVCenter.Y <= 0) return FISHEYE_E_INVALID_ARG;
        r->cx = o->FOVCenter.X;
        r->cy = o->FOVCenter.Y;
        r->proj.SetLens(r->cx, r->cy, r->R);
        r->flags |= RO_CENTER;
        Dirty(*r);
    }
    if (F & RO_RADIUS) {
        if (o->FOVRadius <= 0) return FISHEYE_E_INVALID_ARG;
        r->R = o->FOVRadius;
        // The limits read this copy of f while the mesh reads the projection's, so the two must
        // change together.
        r->f = r->R * kTwoOverPi;
        r->proj.SetLens(r->cx, r->cy, r->R);
        r->flags |= RO_RADIUS;
        Dirty(*r);
    }
    // Readiness counts what was accepted before this call's mount and type.
    if ((r->flags & 0x117) == 0x117) r->readyBand = true;
    // Needs two more bits than the band test above. Both results stay set once reached, and Draw
    // picks one by type.
    if ((r->flags & 0x177) == 0x177) r->readyAll = true;

    if (F & RO_MOUNT) {
        int m = o->MountType;
        if (m < 0 || m > 2) return FISHEYE_E_INVALID_ARG;
        r->flags |= RO_MOUNT;
        if (m != r->mount) {
            r->mount = m;
            Dirty(*r);
            r->offsetDirty = true;
            // For other types a new mount brings the stored view into its sign convention: mount 2
            // wants azimuth and offset at or below 0, mount 1 at or above 0, and mount 0 has no
            // offset. Outside type 7, tilt is also moved into the mount's half.
            if (r->type != 8) {
                float t = r->tilt, az = r->azimuth, off = r->panoramaOffset;
                if (m == 2) {
                    r->wallPan = 0;
                    if (r->type != 7 && t > 0) t = 0;
                    if (az > 0) az = -az;
                    if (off > 0) off = -off;
                    r->bandOffset = 0;
                } else if (m == 1) {
                    r->wallPan = 0;
                    if (r->type != 7 && t < 0) t = 0;
                    if (az < 0) az = -az;
                    if (off < 0) off = -off;
                    r->bandOffset = 1024 - r->bandD;
                } else {
                    if (r->type != 7) az = 0;
                    off = 0;
                    r->bandOffset = 0;
                }
                SetAzimuth(*r, az);
                r->panoramaOffset = off;
                SetTiltPan(*r, t, r->wallPan);
                ReapplyViewLimits(*r);
            }
        }
    }
    if (F & RO_TYPE) {
        int t = o->RenderType;
        if (t < 0 || t > 8) return FISHEYE_E_INVALID_ARG;
        r->flags |= RO_TYPE;
        if (t != r->type) {
            bool classChange = IsBandType(t) != IsBandType(r->type);
            r->type = t;
            Dirty(*r);
            r->offsetDirty = true;
            // The new type may read another zoom value, so scale and limits are worked out afresh.
            RecomputeScale(*r);
            // The program is chosen again when the change crosses between band and mesh types; the
            // type is stored beforehand so that the backend sees the new one.
            if (classChange) {
                int64_t st = r->gl->SelectProgram(*r);
                if (st != 0) return st;
            }
        }
    }
    // Panoramas under mount 2 take the other vertex order. Types 0, 7 and 8 keep whatever order
    // was set.
    if ((F & (RO_MOUNT | RO_TYPE)) && r->meshDirty) {
        if (r->type == 1 || r->type == 4 || r->type == 5 || r->type == 6) r->proj.SetOrder(false);
        if (r->type == 2 || r->type == 3) r->proj.SetOrder(r->mount == 2);
    }
    if (F & RO_LENS_PROFILE) {
        if (o->LensProfile < 0 || o->LensProfile > 8) return FISHEYE_E_INVALID_ARG;
        r->lensProfile = o->LensProfile;
        // Option values 0 to 8 select profiles 1 to 9. Profile 0, the equidistant lens without a
        // curve, cannot be chosen through this option.
        r->proj.SetProfile(o->LensProfile + 1);
        r->flags |= RO_LENS_PROFILE;
        Dirty(*r);
    }

    // View values. Values that are not numbers are refused; they would poison every formula.
    if (((F & RO_TILT) && !std::isfinite(o->Tilt)) || ((F & RO_WALL_PAN) && !std::isfinite(o->WallPan)) ||
        ((F & RO_AZIMUTH) && !std::isfinite(o->Azimuth)) ||
        ((F & RO_PANORAMA) && !std::isfinite(o->PanoramaOffset)) ||
        ((F & RO_ZOOM_A) && !std::isfinite(o->ZoomA)) || ((F & RO_ZOOM_B) && !std::isfinite(o->ZoomB)))
        return FISHEYE_E_INVALID_ARG;
    // Zoom is handled before tilt and pan, so that angles in the same call are limited by the new
    // scale.
    if (F & RO_ZOOM_PERCENT) {
        int z = std::clamp(o->ZoomPercent, 50, 1200);
        if (z != r->zoomPercent) {
            r->zoomPercent = z;
            RecomputeScale(*r);
        }
        o->ZoomPercent = r->zoomPercent;
    }
    if (F & RO_ZOOM_A) {
        float z = std::clamp(o->ZoomA, 1.0f, 12.0f);
        if (z != r->zoomA) {
            r->zoomA = z;
            RecomputeScale(*r);
        }
        o->ZoomA = r->zoomA;
    }
    if (F & RO_ZOOM_B) {
        float z = std::clamp(o->ZoomB, 0.5f, 12.0f);
        if (z != r->zoomB) {
            r->zoomB = z;
            RecomputeScale(*r);
        }
        o->ZoomB = r->zoomB;
    }
    if (F & (RO_TILT | RO_WALL_PAN)) {
        float lo, hi;
        TiltBounds(*r, &lo, &hi);
        float t = r->tilt, p = r->wallPan;
        if (F & RO_TILT) t = std::clamp(o->Tilt, lo, hi);
        if (F & RO_WALL_PAN) {
            p = std::clamp(o->WallPan, -90.0f, 90.0f);
            if (r->mount != 0 && r->type != 6) p = 0;
        }
        // The mount's range was applied above; this adds the limits of the type and scale.
        ApplyTypeLimits(*r, t, p);
        if (F & RO_TILT) o->Tilt = r->tilt;
        // Reported even when just the tilt was sent, since a new tilt can narrow the pan.
        o->WallPan = r->wallPan;
    }
    if (F & RO_AZIMUTH) {
        float az = (r->mount != 0 || IsBandType(r->type)) ? Mod360(o->Azimuth) : 0.0f;
        // Stored with the mount's sign, while the caller gets back the plain 0 to 360 value.
        SetAzimuth(*r, r->mount == 1 ? az : -az);
        o->Azimuth = az;
    }
    if (F & RO_PANORAMA) {
        float off = r->mount != 0 ? Mod360(o->PanoramaOffset) : 0.0f;
        float sgn = r->mount == 1 ? off : -off;
        // A new offset does not touch the mesh; it just asks for new offset pixels at the next
        // rebuild.
        if (sgn != r->panoramaOffset) r->offsetDirty = true;
        r->panoramaOffset = sgn;
        o->PanoramaOffset = off;
    }
    if (F & 0x32050) ReapplyViewLimits(*r);
    r->flags |= F & (RO_TILT | RO_WALL_PAN | RO_AZIMUTH | RO_PANORAMA | RO_ZOOM_PERCENT | RO_ZOOM_A | RO_ZOOM_B);
    return 0;
}

int64_t FisheyeRenderer_Draw(FisheyeRenderer* r) {
    if (!r) return FISHEYE_E_NULL_HANDLE;
    // Band types are ready with fewer inputs than mesh types, so a change of type can change the
    // answer.
    bool ready = IsBandType(r->type) ? r->readyBand : r->readyAll;
    if (!ready) return FISHEYE_E_NOT_READY;
    return r->gl->Draw(*r);
}

// Asks for three groups alone, a lighter test than the one Draw makes.
int64_t FisheyeRenderer_CheckReady(FisheyeRenderer* r) {
    if (!r) return FISHEYE_E_NULL_HANDLE;
    const uint32_t need = RO_ROI | RO_RADIUS | RO_TYPE;
    return (r->flags & need) == need ? 0 : FISHEYE_E_NOT_READY;
}

int64_t FisheyeRenderer_GetView(FisheyeRenderer* r, FisheyeViewValues* out) {
    if (!r) return FISHEYE_E_NULL_HANDLE;
    if (!out) return FISHEYE_E_INVALID_ARG;
    float sign = r->mount == 1 ? 1.0f : -1.0f;
    out->WallPan = r->wallPan;
    out->Tilt = r->tilt;
    // The test for 0 keeps the sign factor from producing a negative zero.
    out->Azimuth = r->azimuth == 0 ? 0.0f : sign * r->azimuth;
    out->PanoramaOffset = r->panoramaOffset == 0 ? 0.0f : sign * r->panoramaOffset;
    out->ZoomPercent = r->zoomPercent;
    out->ZoomA = r->zoomA;
    out->ZoomB = r->zoomB;
    return 0;
}

namespace {

// The source pixel of output point (x, y) of the ROI under the projection's current view.
void MapOutput(FisheyeRenderer& r, double x, double y, int* sx, int* sy) {
    // Follows the same path as the type 5 mesh for a single point: bend, rotate, then apply the
    // lens radius.
    FisheyeProjection& p = r.proj;
    double w = p.roiW, h = p.roiH;
    // x from 0 to w becomes -A * s to A * s, so the middle of the region gives 0, the view's axis.
    double m = p.A * (2.0 / w) * p.s * (x - w / 2);
    double n = (2.0 / h) * p.s * (y - h / 2);
    Vec3 v = p.Rotate(CameraDistance(m, n, 1 - p.q));
    double rho = std::sqrt(v.x * v.x + v.y * v.y);
    double ox = 0, oy = 0;
    if (rho > 0) {
        double theta = std::atan2(rho, -v.z);
        double D = p.Radius(theta) / rho;
        // Points beyond the lens circle by a whole pixel or more are pulled back to its rim along
        // the same direction.
        if (r.R < (int)(rho * D)) D = r.R / rho;
        ox = v.x * D;
        oy = v.y * D;
    }
    *sx = std::clamp((int)(p.cx + ox), 0, std::max(0, p.W - 1));
    *sy = std::clamp((int)(p.cy + oy), 0, std::max(0, p.H - 1));
}

} // namespace

int64_t FisheyeRenderer_OutputToSource(FisheyeRenderer* r, int x, int y, int* sx, int* sy) {
    if (!r) return FISHEYE_E_NULL_HANDLE;
    if ((r->flags & 0xE5) != 0xE5) return FISHEYE_E_NOT_READY;
    if (!sx || !sy) return FISHEYE_E_INVALID_ARG;
    if (!(r->flags & RO_ROI)) return FISHEYE_E_NOT_READY;  // the ROI gives the output frame
    // The far edges are accepted too, so x may equal the region's width.
    if (x < 0 || y < 0 || x > r->proj.roiW || y > r->proj.roiH) return FISHEYE_E_INVALID_ARG;
    MapOutput(*r, x, y, sx, sy);
    return 0;
}

// Puts the requested angles into the renderer for a moment, maps the middle of the region and
// restores the old view. No other call may use the renderer meanwhile.
int64_t FisheyeRenderer_ViewToSource(FisheyeRenderer* r, int* sx, int* sy, float wallPan, float tilt,
                                     float azimuth) {
    if (!r) return FISHEYE_E_NULL_HANDLE;
    if ((r->flags & 0x61) != 0x61) return FISHEYE_E_NOT_READY;
    if (!sx || !sy || !std::isfinite(wallPan) || !std::isfinite(tilt) || !std::isfinite(azimuth))
        return FISHEYE_E_INVALID_ARG;
    if (!(r->flags & RO_ROI)) return FISHEYE_E_NOT_READY;  // the ROI gives the output frame
    float lo = r->mount == 2 ? -90.0f : (r->mount == 1 ? 0.0f : -90.0f);
    float hi = r->mount == 1 ? 90.0f : (r->mount == 2 ? 0.0f : 90.0f);
    tilt = std::clamp(tilt, lo, hi);
    if (r->mount != 0) {
        wallPan = 0;
        azimuth = Mod360(azimuth);
        if (r->mount == 2) azimuth = -azimuth;
    } else {
        wallPan = std::clamp(wallPan, -90.0f, 90.0f);
        azimuth = 0;
    }
    // Map under these angles, leaving the renderer's own view as it was.
    float oldT = r->tilt, oldP = r->wallPan, oldA = r->azimuth;
    // The setters below mark the mesh as dirty. Restoring the flags avoids a needless rebuild and
    // keeps one that was already due.
    bool dirty = r->meshDirty, sphere = r->proj.sphereDirty;
    SetAzimuth(*r, azimuth);
    ApplyTypeLimits(*r, tilt, wallPan);
    MapOutput(*r, r->proj.roiW / 2, r->proj.roiH / 2, sx, sy);
    SetAzimuth(*r, oldA);
    // Restored through the plain setter, since the limits could alter the old values.
    SetTiltPan(*r, oldT, oldP);
    r->meshDirty = dirty;
    r->proj.sphereDirty = sphere;
    return 0;
}

// Turns a source pixel into the angles that would centre it: its distance from the lens centre
// gives the angle from the axis, and its direction gives the rest.
int64_t FisheyeRenderer_SourceToView(FisheyeRenderer* r, int x, int y, float* wallPan, float* tilt,
                                     float* azimuth) {
    if (!r) return FISHEYE_E_NULL_HANDLE;
    if ((r->flags & 0x61) != 0x61) return FISHEYE_E_NOT_READY;
    if (!wallPan || !tilt || !azimuth) return FISHEYE_E_INVALID_ARG;
    if (x < 0 || y < 0 || x > r->inW || y > r->inH) return FISHEYE_E_INVALID_ARG;
    double dx = x - r->proj.cx, dy = y - r->proj.cy;
    double theta = r->proj.AngleOf(std::sqrt(dx * dx + dy * dy));
    const double toDeg = 180.0 / kPi;
    if (r->mount != 0) {
        double t = theta * toDeg;
        double a = std::atan2(dy, dx) * toDeg;
        if (a < 0) a += 360;
        // Azimuth 0 is straight up in the picture for mount 1: a pixel to the right gives 90 and
        // one below gives 180. For mount 2 the sense is mirrored, so a pixel below gives 0 and one
        // to the right still gives 90.
        a = std::fmod(a + 90, 360);
        if (r->mount == 2) {
            t = -t;
            a = std::fmod(540 - a, 360);
        }
        *tilt = (float)t;
        *azimuth = (float)a;
        *wallPan = 0;
        return 0;
    }
    // Mount 0 is solved in one quadrant with absolute distances, and the signs are put back at the
    // end.
    double psi = std::atan2(std::fabs(dy), std::fabs(dx));
    double pan, t;
    // At 90 degrees the tangent has no usable value, so this case is solved on its own.
    if (std::fabs(theta - kPi / 2) < 1e-12) {
        pan = std::fabs(std::cos(psi)) < 1e-7 ? 0 : (std::cos(psi) < 0 ? -kPi / 2 : kPi / 2);
        t = std::asin(std::sin(psi));
    } else {
        // Uses x / z = tan(pan) and z = cos(tilt) * cos(pan). With psi = 90 and theta = 30
        // degrees, pan is 0 and tilt is 30.
        pan = std::atan(std::cos(psi) * std::tan(theta));
        double c = std::cos(theta) / std::cos(pan);
        t = std::acos(std::clamp(c, -1.0, 1.0));
        // On the horizontal centre line the later sign change for y >= cy would negate the tilt,
        // and this cancels it.
        if (psi == 0) t = -t;
    }
    double panDeg = pan * toDeg, tiltDeg = t * toDeg;
    if (x < r->proj.cx) panDeg = -panDeg;
    if (y >= r->proj.cy) tiltDeg = -tiltDeg;
    *wallPan = (float)panDeg;
    *tilt = (float)tiltDeg;
    *azimuth = 0;
    return 0;
}

// The step is in degrees, and the row bounds must ascend because the segment search walks along
// them.
int64_t FisheyeRenderer_SetLensTables(FisheyeRenderer* r, const double* curve, int curveCount,
                                      const SegmentRow* rows, int rowCount, double step) {
    if (!r) return FISHEYE_E_NULL_HANDLE;
    if (!curve || !rows || curveCount <= 0 || rowCount <= 0 || !(step > 0))
        return FISHEYE_E_INVALID_ARG;
    // Copied: the renderer keeps no pointer into its caller's memory.
    r->proj.SetTables(curve, curveCount, rows, rowCount, step);
    Dirty(*r);
    return 0;
}

// A key that does not apply to the present type and mount succeeds with the range 0 to 0. An
// unknown key returns -1 and leaves the outputs alone.
int64_t FisheyeRenderer_QueryRange(FisheyeRenderer* r, uint32_t key, float* lo, float* hi) {
    if (!r) return FISHEYE_E_NULL_HANDLE;
    if (!lo || !hi) return FISHEYE_E_INVALID_ARG;
    float a = 0, b = 0;
    int t = r->type, m = r->mount;
    switch (key) {
    case RO_TILT:
        if (t == 1 || t == 5 || t == 6) {
            float T = (float)FisheyeTiltLimit(*r);
            if (m == 0 || t == 6) {
                a = -T;
                b = T;
            } else if (m == 1) {
                b = T;
            } else {
                a = -T;
            }
        } else if (t == 7) {
            a = -90;
            b = 90;
            if (r->bandD != 1024) {
                double span = r->bandD * 180.0 / 1024;
                double t7 = std::min(90.0, FisheyeLimitG(611.15497 * r->s, 611.15497)) - 0.05;
                // The range shrinks by half the field of view, so that the edge of the view stays
                // inside the band. With bandD = 768 and s = 1, span is 135, t7 about 44.87 and c
                // about 89.87, so mount 2 starts at about 0.13.
                double c = span - (90 - t7);
                if (m == 2) a = (float)(90 - c);
                if (m == 1) b = (float)(c - 90);
            }
        }
        break;
    case RO_WALL_PAN:
        if ((m == 0 && (t == 1 || t == 5 || t == 6)) || t == 6) {
            // Taken at tilt 0, where the range is widest; a tilted view may be held to less.
            float P = (float)FisheyePanLimit(*r, 0);
            a = -P;
            b = P;
        }
        break;
    case RO_AZIMUTH:
        if ((m == 0 && t == 7) || (m != 0 && (t == 1 || t == 5 || t == 7))) b = 360;
        break;
    case RO_PANORAMA:
        if (m != 0 && (t == 2 || t == 3)) b = 360;
        break;
    case RO_ZOOM_PERCENT:
        if (t == 1) {
            // Given as a factor, whereas the option itself takes 50 to 1200 percent.
            a = 0.5f;
            b = 12;
        }
        break;
    case RO_ZOOM_A:
        if (t == 5 || t == 7) {
            a = 1;
            b = 12;
        }
        break;
    case RO_ZOOM_B:
        if (t == 6) {
            a = 0.5f;
            b = 12;
        }
        break;
    default:
        return -1;
    }
    *lo = a;
    *hi = b;
    return 0;
}

const FisheyeRendererOps& RendererOps() {
    // Filled by position, so the entries must keep the order of the struct's members.
    static const FisheyeRendererOps ops = {
        FisheyeRenderer_Create,         FisheyeRenderer_Destroy,       FisheyeRenderer_SetOptions,
        FisheyeRenderer_Draw,           FisheyeRenderer_CheckReady,    FisheyeRenderer_GetView,
        FisheyeRenderer_ViewToSource,   FisheyeRenderer_SourceToView,  FisheyeRenderer_OutputToSource,
        FisheyeRenderer_SetLensTables,  FisheyeRenderer_QueryRange,
    };
    return ops;
}

namespace {
// Backend without graphics. Its Draw still rebuilds the mesh, so the computed vertex data can be
// read without a GL context.
class NullGL : public IFisheyeGL {
public:
    int64_t Create(FisheyeRenderer&) override { return 0; }
    int64_t SelectProgram(FisheyeRenderer&) override { return 0; }
    int64_t Upload(FisheyeRenderer&) override { return 0; }
    int64_t Draw(FisheyeRenderer& r) override {
        FisheyeMesh_Rebuild(r);
        return 0;
    }
    void Destroy(FisheyeRenderer&) override {}
};
} // namespace

IFisheyeGL* NullFisheyeGL() {
    // One object serves any number of renderers because it holds no state. It stays owned here and
    // must not be deleted.
    static NullGL g;
    return &g;
}

} // namespace fisheye
