#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// A test I420 picture and the CPU reference of what the renderer should show for it.
struct TestPicture {
    int w, h;
    std::vector<uint8_t> bytes;  // Y, U, V
    const uint8_t* Y() const { return bytes.data(); }
    const uint8_t* U() const { return bytes.data() + (size_t)w * h; }
    const uint8_t* V() const { return U() + (size_t)w * h / 4; }
};

// Smooth ramps in every plane plus a distinct first row, so orientation and conversion show.
inline TestPicture MakeTestPicture(int w, int h) {
    TestPicture p{w, h, std::vector<uint8_t>((size_t)w * h * 3 / 2)};
    uint8_t* y = p.bytes.data();
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) y[r * w + c] = (uint8_t)(40 + (c * 160) / w + (r * 40) / h);
    for (int c = 0; c < w; c++) y[c] = 250;
    uint8_t* u = y + (size_t)w * h;
    uint8_t* v = u + (size_t)w * h / 4;
    for (int r = 0; r < h / 2; r++)
        for (int c = 0; c < w / 2; c++) {
            u[r * (w / 2) + c] = (uint8_t)(90 + (c * 80) / (w / 2));
            v[r * (w / 2) + c] = (uint8_t)(170 - (r * 80) / (h / 2));
        }
    return p;
}

// Bilinear sample with clamp-to-edge at texture coordinate (s, t), t = 0 the first row.
inline double Sample(const uint8_t* plane, int pw, int ph, double s, double t) {
    double fx = s * pw - 0.5, fy = t * ph - 0.5;
    int x0 = (int)std::floor(fx), y0 = (int)std::floor(fy);
    double ax = fx - x0, ay = fy - y0;
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, pw - 1);
        y = std::clamp(y, 0, ph - 1);
        return plane[y * pw + x] / 255.0;
    };
    return (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) +
           ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1));
}

// Expected RGB at view pixel (x, y) counted from the top-left, view of vw x vh pixels.
inline void ReferenceRGB(const TestPicture& p, int vw, int vh, int x, int y, bool limited,
                         int out[3]) {
    double s = (x + 0.5) / vw, t = (y + 0.5) / vh;
    double Y = Sample(p.Y(), p.w, p.h, s, t);
    double U = Sample(p.U(), p.w / 2, p.h / 2, s, t);
    double V = Sample(p.V(), p.w / 2, p.h / 2, s, t);
    if (limited) {
        Y = (Y - 16.0 / 255) * 255.0 / 219;
        U = (U - 128.0 / 255) * 255.0 / 224;
        V = (V - 128.0 / 255) * 255.0 / 224;
    } else {
        U -= 0.5;
        V -= 0.5;
    }
    double rgb[3] = {Y + 1.13983 * V, Y - 0.39465 * U - 0.58060 * V, Y + 2.03211 * U};
    for (int i = 0; i < 3; i++) out[i] = (int)std::lround(std::clamp(rgb[i], 0.0, 1.0) * 255);
}
