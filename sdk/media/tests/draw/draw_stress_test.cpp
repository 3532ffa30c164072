// Split-16 live view in miniature: sixteen off-screen views, each drawn by a renderer of its
// own on a thread of its own with the pictures read back after every present, while a
// toolkit-like thread copies the pictures out and resizes the views. Bounded in frames.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>
#include "base/XBasic.h"
#include "media/CDraw.h"
#include "media/CYUVDrawer.h"
#include "media/XPictureInfo.h"
#include "media/gl/CRenderView.h"
#include "yuv_reference.h"

using namespace XGL;

namespace {

struct Counter {
    std::atomic<uint64_t> calls{0};
};

void OnFrame(CRenderView*, uint64_t, void* user) {
    static_cast<Counter*>(user)->calls.fetch_add(1, std::memory_order_relaxed);
}

int FramesPerView() {
    const char* s = std::getenv("XS_DRAW_STRESS_FRAMES");
    const int n = s ? std::atoi(s) : 0;
    return n > 0 ? n : 60;
}

constexpr int kViews = 16;

// Split-16 cells with read-back on, each counting its frame calls.
std::vector<CRenderView*> MakeViews(std::vector<Counter>& counters) {
    std::vector<CRenderView*> views;
    for (int i = 0; i < kViews; i++) {
        CRenderView* v = CRenderView::CreatePbuffer(320, 180);
        if (!v) break;
        v->AddRef();
        v->SetFrameCallback(&OnFrame, &counters[i]);
        views.push_back(v);
    }
    return views;
}

// What the toolkit does on a paint: copy each view's last picture out. The number copied.
int CopyFrames(const std::vector<CRenderView*>& views, std::vector<uint8_t>& copy) {
    int copied = 0;
    for (CRenderView* v : views) {
        int w = 0, h = 0;
        uint64_t frame = 0;
        if (!v->FrameInfo(&w, &h, &frame)) continue;
        copy.resize(size_t(w) * size_t(h) * 4 + 4096);
        if (v->ReadFrame(copy.data(), copy.size(), &w, &h, &frame) == XGL_OK) copied++;
    }
    return copied;
}

void DropViews(std::vector<CRenderView*>& views) {
    for (CRenderView* v : views) {
        v->SetFrameCallback(nullptr, nullptr);
        v->Release();
    }
}

} // namespace

TEST(DrawStress, SixteenViewsDrawnAndReadBackFromSixteenThreads) {
    const int frames = FramesPerView();
    const TestPicture pic = MakeTestPicture(1280, 720);
    std::vector<Counter> counters(kViews);
    std::vector<CRenderView*> views = MakeViews(counters);
    ASSERT_EQ(views.size(), size_t(kViews));

    std::atomic<int> drawing{kViews};
    std::atomic<int> failed{0};
    std::vector<std::thread> drawers;
    for (int i = 0; i < kViews; i++)
        drawers.emplace_back([&, i] {
            CYUVDrawer r;
            if (r.Init(views[i], pic.w, pic.h) != 1) failed++;
            for (int f = 0; f < frames && r.State() == CYUVDrawer::STATE_READY; f++)
                if (r.Render(pic.Y(), pic.U(), pic.V(), pic.w, pic.h, TESKSDK_LIB::COLOUR_RANGE_FULL) != 0)
                    failed++;
            r.Uninit();
            drawing--;
        });

    // The toolkit's side: copy each view's last picture out, and resize now and then as a
    // window being dragged does.
    std::vector<uint8_t> copy;
    uint64_t copied = 0;
    for (int round = 0; drawing.load() > 0; round++) {
        copied += uint64_t(CopyFrames(views, copy));
        if (round % 8 == 0) {
            const int i = round / 8 % kViews;
            views[i]->SetSize(round % 16 ? 320 : 300, round % 16 ? 180 : 170, 1);
        }
        std::this_thread::yield();
    }
    for (auto& t : drawers) t.join();

    EXPECT_EQ(failed.load(), 0);
    EXPECT_GT(copied, 0u);
    for (int i = 0; i < kViews; i++) EXPECT_EQ(counters[i].calls.load(), uint64_t(frames)) << "view " << i;
    DropViews(views);
}

namespace {
class Borrowed : public IReferable {};
} // namespace

// The player's path: sixteen draw objects on the worker pool, so each renderer's context
// moves from worker to worker between pictures, fed by sixteen decoder-like threads.
TEST(DrawStress, SixteenDrawObjectsOnTheWorkerPoolWithReadBack) {
    const int frames = FramesPerView();
    const TestPicture pic = MakeTestPicture(1280, 720);
    std::vector<Counter> counters(kViews);
    std::vector<CRenderView*> views = MakeViews(counters);
    ASSERT_EQ(views.size(), size_t(kViews));
    XBASIC::XBasicInit(4);
    std::vector<int> handles(kViews);
    for (int i = 0; i < kViews; i++) {
        handles[i] = (new TESKSDK_LIB::CDraw(views[i], -1))->GetHandle();
        XBASIC::PostNew(handles[i], TESKSDK_LIB::CDraw::MSG_DRAW_ON);
    }
    std::atomic<int> feeding{kViews};
    std::vector<std::thread> feeders;
    for (int i = 0; i < kViews; i++)
        feeders.emplace_back([&, i] {
            for (int f = 0; f < frames; f++)
                while (XBASIC::PostNew(handles[i], TESKSDK_LIB::CDraw::MSG_PICTURE, pic.w, pic.h,
                                       pic.w * pic.h * 3 / 2, nullptr, new Borrowed(), 0, 0, -1,
                                       const_cast<uint8_t*>(pic.bytes.data())) != 0)
                    std::this_thread::yield();
            feeding--;
        });
    std::vector<uint8_t> copy;
    auto drawn = [&] {
        for (int i = 0; i < kViews; i++)
            if (counters[i].calls.load() < uint64_t(frames)) return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while ((feeding.load() > 0 || !drawn()) && std::chrono::steady_clock::now() < deadline) {
        CopyFrames(views, copy);
        std::this_thread::yield();
    }
    for (auto& t : feeders) t.join();
    for (int i = 0; i < kViews; i++) {
        EXPECT_EQ(counters[i].calls.load(), uint64_t(frames)) << "view " << i;
        XBASIC::DestroyObject(handles[i]);
    }
    XBASIC::XBasicUnInit();
    DropViews(views);
}
