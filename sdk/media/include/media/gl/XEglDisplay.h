#pragma once
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <mutex>

// The process-wide EGL display every render view and GL context of the process uses.
// Off-screen by default (Mesa's surfaceless platform, pbuffers only); an application that
// draws into windows names its windowing platform before the first view is made.
namespace XGL {

enum {
    XGL_OK = 0,
    XGL_ERR_NO_DISPLAY = -1,   // EGL could not be initialised
    XGL_ERR_NO_CONFIG = -2,    // no RGBA8 OpenGL ES 2 configuration
    XGL_ERR_SURFACE = -3,      // surface could not be made
    XGL_ERR_CONTEXT = -4,      // context could not be made or made current
    XGL_ERR_ARG = -5,          // bad size, null object
    XGL_ERR_ALREADY_OPEN = -6, // the display was opened before SetNativeDisplay
    XGL_ERR_STATE = -7,        // not for this kind of view, or nothing there yet
};

// Chooses the platform (e.g. EGL_PLATFORM_X11_KHR with the X11 Display*) for the display
// opened on first use. Only before the first use; XGL_ERR_ALREADY_OPEN after.
int SetNativeDisplay(EGLenum platform, void* nativeDisplay);

// The initialised display, or EGL_NO_DISPLAY when EGL is unusable here.
EGLDisplay Display();
// The one RGBA8 OpenGL ES 2 configuration every surface and context is made with, so any
// context can be current on any view.
EGLConfig Config();
// Whether the display can make window surfaces (false on the surfaceless platform).
bool HasWindows();

// Held while any context of the process is current (CGLCurrent takes it before the view's
// lock) and while contexts and surfaces are made or destroyed. Mesa's software driver, when it
// maps a texture or the framebuffer (uploads, read-back, swaps), walks the state of every other
// context of the display without their owners' knowledge; another thread drawing meanwhile
// changes that state under it and the driver follows a freed pointer. So GL work of the
// process runs one context at a time. Recursive: a scope may nest another.
std::recursive_mutex& GLLock();

} // namespace XGL
