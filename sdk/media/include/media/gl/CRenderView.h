#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>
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

    // Pictures for a toolkit that paints them itself. Once a callback is set, each Present of
    // a pbuffer also reads the picture back into the view (two buffers: the drawing thread
    // fills one while a reader copies the other), then calls cb(view, frame, user) on the
    // drawing thread. cb must not block: it only wakes its owner. Setting another callback
    // (or none) waits for a call in progress, so after it returns the old user pointer is
    // never used again. A window view shows itself: XGL_ERR_STATE.
    using FrameCallback = void (*)(CRenderView* view, uint64_t frame, void* user);
    int SetFrameCallback(FrameCallback cb, void* user);
    // The last picture read back: its size and number (1 for the first); false before one.
    bool FrameInfo(int* width, int* height, uint64_t* frame) const;
    // Copies it as blue, green, red, alpha bytes, top row first, rows of width x 4 bytes.
    // XGL_ERR_STATE before the first picture, XGL_ERR_ARG when capacity is too small.
    int ReadFrame(uint8_t* bgra, size_t capacity, int* width, int* height, uint64_t* frame) const;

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

    // Read back into m_back on the drawing thread (outside m_frameLock), swapped with
    // m_front under it; rows as GL gives them, bottom first.
    void ReadBackLocked();
    mutable std::mutex m_frameLock;
    std::vector<uint8_t> m_back, m_front;
    int m_frontW = 0, m_frontH = 0;
    uint64_t m_frame = 0;
    std::atomic<bool> m_keepFrames{false};
    std::mutex m_callbackLock;
    FrameCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;
};

} // namespace XGL
