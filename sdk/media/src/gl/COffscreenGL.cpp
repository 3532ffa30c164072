/*
 * Sets up a pbuffer view with its own context and keeps that context current for the object's
 * whole life, so drawing and pixel reads must happen on the thread that built it. Construction
 * stops at the first step that fails.
 */
#include "media/gl/COffscreenGL.h"
#include "media/gl/XGLReadback.h"

namespace XGL {

COffscreenGL::COffscreenGL(int width, int height, int scale) {
    m_view.Reset(CRenderView::CreatePbuffer(width, height, scale));
    if (!m_view) return;
    if (m_ctx.Create() != XGL_OK) return;
    m_current = std::make_unique<CGLCurrent>(m_ctx, m_view.Get());
}

COffscreenGL::~COffscreenGL() {
    // The scope goes first because its destructor still uses the view's lock and finishes drawing
    // in the context destroyed next.
    m_current.reset();
    m_ctx.Destroy();
    m_view.Reset();
}

int COffscreenGL::Width() const { return m_view ? m_view->PixelWidth() : 0; }
int COffscreenGL::Height() const { return m_view ? m_view->PixelHeight() : 0; }

std::vector<uint8_t> COffscreenGL::Read() const {
    if (!Ok()) return {};
    return ReadPixelsTopDown(0, 0, Width(), Height());
}

std::array<uint8_t, 4> COffscreenGL::Pixel(int x, int y) const {
    std::array<uint8_t, 4> px{0, 0, 0, 0};
    if (!Ok()) return px;
    std::vector<uint8_t> v = ReadPixelsTopDown(x, y, 1, 1);
    if (v.size() == 4) px = {v[0], v[1], v[2], v[3]};
    return px;
}

int COffscreenGL::SavePNG(const char* path) const {
    std::vector<uint8_t> v = Read();
    if (v.empty()) return -1;
    return XGL::SavePNG(path, v.data(), Width(), Height());
}

} // namespace XGL
