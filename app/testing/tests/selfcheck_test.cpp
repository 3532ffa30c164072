// The double's own check: a screen that keeps an answer's text or data past its result call
// reads freed memory, and the address sanitizer stops it.
#include <gtest/gtest.h>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "shell/BaseViewController.h"
#include "testing/CApiDouble.h"

#if defined(__SANITIZE_ADDRESS__)
#define XS_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XS_HAS_ASAN 1
#endif
#endif

namespace {

// Keeps the pointers it was given, as a faulty screen would.
class KeepingScreen : public BaseViewController {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        kept = static_cast<const char*>(m->pData);
        copied = std::string(static_cast<const char*>(m->pData), 4);
    }
    const char* kept = nullptr;
    std::string copied;
};

#ifdef XS_HAS_ASAN
int ReadLater() {
    capidouble::Reset();
    KeepingScreen screen;
    screen.loadViewIfNeeded();
    capidouble::Script(5009, {.param1 = 1, .str = "dev", .data = "DATA"});
    TESK_SysGetDevState(screen.MsgHandle(), "dev;", 0);
    XMainLoop::RunPending();
    // After the call: freed. Volatile, so the optimiser keeps the read.
    const volatile char* p = screen.kept;
    return p ? p[0] : -1;
}
#endif

}  // namespace

TEST(CApiDoubleSelfCheck, CopyDuringTheCallIsFine) {
    capidouble::Reset();
    KeepingScreen screen;
    screen.loadViewIfNeeded();
    capidouble::Script(5009, {.param1 = 1, .str = "dev", .data = "DATA"});
    TESK_SysGetDevState(screen.MsgHandle(), "dev;", 0);
    XMainLoop::RunPending();
    EXPECT_EQ(screen.copied, "DATA");
}

TEST(CApiDoubleSelfCheckDeathTest, ReadingDataAfterTheCallFailsUnderAsan) {
#ifndef XS_HAS_ASAN
    GTEST_SKIP() << "needs the address sanitizer";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ReadLater(), "heap-use-after-free");
#endif
}
