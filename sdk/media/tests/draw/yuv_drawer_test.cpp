/*
 * Draws known YUV pictures into off-screen views and compares the pixels read back with a
 * conversion done on the CPU. The usual path is Init for a view and picture size, Render with the
 * three planes, then ReadView through a separate context, which works because the drawer leaves no
 * context of its own current between calls. Tolerances of a few levels allow for rounding. Later
 * tests cover pictures much larger than the view, which the drawer scales on the CPU before
 * drawing, and compare them with the GPU's scaling.
 */
#include <gtest/gtest.h>
#include <thread>
#include "media/CYUVDrawer.h"
#include "media/XPictureInfo.h"
#include "media/gl/COffscreenGL.h"
#include "media/gl/XGLReadback.h"
#include "yuv_reference.h"

using namespace XGL;
using TESKSDK_LIB::COLOUR_RANGE_FULL;
using TESKSDK_LIB::COLOUR_RANGE_LIMITED;

namespace {

// Holds one reference to the view for the length of a test. Creation can fail and leave v null, so
// tests check it before relying on the pixels.
struct View {
    CRenderView* v;
    View(int w, int h, int scale = 1) : v(CRenderView::CreatePbuffer(w, h, scale)) {
        if (v) v->AddRef();
    }
    ~View() {
        if (v) v->Release();
    }
};

// Reads a whole view from the calling thread with a context of its own.
std::vector<uint8_t> ReadView(CRenderView* v) {
    // An empty result means failure, which the callers' size checks catch. The binding is declared
    // after the context, so it is undone before the context is destroyed.
    CGLContext ctx;
    if (ctx.Create() != XGL_OK) return {};
    CGLCurrent cur(ctx, v);
    if (!cur.Ok()) return {};
    return ReadPixelsTopDown(0, 0, v->PixelWidth(), v->PixelHeight());
}

// Largest per-channel difference between a read-back and the CPU reference.
int MaxDiff(const std::vector<uint8_t>& px, const TestPicture& p, int vw, int vh, bool limited) {
    // vw and vh are real pixels, with the view's scale already multiplied in, and px must hold vw
    // * vh * 4 bytes since no bound is checked here. The fourth channel is not compared.
    int worst = 0;
    for (int y = 0; y < vh; y++)
        for (int x = 0; x < vw; x++) {
            int ref[3];
            ReferenceRGB(p, vw, vh, x, y, limited, ref);
            for (int c = 0; c < 3; c++)
                worst = std::max(worst, std::abs(px[((size_t)y * vw + x) * 4 + c] - ref[c]));
        }
    return worst;
}

// Replaces only the fragment shader, so everything else in Init runs as usual and the failure
// comes from the shader alone.
class BrokenShaderDrawer : public CYUVDrawer {
protected:
    const char* FragmentShader() const override { return "void main(void){ not glsl }"; }
};

} // namespace

TEST(YuvDrawer, MatchesTheCpuConversionFirstRowOnTop) {
    // The 30 wide picture has chroma rows of 15 bytes. OpenGL assumes rows padded to 4 bytes
    // unless told otherwise, which would skew such a picture.
    struct Case { int pw, ph, vw, vh, scale, range; } cases[] = {
        {64, 48, 64, 48, 1, COLOUR_RANGE_FULL},
        {64, 48, 64, 48, 1, COLOUR_RANGE_LIMITED},
        {64, 48, 48, 36, 2, COLOUR_RANGE_FULL},  // scaled: 96 x 72 pixels
        {30, 22, 30, 22, 1, COLOUR_RANGE_FULL},  // width not a multiple of 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pw << "x" << c.ph << " into " << c.vw << "x" << c.vh
                                        << "@" << c.scale << " range " << c.range);
        View view(c.vw, c.vh, c.scale);
        ASSERT_NE(view.v, nullptr);
        TestPicture pic = MakeTestPicture(c.pw, c.ph);
        CYUVDrawer d;
        ASSERT_EQ(d.Init(view.v, c.pw, c.ph), 1);
        EXPECT_EQ(d.State(), CYUVDrawer::STATE_READY);
        ASSERT_EQ(d.Render(pic.Y(), pic.U(), pic.V(), c.pw, c.ph, c.range), 0);
        int vw = c.vw * c.scale, vh = c.vh * c.scale;
        std::vector<uint8_t> px = ReadView(view.v);
        ASSERT_EQ(px.size(), (size_t)vw * vh * 4);
        EXPECT_LE(MaxDiff(px, pic, vw, vh, c.range == COLOUR_RANGE_LIMITED), 2);
        // The bright first row of the picture is the top row of the view.
        EXPECT_GT(px[0], 200);
        // First pixel of the last row. Together with the check above it proves the orientation
        // without the reference, which could be upside down in the same way.
        EXPECT_LT(px[((size_t)(vh - 1) * vw) * 4 + 0], 200);
    }
}

TEST(YuvDrawer, FullAndLimitedRangePicturesLookTheSame) {
    View view(32, 32);
    ASSERT_NE(view.v, nullptr);
    TestPicture full = MakeTestPicture(32, 32);
    TestPicture limited = full;
    // Luma is squeezed from 0..255 into 16..235: 0 becomes 16 and 255 becomes 235.
    for (int i = 0; i < 32 * 32; i++) limited.bytes[i] = (uint8_t)std::lround(16 + full.bytes[i] * 219 / 255.0);
    // Both chroma planes are squeezed around their middle value: 128 stays, 0 becomes 16 and 255
    // becomes 240.
    for (size_t i = 32 * 32; i < limited.bytes.size(); i++)
        limited.bytes[i] = (uint8_t)std::lround(128 + (full.bytes[i] - 128) * 224 / 255.0);
    CYUVDrawer d;
    ASSERT_EQ(d.Init(view.v, 32, 32), 1);
    ASSERT_EQ(d.Render(full.Y(), full.U(), full.V(), 32, 32, COLOUR_RANGE_FULL), 0);
    std::vector<uint8_t> a = ReadView(view.v);
    ASSERT_EQ(d.Render(limited.Y(), limited.U(), limited.V(), 32, 32, COLOUR_RANGE_LIMITED), 0);
    std::vector<uint8_t> b = ReadView(view.v);
    ASSERT_EQ(a.size(), b.size());
    int worst = 0;
    for (size_t i = 0; i < a.size(); i++) worst = std::max(worst, std::abs(a[i] - b[i]));
    EXPECT_LE(worst, 4);
    // Drawn as full range, the limited picture would be visibly washed out.
    ASSERT_EQ(d.Render(limited.Y(), limited.U(), limited.V(), 32, 32, COLOUR_RANGE_FULL), 0);
    std::vector<uint8_t> c = ReadView(view.v);
    worst = 0;
    for (size_t i = 0; i < a.size(); i++) worst = std::max(worst, std::abs(a[i] - c[i]));
    // Shows that the picture can tell the ranges apart: a luma of 16 is drawn as dark grey instead
    // of black. Without this, the small difference above would prove little.
    EXPECT_GT(worst, 10);
}

// A shader that does not compile shows up in Init as 0, and Render then answers -1 instead of
// drawing with half a setup.
TEST(YuvDrawer, ABrokenShaderLeavesItNotReady) {
    View view(16, 16);
    ASSERT_NE(view.v, nullptr);
    TestPicture pic = MakeTestPicture(16, 16);
    BrokenShaderDrawer d;
    EXPECT_EQ(d.Init(view.v, 16, 16), 0);
    EXPECT_EQ(d.State(), CYUVDrawer::STATE_NOT_READY);
    EXPECT_EQ(d.Render(pic.Y(), pic.U(), pic.V(), 16, 16, COLOUR_RANGE_FULL), -1);
}

TEST(YuvDrawer, RefusesWhatItWasNotSetUpFor) {
    View view(16, 16);
    ASSERT_NE(view.v, nullptr);
    TestPicture pic = MakeTestPicture(16, 16);
    CYUVDrawer d;
    EXPECT_EQ(d.Render(pic.Y(), pic.U(), pic.V(), 16, 16, 0), -1);  // before Init
    // Failed calls to Init must do no lasting harm: the valid one that follows on the same object
    // has to succeed.
    EXPECT_EQ(d.Init(nullptr, 16, 16), 0);
    EXPECT_EQ(d.Init(view.v, 0, 16), 0);
    ASSERT_EQ(d.Init(view.v, 16, 16), 1);
    EXPECT_EQ(d.Render(pic.Y(), pic.U(), pic.V(), 8, 8, 0), -1);  // other size than set up
    EXPECT_EQ(d.Render(nullptr, pic.U(), pic.V(), 16, 16, 0), -1);
    // Uninit takes the drawer back to the state before Init, so the same Render call that fits the
    // set-up size is refused again.
    d.Uninit();
    EXPECT_EQ(d.State(), CYUVDrawer::STATE_NOT_READY);
    EXPECT_EQ(d.Render(pic.Y(), pic.U(), pic.V(), 16, 16, 0), -1);
}

TEST(YuvDrawer, SuccessiveCallsFromDifferentThreadsAllDraw) {
    // Each call releases the context, so the next worker thread can make it current.
    View view(32, 24);
    ASSERT_NE(view.v, nullptr);
    TestPicture pic = MakeTestPicture(32, 24);
    CYUVDrawer d;
    int init = -1;
    // Each thread is joined at once, so calls never overlap and the result is written before it is
    // read. An EGL context can be current in one thread only; had Init kept it, the next thread
    // could not draw.
    std::thread([&] { init = d.Init(view.v, 32, 24); }).join();
    ASSERT_EQ(init, 1);
    int results[3] = {-1, -1, -1};
    for (int i = 0; i < 3; i++)
        std::thread([&, i] { results[i] = d.Render(pic.Y(), pic.U(), pic.V(), 32, 24, 0); }).join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], 0);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    std::vector<uint8_t> px = ReadView(view.v);
    ASSERT_FALSE(px.empty());
    // The range passed above is 0, and the pixels are held against the full-range reference.
    EXPECT_LE(MaxDiff(px, pic, 32, 24, false), 2);
}

// Init and Render switch to the drawer's context and must switch back, or a caller's later GL
// calls would land in the wrong one. The caller's context has to be current before the first call
// for this to be seen.
TEST(YuvDrawer, LeavesTheCallersContextCurrent) {
    COffscreenGL caller(8, 8);
    ASSERT_TRUE(caller.Ok());
    EGLContext mine = eglGetCurrentContext();
    View view(16, 16);
    TestPicture pic = MakeTestPicture(16, 16);
    CYUVDrawer d;
    ASSERT_EQ(d.Init(view.v, 16, 16), 1);
    EXPECT_EQ(eglGetCurrentContext(), mine);
    ASSERT_EQ(d.Render(pic.Y(), pic.U(), pic.V(), 16, 16, 0), 0);
    EXPECT_EQ(eglGetCurrentContext(), mine);
}

namespace {

// Ramps in every plane and nothing sharp, so scaling on the CPU and sampling on the GPU may
// differ only by rounding.
TestPicture MakeSmoothPicture(int w, int h) {
    TestPicture p = MakeTestPicture(w, h);
    // Copies the second luma row over the bright first one, whose hard edge would come out
    // differently under the two ways of scaling.
    for (int c = 0; c < w; c++) p.bytes[c] = p.bytes[(size_t)w + c];
    return p;
}

// Uses a fresh drawer each time, so nothing carries over between the two ways. On failure it
// returns no pixels and leaves *scaled untouched.
std::vector<uint8_t> DrawOnce(CRenderView* v, const TestPicture& p, bool cpuScaling, int range,
                              bool* scaled) {
    CYUVDrawer d;
    d.SetCpuScaling(cpuScaling);
    if (d.Init(v, p.w, p.h) != 1) return {};
    if (d.Render(p.Y(), p.U(), p.V(), p.w, p.h, range) != 0) return {};
    *scaled = d.ScaledOnCpu();
    return ReadView(v);
}

} // namespace

TEST(YuvDrawer, APictureMuchLargerThanTheViewLooksAsTheGpuWouldScaleIt) {
    // What counts is the view's share of the picture's pixels: 128 * 72 of 384 * 216 is a ninth
    // and is scaled, while 140 * 90 of 200 * 120 is 0.525 and is drawn directly. The view's scale
    // counts too, as 64x36 at 2 is 128x72.
    struct Case { int pw, ph, vw, vh, scale, range; bool cpu; } cases[] = {
        {384, 216, 128, 72, 1, COLOUR_RANGE_FULL, true},     // a ninth of the pixels
        {384, 216, 128, 72, 1, COLOUR_RANGE_LIMITED, true},
        {256, 144, 128, 72, 1, COLOUR_RANGE_FULL, true},     // a quarter
        {384, 216, 64, 36, 2, COLOUR_RANGE_FULL, true},      // 128 x 72 pixels
        {200, 120, 140, 90, 1, COLOUR_RANGE_FULL, false},    // more than half: drawn as it is
        {130, 74, 32, 18, 1, COLOUR_RANGE_FULL, true},       // sizes not multiples of 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pw << "x" << c.ph << " into " << c.vw << "x" << c.vh
                                        << "@" << c.scale << " range " << c.range);
        View view(c.vw, c.vh, c.scale);
        ASSERT_NE(view.v, nullptr);
        TestPicture pic = MakeSmoothPicture(c.pw, c.ph);
        // Both start opposite to what the scaled cases expect, so a flag that was never set cannot
        // pass there.
        bool scaled = false, gpuScaled = true;
        std::vector<uint8_t> cpu = DrawOnce(view.v, pic, true, c.range, &scaled);
        std::vector<uint8_t> gpu = DrawOnce(view.v, pic, false, c.range, &gpuScaled);
        const int vw = c.vw * c.scale, vh = c.vh * c.scale;
        ASSERT_EQ(cpu.size(), (size_t)vw * vh * 4);
        ASSERT_EQ(gpu.size(), cpu.size());
        EXPECT_EQ(scaled, c.cpu);
        EXPECT_FALSE(gpuScaled);
        int worst = 0;
        for (size_t i = 0; i < cpu.size(); i++) worst = std::max(worst, std::abs(cpu[i] - gpu[i]));
        EXPECT_LE(worst, 4);
        EXPECT_LE(MaxDiff(cpu, pic, vw, vh, c.range == COLOUR_RANGE_LIMITED), 4);
    }
}

// The choice is made anew at each Render from the view's current size, without another Init. For
// 192x108, a 64x36 view is a ninth of the pixels and is scaled, an equal view is drawn directly,
// and 48x27 is a sixteenth and scaled again.
TEST(YuvDrawer, AResizedViewSwitchesBetweenScaledAndDirectDrawing) {
    View view(64, 36);
    ASSERT_NE(view.v, nullptr);
    TestPicture pic = MakeSmoothPicture(192, 108);
    CYUVDrawer d;
    ASSERT_EQ(d.Init(view.v, 192, 108), 1);
    ASSERT_EQ(d.Render(pic.Y(), pic.U(), pic.V(), 192, 108, COLOUR_RANGE_FULL), 0);
    EXPECT_TRUE(d.ScaledOnCpu());
    ASSERT_EQ(view.v->SetSize(192, 108, 1), XGL_OK);
    ASSERT_EQ(d.Render(pic.Y(), pic.U(), pic.V(), 192, 108, COLOUR_RANGE_FULL), 0);
    EXPECT_FALSE(d.ScaledOnCpu());
    std::vector<uint8_t> px = ReadView(view.v);
    ASSERT_EQ(px.size(), (size_t)192 * 108 * 4);
    // Direct drawing is held to 2 levels; the scaled result below is allowed 4, since scaling
    // rounds once more.
    EXPECT_LE(MaxDiff(px, pic, 192, 108, false), 2);
    ASSERT_EQ(view.v->SetSize(48, 27, 1), XGL_OK);
    ASSERT_EQ(d.Render(pic.Y(), pic.U(), pic.V(), 192, 108, COLOUR_RANGE_FULL), 0);
    EXPECT_TRUE(d.ScaledOnCpu());
    px = ReadView(view.v);
    ASSERT_EQ(px.size(), (size_t)48 * 27 * 4);
    EXPECT_LE(MaxDiff(px, pic, 48, 27, false), 4);
    EXPECT_EQ(d.TextureWidth(), 192);  // still set up for the picture's size
}
