// The view handles through the public header alone: views and contexts on the off-screen
// display, what a drawing shows when read back, bindings given back, and refusals.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <thread>
#include <vector>
#include "TeskSDK/TeskView.h"

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

// RAII for the test's own handles, so a failing assertion leaves nothing bound or alive.
struct View {
    TESK_VIEW v = nullptr;
    View(int w, int h, int scale = 1) { EXPECT_EQ(TESK_ViewCreateOffscreen(w, h, scale, &v), TESK_VIEW_OK); }
    ~View() {
        if (v) TESK_ViewDestroy(v);
    }
};

struct Context {
    TESK_GLCONTEXT c = nullptr;
    Context() { EXPECT_EQ(TESK_GLContextCreate(&c), TESK_VIEW_OK); }
    ~Context() {
        if (c) TESK_GLContextDestroy(c);
    }
};

void Fill(float r, float g, float b) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<Rgba> Read(TESK_GLCONTEXT c, int w, int h) {
    std::vector<Rgba> px(size_t(w) * size_t(h));
    int rw = 0, rh = 0;
    EXPECT_EQ(TESK_GLReadPixels(c, px.data(), px.size() * 4, &rw, &rh), TESK_VIEW_OK);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    return px;
}

bool Is(const Rgba& p, int r, int g, int b) { return p.r == r && p.g == g && p.b == b && p.a == 255; }

} // namespace

TEST(ViewApi, SizesAreInPointsAndPixels) {
    View view(40, 30, 2);
    ASSERT_NE(view.v, nullptr);
    int wp = 0, hp = 0, wpx = 0, hpx = 0;
    ASSERT_EQ(TESK_ViewGetSize(view.v, &wp, &hp, &wpx, &hpx), TESK_VIEW_OK);
    EXPECT_EQ(wp, 40);
    EXPECT_EQ(hp, 30);
    EXPECT_EQ(wpx, 80);
    EXPECT_EQ(hpx, 60);
    ASSERT_EQ(TESK_ViewSetSize(view.v, 64, 16, 1), TESK_VIEW_OK);
    // Any out-parameter may be left out.
    ASSERT_EQ(TESK_ViewGetSize(view.v, nullptr, nullptr, &wpx, nullptr), TESK_VIEW_OK);
    EXPECT_EQ(wpx, 64);
    ASSERT_EQ(TESK_ViewGetSize(view.v, nullptr, nullptr, nullptr, nullptr), TESK_VIEW_OK);
}

// The picture comes back top row first: the top half drawn green over a red view.
TEST(ViewApi, ReadBackIsTopDownAndFollowsAResize) {
    View view(16, 8);
    Context ctx;
    ASSERT_EQ(TESK_GLMakeCurrent(ctx.c, view.v), TESK_VIEW_OK);
    EXPECT_EQ(TESK_GLIsCurrent(ctx.c), 1);
    Fill(1, 0, 0);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 4, 16, 4);  // GL counts rows from the bottom
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_EQ(TESK_GLPresent(ctx.c), TESK_VIEW_OK);
    std::vector<Rgba> px = Read(ctx.c, 16, 8);
    EXPECT_TRUE(Is(px[0], 0, 255, 0));
    EXPECT_TRUE(Is(px[3 * 16 + 15], 0, 255, 0));
    EXPECT_TRUE(Is(px[4 * 16], 255, 0, 0));
    EXPECT_TRUE(Is(px[7 * 16 + 15], 255, 0, 0));
    ASSERT_EQ(TESK_GLDoneCurrent(ctx.c), TESK_VIEW_OK);
    EXPECT_EQ(TESK_GLIsCurrent(ctx.c), 0);

    // An off-screen view takes its new size at its next binding.
    ASSERT_EQ(TESK_ViewSetSize(view.v, 10, 6, 1), TESK_VIEW_OK);
    ASSERT_EQ(TESK_GLMakeCurrent(ctx.c, view.v), TESK_VIEW_OK);
    glViewport(0, 0, 10, 6);
    Fill(0, 0, 1);
    px = Read(ctx.c, 10, 6);
    EXPECT_TRUE(Is(px[0], 0, 0, 255));
    EXPECT_TRUE(Is(px[59], 0, 0, 255));
    EXPECT_EQ(TESK_GLDoneCurrent(ctx.c), TESK_VIEW_OK);
}

// A caller's own binding survives another context drawing into another view meanwhile.
TEST(ViewApi, EndingABindingGivesTheEarlierOneBack) {
    View red(8, 8), blue(8, 8);
    Context outer, inner;
    ASSERT_EQ(TESK_GLMakeCurrent(outer.c, red.v), TESK_VIEW_OK);
    Fill(1, 0, 0);
    ASSERT_EQ(TESK_GLMakeCurrent(inner.c, blue.v), TESK_VIEW_OK);
    Fill(0, 0, 1);
    EXPECT_TRUE(Is(Read(inner.c, 8, 8)[0], 0, 0, 255));
    ASSERT_EQ(TESK_GLDoneCurrent(inner.c), TESK_VIEW_OK);
    EXPECT_EQ(TESK_GLIsCurrent(outer.c), 1);
    EXPECT_TRUE(Is(Read(outer.c, 8, 8)[63], 255, 0, 0));
    EXPECT_EQ(TESK_GLDoneCurrent(outer.c), TESK_VIEW_OK);
}

TEST(ViewApi, BindingRulesOfOneContext) {
    View a(8, 8), b(8, 8);
    Context ctx;
    // Nothing bound: nothing to show or read; ending no binding is fine.
    EXPECT_EQ(TESK_GLPresent(ctx.c), TESK_VIEW_E_STATE);
    uint8_t buf[8 * 8 * 4];
    EXPECT_EQ(TESK_GLReadPixels(ctx.c, buf, sizeof buf, nullptr, nullptr), TESK_VIEW_E_STATE);
    EXPECT_EQ(TESK_GLDoneCurrent(ctx.c), TESK_VIEW_OK);

    ASSERT_EQ(TESK_GLMakeCurrent(ctx.c, a.v), TESK_VIEW_OK);
    EXPECT_EQ(TESK_GLMakeCurrent(ctx.c, a.v), TESK_VIEW_OK);
    EXPECT_EQ(TESK_GLMakeCurrent(ctx.c, b.v), TESK_VIEW_E_STATE);
    // A short or missing buffer is refused before anything is read.
    EXPECT_EQ(TESK_GLReadPixels(ctx.c, buf, sizeof buf - 1, nullptr, nullptr), TESK_VIEW_E_ARG);
    EXPECT_EQ(TESK_GLReadPixels(ctx.c, nullptr, sizeof buf, nullptr, nullptr), TESK_VIEW_E_ARG);
    EXPECT_EQ(TESK_GLReadPixels(ctx.c, buf, sizeof buf, nullptr, nullptr), TESK_VIEW_OK);

    // Another thread may neither take nor end the binding, nor end the context.
    int make = 0, done = 0, present = 0, current = -1, destroy = 0;
    std::thread([&] {
        make = TESK_GLMakeCurrent(ctx.c, b.v);
        done = TESK_GLDoneCurrent(ctx.c);
        present = TESK_GLPresent(ctx.c);
        current = TESK_GLIsCurrent(ctx.c);
        destroy = TESK_GLContextDestroy(ctx.c);
    }).join();
    EXPECT_EQ(make, TESK_VIEW_E_STATE);
    EXPECT_EQ(done, TESK_VIEW_E_STATE);
    EXPECT_EQ(present, TESK_VIEW_E_STATE);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(destroy, TESK_VIEW_E_STATE);
    EXPECT_EQ(TESK_GLIsCurrent(ctx.c), 1);

    // The owning thread may end the context while bound: the binding ends with it.
    ASSERT_EQ(TESK_GLContextDestroy(ctx.c), TESK_VIEW_OK);
    EXPECT_EQ(TESK_GLIsCurrent(ctx.c), 0);
    ctx.c = nullptr;
}

// A view given up while bound stays usable through the binding until it ends (the binding
// keeps it), but its handle is refused at once.
TEST(ViewApi, AViewGivenUpWhileBoundLivesUntilTheBindingEnds) {
    Context ctx;
    TESK_VIEW v = nullptr;
    ASSERT_EQ(TESK_ViewCreateOffscreen(4, 4, 1, &v), TESK_VIEW_OK);
    ASSERT_EQ(TESK_GLMakeCurrent(ctx.c, v), TESK_VIEW_OK);
    ASSERT_EQ(TESK_ViewDestroy(v), TESK_VIEW_OK);
    EXPECT_EQ(TESK_ViewGetSize(v, nullptr, nullptr, nullptr, nullptr), TESK_VIEW_E_HANDLE);
    Fill(0, 1, 0);
    EXPECT_EQ(TESK_GLPresent(ctx.c), TESK_VIEW_OK);
    EXPECT_TRUE(Is(Read(ctx.c, 4, 4)[15], 0, 255, 0));
    EXPECT_EQ(TESK_GLDoneCurrent(ctx.c), TESK_VIEW_OK);
}

TEST(ViewApi, BadArgumentsAreRefused) {
    TESK_VIEW v = nullptr;
    EXPECT_EQ(TESK_ViewCreateOffscreen(8, 8, 1, nullptr), TESK_VIEW_E_ARG);
    EXPECT_EQ(TESK_GLContextCreate(nullptr), TESK_VIEW_E_ARG);
    struct Size {
        int w, h, scale;
    };
    for (const Size& s : {Size{0, 8, 1}, Size{8, 0, 1}, Size{-1, 8, 1}, Size{8, 8, 0}, Size{8, 8, 9},
                          Size{16385, 8, 1}, Size{8192, 8, 4}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << "@" << s.scale);
        EXPECT_EQ(TESK_ViewCreateOffscreen(s.w, s.h, s.scale, &v), TESK_VIEW_E_ARG);
        EXPECT_EQ(TESK_ViewCreateWindow(1, s.w, s.h, s.scale, &v), TESK_VIEW_E_ARG);
    }
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(TESK_ViewCreateWindow(0, 8, 8, 1, &v), TESK_VIEW_E_ARG);
    EXPECT_EQ(TESK_ViewCreateWindow(1, 8, 8, 1, nullptr), TESK_VIEW_E_ARG);

    View view(8, 8);
    EXPECT_EQ(TESK_ViewSetSize(view.v, 0, 8, 1), TESK_VIEW_E_ARG);
    EXPECT_EQ(TESK_ViewSetSize(view.v, 8, 8, 9), TESK_VIEW_E_ARG);
    int w = 0;
    EXPECT_EQ(TESK_ViewGetSize(view.v, &w, nullptr, nullptr, nullptr), TESK_VIEW_OK);
    EXPECT_EQ(w, 8);

    EXPECT_EQ(TESK_ViewUseNativeDisplay(0, &w), TESK_VIEW_E_ARG);
    EXPECT_EQ(TESK_ViewUseNativeDisplay(TESK_VIEW_PLATFORM_X11, nullptr), TESK_VIEW_E_ARG);
    // The display opened with the first view: too late to name another (the pointer is not
    // followed).
    EXPECT_EQ(TESK_ViewUseNativeDisplay(TESK_VIEW_PLATFORM_X11, &w), TESK_VIEW_E_STATE);
    // The off-screen display makes no window surfaces.
    EXPECT_EQ(TESK_ViewCreateWindow(1, 8, 8, 1, &v), TESK_VIEW_E_FAILED);
    EXPECT_EQ(v, nullptr);
}

// Null, given-up and made-up handles are refused by every call, and nothing is followed.
TEST(ViewApi, HandlesThatAreNotLiveAreRefused) {
    // The live ones first, so the given-up ones cannot share their addresses.
    View live(4, 4);
    Context liveCtx;
    TESK_VIEW gone = nullptr;
    ASSERT_EQ(TESK_ViewCreateOffscreen(4, 4, 1, &gone), TESK_VIEW_OK);
    ASSERT_EQ(TESK_ViewDestroy(gone), TESK_VIEW_OK);
    TESK_GLCONTEXT goneCtx = nullptr;
    ASSERT_EQ(TESK_GLContextCreate(&goneCtx), TESK_VIEW_OK);
    ASSERT_EQ(TESK_GLContextDestroy(goneCtx), TESK_VIEW_OK);
    long long junk[64] = {};

    const TESK_VIEW views[] = {nullptr, gone, reinterpret_cast<TESK_VIEW>(junk)};
    for (TESK_VIEW v : views) {
        int w = -7;
        EXPECT_EQ(TESK_ViewDestroy(v), TESK_VIEW_E_HANDLE);
        EXPECT_EQ(TESK_ViewSetSize(v, 4, 4, 1), TESK_VIEW_E_HANDLE);
        EXPECT_EQ(TESK_ViewGetSize(v, &w, nullptr, nullptr, nullptr), TESK_VIEW_E_HANDLE);
        EXPECT_EQ(w, -7);
        EXPECT_EQ(TESK_GLMakeCurrent(liveCtx.c, v), TESK_VIEW_E_HANDLE);
        uint64_t frame = 7;
        uint8_t px[64];
        EXPECT_EQ(TESK_ViewSetFrameCallback(v, nullptr, nullptr), TESK_VIEW_E_HANDLE);
        EXPECT_EQ(TESK_ViewGetFrameInfo(v, &w, nullptr, &frame), TESK_VIEW_E_HANDLE);
        EXPECT_EQ(TESK_ViewReadFrame(v, px, sizeof px, &w, nullptr, &frame), TESK_VIEW_E_HANDLE);
        EXPECT_EQ(w, -7);
        EXPECT_EQ(frame, 7u);
    }
    const TESK_GLCONTEXT contexts[] = {nullptr, goneCtx, reinterpret_cast<TESK_GLCONTEXT>(junk)};
    uint8_t buf[4 * 4 * 4];
    for (TESK_GLCONTEXT c : contexts) {
        EXPECT_EQ(TESK_GLContextDestroy(c), TESK_VIEW_E_HANDLE);
        EXPECT_EQ(TESK_GLMakeCurrent(c, live.v), TESK_VIEW_E_HANDLE);
        EXPECT_EQ(TESK_GLDoneCurrent(c), TESK_VIEW_E_HANDLE);
        EXPECT_EQ(TESK_GLIsCurrent(c), 0);
        EXPECT_EQ(TESK_GLPresent(c), TESK_VIEW_E_HANDLE);
        EXPECT_EQ(TESK_GLReadPixels(c, buf, sizeof buf, nullptr, nullptr), TESK_VIEW_E_HANDLE);
    }
    EXPECT_EQ(TESK_GLIsCurrent(liveCtx.c), 0);
}

namespace {

// What a frame callback saw, for the test thread to check.
struct Frames {
    std::vector<uint64_t> numbers;
    std::vector<std::thread::id> threads;
    TESK_VIEW view = nullptr;
    static void On(TESK_VIEW v, uint64_t frame, void* user) {
        auto* f = static_cast<Frames*>(user);
        f->view = v;
        f->numbers.push_back(frame);
        f->threads.push_back(std::this_thread::get_id());
    }
};

// Blue, green, red, alpha as the frame calls give them.
bool IsBgra(const uint8_t* p, int r, int g, int b) { return p[0] == b && p[1] == g && p[2] == r && p[3] == 255; }

} // namespace

// A picture presented into a view with a frame callback is kept, numbered and announced on
// the drawing thread; read back top row first as blue, green, red, alpha.
TEST(ViewApi, PresentedPicturesAreKeptAndAnnounced) {
    View view(16, 8);
    Frames seen;
    ASSERT_EQ(TESK_ViewSetFrameCallback(view.v, &Frames::On, &seen), TESK_VIEW_OK);
    int w = -1, h = -1;
    uint64_t frame = 99;
    uint8_t px[16 * 8 * 4];
    // Nothing presented yet: nothing to read, out-parameters untouched.
    EXPECT_EQ(TESK_ViewGetFrameInfo(view.v, &w, &h, &frame), TESK_VIEW_E_STATE);
    EXPECT_EQ(TESK_ViewReadFrame(view.v, px, sizeof px, &w, &h, &frame), TESK_VIEW_E_STATE);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(frame, 99u);

    std::thread drawer([&] {
        Context ctx;
        ASSERT_EQ(TESK_GLMakeCurrent(ctx.c, view.v), TESK_VIEW_OK);
        Fill(1, 0, 0);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 4, 16, 4);  // the top half (GL counts rows from the bottom)
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        ASSERT_EQ(TESK_GLPresent(ctx.c), TESK_VIEW_OK);
        Fill(0, 0, 1);
        ASSERT_EQ(TESK_GLPresent(ctx.c), TESK_VIEW_OK);
        ASSERT_EQ(TESK_GLDoneCurrent(ctx.c), TESK_VIEW_OK);
    });
    const std::thread::id drawerId = drawer.get_id();
    drawer.join();
    ASSERT_EQ(seen.numbers, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(seen.threads[0], drawerId);
    EXPECT_EQ(seen.view, view.v);
    ASSERT_EQ(TESK_ViewGetFrameInfo(view.v, &w, &h, &frame), TESK_VIEW_OK);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(frame, 2u);
    // Too small a buffer is refused; the last picture (all blue) comes whole.
    EXPECT_EQ(TESK_ViewReadFrame(view.v, px, sizeof px - 1, nullptr, nullptr, nullptr), TESK_VIEW_E_ARG);
    EXPECT_EQ(TESK_ViewReadFrame(view.v, nullptr, sizeof px, nullptr, nullptr, nullptr), TESK_VIEW_E_ARG);
    ASSERT_EQ(TESK_ViewReadFrame(view.v, px, sizeof px, &w, &h, &frame), TESK_VIEW_OK);
    EXPECT_TRUE(IsBgra(px, 0, 0, 255));
    EXPECT_TRUE(IsBgra(px + sizeof px - 4, 0, 0, 255));

    // Without a callback the pictures are still kept; top row first.
    ASSERT_EQ(TESK_ViewSetFrameCallback(view.v, nullptr, nullptr), TESK_VIEW_OK);
    {
        Context ctx;
        ASSERT_EQ(TESK_GLMakeCurrent(ctx.c, view.v), TESK_VIEW_OK);
        Fill(1, 0, 0);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 4, 16, 4);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        ASSERT_EQ(TESK_GLPresent(ctx.c), TESK_VIEW_OK);
        ASSERT_EQ(TESK_GLDoneCurrent(ctx.c), TESK_VIEW_OK);
    }
    EXPECT_EQ(seen.numbers.size(), 2u);
    ASSERT_EQ(TESK_ViewReadFrame(view.v, px, sizeof px, nullptr, nullptr, &frame), TESK_VIEW_OK);
    EXPECT_EQ(frame, 3u);
    EXPECT_TRUE(IsBgra(px, 0, 255, 0));
    EXPECT_TRUE(IsBgra(px + (3 * 16 + 15) * 4, 0, 255, 0));
    EXPECT_TRUE(IsBgra(px + 4 * 16 * 4, 255, 0, 0));
    EXPECT_TRUE(IsBgra(px + sizeof px - 4, 255, 0, 0));
}

// A given-up view's frame calls are refused like every other call; a window view has no
// kept pictures (the off-screen display makes none, so only the handle rule shows here).
TEST(ViewApi, FrameCallsFollowTheHandleRules) {
    TESK_VIEW v = nullptr;
    ASSERT_EQ(TESK_ViewCreateOffscreen(8, 8, 1, &v), TESK_VIEW_OK);
    Frames seen;
    ASSERT_EQ(TESK_ViewSetFrameCallback(v, &Frames::On, &seen), TESK_VIEW_OK);
    {
        Context ctx;
        ASSERT_EQ(TESK_GLMakeCurrent(ctx.c, v), TESK_VIEW_OK);
        Fill(1, 1, 1);
        ASSERT_EQ(TESK_GLPresent(ctx.c), TESK_VIEW_OK);
        ASSERT_EQ(TESK_GLDoneCurrent(ctx.c), TESK_VIEW_OK);
    }
    EXPECT_EQ(seen.numbers.size(), 1u);
    ASSERT_EQ(TESK_ViewDestroy(v), TESK_VIEW_OK);
    EXPECT_EQ(TESK_ViewSetFrameCallback(v, &Frames::On, &seen), TESK_VIEW_E_HANDLE);
    EXPECT_EQ(TESK_ViewGetFrameInfo(v, nullptr, nullptr, nullptr), TESK_VIEW_E_HANDLE);
}
