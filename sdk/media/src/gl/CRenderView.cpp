#include "media/gl/CRenderView.h"
#include <GLES2/gl2.h>
#include "base/XLog.h"

namespace XGL {

namespace {
bool SizeOk(int widthPt, int heightPt, int scale) {
    // Bounded so the pixel size cannot overflow and stays within what GL can allocate.
    return widthPt > 0 && heightPt > 0 && scale > 0 && scale <= 8 && widthPt <= 16384 &&
           heightPt <= 16384 && widthPt * scale <= 16384 && heightPt * scale <= 16384;
}
} // namespace

CRenderView::CRenderView(bool window, EGLNativeWindowType native, int widthPt, int heightPt,
                         int scale)
    : m_window(window), m_native(native), m_widthPt(widthPt), m_heightPt(heightPt),
      m_scale(scale) {}

CRenderView* CRenderView::CreatePbuffer(int widthPt, int heightPt, int scale) {
    if (!SizeOk(widthPt, heightPt, scale)) return nullptr;
    CRenderView* v = new CRenderView(false, EGLNativeWindowType(), widthPt, heightPt, scale);
    std::lock_guard<std::recursive_mutex> g(v->m_lock);
    if (v->MakeSurfaceLocked() != XGL_OK) {
        delete v;
        return nullptr;
    }
    return v;
}

CRenderView* CRenderView::CreateWindow(EGLNativeWindowType window, int widthPt, int heightPt,
                                       int scale) {
    if (!SizeOk(widthPt, heightPt, scale) || !HasWindows()) return nullptr;
    CRenderView* v = new CRenderView(true, window, widthPt, heightPt, scale);
    std::lock_guard<std::recursive_mutex> g(v->m_lock);
    if (v->MakeSurfaceLocked() != XGL_OK) {
        delete v;
        return nullptr;
    }
    return v;
}

CRenderView::~CRenderView() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_surface != EGL_NO_SURFACE) eglDestroySurface(Display(), m_surface);
}

int CRenderView::WidthPt() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_widthPt;
}
int CRenderView::HeightPt() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_heightPt;
}
int CRenderView::Scale() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_scale;
}
int CRenderView::PixelWidth() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_widthPt * m_scale;
}
int CRenderView::PixelHeight() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_heightPt * m_scale;
}

int CRenderView::SetSize(int widthPt, int heightPt, int scale) {
    if (!SizeOk(widthPt, heightPt, scale)) return XGL_ERR_ARG;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_widthPt = widthPt;
    m_heightPt = heightPt;
    m_scale = scale;
    return XGL_OK;
}

int CRenderView::MakeSurfaceLocked() {
    EGLDisplay d = Display();
    if (d == EGL_NO_DISPLAY) return XGL_ERR_NO_DISPLAY;
    if (!Config()) return XGL_ERR_NO_CONFIG;
    int w = m_widthPt * m_scale, h = m_heightPt * m_scale;
    EGLSurface s;
    if (m_window) {
        s = eglCreateWindowSurface(d, Config(), m_native, nullptr);
    } else {
        const EGLint attrs[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
        s = eglCreatePbufferSurface(d, Config(), attrs);
    }
    if (s == EGL_NO_SURFACE) {
        XLOG_ERROR("EGL surface %dx%d failed 0x%x\n", w, h, eglGetError());
        return XGL_ERR_SURFACE;
    }
    if (m_surface != EGL_NO_SURFACE) eglDestroySurface(d, m_surface);
    m_surface = s;
    m_surfaceW = w;
    m_surfaceH = h;
    return XGL_OK;
}

EGLSurface CRenderView::SurfaceLocked() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // A window surface follows its native window by itself; a pbuffer has a fixed size.
    if (!m_window && (m_surfaceW != m_widthPt * m_scale || m_surfaceH != m_heightPt * m_scale))
        MakeSurfaceLocked();
    return m_surface;
}

int CRenderView::Present() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_surface == EGL_NO_SURFACE) return XGL_ERR_SURFACE;
    if (m_window) {
        if (!eglSwapBuffers(Display(), m_surface)) return XGL_ERR_SURFACE;
    } else {
        glFinish();
    }
    m_presented.fetch_add(1, std::memory_order_relaxed);
    return XGL_OK;
}

} // namespace XGL
