#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>
#include "media/gl/CGLContext.h"
#include "media/gl/CRenderView.h"

namespace XGL {

// An off-screen GL target for tests, benchmarks and demo programs: a pbuffer view with a
// context made current on the constructing thread for the object's lifetime.
//
//     XGL::COffscreenGL gl(320, 240);
//     ASSERT_TRUE(gl.Ok());
//     ... draw ...
//     auto px = gl.Pixel(10, 20);   // RGBA at column 10, row 20 from the top
class COffscreenGL {
public:
    COffscreenGL(int width, int height, int scale = 1);
    ~COffscreenGL();
    COffscreenGL(const COffscreenGL&) = delete;
    COffscreenGL& operator=(const COffscreenGL&) = delete;

    bool Ok() const { return m_current && m_current->Ok(); }
    CRenderView* View() const { return m_view.Get(); }
    CGLContext& Context() { return m_ctx; }
    int Width() const;
    int Height() const;

    // The whole view as RGBA, top row first.
    std::vector<uint8_t> Read() const;
    std::array<uint8_t, 4> Pixel(int x, int y) const;
    int SavePNG(const char* path) const;

private:
    XAutoRef<CRenderView> m_view;
    CGLContext m_ctx;
    std::unique_ptr<CGLCurrent> m_current;
};

} // namespace XGL
