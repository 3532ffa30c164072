// Cost of one VR frame (new picture pushed, drawn through the display model, finished) for
// each display type, against the plain YUV renderer drawing the same picture into a view of
// the same size, measured in the same run on the same GL. Rounds alternate between all of
// them so machine load hits them alike; medians are compared.
//
// Each type is measured still (once any opening easing of its shape has ended) and dragged
// every frame (a view that changes every frame).
//
//     bench_vr [rounds] [view-width] [view-height]
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "FisheyePicture.h"
#include "media/CYUVDrawer.h"
#include "media/gl/COffscreenGL.h"
#include "vr/Panomira.h"
#include "vr/VrDraw.h"
#include "vr/VrLog.h"

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }
void quiet(const char*, void*) {}

struct Kind {
  const char* name = "";
  int type = 0, shape = -1;
  bool moving = false;  // dragged every frame: the view changes between any two frames
  VRHANDLE handle = nullptr;
  std::vector<double> ms;
  int failed = 0;  // frames that drew nothing or raised a GL error
};
}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  const int viewW = argc > 2 ? std::atoi(argv[2]) : 1280, viewH = argc > 3 ? std::atoi(argv[3]) : 720;
  const int w = 1920, h = 1080;
  bench::Report report;
  report.SetLabelWidth(42);
  if (rounds < 1 || viewW < 1 || viewH < 1) {
    report.Fail("vr benchmark", "no rounds or no view to measure");
    return report.Finish("vr benchmark");
  }
  VrLog_SetSink(&quiet, nullptr);
  std::vector<uint8_t> pics[2] = {MakeFisheyePicture(w, h, 0), MakeFisheyePicture(w, h, 3)};

  XGL::COffscreenGL gl(viewW, viewH);
  XGL::CRenderView* view = XGL::CRenderView::CreatePbuffer(viewW, viewH, 1);
  if (!gl.Ok() || !view) {
    report.Fail("vr benchmark", "no GL context or view");
    return report.Finish("vr benchmark");
  }
  view->AddRef();
  CYUVDrawer plain;
  if (plain.Init(view, w, h) != 1) {
    report.Fail("vr benchmark", "plain renderer not ready");
    view->Release();
    return report.Finish("vr benchmark");
  }
  struct Base {
    const char* name;
    int type, shape;
  };
  const Base still[] = {{"type 1, 180 disc", 1, 0},       {"type 1, 180 four views", 1, 7}, {"type 0, 360 ball", 0, 0},
                        {"type 0, 360 strip", 0, 5},      {"type 0, 360 six views", 0, 8}, {"type 3, wide", 3, -1},
                        {"type 2, original", 2, -1},      {"type 20, grid", 20, -1}};
  std::vector<Kind> kinds;
  for (bool moving : {false, true})
    for (const Base& b : still) {
      if (moving && b.type == 20) continue;  // the grid has no view to move
      Kind k;
      k.name = b.name, k.type = b.type, k.shape = b.shape, k.moving = moving;
      kinds.push_back(k);
    }
  for (Kind& k : kinds) {
    Panomira_Create(&k.handle);
    Panomira_Prepare(k.handle);
    Panomira_SetType(k.handle, k.type);
    Panomira_Init(k.handle, static_cast<unsigned>(viewW), static_cast<unsigned>(viewH));
    Panomira_SetMount(k.handle, 0);
    if (k.shape >= 0) Panomira_SetShape(k.handle, k.shape);
  }
  // Views are measured once they hold still: some shapes open with an easing of their own (the
  // four views glide out from the centre and zoom in for about forty frames), and those frames
  // change every view as a drag changes one. Each kind is drawn until two frames in a row issue
  // the same draws (at most 300 frames); then the dragged ones are taken hold of.
  {
    VrDrawRecorder settle;
    settle.forwardToGl = true;
    VrDraw_SetRecorder(&settle);
    auto same = [](const std::vector<VrDrawCall>& a, const std::vector<VrDrawCall>& b) {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        const VrDrawCall &x = a[i], &y = b[i];
        if (x.kind != y.kind || x.x != y.x || x.y != y.y || x.w != y.w || x.h != y.h || x.location != y.location ||
            x.value != y.value || x.count != y.count || std::memcmp(&x.mvp, &y.mvp, sizeof x.mvp) != 0)
          return false;
      }
      return true;
    };
    const uint8_t* b = pics[0].data();
    for (Kind& k : kinds) {
      std::vector<VrDrawCall> last;
      for (int f = 0; f < 300; ++f) {
        settle.calls.clear();
        Panomira_PushYUVFrame(k.handle, b, static_cast<int>(pics[0].size()), w, h);
        Panomira_Drawself(k.handle);
        if (f > 0 && same(settle.calls, last)) break;
        last.swap(settle.calls);
      }
      if (k.moving) Panomira_TouchBegan(k.handle, viewW / 4.0f, viewH / 4.0f);
    }
    glFinish();
    VrDraw_SetRecorder(nullptr);
  }
  std::vector<double> plainMs;
  int plainFailed = 0;
  // Every draw is checked: one that returns early costs nothing and would flatter the ratio.
  // The recorder forwards to GL and only counts what each frame drew.
  VrDrawRecorder recorder;
  recorder.forwardToGl = true;
  VrDraw_SetRecorder(&recorder);
  for (int r = 0; r < rounds + 3; ++r) {
    const std::vector<uint8_t>& pic = pics[r & 1];
    const uint8_t* b = pic.data();
    auto t0 = Clock::now();
    if (plain.Render(b, b + w * h, b + w * h * 5 / 4, w, h, 0) != 0 || glGetError() != GL_NO_ERROR)
      plainFailed++;  // finishes first
    const double p = Ms(t0);
    if (r >= 3) plainMs.push_back(p);
    for (Kind& k : kinds) {
      recorder.calls.clear();
      t0 = Clock::now();
      // A drag back and forth, a step every frame (the sub-views ease towards it).
      if (k.moving) Panomira_TouchMoved(k.handle, viewW / 4.0f + ((r / 8) % 2 ? 8 - r % 8 : r % 8) * 12.0f, viewH / 4.0f + (r % 8) * 3.0f);
      Panomira_PushYUVFrame(k.handle, b, static_cast<int>(pic.size()), w, h);
      Panomira_Drawself(k.handle);
      glFinish();
      const double d = Ms(t0);
      bool drew = false;
      for (const VrDrawCall& c : recorder.calls) drew = drew || (c.kind == VrDrawCall::Triangles && c.count > 0);
      // Warm-up frames too: a frame that draws nothing is a failure whenever it happens.
      if (!drew || glGetError() != GL_NO_ERROR) k.failed++;
      if (r >= 3) k.ms.push_back(d);  // the first rounds build meshes and settle morphs
    }
  }
  VrDraw_SetRecorder(nullptr);
  const double base = bench::Median(plainMs), baseFast = bench::Fastest(plainMs);
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::printf("vr benchmark: %dx%d fisheye I420 pictures into a %dx%d view on %s, %d rounds, median ms\n", w, h,
              viewW, viewH, renderer ? renderer : "?", rounds);
  const std::string plainFailure =
      plainFailed ? std::to_string(plainFailed) + " of " + std::to_string(rounds + 3) + " plain draws failed" : "";
  report.Value("plain YUV renderer (baseline), median", base, "ms", plainFailure);
  report.Value("plain YUV renderer (baseline), fastest", baseFast, "ms", plainFailure);
  char detail[96];
  for (Kind& k : kinds) {
    const std::string label = std::string(k.name) + (k.moving ? ", moving" : "");
    const std::string failure =
        k.failed ? std::to_string(k.failed) + " of " + std::to_string(rounds + 3) +
                       " frames drew nothing or raised a GL error"
                 : plainFailure;
    const double m = bench::Median(k.ms), f = bench::Fastest(k.ms);
    std::snprintf(detail, sizeof detail, "median %.2f ms vs %.2f ms", m, base);
    report.Ratio(label, m, base, bench::AtMost(1.5), detail, failure);
    // The quickest rounds: what the code costs when the machine's other load leaves it alone.
    std::snprintf(detail, sizeof detail, "fastest %.2f ms vs %.2f ms", f, baseFast);
    report.Ratio(label + " (fastest)", f, baseFast, bench::InformationOnly("the median is judged"), detail, failure);
    Panomira_Destroy(k.handle);
  }
  plain.Uninit();
  view->Release();
  return report.Finish("vr benchmark");
}
