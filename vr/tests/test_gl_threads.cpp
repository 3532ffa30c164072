// A picture may be pushed from another thread than the one that draws.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "VrTestSupport.h"
#include "media/gl/COffscreenGL.h"
#include "vr/Panomira.h"
#include "vr/PanomiraHandle.h"

namespace {

// One handle is fed from a second thread while this one draws and changes lens values. The 60
// racing draws have no pixel check; only a picture pushed after the join is compared.
TEST(VrThreads, PushWhileDrawing) {
  VrLogCapture quiet;
  XGL::COffscreenGL gl(64, 64);
  ASSERT_TRUE(gl.Ok());
  VRHANDLE handle = nullptr;
  Panomira_Create(&handle);
  Panomira_Prepare(handle);
  Panomira_SetType(handle, 1);
  Panomira_Init(handle, 64, 64);
  Panomira_SetMount(handle, 0);

  std::atomic<bool> stop{false};
  std::thread pusher([&] {
    // Two sizes, so that the lens configuration changes under the drawing thread too.
    const auto a = SolidI420(64, 64, 200, 128, 128);
    const auto b = SolidI420(96, 64, 120, 90, 160);
    for (int i = 0; !stop.load() && i < 400; ++i) {
      const auto& p = i % 2 ? a : b;
      Panomira_PushYUVFrame(handle, p.data(), static_cast<int>(p.size()), i % 2 ? 64 : 96, 64);
      std::this_thread::yield();
    }
  });
  for (int frame = 0; frame < 60; ++frame) {
    Panomira_Drawself(handle);
    // Runs at frames 0, 10, up to 50 with x centres 32, 33, 34, 32, 33, 34, so each call brings a
    // changed value.
    if (frame % 10 == 0) Panomira_SetFecParams(handle, 32 + frame % 3, 32, 30, 64, 64);
  }
  stop = true;
  // The pusher uses the handle, so it must end before the last push, whose picture it could
  // replace, and before Panomira_Destroy.
  pusher.join();
  const auto last = SolidI420(64, 64, 200, 128, 128);
  Panomira_PushYUVFrame(handle, last.data(), static_cast<int>(last.size()), 64, 64);
  Panomira_Drawself(handle);
  glFinish();
  auto px = gl.Pixel(32, 32);
  EXPECT_GT(px[0], 100) << "the last picture is shown";
  Panomira_Destroy(handle);
}

}  // namespace
