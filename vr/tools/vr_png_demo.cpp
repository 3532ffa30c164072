// Headless demonstration of the VR display library: one handle on an off-screen GL view,
// a synthetic fisheye picture, and one PNG per display type (and a few shapes).
//
//     vr_png_demo [output-folder] [frames]   (defaults: the current folder, 40 frames)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FisheyePicture.h"
#include "media/gl/COffscreenGL.h"
#include "vr/Panomira.h"
#include "vr/VrLog.h"

namespace {
void quiet(const char*, void*) {}

struct Shot {
  const char* name;
  int type;
  int shape;  // -1: leave as it is
};
}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
  VrLog_SetSink(&quiet, nullptr);
  const int w = 480, h = 320;
  XGL::COffscreenGL gl(w, h);
  if (!gl.Ok()) {
    std::fprintf(stderr, "no off-screen GL context\n");
    return 1;
  }
  const auto picture = MakeFisheyePicture(1024, 1024);
  const Shot shots[] = {
      {"vr_type1_180_disc", 1, 0},     {"vr_type1_180_panorama", 1, 5}, {"vr_type1_180_cylinder", 1, 3},
      {"vr_type1_180_four", 1, 7},     {"vr_type0_360_ball", 0, 0},     {"vr_type0_360_strip", 0, 5},
      {"vr_type0_360_four", 0, 7},     {"vr_type0_360_large_small", 0, 8}, {"vr_type0_360_band", 0, 9},
      {"vr_type3_wide", 3, -1},        {"vr_type20_grid", 20, -1},      {"vr_type2_original", 2, -1},
  };
  int failures = 0;
  for (const Shot& s : shots) {
    VRHANDLE handle = nullptr;
    Panomira_Create(&handle);
    Panomira_Prepare(handle);
    Panomira_SetType(handle, s.type);
    Panomira_Init(handle, w, h);
    Panomira_SetScreenScale(1);
    Panomira_SetMount(handle, 0);
    if (s.shape >= 0) Panomira_SetShape(handle, s.shape);
    // Enough frames for morphs and eased cameras to settle; the picture is uploaded once.
    Panomira_PushYUVFrame(handle, picture.data(), static_cast<int>(picture.size()), 1024, 1024);
    for (int frame = 0; frame < frames; ++frame) Panomira_Drawself(handle);
    const std::string path = folder + "/" + s.name + ".png";
    if (gl.SavePNG(path.c_str()) != 0) {
      std::fprintf(stderr, "could not write %s\n", path.c_str());
      ++failures;
    } else {
      std::printf("%s\n", path.c_str());
    }
    Panomira_Destroy(handle);
  }
  return failures ? 1 : 0;
}
