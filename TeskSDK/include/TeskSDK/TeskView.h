#pragma once
// Render views and GL contexts for the application's video surfaces, as opaque handles.
//
// A view (TESK_VIEW) is the surface pictures are drawn into: the media entry points take it
// as their view parameter, and views that draw themselves bind a context (TESK_GLCONTEXT) to
// it. The application's video widgets use off-screen views and paint the pictures themselves
// (TESK_ViewSetFrameCallback, TESK_ViewReadFrame), so the toolkit composes the video with
// everything else; a window surface over a native window is kept for measurements. The size
// is in points with a screen scale (pixels = points x scale).
//
// Every call returns TESK_VIEW_OK or a TESK_VIEW_E_* code; a handle that this interface did
// not make, or that was destroyed, is refused with TESK_VIEW_E_HANDLE. Out-parameters are
// written only on success.
#include <stddef.h>
#include <stdint.h>

namespace XGL {
class CRenderView;
}
struct TeskGLContext;

typedef XGL::CRenderView* TESK_VIEW;
typedef TeskGLContext* TESK_GLCONTEXT;

enum {
    TESK_VIEW_OK = 0,
    TESK_VIEW_E_ARG = -99999,        // null out-parameter, size below 1, buffer too small
    TESK_VIEW_E_FAILED = -100000,    // the display, surface or context could not be made here
    TESK_VIEW_E_HANDLE = -1239510,   // not a live handle of this interface
    TESK_VIEW_E_STATE = -1239511,    // the call does not fit the handle's state (see each call)
};

// Windowing platforms for TESK_ViewUseNativeDisplay.
enum { TESK_VIEW_PLATFORM_X11 = 1 };

extern "C" {

// Names the windowing system's display (an X11 Display* for TESK_VIEW_PLATFORM_X11) that
// window views are made on. Only before the first view or context of the process:
// TESK_VIEW_E_STATE afterwards; TESK_VIEW_E_ARG for an unknown platform or a null display.
int TESK_ViewUseNativeDisplay(int platform, void* nativeDisplay);

// An off-screen view of (widthPt x scale) by (heightPt x scale) pixels.
int TESK_ViewCreateOffscreen(int widthPt, int heightPt, int scale, TESK_VIEW* out);
// A window surface over a native window (an X11 window id) of the named display.
int TESK_ViewCreateWindow(uintptr_t nativeWindow, int widthPt, int heightPt, int scale, TESK_VIEW* out);
// Gives up the caller's view; players still drawing into it keep it until they stop.
int TESK_ViewDestroy(TESK_VIEW view);
// A new size (a window resized by the toolkit; an off-screen view is remade at its next use).
int TESK_ViewSetSize(TESK_VIEW view, int widthPt, int heightPt, int scale);
// The size in points and in pixels; any out-parameter may be null.
int TESK_ViewGetSize(TESK_VIEW view, int* widthPt, int* heightPt, int* pixelWidth, int* pixelHeight);

// Called on the drawing thread after each picture presented to an off-screen view, with the
// picture's number (1, 2, ...): it must not block or call into this interface, only wake its
// owner, which then reads the picture with TESK_ViewReadFrame.
typedef void (*TESK_VIEW_FRAME_CALLBACK)(TESK_VIEW view, uint64_t frame, void* user);

// From now on each presented picture is kept in the view and cb(view, frame, user) follows it;
// a null cb ends the calls (the pictures are still kept). Waits for a call in progress, so
// once it returns the previous user pointer is never used again; TESK_ViewDestroy ends the
// calls the same way. TESK_VIEW_E_STATE for a window view.
int TESK_ViewSetFrameCallback(TESK_VIEW view, TESK_VIEW_FRAME_CALLBACK cb, void* user);
// The last kept picture's size in pixels and number; any out-parameter may be null.
// TESK_VIEW_E_STATE before the first kept picture.
int TESK_ViewGetFrameInfo(TESK_VIEW view, int* width, int* height, uint64_t* frame);
// Copies the last kept picture: 4 bytes a pixel in the order blue, green, red, alpha, top row
// first, rows of width x 4 bytes. capacity must hold width x height x 4 bytes (TESK_VIEW_E_ARG
// otherwise, e.g. when the picture grew since TESK_ViewGetFrameInfo). TESK_VIEW_E_STATE before
// the first kept picture.
int TESK_ViewReadFrame(TESK_VIEW view, void* bgra, size_t capacity, int* width, int* height, uint64_t* frame);

// An OpenGL ES 2 context that can be bound to any view, one thread at a time.
int TESK_GLContextCreate(TESK_GLCONTEXT* out);
// Ends a binding the calling thread still holds, then the context. TESK_VIEW_E_STATE while
// another thread holds it bound.
int TESK_GLContextDestroy(TESK_GLCONTEXT ctx);
// Binds the context to view on the calling thread until TESK_GLDoneCurrent, which gives back
// the binding that was current before; no other thread draws into the view meanwhile. Bound
// to the same view already: TESK_VIEW_OK. Bound to another view or on another thread:
// TESK_VIEW_E_STATE.
int TESK_GLMakeCurrent(TESK_GLCONTEXT ctx, TESK_VIEW view);
// Ends the binding (TESK_VIEW_OK when there is none); TESK_VIEW_E_STATE on another thread.
int TESK_GLDoneCurrent(TESK_GLCONTEXT ctx);
// Whether the context is bound on the calling thread: 1 or 0 (a bad handle: 0).
int TESK_GLIsCurrent(TESK_GLCONTEXT ctx);
// Shows what was drawn into the bound view (swaps a window, finishes an off-screen view).
// TESK_VIEW_E_STATE when the context is not bound on the calling thread.
int TESK_GLPresent(TESK_GLCONTEXT ctx);
// Reads the bound view's whole picture as RGBA bytes, top row first, from the framebuffer
// bound now (the view's own unless the caller bound one of its own). capacity must hold
// pixelWidth x pixelHeight x 4 bytes; width and height (may be null) get the picture's size.
// TESK_VIEW_E_STATE when the context is not bound on the calling thread.
int TESK_GLReadPixels(TESK_GLCONTEXT ctx, void* rgba, size_t capacity, int* width, int* height);

} // extern "C"
