/*
 * Creates GLES2 contexts and makes one current for the length of a scope. CGLCurrent remembers
 * what was current on the thread, takes the GL lock and then the view's lock, and binds the
 * context to the view's surface, or to no surface without a view. Its destructor restores the
 * earlier binding, so scopes can nest. A failure is kept in m_result, and the destructor still
 * restores and unlocks.
 */
#include "media/gl/CGLContext.h"
#include <GLES2/gl2.h>
#include "base/XLog.h"
#include "media/gl/CRenderView.h"

namespace XGL {

CGLContext::~CGLContext() { Destroy(); }

int CGLContext::Create(const CGLContext* share) {
    Destroy();
    EGLDisplay d = Display();
    if (d == EGL_NO_DISPLAY) return XGL_ERR_NO_DISPLAY;
    std::lock_guard<std::recursive_mutex> gl(GLLock());
    EGLConfig c = Config();
    if (!c) return XGL_ERR_NO_CONFIG;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    m_ctx = eglCreateContext(d, c, share ? share->m_ctx : EGL_NO_CONTEXT, attrs);
    if (m_ctx == EGL_NO_CONTEXT) {
        XLOG_ERROR("eglCreateContext failed 0x%x\n", eglGetError());
        return XGL_ERR_CONTEXT;
    }
    return XGL_OK;
}

void CGLContext::Destroy() {
    if (m_ctx == EGL_NO_CONTEXT) return;
    EGLDisplay d = Display();
    std::lock_guard<std::recursive_mutex> gl(GLLock());
    // EGL puts off destroying a context that is still current, so it is released from this thread
    // first.
    if (eglGetCurrentContext() == m_ctx)
        eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(d, m_ctx);
    m_ctx = EGL_NO_CONTEXT;
}

CGLCurrent::CGLCurrent(CGLContext& ctx, CRenderView* view)
    : m_gl(GLLock()), m_view(view), m_result(XGL_OK), m_prevCtx(eglGetCurrentContext()),
      m_prevDraw(eglGetCurrentSurface(EGL_DRAW)), m_prevRead(eglGetCurrentSurface(EGL_READ)) {
    // The GL lock comes before the view's lock here as in CRenderView; taking them the other way
    // round could deadlock two threads.
    if (m_view) m_view->Lock().lock();
    EGLDisplay d = Display();
    if (d == EGL_NO_DISPLAY) {
        m_result = XGL_ERR_NO_DISPLAY;
        return;
    }
    if (!ctx.Valid()) {
        m_result = XGL_ERR_CONTEXT;
        return;
    }
    EGLSurface s = m_view ? m_view->SurfaceLocked() : EGL_NO_SURFACE;
    if (m_view && s == EGL_NO_SURFACE) {
        m_result = XGL_ERR_SURFACE;
        return;
    }
    if (!eglMakeCurrent(d, s, s, ctx.Native())) {
        XLOG_ERROR("eglMakeCurrent failed 0x%x\n", eglGetError());
        m_result = XGL_ERR_CONTEXT;
    }
}

CGLCurrent::~CGLCurrent() {
    EGLDisplay d = Display();
    // Nothing of this scope may still run in the driver once the lock goes.
    if (m_result == XGL_OK) glFinish();
    if (d != EGL_NO_DISPLAY) {
        if (m_prevCtx != EGL_NO_CONTEXT)
            eglMakeCurrent(d, m_prevDraw, m_prevRead, m_prevCtx);
        else
            eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (m_view) m_view->Lock().unlock();
}

} // namespace XGL
