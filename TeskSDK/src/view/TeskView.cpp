// The view-handle entry points over the media library's EGL layer. Handles are the objects'
// own addresses, checked against the set this file made, so a stray or destroyed handle is
// refused instead of followed.
#include "TeskSDK/TeskView.h"
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include "media/gl/CGLContext.h"
#include "media/gl/CRenderView.h"
#include "media/gl/XEglDisplay.h"
#include "media/gl/XGLReadback.h"

// What a TESK_GLCONTEXT points to. The context is bound while current is set; boundView and
// boundThread mean something only then.
struct TeskGLContext {
    XGL::CGLContext ctx;
    // The binding is a scope on one thread (it holds the view's lock and the binding it
    // replaced); only that thread may end it.
    std::unique_ptr<XGL::CGLCurrent> current;
    XGL::CRenderView* boundView = nullptr;
    std::thread::id boundThread;
};

namespace {

// Addresses are kept as const void* because the sets only compare them and never follow them, so a
// garbage handle is looked up like a plain number. The one lock guards both sets.
struct Registry {
    std::mutex lock;
    std::unordered_set<const void*> views;
    std::unordered_set<const void*> contexts;
};

Registry& Handles() {
    static Registry* r = new Registry;  // outlives static destructors that may still free views
    return *r;
}

bool LiveView(TESK_VIEW v) {
    Registry& r = Handles();
    std::lock_guard<std::mutex> g(r.lock);
    return v && r.views.count(v);
}

bool LiveContext(TESK_GLCONTEXT c) {
    Registry& r = Handles();
    std::lock_guard<std::mutex> g(r.lock);
    return c && r.contexts.count(c);
}

// The terms run left to right, so the products are formed only once scale is at most 8 and the
// sides at most 16384: the largest, 131072, fits an int. 4096 points at scale 4 give 16384 pixels
// and pass; 5000 at scale 4 give 20000 and are refused.
bool SizeArgsOk(int widthPt, int heightPt, int scale) {
    return widthPt > 0 && heightPt > 0 && scale > 0 && scale <= 8 && widthPt <= 16384 && heightPt <= 16384 &&
           widthPt * scale <= 16384 && heightPt * scale <= 16384;
}

// Takes the reference that the handle stands for; TESK_ViewDestroy drops it again. A null v means
// the view could not be made, and *out then stays as it was.
int Register(XGL::CRenderView* v, TESK_VIEW* out) {
    if (!v) return TESK_VIEW_E_FAILED;
    v->AddRef();
    Registry& r = Handles();
    {
        std::lock_guard<std::mutex> g(r.lock);
        r.views.insert(v);
    }
    *out = v;
    return TESK_VIEW_OK;
}

// A context bound on another thread counts as not bound for the caller. current is asked first
// because boundThread still holds the old thread after TESK_GLDoneCurrent.
bool BoundHere(const TeskGLContext* c) { return c->current && c->boundThread == std::this_thread::get_id(); }

} // namespace

extern "C" {

int TESK_ViewUseNativeDisplay(int platform, void* nativeDisplay) {
    if (platform != TESK_VIEW_PLATFORM_X11 || !nativeDisplay) return TESK_VIEW_E_ARG;
    const int rc = XGL::SetNativeDisplay(EGL_PLATFORM_X11_KHR, nativeDisplay);
    return rc == XGL::XGL_OK ? TESK_VIEW_OK : TESK_VIEW_E_STATE;
}

int TESK_ViewCreateOffscreen(int widthPt, int heightPt, int scale, TESK_VIEW* out) {
    if (!out || !SizeArgsOk(widthPt, heightPt, scale)) return TESK_VIEW_E_ARG;
    return Register(XGL::CRenderView::CreatePbuffer(widthPt, heightPt, scale), out);
}

int TESK_ViewCreateWindow(uintptr_t nativeWindow, int widthPt, int heightPt, int scale, TESK_VIEW* out) {
    if (!out || !nativeWindow || !SizeArgsOk(widthPt, heightPt, scale)) return TESK_VIEW_E_ARG;
    return Register(XGL::CRenderView::CreateWindow((EGLNativeWindowType)nativeWindow, widthPt, heightPt, scale),
                    out);
}

int TESK_ViewDestroy(TESK_VIEW view) {
    Registry& r = Handles();
    {
        std::lock_guard<std::mutex> g(r.lock);
        // The erase is also the test: of two calls with the same handle only the first gets past
        // this line, and the pointer is not followed before it.
        if (!view || !r.views.erase(view)) return TESK_VIEW_E_HANDLE;
    }
    // A player may keep drawing into it: its owner is never called again.
    if (!view->IsWindow()) view->SetFrameCallback(nullptr, nullptr);
    // Gives back the reference taken in Register. Whoever holds another one keeps the object
    // alive, but its handle is refused from now on.
    view->Release();
    return TESK_VIEW_OK;
}

int TESK_ViewSetSize(TESK_VIEW view, int widthPt, int heightPt, int scale) {
    if (!LiveView(view)) return TESK_VIEW_E_HANDLE;
    if (!SizeArgsOk(widthPt, heightPt, scale)) return TESK_VIEW_E_ARG;
    return view->SetSize(widthPt, heightPt, scale) == XGL::XGL_OK ? TESK_VIEW_OK : TESK_VIEW_E_ARG;
}

int TESK_ViewGetSize(TESK_VIEW view, int* widthPt, int* heightPt, int* pixelWidth, int* pixelHeight) {
    if (!LiveView(view)) return TESK_VIEW_E_HANDLE;
    // One lock so the four numbers belong to one size.
    std::lock_guard<std::recursive_mutex> g(view->Lock());
    // Each result is optional. The mutex is recursive, so a thread that has this view current, and
    // so holds its lock already, can ask without blocking itself.
    if (widthPt) *widthPt = view->WidthPt();
    if (heightPt) *heightPt = view->HeightPt();
    if (pixelWidth) *pixelWidth = view->PixelWidth();
    if (pixelHeight) *pixelHeight = view->PixelHeight();
    return TESK_VIEW_OK;
}

int TESK_ViewSetFrameCallback(TESK_VIEW view, TESK_VIEW_FRAME_CALLBACK cb, void* user) {
    if (!LiveView(view)) return TESK_VIEW_E_HANDLE;
    if (view->IsWindow()) return TESK_VIEW_E_STATE;
    return view->SetFrameCallback(cb, user) == XGL::XGL_OK
               ? TESK_VIEW_OK
               : TESK_VIEW_E_STATE;
}

int TESK_ViewGetFrameInfo(TESK_VIEW view, int* width, int* height, uint64_t* frame) {
    if (!LiveView(view)) return TESK_VIEW_E_HANDLE;
    return view->FrameInfo(width, height, frame) ? TESK_VIEW_OK : TESK_VIEW_E_STATE;
}

int TESK_ViewReadFrame(TESK_VIEW view, void* bgra, size_t capacity, int* width, int* height, uint64_t* frame) {
    if (!LiveView(view)) return TESK_VIEW_E_HANDLE;
    // The buffer and its capacity are judged by the view, not here; any failure other than a bad
    // argument is reported as E_STATE.
    switch (view->ReadFrame(static_cast<uint8_t*>(bgra), capacity, width, height, frame)) {
    case XGL::XGL_OK: return TESK_VIEW_OK;
    case XGL::XGL_ERR_ARG: return TESK_VIEW_E_ARG;
    default: return TESK_VIEW_E_STATE;
    }
}

int TESK_GLContextCreate(TESK_GLCONTEXT* out) {
    if (!out) return TESK_VIEW_E_ARG;
    auto c = std::make_unique<TeskGLContext>();
    if (c->ctx.Create() != XGL::XGL_OK) return TESK_VIEW_E_FAILED;
    Registry& r = Handles();
    {
        std::lock_guard<std::mutex> g(r.lock);
        r.contexts.insert(c.get());
    }
    *out = c.release();
    return TESK_VIEW_OK;
}

int TESK_GLContextDestroy(TESK_GLCONTEXT ctx) {
    Registry& r = Handles();
    {
        std::lock_guard<std::mutex> g(r.lock);
        if (!ctx || !r.contexts.count(ctx)) return TESK_VIEW_E_HANDLE;
        // Refused before the erase, so the handle stays good and the thread that made the binding
        // can still end it.
        if (ctx->current && ctx->boundThread != std::this_thread::get_id()) return TESK_VIEW_E_STATE;
        r.contexts.erase(ctx);
    }
    // The binding was made from ctx->ctx, so it has to go before the context it uses.
    ctx->current.reset();
    ctx->ctx.Destroy();
    delete ctx;
    return TESK_VIEW_OK;
}

int TESK_GLMakeCurrent(TESK_GLCONTEXT ctx, TESK_VIEW view) {
    if (!LiveContext(ctx) || !LiveView(view)) return TESK_VIEW_E_HANDLE;
    // Asking again for the same view on the same thread succeeds and changes nothing. Another view
    // or thread needs TESK_GLDoneCurrent first, called on the thread that holds the binding.
    if (ctx->current) return BoundHere(ctx) && ctx->boundView == view ? TESK_VIEW_OK : TESK_VIEW_E_STATE;
    // Held in a local until Ok() agrees: on failure it is dropped on return and ctx stays unbound.
    auto cur = std::make_unique<XGL::CGLCurrent>(ctx->ctx, view);
    if (!cur->Ok()) return TESK_VIEW_E_FAILED;
    ctx->current = std::move(cur);
    ctx->boundView = view;
    ctx->boundThread = std::this_thread::get_id();
    return TESK_VIEW_OK;
}

int TESK_GLDoneCurrent(TESK_GLCONTEXT ctx) {
    if (!LiveContext(ctx)) return TESK_VIEW_E_HANDLE;
    if (!ctx->current) return TESK_VIEW_OK;
    if (!BoundHere(ctx)) return TESK_VIEW_E_STATE;
    ctx->current.reset();
    ctx->boundView = nullptr;
    return TESK_VIEW_OK;
}

int TESK_GLIsCurrent(TESK_GLCONTEXT ctx) { return LiveContext(ctx) && BoundHere(ctx) ? 1 : 0; }

int TESK_GLPresent(TESK_GLCONTEXT ctx) {
    if (!LiveContext(ctx)) return TESK_VIEW_E_HANDLE;
    if (!BoundHere(ctx)) return TESK_VIEW_E_STATE;
    return ctx->boundView->Present() == XGL::XGL_OK ? TESK_VIEW_OK : TESK_VIEW_E_FAILED;
}

int TESK_GLReadPixels(TESK_GLCONTEXT ctx, void* rgba, size_t capacity, int* width, int* height) {
    if (!LiveContext(ctx)) return TESK_VIEW_E_HANDLE;
    if (!BoundHere(ctx)) return TESK_VIEW_E_STATE;
    XGL::CRenderView* view = ctx->boundView;
    const int w = view->PixelWidth(), h = view->PixelHeight();
    // Four bytes per pixel, widened to size_t before multiplying: 640 x 480 needs 1228800 bytes. A
    // smaller buffer is refused with width and height left unwritten; TESK_ViewGetSize gives them
    // beforehand.
    const size_t need = size_t(w) * size_t(h) * 4;
    if (!rgba || capacity < need) return TESK_VIEW_E_ARG;
    // The reader takes no context argument and works on what is current on this thread; the
    // BoundHere test above makes that this context's view.
    const std::vector<uint8_t> px = XGL::ReadPixelsTopDown(0, 0, w, h);
    if (px.size() != need) return TESK_VIEW_E_FAILED;
    std::memcpy(rgba, px.data(), need);
    if (width) *width = w;
    if (height) *height = h;
    return TESK_VIEW_OK;
}

} // extern "C"
