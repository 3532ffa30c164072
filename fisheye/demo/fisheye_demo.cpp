// Dewarps a synthetic fisheye picture (rings every 15 degrees off the lens axis, spokes every
// 30 degrees around it, a red mark at the top of the circle, a green one on the right) in
// every dewarp type and mount, off-screen, and writes each view as a PNG a person can look at.
//
//     fisheye_demo [output folder]      (default: fisheye_out)
#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "fisheye/Fisheye.h"
#include "media/gl/COffscreenGL.h"
#include "media/gl/XGLReadback.h"
#include <GLES2/gl2.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct RGB {
    int r, g, b;
};

// The colour of the synthetic lens picture at (x, y).
RGB LensColour(int x, int y, int cx, int cy, int R) {
    double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
    if (d > R) return {40, 40, 40};
    double theta = d / R * 90;             // degrees off the axis (equidistant lens)
    double psi = std::atan2(dy, dx) * 180 / kPi;  // around it, 0 = right, 90 = down
    if (std::hypot(dx, dy + R * 0.8) < R * 0.06) return {230, 30, 30};   // top mark
    if (std::hypot(dx - R * 0.8, dy) < R * 0.06) return {30, 200, 30};   // right mark
    double ring = std::fmod(theta, 15.0);
    if (ring < 0.6 || ring > 14.4) return {250, 250, 250};
    double spoke = std::fmod(psi + 360, 30.0);
    if ((spoke < 0.5 || spoke > 29.5) && d > 4) return {240, 220, 60};
    // A soft tint by direction so left and right, top and bottom differ.
    return {(int)(90 + 50 * std::cos(psi * kPi / 180)), (int)(90 + 50 * std::sin(psi * kPi / 180)),
            (int)(110 + theta / 2)};
}

// The same scene as a panorama band: x over 360 degrees, y over the elevation.
RGB BandColour(int x, int y, int w, int h) {
    double az = 360.0 * x / w, el = 180.0 * y / (h - 16) - 90;
    if (y >= h - 16) return {0, 0, 0};
    if (std::fmod(az, 30.0) < 0.8) return {240, 220, 60};
    if (std::fmod(el + 90, 15.0) < 0.8) return {250, 250, 250};
    if (std::fabs(az - 90) < 4 && std::fabs(el) < 6) return {230, 30, 30};
    return {(int)(90 + 50 * std::cos(az * kPi / 180)), 100, (int)(100 + el)};
}

template <class F>
std::vector<unsigned char> MakeI420(int w, int h, F colour) {
    std::vector<unsigned char> b((size_t)w * h * 3 / 2);
    unsigned char *Y = b.data(), *U = Y + w * h, *V = U + w * h / 4;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            RGB c = colour(x, y);
            Y[y * w + x] = (unsigned char)std::lround(0.299 * c.r + 0.587 * c.g + 0.114 * c.b);
        }
    for (int y = 0; y < h / 2; y++)
        for (int x = 0; x < w / 2; x++) {
            RGB c = colour(2 * x, 2 * y);
            U[y * (w / 2) + x] = (unsigned char)std::lround(128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b);
            V[y * (w / 2) + x] = (unsigned char)std::lround(128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b);
        }
    return b;
}

template <class F>
int SaveSource(const std::string& path, int w, int h, F colour) {
    std::vector<uint8_t> rgba((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            RGB c = colour(x, y);
            uint8_t* p = &rgba[((size_t)y * w + x) * 4];
            p[0] = (uint8_t)c.r;
            p[1] = (uint8_t)c.g;
            p[2] = (uint8_t)c.b;
            p[3] = 255;
        }
    return XGL::SavePNG(path, rgba.data(), w, h);
}

const char* kTypeNames[] = {"ptz", "panorama", "double-panorama", "fixed-180", "camera-distance",
                            "bowl", "band"};
const char* kMountNames[] = {"wall", "ceiling", "floor"};

int Fail(const char* what, int64_t st) {
    std::fprintf(stderr, "fisheye_demo: %s failed (0x%llx)\n", what, (unsigned long long)st);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : "fisheye_out";
    mkdir(dir.c_str(), 0755);
    const int W = 1024, H = 1024, cx = 512, cy = 512, R = 500;
    const int outW = 800, outH = 450;
    XGL::COffscreenGL gl(outW, outH);
    if (!gl.Ok()) {
        std::fprintf(stderr, "fisheye_demo: no off-screen GL context\n");
        return 1;
    }
    auto lens = [&](int x, int y) { return LensColour(x, y, cx, cy, R); };
    std::vector<unsigned char> picture = MakeI420(W, H, lens);
    SaveSource(dir + "/source.png", W, H, lens);
    const int bandW = 1536, bandH = 784;
    auto bandColour = [&](int x, int y) { return BandColour(x, y, bandW, bandH); };
    std::vector<unsigned char> band = MakeI420(bandW, bandH, bandColour);
    SaveSource(dir + "/source-band.png", bandW, bandH, bandColour);

    int written = 0;
    for (int mount = 0; mount <= 2; mount++)
        for (int dewarp = 0; dewarp <= 6; dewarp++) {
            FisheyeHandle* h = nullptr;
            int64_t st = Fisheye_Initial(&h, FISHEYE_VERSION);
            if (st != 0) return Fail("Fisheye_Initial", st);
            _FisheyeOption o{};
            o.Flags = 0x40 | 0x80;
            o.MountType = mount;
            o.DewarpType = dewarp;
            if ((st = Fisheye_SetOption(h, &o)) != 0) return Fail("type", st);
            bool isBand = dewarp == 6;
            o.Flags = 0x1 | 0x2 | 0x4 | 0x100 | (isBand ? 0 : 0x10 | 0x20);
            o.InVPicture = {(uint32_t)(isBand ? bandW : W), (uint32_t)(isBand ? bandH : H),
                            (uint32_t)(isBand ? bandW : W), 0, isBand ? band.data() : picture.data()};
            o.OutVPicture = {outW, outH, outW * 4, 1, nullptr};
            o.OutRoi = {0, 0, outW, outH};
            o.FOVCenter = {cx, cy};
            o.FOVRadius = R;
            if ((st = Fisheye_SetOption(h, &o)) != 0) return Fail("picture", st);
            // A view a little away from the start, so pan and tilt show.
            if (dewarp != 3) Fisheye_SetPanTiltZoom(h, 0, 30, mount == 2 ? -20 : 20, dewarp == 5 ? 2.0f : 1.0f);
            // Fisheye_SetPanTiltZoom reached the renderer; for the fixed panorama do it here.
            o.Flags = 0x8;
            o.OutVPicture.Buffer = picture.data();
            Fisheye_SetOption(h, &o);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            if ((st = Fisheye_Draw(h)) != 0) return Fail("Fisheye_Draw", st);
            std::string name = dir + "/" + kMountNames[mount] + "-" + std::to_string(dewarp) + "-" +
                               kTypeNames[dewarp] + ".png";
            if (gl.SavePNG(name.c_str()) != 0) return Fail("PNG", -1);
            Fisheye_Release(&h);
            written++;
        }
    std::printf("fisheye_demo: wrote %d views and 2 source pictures to %s\n", written, dir.c_str());
    return 0;
}
