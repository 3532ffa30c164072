#include <gtest/gtest.h>
#include <GLES2/gl2.h>
#include <png.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include "media/gl/COffscreenGL.h"
#include "media/gl/XGLReadback.h"
#include "media/gl/XEglDisplay.h"

using namespace XGL;

namespace {

// Fills a rectangle given in GL's bottom-left coordinates with one colour.
void FillGL(int x, int y, int w, int h, float r, float g, float b) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

} // namespace

TEST(GlLayer, PbufferSizeIsPointsTimesScale) {
    COffscreenGL gl(40, 30, 2);
    ASSERT_TRUE(gl.Ok());
    EXPECT_EQ(gl.View()->WidthPt(), 40);
    EXPECT_EQ(gl.View()->HeightPt(), 30);
    EXPECT_EQ(gl.Width(), 80);
    EXPECT_EQ(gl.Height(), 60);
    EGLint w = 0, h = 0;
    eglQuerySurface(Display(), eglGetCurrentSurface(EGL_DRAW), EGL_WIDTH, &w);
    eglQuerySurface(Display(), eglGetCurrentSurface(EGL_DRAW), EGL_HEIGHT, &h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 60);
}

TEST(GlLayer, BadSizesAreRefused) {
    struct { int w, h, scale; } cases[] = {{0, 10, 1}, {10, -1, 1}, {10, 10, 0}, {10, 10, 9},
                                           {16385, 1, 1}, {9000, 10, 2}};
    for (auto& c : cases) {
        CRenderView* v = CRenderView::CreatePbuffer(c.w, c.h, c.scale);
        EXPECT_EQ(v, nullptr) << c.w << "x" << c.h << "@" << c.scale;
        if (v) delete v;
    }
    CRenderView* v = CRenderView::CreatePbuffer(10, 10, 1);
    ASSERT_NE(v, nullptr);
    v->AddRef();
    EXPECT_EQ(v->SetSize(0, 10, 1), XGL_ERR_ARG);
    EXPECT_EQ(v->PixelWidth(), 10);
    v->Release();
}

TEST(GlLayer, ReadBackIsTopRowFirst) {
    COffscreenGL gl(8, 6);
    ASSERT_TRUE(gl.Ok());
    FillGL(0, 0, 8, 6, 0, 0, 1);
    FillGL(0, 0, 8, 1, 1, 0, 0);  // GL's bottom row is the picture's last row
    FillGL(7, 5, 1, 1, 0, 1, 0);  // GL's top-right pixel is the picture's first row
    std::vector<uint8_t> px = gl.Read();
    ASSERT_EQ(px.size(), 8u * 6 * 4);
    auto at = [&](int x, int y) { return &px[((size_t)y * 8 + x) * 4]; };
    EXPECT_EQ(at(7, 0)[1], 255);
    EXPECT_EQ(at(0, 0)[2], 255);
    EXPECT_EQ(at(3, 5)[0], 255);
    EXPECT_EQ(gl.Pixel(7, 0), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(gl.Pixel(0, 5), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    // Rectangles outside the surface read nothing rather than garbage.
    EXPECT_TRUE(ReadPixelsTopDown(0, 5, 8, 2).empty());
    EXPECT_TRUE(ReadPixelsTopDown(-1, 0, 1, 1).empty());
}

TEST(GlLayer, ResizedPbufferIsRemadeAtNextUse) {
    CRenderView* v = CRenderView::CreatePbuffer(16, 16, 1);
    ASSERT_NE(v, nullptr);
    v->AddRef();
    CGLContext ctx;
    ASSERT_EQ(ctx.Create(), XGL_OK);
    ASSERT_EQ(v->SetSize(20, 10, 3), XGL_OK);
    {
        CGLCurrent cur(ctx, v);
        ASSERT_TRUE(cur.Ok());
        EGLint w = 0, h = 0;
        eglQuerySurface(Display(), eglGetCurrentSurface(EGL_DRAW), EGL_WIDTH, &w);
        eglQuerySurface(Display(), eglGetCurrentSurface(EGL_DRAW), EGL_HEIGHT, &h);
        EXPECT_EQ(w, 60);
        EXPECT_EQ(h, 30);
        FillGL(0, 0, 60, 30, 1, 1, 1);
        EXPECT_EQ(ReadPixelsTopDown(59, 29, 1, 1)[0], 255);
    }
    v->Release();
}

TEST(GlLayer, ScopeRestoresTheCallersBinding) {
    COffscreenGL caller(4, 4);
    ASSERT_TRUE(caller.Ok());
    EGLContext mine = eglGetCurrentContext();
    CRenderView* other = CRenderView::CreatePbuffer(4, 4);
    ASSERT_NE(other, nullptr);
    other->AddRef();
    CGLContext lib;
    ASSERT_EQ(lib.Create(), XGL_OK);
    {
        CGLCurrent cur(lib, other);
        ASSERT_TRUE(cur.Ok());
        EXPECT_EQ(eglGetCurrentContext(), lib.Native());
    }
    EXPECT_EQ(eglGetCurrentContext(), mine);
    EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), caller.View()->SurfaceLocked());
    {
        // Without a view the context is current on no surface (CPU-side GL work).
        CGLCurrent cur(lib, nullptr);
        EXPECT_TRUE(cur.Ok());
    }
    EXPECT_EQ(eglGetCurrentContext(), mine);
    other->Release();
}

TEST(GlLayer, ScopeReportsAnUnmadeContext) {
    CRenderView* v = CRenderView::CreatePbuffer(4, 4);
    ASSERT_NE(v, nullptr);
    v->AddRef();
    CGLContext none;
    CGLCurrent cur(none, v);
    EXPECT_EQ(cur.Result(), XGL_ERR_CONTEXT);
    v->Release();
}

TEST(GlLayer, TwoThreadsDrawIntoOneViewInTurn) {
    CRenderView* v = CRenderView::CreatePbuffer(32, 32);
    ASSERT_NE(v, nullptr);
    v->AddRef();
    std::atomic<int> ok{0};
    auto worker = [&](float red) {
        CGLContext ctx;
        if (ctx.Create() != XGL_OK) return;
        for (int i = 0; i < 20; i++) {
            CGLCurrent cur(ctx, v);
            if (!cur.Ok()) return;
            FillGL(0, 0, 32, 32, red, 0, 0);
            // Nobody else may draw between our clear and our read-back.
            std::vector<uint8_t> px = ReadPixelsTopDown(16, 16, 1, 1);
            if (px.size() != 4 || px[0] != (uint8_t)(red * 255)) return;
        }
        ok++;
    };
    std::thread a(worker, 1.0f), b(worker, 0.0f);
    a.join();
    b.join();
    EXPECT_EQ(ok.load(), 2);
    v->Release();
}

// Mesa's software driver reads every context's state when one maps a texture or the
// framebuffer, so two contexts must never do GL work at once, even on different views.
TEST(GlLayer, ContextsOnDifferentViewsTakeTurns) {
    CRenderView* v1 = CRenderView::CreatePbuffer(16, 16);
    CRenderView* v2 = CRenderView::CreatePbuffer(16, 16);
    ASSERT_NE(v1, nullptr);
    ASSERT_NE(v2, nullptr);
    v1->AddRef();
    v2->AddRef();
    CGLContext c1, c2;
    ASSERT_EQ(c1.Create(), XGL_OK);
    ASSERT_EQ(c2.Create(), XGL_OK);
    std::atomic<bool> otherIn{false};
    {
        CGLCurrent cur(c1, v1);
        ASSERT_TRUE(cur.Ok());
        // While this scope is current, no other thread can take the process's GL lock, so no
        // other context can begin (asked once, no waiting on the clock).
        bool lockFree = true;
        std::thread probe([&] {
            lockFree = XGL::GLLock().try_lock();
            if (lockFree) XGL::GLLock().unlock();
        });
        probe.join();
        EXPECT_FALSE(lockFree) << "another context could do GL work inside this scope";
    }
    std::thread other([&] {
        CGLCurrent cur2(c2, v2);
        otherIn = cur2.Ok();
    });
    other.join();
    EXPECT_TRUE(otherIn.load());  // and it went ahead once this scope ended
    v1->Release();
    v2->Release();
}

TEST(GlLayer, WindowsNeedAWindowPlatform) {
    // Off-screen machines have no window system; a window view is refused, not crashed.
    if (HasWindows()) GTEST_SKIP() << "display has a window platform";
    EXPECT_EQ(CRenderView::CreateWindow(EGLNativeWindowType(), 10, 10, 1), nullptr);
    EXPECT_EQ(SetNativeDisplay(EGL_PLATFORM_X11_KHR, nullptr), XGL_ERR_ALREADY_OPEN);
}

TEST(GlLayer, SavedPngReadsBackTheSamePixels) {
    COffscreenGL gl(5, 3);
    ASSERT_TRUE(gl.Ok());
    FillGL(0, 0, 5, 3, 0, 0, 0);
    FillGL(0, 2, 1, 1, 1, 0, 0);  // top-left
    char path[] = "/tmp/gl_layer_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(gl.SavePNG(path), 0);

    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path));
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
    EXPECT_EQ(img.width, 5u);
    EXPECT_EQ(img.height, 3u);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[4], 0);
    std::remove(path);
    EXPECT_EQ(SavePNG("/nonexistent-dir/x.png", px.data(), 5, 3), -1);
}
