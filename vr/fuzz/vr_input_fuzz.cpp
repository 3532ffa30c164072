// Feeds a handle the values that come from outside: the device's lens circle, picture
// sizes and lengths, the caller's types, shapes, mounts, view sizes and touches. Frames are
// run on the CPU side (models, sub-views, overlays) with the GL calls recorded, not issued.
#include <cstdint>
#include <cstring>
#include <vector>

#include "vr/Panomira.h"
#include "vr/PanomiraHandle.h"
#include "vr/PanomiraModel.h"
#include "vr/VrDraw.h"
#include "vr/VrLog.h"

namespace {
// Turns the fuzz input into typed values, consuming it from the front. Once it runs out each byte
// reads as 0, so an operation begun near the end still gets all its arguments. The bytes are
// borrowed, not copied.
class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool Empty() const { return n_ == 0; }
  uint8_t U8() {
    if (!n_) return 0;
    --n_;
    return *d_++;
  }
  // The first byte ends up highest: 1, 2, 3, 4 gives 0x01020304.
  int32_t I32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | U8();
    return static_cast<int32_t>(v);
  }
  // Reuses the raw bits, so NaN, infinities and denormals can come out.
  float F32() {
    uint32_t v = static_cast<uint32_t>(I32());
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
  }
  // Mostly small values, sometimes anything.
  int Small(int range) {
    // With range 12, byte 25 gives 1, while byte 240 or above is dropped and the next four bytes
    // form an unrestricted int, possibly negative. The range must be positive.
    uint8_t b = U8();
    return b < 240 ? b % range : I32();
  }

 private:
  const uint8_t* d_;
  size_t n_;
};

void quiet(const char*, void*) {}

// The CPU half of a draw: what Panomira_Drawself does besides GL.
void Frame(PanomiraHandle* h) {
  PanomiraModelOps* m = h->model;
  if (!m || !FishEyeConfig_TextureUseful(&h->lensConfig)) return;
  // A changed lens configuration makes the old geometry stale, so it is released before
  // buildVertices is asked for a set.
  if (FishEyeConfig_GetChangeCount(&h->lensConfig) != h->lastConfigCount) {
    h->lastConfigCount = FishEyeConfig_GetChangeCount(&h->lensConfig);
    m->releaseVertices(m);
  }
  const VertexSet* set = m->buildVertices(m);
  if (!set) return;
  // A model without getShape counts as 11, which passes the test below and updates every sub-view;
  // under 7 only the first one is updated.
  const int shape = m->getShape ? m->getShape(m) : 11;
  for (auto* sv : h->subViews)
    if (sv && sv->update && (shape >= 7 || sv == h->subViews[0])) sv->update(sv);
  m->drawSelf(m, 1, 2);
  if (m->getExtraPassCount)
    for (int i = 0; i < m->getExtraPassCount(m); ++i)
      if (m->buildExtraVertices(m, i)) m->drawExtra(m, i, 1, 2);
  Panomira_DrawOverlays(h);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VrDrawRecorder recorder;
  VrDraw_SetRecorder(&recorder);
  VrLog_SetSink(&quiet, nullptr);
  Reader r(data, size);
  VRHANDLE handle = nullptr;
  Panomira_Create(&handle);
  auto* h = static_cast<PanomiraHandle*>(handle);
  Panomira_Init(handle, static_cast<unsigned>(r.Small(1200)), static_cast<unsigned>(r.Small(1200)));
  static const int kTypes[] = {0, 1, 2, 3, 20};
  std::vector<uint8_t> picture;
  // The cap of 48 operations bounds the time spent on a long input.
  for (int ops = 0; ops < 48 && !r.Empty(); ++ops) {
    switch (r.U8() % 12) {
      case 0: {
        uint8_t t = r.U8();
        Panomira_SetType(handle, t < 250 ? kTypes[t % 5] : r.I32());
        break;
      }
      case 1: {
        int v[5];
        for (int& x : v) x = r.U8() < 200 ? r.Small(3000) : r.I32();
        Panomira_SetFecParams(handle, v[0], v[1], v[2], v[3], v[4]);
        break;
      }
      case 2: {
        int w = r.Small(200), hgt = r.Small(200);
        // For 10 x 10 this is 150 picture bytes plus 64 spare, and the usual length passed below
        // is 150. Negative sizes count as 0, leaving just the spare bytes.
        long planes = static_cast<long>(w > 0 ? w : 0) * (hgt > 0 ? hgt : 0) * 3 / 2 + 64;
        picture.assign(static_cast<size_t>(std::min(planes, 1L << 20)), r.U8());
        int length = r.U8() < 200 ? static_cast<int>(picture.size()) - 64 : r.I32();
        // The length may be too short or negative, but never more than the buffer holds, so an
        // overread would be the library's own and not caused by this call.
        if (length > static_cast<int>(picture.size())) length = static_cast<int>(picture.size());
        Panomira_PushYUVFrame(handle, picture.data(), length, w, hgt);
        break;
      }
      case 3: Panomira_SetShape(handle, r.Small(12)); break;
      case 4: Panomira_SetMount(handle, r.Small(5)); break;
      case 5: {
        float x = r.F32(), y = r.F32();
        Panomira_TouchBegan(handle, x, y);
        Panomira_TouchMoved(handle, r.F32(), r.F32());
        Panomira_TouchEnded(handle, x, y);
        break;
      }
      case 6:
        Panomira_Pinch(handle, r.F32());
        Panomira_TouchFling(handle, r.F32(), r.F32());
        break;
      case 7: Panomira_AutoAdjust(handle); break;
      case 8:
        Panomira_DisplayRect(handle, r.I32(), r.I32(), r.I32(), r.I32(), static_cast<unsigned>(r.I32()),
                             static_cast<unsigned>(r.I32()));
        break;
      case 9:
        // Counts down to 0 inclusive, so a remainder of 2 runs three frames and at least one
        // always runs.
        for (int i = r.U8() % 4; i >= 0; --i) Frame(h);
        break;
      case 10: Panomira_SetDrawMode(handle, r.Small(5)); break;
      // Reached only by 11; unlike the first Init, the sizes here are unrestricted.
      default:
        Panomira_Init(handle, static_cast<unsigned>(r.I32()), static_cast<unsigned>(r.I32()));
        break;
    }
    // The recorder is static, so its calls would otherwise pile up across operations and inputs.
    recorder.calls.clear();
  }
  // Draws once more so that state left by the last operation is exercised before the handle is
  // destroyed.
  Frame(h);
  recorder.calls.clear();
  Panomira_Destroy(handle);
  return 0;
}
