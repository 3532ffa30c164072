/*
 * Posts messages to a draw object and checks what reaches its renderer, which is replaced by one
 * that records its calls. A picture travels as one message with its size, an owner and a pointer
 * to its bytes; the draw object takes messages in order, sets the renderer up when the size
 * changes, then renders. The fixture has no workers, so nothing is handled until RunUntilIdle and
 * the counts are exact. The test on workers draws for real, so it polls a counter and compares
 * pixels.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "media/CDraw.h"
#include "media/CYUVDrawer.h"
#include "media/XPictureInfo.h"
#include "media/gl/CGLContext.h"
#include "media/gl/XGLReadback.h"
#include "yuv_reference.h"
#include "XsDeadline.h"

using TESKSDK_LIB::CDraw;

namespace {

// Records what the draw object asks of its renderer; optionally draws for real.
class CountingRenderer : public CYUVDrawBase {
public:
    // Without a real drawer, Init answers 1 and Render 0, their success values, so message
    // handling is tested without drawing. With one, the calls are passed on to a CYUVDrawer that
    // this object owns.
    explicit CountingRenderer(bool real = false) : m_real(real ? new CYUVDrawer() : nullptr) {}
    ~CountingRenderer() override { delete m_real; }
    int Init(XGL::CRenderView* view, int w, int h) override {
        inits.push_back({w, h});
        return m_real ? m_real->Init(view, w, h) : 1;
    }
    int Render(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h,
               int range) override {
        int r = m_real ? m_real->Render(y, u, v, w, h, range) : 0;
        lastRange = range;
        lastY = y;
        lastV = v;
        // Counted last, and only on success: whoever waits for this number finds the picture drawn
        // and the fields above already set.
        if (r == 0) renders++;
        return r;
    }
    void Uninit() override {
        uninits++;
        if (m_real) m_real->Uninit();
    }
    std::vector<std::pair<int, int>> inits;
    // Atomic because a worker adds to it while the test polls. The plain fields are read only in
    // tests without workers, after RunUntilIdle.
    std::atomic<int> renders{0};
    int uninits = 0;
    int lastRange = -1;
    const uint8_t* lastY = nullptr;
    const uint8_t* lastV = nullptr;

private:
    CYUVDrawer* m_real;
};

// Receives the draw object's answers. It notes id and first parameter, then lets the base class
// handle the message as usual.
class Parent : public XBASIC::CMSGObject {
public:
    Parent() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        got.push_back({m->id, m->param1});
        return XBASIC::CMSGObject::OnMsg(m);
    }
    std::vector<std::pair<int, int>> got;
};

// An owner that only stands for the test's vector, which keeps the bytes.
class Borrowed : public IReferable {};

// Returns 0 when the picture was queued and -1 when it was refused; a refused message releases its
// owner, so a retry needs a new one. The bytes are not kept by a Borrowed owner: the TestPicture
// has to outlive the handling of the message.
int PostPicture(int h, TestPicture& p, IReferable* owner = nullptr) {
    if (!owner) owner = new Borrowed();
    return XBASIC::PostNew(h, CDraw::MSG_PICTURE, p.w, p.h, p.w * p.h * 3 / 2, nullptr, owner,
                           0, 0, -1, p.bytes.data());
}

class DrawObjectTest : public ::testing::Test {
protected:
    // The manual clock is set before the message system starts, and zero workers leave all
    // handling to RunUntilIdle on this thread. The extra reference keeps the view alive until
    // TearDown, whatever the draw object does with its own.
    void SetUp() override {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        parent = new Parent();
        renderer = new CountingRenderer();
        view = XGL::CRenderView::CreatePbuffer(16, 16);
        ASSERT_NE(view, nullptr);
        view->AddRef();
        draw = new CDraw(view, parent->GetHandle(), renderer);
        h = draw->GetHandle();
    }
    void TearDown() override {
        // The draw object goes first, while the message system still runs; the clock is taken away
        // only after that system has stopped using it.
        XBASIC::DestroyObject(h);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
        view->Release();
    }
    XBASIC::XManualClock clock;
    Parent* parent;
    CountingRenderer* renderer;
    XGL::CRenderView* view;
    CDraw* draw;
    int h;
};

} // namespace

TEST_F(DrawObjectTest, FirstPictureSetsUpSameSizeDoesNotNewSizeDoes) {
    TestPicture big = MakeTestPicture(64, 36), small = MakeTestPicture(32, 18);
    XBASIC::PostNew(h, CDraw::MSG_DRAW_ON);
    ASSERT_EQ(PostPicture(h, big, new Borrowed()), 0);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(renderer->inits.size(), 1u);
    EXPECT_EQ(renderer->inits[0], std::make_pair(64, 36));
    EXPECT_EQ(renderer->renders.load(), 1);
    EXPECT_EQ(renderer->lastY, big.Y());
    // V follows Y and a quarter-size U: 64 * 36 = 2304 bytes plus 576 gives offset 2880, which is
    // 2304 * 5 / 4.
    EXPECT_EQ(renderer->lastV, big.bytes.data() + 64 * 36 * 5 / 4);

    PostPicture(h, big, new Borrowed());
    XBASIC::RunUntilIdle();
    EXPECT_EQ(renderer->inits.size(), 1u);
    EXPECT_EQ(renderer->renders.load(), 2);

    // Taken as a baseline, so that only the Uninit caused by the change from 64x36 to 32x18 is
    // counted.
    int uninitsBefore = renderer->uninits;
    PostPicture(h, small, new Borrowed());
    XBASIC::RunUntilIdle();
    ASSERT_EQ(renderer->inits.size(), 2u);
    EXPECT_EQ(renderer->inits[1], std::make_pair(32, 18));
    EXPECT_EQ(renderer->uninits, uninitsBefore + 1);
    EXPECT_EQ(renderer->renders.load(), 3);
}

// Messages are handled in the order posted: of on, picture, off, picture, only the first picture
// is drawn. Switching off is answered once to the parent, with 0.
TEST_F(DrawObjectTest, DrawingOffTakesPicturesWithoutDrawingAndAnswersTheParent) {
    TestPicture p = MakeTestPicture(16, 16);
    PostPicture(h, p);  // off at creation
    XBASIC::RunUntilIdle();
    EXPECT_EQ(renderer->renders.load(), 0);
    EXPECT_TRUE(renderer->inits.empty());
    XBASIC::PostNew(h, CDraw::MSG_DRAW_ON);
    PostPicture(h, p);
    XBASIC::PostNew(h, CDraw::MSG_DRAW_OFF);
    PostPicture(h, p);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(renderer->renders.load(), 1);
    int answers = 0;
    for (auto& m : parent->got)
        if (m.first == CDraw::MSG_DRAW_OFF) {
            answers++;
            EXPECT_EQ(m.second, 0);
        }
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(draw->DrawingOn());
}

// The limit counts every waiting message, not just pictures. With the on message queued, pictures
// one and two are taken and three to five are refused.
TEST_F(DrawObjectTest, AtMostThreePicturesWaitNewerOnesAreRefused) {
    TestPicture p = MakeTestPicture(16, 16);
    std::atomic<int> freed{0};
    struct Owner : Borrowed {
        std::atomic<int>* f;
        explicit Owner(std::atomic<int>* f) : f(f) {}
        ~Owner() override { (*f)++; }
    };
    EXPECT_EQ(XBASIC::PostNew(h, CDraw::MSG_DRAW_ON), 0);
    std::vector<int> results;
    for (int i = 0; i < 5; i++) results.push_back(PostPicture(h, p, new Owner(&freed)));
    // The on message plus two pictures wait when the third picture comes: it is the last taken.
    EXPECT_EQ(results, (std::vector<int>{0, 0, -1, -1, -1}));
    EXPECT_EQ(freed.load(), 3);  // refused pictures are released at once
    // Control messages are never refused.
    EXPECT_EQ(XBASIC::PostNew(h, CDraw::MSG_DRAW_ON), 0);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(renderer->renders.load(), 2);
    // Three owners freed on refusal plus two after their pictures were drawn.
    EXPECT_EQ(freed.load(), 5);
    // The queue is empty now, so three pictures fit and the fourth is refused; 2 + 3 gives the 5
    // renders below.
    for (int i = 0; i < 3; i++) EXPECT_EQ(PostPicture(h, p), 0);
    EXPECT_EQ(PostPicture(h, p), -1);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(renderer->renders.load(), 5);
}

// The range is read from an XPictureData owner. An owner that carries none, such as Borrowed,
// gives full range, even right after a limited picture.
TEST_F(DrawObjectTest, ColourRangeTravelsWithThePicture) {
    TestPicture p = MakeTestPicture(16, 16);
    XBASIC::PostNew(h, CDraw::MSG_DRAW_ON);
    auto pic = new TESKSDK_LIB::XPictureData(p.bytes.data(), (int)p.bytes.size(),
                                             TESKSDK_LIB::COLOUR_RANGE_LIMITED);
    XBASIC::PostNew(h, CDraw::MSG_PICTURE, 16, 16, 0, nullptr, pic, 0, 0, -1, pic->data);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(renderer->lastRange, TESKSDK_LIB::COLOUR_RANGE_LIMITED);
    PostPicture(h, p, new Borrowed());
    XBASIC::RunUntilIdle();
    EXPECT_EQ(renderer->lastRange, TESKSDK_LIB::COLOUR_RANGE_FULL);
}

// A 16x16 picture needs 16 * 16 * 3 / 2 = 384 bytes, so 383 is refused, and 32x16 would need 768.
// The owner here is an XData, which knows its buffer's bounds; a refused picture must not even
// reach Init.
TEST_F(DrawObjectTest, PicturesThatDoNotFitTheirBufferAreNotDrawn) {
    TestPicture p = MakeTestPicture(16, 16);
    XBASIC::PostNew(h, CDraw::MSG_DRAW_ON);
    struct Case { int w, h; void* data; int len; } cases[] = {
        {16, 16, p.bytes.data(), (int)p.bytes.size() - 1},  // one byte short
        {32, 16, p.bytes.data(), (int)p.bytes.size()},      // claims more than it has
        {0, 16, p.bytes.data(), (int)p.bytes.size()},
        {16, -4, p.bytes.data(), (int)p.bytes.size()},
        {16, 16, nullptr, 0},
    };
    for (auto& c : cases) {
        auto owner = new XData(p.bytes.data(), c.len, 1);
        // The pointer posted is the owner's own copy, so size and length alone decide; c.data only
        // selects the null case.
        XBASIC::PostNew(h, CDraw::MSG_PICTURE, c.w, c.h, 0, nullptr, owner, 0, 0, -1,
                        c.data ? owner->data : nullptr);
        XBASIC::RunUntilIdle();
    }
    // Bytes that do not lie in the owner's buffer at all.
    XBASIC::PostNew(h, CDraw::MSG_PICTURE, 16, 16, 0, nullptr,
                    new XData(p.bytes.data(), (int)p.bytes.size(), 1), 0, 0, -1, p.bytes.data());
    XBASIC::RunUntilIdle();
    EXPECT_EQ(renderer->renders.load(), 0);
    EXPECT_TRUE(renderer->inits.empty());
    // The same picture whole in its owner is drawn.
    auto owner = new XData(p.bytes.data(), (int)p.bytes.size(), 1);
    XBASIC::PostNew(h, CDraw::MSG_PICTURE, 16, 16, 0, nullptr, owner, 0, 0, -1, owner->data);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(renderer->renders.load(), 1);
}

TEST(DrawObjectOnWorkers, TwoDrawObjectsRenderOnTwoWorkers) {
    XBASIC::XBasicInit(2);
    struct Target {
        XGL::CRenderView* view;
        CountingRenderer* r;
        int h;
        TestPicture pic;
    };
    std::vector<Target> targets;
    for (int i = 0; i < 2; i++) {
        Target t{XGL::CRenderView::CreatePbuffer(32, 24), new CountingRenderer(true), -1,
                 MakeTestPicture(32, 24)};
        ASSERT_NE(t.view, nullptr);
        t.view->AddRef();
        // Different pictures, so a picture drawn into the wrong view would show.
        if (i == 1)
            for (size_t k = 0; k < 32 * 24; k++) t.pic.bytes[k] = (uint8_t)(255 - t.pic.bytes[k]);
        t.h = (new CDraw(t.view, -1, t.r))->GetHandle();
        targets.push_back(std::move(t));
    }
    const int kPictures = 6;
    for (int n = 0; n < kPictures; n++)
        for (auto& t : targets) {
            if (n == 0) XBASIC::PostNew(t.h, CDraw::MSG_DRAW_ON);
            // A refused picture is the sender's to drop; retry so every one is drawn.
            while (PostPicture(t.h, t.pic, new Borrowed()) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    auto deadline = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(10));
    while (std::chrono::steady_clock::now() < deadline &&
           (targets[0].r->renders.load() < kPictures || targets[1].r->renders.load() < kPictures))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (auto& t : targets) {
        EXPECT_EQ(t.r->renders.load(), kPictures);
        // The count is read before the draw object goes, and the draw object goes before this
        // thread binds the view: EGL does not let a surface be current in two threads.
        XBASIC::DestroyObject(t.h);
        XGL::CGLContext ctx;
        ASSERT_EQ(ctx.Create(), XGL::XGL_OK);
        XGL::CGLCurrent cur(ctx, t.view);
        ASSERT_TRUE(cur.Ok());
        std::vector<uint8_t> px = XGL::ReadPixelsTopDown(0, 0, 32, 24);
        ASSERT_EQ(px.size(), 32u * 24 * 4);
        int ref[3];
        ReferenceRGB(t.pic, 32, 24, 5, 7, false, ref);
        // Pixel x 5, y 7 of a 32 wide view with 4 bytes a pixel starts at (7 * 32 + 5) * 4 = 916.
        for (int c = 0; c < 3; c++) EXPECT_NEAR(px[(7 * 32 + 5) * 4 + c], ref[c], 2);
    }
    XBASIC::XBasicUnInit();
    for (auto& t : targets) t.view->Release();
}
