#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include "base/IReferable.h"
#include "media/gl/XEglDisplay.h"

namespace XGL {

// What the application hands to the media entry points to draw into: an EGL surface and its
// size in points with the screen scale (pixels = points x scale). Off-screen views are
// pbuffers (tests, snapshots); on-screen views are window surfaces over a native child
// window of the application. Reference counted: whoever keeps it adds a reference.
class CRenderView : public IReferable {
public:
    // A pbuffer of (widthPt x scale) by (heightPt x scale) pixels; null on failure.
    static CRenderView* CreatePbuffer(int widthPt, int heightPt, int scale = 1);
    // A window surface over a native window of the display's platform; null on failure.
    static CRenderView* CreateWindow(EGLNativeWindowType window, int widthPt, int heightPt,
                                     int scale = 1);
    ~CRenderView() override;

    int WidthPt() const;
    int HeightPt() const;
    int Scale() const;
    int PixelWidth() const;
    int PixelHeight() const;
    bool IsWindow() const { return m_window; }

    // New size (a window resized by the toolkit, a pbuffer remade at its next use).
    int SetSize(int widthPt, int heightPt, int scale);

    // The surface; a resized pbuffer is remade here. Call with the view locked.
    EGLSurface SurfaceLocked();
    // Shows what was drawn: swaps a window surface, finishes drawing into a pbuffer.
    // Call with a context current on this view.
    int Present();
    // Pictures shown so far (successful presents): a status line's frame rate counts these.
    uint64_t Presented() const { return m_presented.load(std::memory_order_relaxed); }

    // Held by CGLCurrent while a context is current on this view.
    std::recursive_mutex& Lock() { return m_lock; }

private:
    CRenderView(bool window, EGLNativeWindowType native, int widthPt, int heightPt, int scale);
    int MakeSurfaceLocked();

    mutable std::recursive_mutex m_lock;
    bool m_window;
    EGLNativeWindowType m_native;
    EGLSurface m_surface = EGL_NO_SURFACE;
    int m_widthPt;
    int m_heightPt;
    int m_scale;
    int m_surfaceW = 0;
    int m_surfaceH = 0;
    std::atomic<uint64_t> m_presented{0};
};

} // namespace XGL
