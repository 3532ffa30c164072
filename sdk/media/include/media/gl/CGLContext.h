#pragma once
#include "base/IReferable.h"
#include "media/gl/XEglDisplay.h"

namespace XGL {

class CRenderView;

// An OpenGL ES 2.0 context on the process display. Any thread may make it current,
// one thread at a time (see CGLCurrent).
class CGLContext {
public:
    CGLContext() = default;
    ~CGLContext();
    CGLContext(const CGLContext&) = delete;
    CGLContext& operator=(const CGLContext&) = delete;

    // Makes the context, sharing objects with share when given. XGL_OK or an XGL_ERR_*.
    int Create(const CGLContext* share = nullptr);
    // Destroys it; EGL defers the end while it is still current somewhere.
    void Destroy();
    bool Valid() const { return m_ctx != EGL_NO_CONTEXT; }
    EGLContext Native() const { return m_ctx; }

private:
    EGLContext m_ctx = EGL_NO_CONTEXT;
};

// Makes a context current on a view (or on no surface when view is null) for one scope on
// the calling thread, holding the process's GL lock (GLLock) and then the view's lock, so no
// other context does GL work meanwhile; the scope's work is finished before it ends;
// the binding that was current before is restored at the end, so a caller's own context
// survives a library call that draws with another.
class CGLCurrent {
public:
    CGLCurrent(CGLContext& ctx, CRenderView* view);
    ~CGLCurrent();
    CGLCurrent(const CGLCurrent&) = delete;
    CGLCurrent& operator=(const CGLCurrent&) = delete;
    // XGL_OK when the context is current.
    int Result() const { return m_result; }
    bool Ok() const { return m_result == XGL_OK; }

private:
    std::unique_lock<std::recursive_mutex> m_gl;
    XAutoRef<CRenderView> m_view;
    int m_result;
    EGLContext m_prevCtx;
    EGLSurface m_prevDraw;
    EGLSurface m_prevRead;
};

} // namespace XGL
