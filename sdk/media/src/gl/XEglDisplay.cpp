/*
 * Opens one EGL display and configuration for the whole process on first use. Display, Config and
 * HasWindows go through Opened, which runs OpenLocked once under the state's lock;
 * SetNativeDisplay therefore has to come before them. OpenLocked tries the chosen platform, then a
 * surfaceless one, then the default display, and keeps the first that initialises. GLLock is a
 * separate lock with which contexts and views order their GL work.
 */
#include "media/gl/XEglDisplay.h"
#include <mutex>
#include "base/XLog.h"

namespace XGL {

namespace {

struct DisplayState {
    std::mutex lock;
    // Set before the attempt, so a failed opening is final and is not repeated on each call.
    bool tried = false;
    EGLenum platform = 0;
    void* native = nullptr;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    bool windows = false;
};

DisplayState& State() {
    static DisplayState* s = new DisplayState();  // kept for the process: views may outlive statics
    return *s;
}

// The entry point belongs to an EGL extension, so it is looked up at run time; where it is absent,
// the caller moves on to its next choice.
EGLDisplay OpenPlatform(EGLenum platform, void* native) {
    auto getPlatformDisplay =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
    return getPlatformDisplay(platform, native, nullptr);
}

bool Initialise(EGLDisplay d) {
    if (d == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    return eglInitialize(d, &major, &minor) == EGL_TRUE;
}

void OpenLocked(DisplayState& s) {
    s.tried = true;
    EGLDisplay d = EGL_NO_DISPLAY;
    if (s.platform != 0) {
        d = OpenPlatform(s.platform, s.native);
        if (!Initialise(d)) {
            XLOG_ERROR("EGL platform 0x%x unusable (0x%x)\n", s.platform, eglGetError());
            d = EGL_NO_DISPLAY;
        }
        s.windows = d != EGL_NO_DISPLAY;
    }
    if (d == EGL_NO_DISPLAY) {
        // Off-screen: no window system needed, which is what headless machines have.
        d = OpenPlatform(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
        if (!Initialise(d)) d = EGL_NO_DISPLAY;
        s.windows = false;
    }
    if (d == EGL_NO_DISPLAY) {
        d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (!Initialise(d)) d = EGL_NO_DISPLAY;
        s.windows = d != EGL_NO_DISPLAY;
    }
    if (d == EGL_NO_DISPLAY) {
        XLOG_ERROR("EGL display unusable (0x%x)\n", eglGetError());
        return;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    EGLint surfaceTypes = EGL_PBUFFER_BIT | (s.windows ? EGL_WINDOW_BIT : 0);
    const EGLint attrs[] = {EGL_SURFACE_TYPE, surfaceTypes,
                            EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                            EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                            EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 16,
                            EGL_NONE};
    EGLint n = 0;
    EGLConfig config = nullptr;
    if (!eglChooseConfig(d, attrs, &config, 1, &n) || n < 1) {
        if (s.windows) {
            // Some window platforms have no pbuffer configurations; windows matter more there.
            EGLint winAttrs[sizeof attrs / sizeof attrs[0]];
            for (size_t i = 0; i < sizeof attrs / sizeof attrs[0]; i++) winAttrs[i] = attrs[i];
            // Index 1 is the value after EGL_SURFACE_TYPE, so that pair has to stay first in
            // attrs.
            winAttrs[1] = EGL_WINDOW_BIT;
            if (!eglChooseConfig(d, winAttrs, &config, 1, &n)) n = 0;
        }
        if (n < 1) {
            XLOG_ERROR("EGL has no RGBA8 GLES2 configuration\n");
            eglTerminate(d);
            return;
        }
    }
    // Stored only once a configuration is found, so a display other than EGL_NO_DISPLAY comes with
    // a usable config.
    s.display = d;
    s.config = config;
}

DisplayState& Opened() {
    DisplayState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.tried) OpenLocked(s);
    // The reference is used after the lock is released; this works because the fields no longer
    // change once tried is set.
    return s;
}

} // namespace

// A platform of 0 means no choice, and OpenLocked then starts with the surfaceless display.
int SetNativeDisplay(EGLenum platform, void* nativeDisplay) {
    DisplayState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.tried) return XGL_ERR_ALREADY_OPEN;
    s.platform = platform;
    s.native = nativeDisplay;
    return XGL_OK;
}

EGLDisplay Display() { return Opened().display; }

EGLConfig Config() { return Opened().config; }

// Recursive, so a thread inside a CGLCurrent scope can still create or destroy views and contexts.
std::recursive_mutex& GLLock() {
    static std::recursive_mutex* m = new std::recursive_mutex();  // views may outlive statics
    return *m;
}

bool HasWindows() {
    DisplayState& s = Opened();
    // windows can stay true when no configuration was found, so the display is checked as well.
    return s.display != EGL_NO_DISPLAY && s.windows;
}

} // namespace XGL
