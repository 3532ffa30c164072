/*
 * Turns the renderer's view, lens and zoom state into what a GL backend draws: texture coordinates
 * for a flat grid, a textured disc or dome with its matrix, or a parameter block for types 7 and
 * 8. FisheyeMesh_Init sizes the shared buffers and fills the parts that do not depend on the view,
 * so it has to run before the first rebuild, whose builders write into them by index.
 * FisheyeMesh_Rebuild then picks a builder by type when meshDirty is set, and clears the flag.
 * Angles and the lens mapping come from the renderer's projection object.
 */
#include <algorithm>
#include <cmath>
#include "fisheye/FisheyeRenderer.h"

namespace fisheye {

namespace {

// The literals 59, 29.5 and 60 in the builders fit a grid of 60 nodes a side, so they must change
// together with this constant.
constexpr int G = FisheyeRenderer::kGrid;

// The projection's start index and step decide which vertex receives node k, so the builders can
// count forward whatever order is in force.
void WriteTex(FisheyeRenderer& r, int k, float u, float v) {
    int at = r.proj.StartIndex() + r.proj.Step() * k;
    r.gridTex[2 * at] = u;
    r.gridTex[2 * at + 1] = v;
}

// Takes latitude phi and longitude lambda around the optical axis z. For phi 0 and lambda 90
// degrees the direction is (1, 0, 0), so theta is 90 degrees, psi is 0, and the sample lies R to
// the right of the centre.
void SourceDir(FisheyeRenderer& r, double phi, double lambda, float* u, float* v) {
    double x = std::cos(phi) * std::sin(lambda), y = std::sin(phi), z = std::cos(phi) * std::cos(lambda);
    // Rounding can push z just past 1, where acos would give NaN.
    double theta = std::acos(std::clamp(z, -1.0, 1.0));
    double psi = std::atan2(y, x);
    r.proj.Source(theta, psi, u, v);
}

// Perspective view. A node on a plane at distance f is tilted and projected back onto that plane,
// then panned and projected again, then turned by the azimuth. The lens factor finally shortens
// its radius to the fisheye one.
void BuildType1(FisheyeRenderer& r) {
    FisheyeProjection& p = r.proj;
    double f = p.f, s = p.s, A = p.A;
    // The plane's half height is 29.5 * dy = f * s, so s = 1 shows 45 degrees above and below the
    // axis and s = 0.5 about 26.6.
    double dx = 2 * f * s * A / 59, dy = 2 * f * s / 59;
    const double ct = p.tilt.cos, st = p.tilt.sin, cp = p.pan.cos, sp = p.pan.sin;
    const double ca = p.azimuth.cos, sa = p.azimuth.sin;
    for (int i = 0; i < G; i++) {
        double Y = (i - 29.5) * dy;
        for (int j = 0; j < G; j++) {
            double X = (j - 29.5) * dx;
            double Z1 = f * ct + Y * st;
            double Y1 = Y * ct - f * st;
            double X1 = X * f / Z1, Y1p = Y1 * f / Z1;
            double Z2 = f * cp - X1 * sp;
            double X2 = (X1 * cp + f * sp) * f / Z2, Y2 = Y1p * f / Z2;
            float u = 0, v = 0;
            // A ray behind the virtual camera shows the picture's corner, not a mirror image.
            if (Z1 >= 1 && Z2 >= 1) {
                double tx = ca * X2 - sa * Y2, ty = sa * X2 + ca * Y2;
                // The factor is source radius over flat radius. For the equidistant lens a point
                // at distance f has rho2 = 1 and factor 0.785, which puts it at R / 2, as 45
                // degrees should be.
                double k = p.LensFactor((tx * tx + ty * ty) / (f * f));
                u = (float)((tx * k + p.cx) * p.texW);
                v = (float)((ty * k + p.cy) * p.texH);
            }
            WriteTex(r, i * G + j, u, v);
        }
    }
}

// Rows follow the inverse Mercator formula. Row 0 is latitude 0, the rim of the lens circle, and
// row 59 reaches 78 degrees, 12 short of the axis, because the pole itself would need an infinite
// height.
void BuildPanorama360(FisheyeRenderer& r) {
    for (int i = 0; i < G; i++) {
        double phi = std::atan(std::sinh(2.252803 * i / 59));
        for (int j = 0; j < G; j++) {
            // Columns 0 and 59 are a full turn apart and sample the same direction, which closes
            // the seam.
            double lambda = (2 * kPi / 59) * (j - 29.5) + r.proj.lonOffset;
            float u, v;
            r.proj.Source(kPi / 2 - phi, lambda, &u, &v);
            WriteTex(r, i * G + j, u, v);
        }
    }
}

// Rows and columns share the step pi / 59, which keeps shapes undistorted near the middle.
// Longitude spans 180 degrees and latitude about 66.5 degrees to either side.
void BuildPanorama180(FisheyeRenderer& r) {
    for (int i = 0; i < G; i++) {
        double phi = std::atan(std::sinh(kPi / 59 * (i - 29.5)));
        for (int j = 0; j < G; j++) {
            float u, v;
            SourceDir(r, phi, kPi / 59 * (j - 29.5), &u, &v);
            WriteTex(r, i * G + j, u, v);
        }
    }
}

void BuildType4(FisheyeRenderer& r) {
    FisheyeProjection& p = r.proj;
    // Outside the circle the arcsine has no value; clamp to the picture's edge rows.
    auto asinc = [](double x) { return std::asin(std::clamp(x, -1.0, 1.0)); };
    // Latitude limits come from where the picture's edges cut the lens circle. With H = 1000, cy =
    // 500 and R = 1000 the rows run from -30 to 30 degrees. Without a radius they collapse to
    // latitude 0 instead of dividing by zero.
    double start = p.R > 0 ? asinc((p.cy - p.H) / p.R) : 0;
    double end = p.R > 0 ? asinc(p.cy / p.R) : 0;
    double step = (end - start) / 59;
    for (int i = 0; i < G; i++) {
        double phi = start + i * step;
        for (int j = 0; j < G; j++) {
            float u, v;
            SourceDir(r, phi, -kPi / 2 + j * kPi / 59, &u, &v);
            WriteTex(r, i * G + j, u, v);
        }
    }
}

// Works in two stages: the flat grid is bent into view directions using s, A and q, and these are
// then rotated by the view angles. With q = 1 the directions are those of a perspective view, with
// q = 0 those of a stereographic one.
void BuildType5(FisheyeRenderer& r) {
    FisheyeProjection& p = r.proj;
    // The size test covers the first build, since FisheyeMesh_Init does not size this buffer.
    if (p.sphereDirty || p.spherePoints.size() != (size_t)G * G * 3) {
        p.spherePoints.resize((size_t)G * G * 3);
        double c = 1 - p.q;
        for (int i = 0; i < G; i++)
            for (int j = 0; j < G; j++) {
                // The step is 2/60 here, not 2/59, so the nodes sit at cell centres and the
                // outermost reach 29.5/30 of the half extent.
                double n = p.s * (2.0 / 60) * (i - 29.5), m = p.A * p.s * (2.0 / 60) * (j - 29.5);
                Vec3 q = CameraDistance(m, n, c);
                float* o = &p.spherePoints[(size_t)(i * G + j) * 3];
                o[0] = (float)q.x;
                o[1] = (float)q.y;
                o[2] = (float)q.z;
            }
        p.sphereDirty = false;
    }
    for (int k = 0; k < G * G; k++) {
        const float* o = &p.spherePoints[(size_t)k * 3];
        Vec3 v = p.Rotate({o[0], o[1], o[2]});
        double rho = std::sqrt(v.x * v.x + v.y * v.y);
        // The optical axis points along -z in this builder, unlike in SourceDir, hence the minus
        // sign.
        double theta = std::atan2(rho, -v.z);
        double rad = p.Radius(theta);
        // Directions well behind the lens are thrown far outside the picture by the factor 1000.
        // On the axis rho is 0, and a zero scale gives the lens centre without a division.
        double scale = v.z > 0.5 ? rad * 1000 : (rho == 0 ? 0 : rad / rho);
        // Type 5 always writes in forward order.
        r.gridTex[2 * k] = (float)((p.cx + v.x * scale) * p.texW);
        r.gridTex[2 * k + 1] = (float)((p.cy + v.y * scale) * p.texH);
    }
}

// Column-major product a * b, so b acts on a vertex first. The temporary lets out be the same
// array as an input, which BuildType6 relies on.
void Multiply(const float a[16], const float b[16], float out[16]) {
    float t[16];
    for (int c = 0; c < 4; c++)
        for (int rr = 0; rr < 4; rr++) {
            float s = 0;
            for (int k = 0; k < 4; k++) s += a[k * 4 + rr] * b[c * 4 + k];
            t[c * 4 + rr] = s;
        }
    std::copy(t, t + 16, out);
}

// Zoom runs through three shapes: a flat disc up to 1.001, a dome that deepens until 2, and from
// there a hemisphere seen from its centre with a growing focal factor c3.
void BuildType6(FisheyeRenderer& r) {
    FisheyeProjection& p = r.proj;
    double z = r.zoomB;
    double ze, e, c3 = 1, B = 1, Omega = kPi;
    // Just above 1 the divisor w below nears 0 and the dome's radius grows without limit, so the
    // disc takes over before that.
    r.flatDisc = z <= 1.001;
    if (r.flatDisc) {
        ze = z < 1 ? z - 2 : -1;
        e = 2;
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int k = 0; k < 4; k++) {
            r.discTex[2 * k] = (float)((p.cx + 2 * p.R * (corners[k][0] - 0.5)) * p.texW);
            r.discTex[2 * k + 1] = (float)((p.cy + 2 * p.R * (corners[k][1] - 0.5)) * p.texH);
        }
    } else {
        if (z < 2) {
            // The dome keeps the lens circle at radius 1 for an equidistant lens. At z = 1.5, w =
            // 0.5 gives a = -0.75, B = 1.25 and Omega of about 106.3 degrees, so the circle lies
            // at theta = 53.1 degrees, where 1.25 * sin(theta) = 1.
            double w = z - 1, a = (1 - w * w) / (-2 * w);
            B = std::sqrt(a * a + 1);
            Omega = std::acos((a * a - 1) / (a * a + 1));
            ze = z - 2;
            // The half angle h makes e run from 2 near z = 1 to 1 at z = 2, so the picture does
            // not jump where the neighbouring branches take over.
            double h = ((z - 1) * 0.64350116 + 0.9272952) / 2;
            e = 1 / std::tan(h);
        } else {
            ze = 0;
            e = 1;  // half field of view pi/4
            c3 = z - 1;
        }
        double l = kPi / (Omega * B);
        const int N = FisheyeRenderer::kHemi;
        for (int i = 0; i < N; i++) {
            double el = i * (kPi / 2) / (N - 1);
            double theta = kPi / 2 - el;
            double g;
            if (p.curve.size() >= 2) {
                g = B * p.Radius(theta) / p.R;  // the curve's normalised height, beyond 90 too
                // A zero radius has already spoilt the quotient above, so it is replaced before
                // use.
                if (p.R <= 0) g = 0;
            } else {
                g = theta * B * kTwoOverPi;
            }
            for (int n = 0; n < N; n++) {
                double az = n * (2 * kPi) / (N - 1);
                float* pos = &r.hemiPos[(size_t)(i * N + n) * 3];
                pos[0] = (float)(std::cos(el) * B * std::cos(az));
                pos[1] = (float)(std::cos(el) * B * std::sin(az));
                // The pole stays at height 1 for any B, while the rim sinks to 1 - B.
                pos[2] = (float)(std::sin(el) * B - B + 1);
                float* t = &r.hemiTex[(size_t)(i * N + n) * 2];
                t[0] = (float)((p.cx + p.R * l * g * std::cos(az)) * p.texW);
                t[1] = (float)((p.cy + p.R * l * g * std::sin(az)) * p.texH);
            }
        }
    }
    // Camera: pan about y, tilt about x, move by the eye, then project.
    double pr = r.wallPan * 0.017453292, tr = r.tilt * 0.017453292;
    float cp = (float)std::cos(pr), sp = (float)std::sin(pr), ct = (float)std::cos(tr), st = (float)std::sin(tr);
    const float pan[16] = {cp, 0, sp, 0, 0, 1, 0, 0, -sp, 0, cp, 0, 0, 0, 0, 1};
    const float tilt[16] = {1, 0, 0, 0, 0, ct, -st, 0, 0, st, ct, 0, 0, 0, 0, 1};
    const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, (float)-ze, 1};
    float A = (float)p.A;
    // Looks along +z with w = z. Depth maps 0.1 to 0 and 100 to 1, and the negative y term flips
    // the picture because source rows count downwards.
    const float proj[16] = {(float)(c3 * e / A), 0, 0, 0, 0, (float)-(c3 * e), 0, 0,
                            0, 0, 1.001001f, 1, 0, 0, -0.1001001f, 0};
    float m[16];
    Multiply(tilt, pan, m);
    Multiply(move, m, m);
    Multiply(proj, m, r.mvp6);
}

// Types 7 and 8 get no vertices here, just a rotation, a zoom split into camera distance and
// ratio, and the valid band.
void BuildBand(FisheyeRenderer& r) {
    BandParams& b = r.band;
    double tilt = r.tilt;
    double az = r.mount == 1 ? r.azimuth : -r.azimuth;  // as the user sees it
    double alpha = (90 - tilt) * kDegToRad, beta = -az * kDegToRad;
    double ca = std::cos(alpha), sa = std::sin(alpha), cb = std::cos(beta), sb = std::sin(beta);
    const double m[9] = {cb, sb, 0, -ca * sb, ca * cb, sa, sa * sb, -sa * cb, ca};
    for (int i = 0; i < 9; i++) b.mat[i] = (float)m[i];
    double A = r.aspect;
    int W = r.inW, H = r.inH;
    b.validH = H > 0 ? (float)(H - 17) / H : 0;
    if (r.type == 7) {
        // Zoom first moves the camera in, then narrows the view: 1.5 gives camZ 0.5 with ratio 1,
        // and 3 gives camZ 0 with ratio 0.5.
        if (r.zoomA < 2) {
            b.ratio = 1;
            b.camZ = 2 - r.zoomA;
        } else {
            b.ratio = 1 / (r.zoomA - 1);
            b.camZ = 0;
        }
        b.oar[0] = (float)A;
        b.oar[1] = 1;
        // 34816 is 17 * 2048, so this is 17 source rows in the unit of bandD, where the picture's
        // width counts 2048.
        int extra = W > 0 ? 34816 / W : 0;
        if (r.mount != 0) {
            b.vH[0] = 1024;
            b.vH[1] = (float)r.bandOffset;
        } else {
            b.vH[0] = (float)r.bandD;
            b.vH[1] = 0;
        }
        b.vH[2] = (float)(r.bandD + extra);
    } else {
        // The three ranges meet without a jump: zoom 2 gives ratio 1 and camZ 1 from either side,
        // and zoom 3 gives ratio 1 and camZ 0.
        if (r.zoomA < 2) {
            b.ratio = 1 / ((r.zoomA - 1) * 0.6f + 0.4f);
            b.camZ = 1;
        } else if (r.zoomA < 3) {
            b.ratio = 1;
            b.camZ = 3 - r.zoomA;
        } else {
            b.ratio = 1 / (r.zoomA - 2);
            b.camZ = 0;
        }
        b.oar[0] = A >= 1 ? (float)A : 1;
        b.oar[1] = A >= 1 ? 1 : (float)(1 / A);
        b.vH[0] = (float)(H - 17);
        b.vH[1] = 0;
        b.vH[2] = (float)H;
    }
}

} // namespace

void FisheyeMesh_Init(FisheyeRenderer& r) {
    r.gridIndex.resize(FisheyeRenderer::kGridIndices);
    size_t k = 0;
    for (int i = 0; i < G - 1; i++)
        for (int j = 0; j < G - 1; j++) {
            // Indices are 16 bits wide, so G * G must not exceed 65536; the same holds for the
            // dome's N * N below.
            uint16_t c = (uint16_t)(G * i + j);
            const uint16_t tri[6] = {c, (uint16_t)(c + 1), (uint16_t)(c + G),
                                     (uint16_t)(c + 1), (uint16_t)(c + G + 1), (uint16_t)(c + G)};
            for (uint16_t t : tri) r.gridIndex[k++] = t;
        }
    r.gridPos.resize((size_t)G * G * 3);
    for (int i = 0; i < G; i++)
        for (int j = 0; j < G; j++) {
            float* p = &r.gridPos[(size_t)(i * G + j) * 3];
            p[0] = 2.0f * j / 59 - 1;
            p[1] = 2.0f * i / 59 - 1;
            p[2] = 1;
        }
    r.gridTex.assign((size_t)G * G * 2, 0.0f);
    const float pos[12] = {-1, -1, 1, -1, 1, 1, 1, 1, 1, 1, -1, 1};
    const float tex[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    std::copy(pos, pos + 12, r.quadPos);
    std::copy(tex, tex + 8, r.quadTex);
    std::copy(idx, idx + 6, r.quadIndex);
    std::copy(tex, tex + 8, r.discTex);
    const int N = FisheyeRenderer::kHemi;
    r.hemiPos.assign((size_t)N * N * 3, 0.0f);
    r.hemiTex.assign((size_t)N * N * 2, 0.0f);
    r.hemiIndex.resize(FisheyeRenderer::kHemiIndices);
    k = 0;
    for (int i = 0; i < N - 1; i++)
        for (int j = 0; j < N - 1; j++) {
            uint16_t c = (uint16_t)(N * i + j);
            const uint16_t tri[6] = {c, (uint16_t)(c + 1), (uint16_t)(c + N),
                                     (uint16_t)(c + 1), (uint16_t)(c + N + 1), (uint16_t)(c + N)};
            for (uint16_t t : tri) r.hemiIndex[k++] = t;
        }
    r.meshDirty = true;
}

void FisheyeMesh_UpdateOffset(FisheyeRenderer& r) {
    if (!r.offsetDirty) return;
    double per = r.type == 3 ? 180.0 : 360.0;
    // With a 720 pixel wide region and type 2, an offset of 90 degrees becomes 180 pixels. Mount 2
    // stores its offset negated, so the sign is turned back on the next line.
    int px = (int)(r.panoramaOffset * r.proj.roiW / per);
    r.offsetPixels = r.mount == 2 ? -px : px;
    r.offsetDirty = false;
}

void FisheyeMesh_Rebuild(FisheyeRenderer& r) {
    // This comes before the meshDirty test because a new panorama offset sets offsetDirty alone
    // and would otherwise be missed.
    if ((r.type == 2 || r.type == 3) && r.mount != 0) FisheyeMesh_UpdateOffset(r);
    if (!r.meshDirty) return;
    // Mask values are in units of R + 1, which keeps the circle just inside 1 and avoids a
    // division by zero when R is 0.
    double Rp1 = r.R + 1.0;
    r.maskCenter[0] = (float)(r.cx / Rp1);
    r.maskCenter[1] = (float)(r.cy / Rp1);
    r.maskInSize[0] = (float)(r.inW / Rp1);
    r.maskInSize[1] = (float)(r.inH / Rp1);
    switch (r.type) {
    case 1: BuildType1(r); break;
    case 2:
    case 3:
        if (r.mount != 0) BuildPanorama360(r);
        else BuildPanorama180(r);
        break;
    case 4: BuildType4(r); break;
    case 5: BuildType5(r); break;
    case 6: BuildType6(r); break;
    case 7:
    case 8: BuildBand(r); break;
    default: break;
    }
    r.meshDirty = false;
}

} // namespace fisheye
