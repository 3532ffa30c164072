/*
 * Owns one EGL surface, either a window or an off-screen pbuffer, and publishes finished frames
 * from it. Drawing happens with the view current; Present then swaps a window, or for a pbuffer
 * finishes the drawing and, if frames are kept, copies the pixels to memory. ReadBackLocked fills
 * m_back and swaps it with m_front, from which ReadFrame copies on request. m_lock guards size and
 * surface, m_frameLock the front frame and m_callbackLock the callback; where the GL lock is
 * needed too, it is taken before m_lock.
 */
#include "media/gl/CRenderView.h"
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <cstring>
#include "base/XLog.h"

namespace XGL {

namespace {
// The limit applies to pixels as well as points: 4096 at scale 4 is 16384 and passes, 4097 is
// refused. Checking points and scale first keeps the products small enough for int.
bool SizeOk(int widthPt, int heightPt, int scale) {
    // Bounded so the pixel size cannot overflow and stays within what GL can allocate.
    return widthPt > 0 && heightPt > 0 && scale > 0 && scale <= 8 && widthPt <= 16384 &&
           heightPt <= 16384 && widthPt * scale <= 16384 && heightPt * scale <= 16384;
}
// Whether this GL reads pixels as BGRA (no swizzle on the CPU); asked once per process.
bool ReadsBgra() {
    // The first call needs a current context, since glGetString has nothing to report without one
    // and the answer is kept.
    static const bool bgra = [] {
        const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        return ext && std::strstr(ext, "GL_EXT_read_format_bgra") != nullptr;
    }();
    return bgra;
}
} // namespace

CRenderView::CRenderView(bool window, EGLNativeWindowType native, int widthPt, int heightPt,
                         int scale)
    : m_window(window), m_native(native), m_widthPt(widthPt), m_heightPt(heightPt),
      m_scale(scale) {}

CRenderView* CRenderView::CreatePbuffer(int widthPt, int heightPt, int scale) {
    if (!SizeOk(widthPt, heightPt, scale)) return nullptr;
    CRenderView* v = new CRenderView(false, EGLNativeWindowType(), widthPt, heightPt, scale);
    std::lock_guard<std::recursive_mutex> gl(GLLock());  // before the view's, as CGLCurrent
    std::lock_guard<std::recursive_mutex> g(v->m_lock);
    if (v->MakeSurfaceLocked() != XGL_OK) {
        delete v;
        return nullptr;
    }
    return v;
}

CRenderView* CRenderView::CreateWindow(EGLNativeWindowType window, int widthPt, int heightPt,
                                       int scale) {
    // HasWindows opens the display if nothing has yet, after which SetNativeDisplay is refused.
    if (!SizeOk(widthPt, heightPt, scale) || !HasWindows()) return nullptr;
    CRenderView* v = new CRenderView(true, window, widthPt, heightPt, scale);
    std::lock_guard<std::recursive_mutex> gl(GLLock());
    std::lock_guard<std::recursive_mutex> g(v->m_lock);
    if (v->MakeSurfaceLocked() != XGL_OK) {
        delete v;
        return nullptr;
    }
    return v;
}

CRenderView::~CRenderView() {
    std::lock_guard<std::recursive_mutex> gl(GLLock());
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

// Only records the size, so no GL lock or context is needed. PixelWidth and PixelHeight report it
// at once, while a pbuffer is rebuilt when SurfaceLocked is next called.
int CRenderView::SetSize(int widthPt, int heightPt, int scale) {
    if (!SizeOk(widthPt, heightPt, scale)) return XGL_ERR_ARG;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_widthPt = widthPt;
    m_heightPt = heightPt;
    m_scale = scale;
    return XGL_OK;
}

// The caller holds m_lock. The new surface is made before the old one is destroyed, so a failure
// leaves the old surface and its recorded size in place, and SurfaceLocked tries again on its next
// call.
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

// Call with this view current, since the swap, the read-back and glFinish all act on the calling
// thread's context.
int CRenderView::Present() {
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (m_surface == EGL_NO_SURFACE) return XGL_ERR_SURFACE;
        if (m_window) {
            if (!eglSwapBuffers(Display(), m_surface)) return XGL_ERR_SURFACE;
        } else if (m_keepFrames.load(std::memory_order_acquire)) {
            ReadBackLocked();  // reading waits for the drawing as glFinish would
        } else {
            glFinish();
        }
        m_presented.fetch_add(1, std::memory_order_relaxed);
    }
    if (!m_window && m_keepFrames.load(std::memory_order_acquire)) {
        // m_callbackLock stays held during the call, so SetFrameCallback waits for a running
        // callback, and a callback must not call SetFrameCallback itself. m_frameLock is already
        // released, so the callback may call ReadFrame.
        std::lock_guard<std::mutex> g(m_callbackLock);
        if (m_callback) {
            uint64_t frame;
            {
                std::lock_guard<std::mutex> f(m_frameLock);
                frame = m_frame;
            }
            m_callback(this, frame, m_callbackUser);
        }
    }
    return XGL_OK;
}

void CRenderView::ReadBackLocked() {
    // Uses the size the surface was made with, since SetSize may have recorded another one since.
    const int w = m_surfaceW, h = m_surfaceH;
    if (w <= 0 || h <= 0) return;
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    // Framebuffer 0 is the view's surface; with another one bound, the read would return that
    // one's pixels. The binding is put back after the read.
    if (fbo) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_back.resize(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    while (glGetError() != GL_NO_ERROR) {
    }  // only the read's own errors count below
    const bool bgra = ReadsBgra();
    glReadPixels(0, 0, w, h, bgra ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, m_back.data());
    if (fbo) glBindFramebuffer(GL_FRAMEBUFFER, GLuint(fbo));
    // Leaving here keeps the previous front frame and its number, so readers never see a partly
    // read picture.
    if (glGetError() != GL_NO_ERROR) return;
    if (!bgra)
        for (size_t i = 0; i < m_back.size(); i += 4) std::swap(m_back[i], m_back[i + 2]);
    // The slow read went into m_back without this lock, so ReadFrame is held up only for the swap.
    // Both buffers keep their memory for the next frames.
    std::lock_guard<std::mutex> f(m_frameLock);
    m_back.swap(m_front);
    m_frontW = w;
    m_frontH = h;
    ++m_frame;
}

// Setting a callback also turns on frame keeping, without which Present reads nothing back.
// Passing null removes the callback but leaves frame keeping as it is. Once this returns, the
// former callback is no longer running or called.
int CRenderView::SetFrameCallback(FrameCallback cb, void* user) {
    if (m_window) return XGL_ERR_STATE;
    if (cb) m_keepFrames.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> g(m_callbackLock);
    m_callback = cb;
    m_callbackUser = cb ? user : nullptr;
    return XGL_OK;
}

bool CRenderView::FrameInfo(int* width, int* height, uint64_t* frame) const {
    std::lock_guard<std::mutex> f(m_frameLock);
    // Frame numbers start at 1, so 0 means that nothing has been read back yet.
    if (!m_frame) return false;
    if (width) *width = m_frontW;
    if (height) *height = m_frontH;
    if (frame) *frame = m_frame;
    return true;
}

// Writes BGRA rows top first without padding. A 640x480 frame needs 2560 * 480 = 1228800 bytes,
// and its row 0 comes from stored row 479. The size may change between FrameInfo and this call, so
// check the result; on failure no output is written.
int CRenderView::ReadFrame(uint8_t* bgra, size_t capacity, int* width, int* height, uint64_t* frame) const {
    std::lock_guard<std::mutex> f(m_frameLock);
    if (!m_frame) return XGL_ERR_STATE;
    const size_t row = size_t(m_frontW) * 4;
    if (!bgra || capacity < row * size_t(m_frontH)) return XGL_ERR_ARG;
    // GL's rows come bottom first.
    for (int y = 0; y < m_frontH; y++)
        std::memcpy(bgra + row * size_t(y), m_front.data() + row * size_t(m_frontH - 1 - y), row);
    if (width) *width = m_frontW;
    if (height) *height = m_frontH;
    if (frame) *frame = m_frame;
    return XGL_OK;
}

} // namespace XGL
