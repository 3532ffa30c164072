// Drawing on a pbuffer through Mesa's software GL, with the pixels read back.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "PixelCompare.h"
#include "../tools/FisheyePicture.h"
#include "VrTestSupport.h"
#include "media/gl/COffscreenGL.h"
#include "vr/Panomira.h"
#include "vr/PanomiraHandle.h"
#include "vr/PanomiraModel.h"

namespace {

struct Rgb {
  int r, g, b;
};

// The conversion the fragment shader must make (video range).
Rgb Expected(int y, int u, int v) {
  double Y = y / 255.0, U = u / 255.0 - 0.5, V = v / 255.0 - 0.5;
  double yy = 1.1643 * (Y - 0.0625);
  double r = yy + 1.5958 * V, g = yy - 0.39173 * U - 0.81290 * V, b = yy + 2.017 * U;
  auto c = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
  return {c(r), c(g), c(b)};
}

void ExpectPixel(const std::array<uint8_t, 4>& px, Rgb want, int tolerance, const char* what) {
  EXPECT_NEAR(px[0], want.r, tolerance) << what;
  EXPECT_NEAR(px[1], want.g, tolerance) << what;
  EXPECT_NEAR(px[2], want.b, tolerance) << what;
}

bool IsBlack(const std::array<uint8_t, 4>& px) { return px[0] < 8 && px[1] < 8 && px[2] < 8; }

class GlTest : public ::testing::Test {
 protected:
  void Open(int w, int h, int type) {
    gl_.reset();  // the old scope restores its own binding: end it before the new one starts
    gl_ = std::make_unique<XGL::COffscreenGL>(w, h);
    ASSERT_TRUE(gl_->Ok());
    Panomira_Create(&handle_);
    h_ = static_cast<PanomiraHandle*>(handle_);
    Panomira_Prepare(handle_);
    Panomira_SetType(handle_, type);
    Panomira_Init(handle_, static_cast<unsigned>(w), static_cast<unsigned>(h));
    Panomira_SetScreenScale(1);
    Panomira_SetMount(handle_, 0);
  }
  void TearDown() override {
    if (handle_) Panomira_Destroy(handle_);
    gl_.reset();
  }
  void Push(const std::vector<uint8_t>& pic, int w, int h) {
    Panomira_PushYUVFrame(handle_, pic.data(), static_cast<int>(pic.size()), w, h);
  }

  VrLogCapture log_;
  std::unique_ptr<XGL::COffscreenGL> gl_;
  VRHANDLE handle_ = nullptr;
  PanomiraHandle* h_ = nullptr;
};

TEST_F(GlTest, NoPictureYetLeavesTheBlackClearColour) {
  Open(32, 32, 2);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  Panomira_Drawself(handle_);
  EXPECT_TRUE(log_.Has("texture not useful 1"));
  glFinish();
  EXPECT_TRUE(IsBlack(gl_->Pixel(16, 16)));
  EXPECT_TRUE(IsBlack(gl_->Pixel(0, 0)));
}

TEST_F(GlTest, PictureIsConvertedFromVideoRange) {
  Open(64, 64, 2);
  const struct {
    int y, u, v;
  } cases[] = {{150, 100, 180}, {235, 128, 128}, {16, 128, 128}, {90, 200, 60}};
  for (const auto& c : cases) {
    Push(SolidI420(64, 64, static_cast<uint8_t>(c.y), static_cast<uint8_t>(c.u), static_cast<uint8_t>(c.v)), 64, 64);
    Panomira_Drawself(handle_);
    glFinish();
    ExpectPixel(gl_->Pixel(32, 32), Expected(c.y, c.u, c.v), 3, "video range");
  }
}

TEST_F(GlTest, AspectRatioIsTheIntegerQuotient) {
  Open(32, 32, 2);
  const struct {
    int w, h;
    double ratio;
  } cases[] = {{2592, 1944, 1}, {1280, 360, 3}, {64, 64, 1}, {32, 64, 1}};
  for (const auto& c : cases) {
    Push(SolidI420(c.w, c.h, 100, 128, 128), c.w, c.h);
    Panomira_Drawself(handle_);
    EXPECT_EQ(h_->aspectRatio, c.ratio) << c.w << "x" << c.h;
  }
}

TEST_F(GlTest, TooTallPictureKeepsThePreviousTextures) {
  Open(32, 32, 2);
  Push(SolidI420(32, 32, 200, 128, 128), 32, 32);
  Panomira_Drawself(handle_);
  glFinish();
  const auto before = gl_->Pixel(16, 16);
  ASSERT_FALSE(IsBlack(before));
  // Pretend the GL has a small limit so that a too-tall picture keeps nearly the same shape.
  h_->maxTextureSize = 32;
  const int tall = 34;
  Push(SolidI420(32, tall, 30, 128, 128), 32, tall);
  Panomira_Drawself(handle_);
  glFinish();
  EXPECT_TRUE(log_.Has("Height (" + std::to_string(tall) + ") exceeds the maximum allowed texture size (" +
                       std::to_string(h_->maxTextureSize) + ")"));
  const auto after = gl_->Pixel(16, 16);
  EXPECT_NEAR(after[0], before[0], 2);
}

TEST_F(GlTest, FragmentsOutsideThePictureAreBlackNotEdgeTexels) {
  Open(64, 64, 2);
  Push(SolidI420(16, 16, 200, 128, 128), 16, 16);
  Panomira_Drawself(handle_);
  // A full-view quad whose texture coordinates run from -0.5 to 1.5.
  glUseProgram(h_->program);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  glUniformMatrix4fv(static_cast<GLint>(h_->mvpUniform), 1, GL_FALSE, identity);
  glViewport(0, 0, 64, 64);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const float pos[] = {-1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f};
  const float tex[] = {-0.5f, 1.5f, 1.5f, 1.5f, -0.5f, -0.5f, 1.5f, -0.5f};
  glVertexAttribPointer(h_->positionAttrib, 3, GL_FLOAT, GL_FALSE, 0, pos);
  glVertexAttribPointer(h_->texCoordAttrib, 2, GL_FLOAT, GL_FALSE, 0, tex);
  glEnableVertexAttribArray(h_->positionAttrib);
  glEnableVertexAttribArray(h_->texCoordAttrib);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glFinish();
  EXPECT_FALSE(IsBlack(gl_->Pixel(32, 32))) << "inside the picture";
  EXPECT_TRUE(IsBlack(gl_->Pixel(4, 32))) << "left of it";
  EXPECT_TRUE(IsBlack(gl_->Pixel(32, 60))) << "below it";
  EXPECT_TRUE(IsBlack(gl_->Pixel(60, 4))) << "beyond the corner";
}

TEST_F(GlTest, GridTypeDrawsOnlyTheTopLeftCell) {
  Open(90, 90, 20);
  Push(SolidI420(32, 32, 200, 128, 128), 32, 32);
  Panomira_Drawself(handle_);
  glFinish();
  EXPECT_FALSE(IsBlack(gl_->Pixel(15, 15)));
  for (auto [x, y] : {std::pair{45, 15}, std::pair{75, 15}, std::pair{15, 45}, std::pair{45, 45}, std::pair{75, 75}})
    EXPECT_TRUE(IsBlack(gl_->Pixel(x, y))) << x << "," << y;
}

TEST_F(GlTest, EveryTypeShowsThePicture) {
  for (int type : {0, 1, 3, 2}) {
    SCOPED_TRACE(type);
    Open(96, 96, type);
    Push(SolidI420(128, 128, 180, 90, 160), 128, 128);
    for (int i = 0; i < 3; ++i) Panomira_Drawself(handle_);
    glFinish();
    EXPECT_FALSE(IsBlack(gl_->Pixel(48, 48)));
    Panomira_Destroy(handle_);
    handle_ = nullptr;
  }
}

TEST_F(GlTest, NearSideOfTheCylinderHidesTheFarSide) {
  // The far side of the 180 cylinder samples outside the picture (black); without a depth
  // buffer it would be drawn over the near side.
  Open(480, 320, 1);
  // Bright inside the image circle, black outside it as a fisheye picture is.
  auto pic = SolidI420(1024, 1024, 200, 128, 128);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x)
      if ((x - 512) * (x - 512) + (y - 512) * (y - 512) > 500 * 500) pic[static_cast<size_t>(y) * 1024 + x] = 16;
  Push(pic, 1024, 1024);
  Panomira_SetShape(handle_, 3);
  for (int i = 0; i < 3; ++i) Panomira_Drawself(handle_);
  glFinish();
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  EXPECT_GT(depthBits, 0);
  for (int y : {160, 180, 200}) EXPECT_FALSE(IsBlack(gl_->Pixel(240, y))) << y;
}

TEST_F(GlTest, SelectedSplitViewIsFramedInRed) {
  Open(100, 100, 0);
  Push(SolidI420(128, 128, 16, 128, 128), 128, 128);  // black picture
  Panomira_SetShape(handle_, 7);
  Panomira_Drawself(handle_);
  glFinish();
  // The left edge of view 0's frame runs down column 0 of the top half.
  bool red = false;
  for (int x = 0; x < 2; ++x) {
    auto px = gl_->Pixel(x, 25);
    if (px[0] > 200 && px[1] < 60 && px[2] < 60) red = true;
  }
  EXPECT_TRUE(red);
  auto inside = gl_->Pixel(75, 75);
  EXPECT_LT(inside[0], 60) << "view 3 is not framed";
}

}  // namespace

namespace {
// The mapped frame against the direct one: at most a pixel in a thousand off by more than 12
// levels, under a level off on average.
void ExpectSameView(const std::vector<uint8_t>& direct, const std::vector<uint8_t>& mapped) {
  ASSERT_EQ(direct.size(), mapped.size());
  const int pixels = static_cast<int>(direct.size() / 4);
  const xstest::FrameDifference d = xstest::Compare(direct.data(), mapped.data(), direct.size(), 3, 12);
  EXPECT_LE(d.differing, pixels / 1000);
  EXPECT_LT(d.meanPixel, 1.0);
}

struct MapCase {
  int type, mount, shape;  // shape -1: the type's own
  bool moved;
  bool midDrag = false;  // read while one view is being dragged
};

std::string CaseName(const testing::TestParamInfo<MapCase>& info) {
  const MapCase& c = info.param;
  std::string name = "type" + std::to_string(c.type) + "_mount" + std::to_string(c.mount) + "_shape" +
                     (c.shape < 0 ? std::string("own") : std::to_string(c.shape));
  if (c.moved) name += "_dragged";
  if (c.midDrag) name += "_whileDragged";
  return name;
}

// The fisheye picture every run shows (made once: it costs more than a frame to make).
const std::vector<uint8_t>& Picture(int w, int h) {
  static std::vector<uint8_t> small = MakeFisheyePicture(960, 540, 1), large = MakeFisheyePicture(1280, 960, 1);
  return w == 960 && h == 540 ? small : large;
}

// Draws until the view holds still: two frames running without a morph step and with the
// views of the frame before (the first of them makes the map, the second looks it up, as the
// mapping pass decides), the morphs of a type or shape ended; at most 25 frames. The count goes
// to *frames; a count already there is drawn as it is (the same run drawn another way, which
// must be at the same point of its morphs). The views are what the mapping pass keeps, so the
// first run of a case must draw through it.
void Settle(VRHANDLE handle, int* frames) {
  if (*frames >= 0) {
    for (int i = 0; i < *frames; ++i) Panomira_Drawself(handle);
    return;
  }
  const auto* state = static_cast<const PanomiraHandle*>(handle);
  std::vector<std::vector<double>> last;
  int n = 0;
  for (int quiet = 0; n < 25 && quiet < 2;) {
    PanomiraModelOps* m = state->model;
    const bool changing = !m || state->verticesDirty || (m->isAnimating && m->isAnimating(m));
    Panomira_Drawself(handle);
    ++n;
    quiet = n > 1 && !changing && state->mapLastParts == last ? quiet + 1 : 0;
    last = state->mapLastParts;
  }
  *frames = n;
}

// One run of a view: settled (morphs end), then optionally dragged and drawn while it eases.
// usedMap: whether the last frame came from the mapping texture (every view of it);
// partsLookedUp: how many of its views did.
// The runs of a suite share a context (each run makes its own view and lets it go, as the
// screens do): making one costs more than a run.
std::vector<uint8_t> RunView(XGL::COffscreenGL& gl, const MapCase& c, bool mapped, int* frames,
                             bool* usedMap = nullptr, int* partsLookedUp = nullptr) {
  const int w = gl.Width(), h = gl.Height();
  VrMapPass_SetEnabled(mapped);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  VRHANDLE handle = nullptr;
  Panomira_Create(&handle);
  Panomira_Prepare(handle);
  Panomira_SetType(handle, c.type);
  Panomira_Init(handle, w, h);
  Panomira_SetScreenScale(1);
  Panomira_SetMount(handle, c.mount);
  if (c.shape >= 0) Panomira_SetShape(handle, c.shape);
  const std::vector<uint8_t>& pic = Picture(960, 540);
  Panomira_PushYUVFrame(handle, pic.data(), static_cast<int>(pic.size()), 960, 540);
  Settle(handle, frames);
  const float k = w / 400.0f;  // the touches as on a view 400 wide
  if (c.moved) {
    Panomira_TouchBegan(handle, 200 * k, 120 * k);
    Panomira_Drawself(handle);
    Panomira_TouchMoved(handle, 230 * k, 135 * k);
    Panomira_Drawself(handle);
    Panomira_TouchMoved(handle, 260 * k, 140 * k);
    Panomira_Drawself(handle);
    Panomira_TouchEnded(handle, 260 * k, 140 * k);
    for (int i = 0; i < 3; ++i) Panomira_Drawself(handle);
  }
  if (c.midDrag) {
    Panomira_TouchBegan(handle, 60 * k, 50 * k);
    for (int i = 1; i <= 3; ++i) {
      Panomira_TouchMoved(handle, (60.0f + 30 * i) * k, (50.0f + 10 * i) * k);
      Panomira_Drawself(handle);
    }
  }
  glFinish();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The mapping pass must have run (its programs linked): falling back to the direct
  // drawing would match it trivially.
  const auto* state = static_cast<const PanomiraHandle*>(handle);
  if (mapped) {
    EXPECT_EQ(state->mapBroken, 0);
  }
  if (usedMap) *usedMap = state->mapValid != 0 && state->mapParts == state->mapLastParts;
  if (partsLookedUp) {
    *partsLookedUp = 0;
    for (size_t i = 0; i < state->mapParts.size() && i < state->mapLastParts.size(); ++i)
      *partsLookedUp += state->mapValid && state->mapParts[i] == state->mapLastParts[i];
  }
  std::vector<uint8_t> out = gl.Read();
  Panomira_Destroy(handle);
  VrMapPass_SetEnabled(true);
  return out;
}

// One context for all the cases of a suite. Small: what the cases compare does not depend on
// the size (touches are scaled to it), and each pixel costs on a software GL.
class SharedGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gl_ = new XGL::COffscreenGL(200, 120); }
  static void TearDownTestSuite() {
    delete gl_;
    gl_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(gl_ && gl_->Ok()); }

  static XGL::COffscreenGL* gl_;
  VrLogCapture quiet_;
};
XGL::COffscreenGL* SharedGl::gl_ = nullptr;

class GlMapPass : public SharedGl, public ::testing::WithParamInterface<MapCase> {};

// Every type, mount and shape, still and dragged.
std::vector<MapCase> MapCases() {
  std::vector<MapCase> cases;
  for (int shape = 0; shape <= 9; ++shape) cases.push_back({0, 0, shape, false});
  for (int shape : {0, 5}) cases.push_back({0, 1, shape, false});
  for (int mount : {2, 3}) cases.push_back({0, mount, 0, false});
  for (int shape : {0, 3, 5, 7, 10}) cases.push_back({1, 0, shape, false});
  cases.push_back({3, 0, -1, false});
  cases.push_back({2, 0, -1, false});
  const size_t still = cases.size();
  for (size_t i = 0; i < still; ++i) {
    MapCase m = cases[i];
    m.moved = true;
    cases.push_back(m);
  }
  // Split layouts read while one view is dragged: the others come from the map, that one is
  // drawn directly (the 180 four views animate every view, so all are drawn directly).
  for (int shape : {8, 9}) cases.push_back({0, 0, shape, false, true});
  for (int shape : {7, 10}) cases.push_back({1, 0, shape, false, true});
  return cases;
}
}  // namespace

// The mapping texture against the meshes drawn directly; both kinds of map: float coordinates
// (where the GL renders into float textures) and bytes.
TEST_P(GlMapPass, MappedDrawingMatchesTheDirectOne) {
  const MapCase& c = GetParam();
  int frames = -1;
  std::vector<uint8_t> mapped[2];  // float map, byte map
  bool usedMap[2] = {false, false};
  int partsLookedUp[2] = {0, 0};
  for (int floats : {1, 0}) {
    VrMapPass_SetFloatMap(floats);
    mapped[floats] = RunView(*gl_, c, true, &frames, &usedMap[floats], &partsLookedUp[floats]);
    VrMapPass_SetFloatMap(true);
  }
  const std::vector<uint8_t> direct = RunView(*gl_, c, false, &frames);
  for (int floats : {1, 0}) {
    SCOPED_TRACE(floats ? "float map" : "byte map");
    // The dense models held still: the mapping texture drew them.
    if (!c.moved && !c.midDrag && ((c.type == 1 && c.shape == 0) || (c.type == 0 && c.shape == 8))) {
      EXPECT_TRUE(usedMap[floats]);
    }
    // Six views, one dragged (and what follows it): most still come from the map.
    if (c.midDrag && c.type == 0 && c.shape == 8) {
      EXPECT_GE(partsLookedUp[floats], 4);
    }
    ExpectSameView(direct, mapped[floats]);
  }
}
INSTANTIATE_TEST_SUITE_P(Views, GlMapPass, ::testing::ValuesIn(MapCases()), CaseName);

// A width whose two thirds round up (404: the large view is 269 wide, the small ones start at
// 268): the large view and the right-hand column share a column of pixels, where the depth
// test decides between them. The views are still mapped one by one, the shared column drawn
// again directly: the picture is the direct one, still and with one view dragged.
TEST(GlMapPassWidth, SixViewsThatShareAColumnAreStillMappedOneByOne) {
  VrLogCapture quiet;
  XGL::COffscreenGL gl(404, 240);
  ASSERT_TRUE(gl.Ok());
  for (const MapCase& c : {MapCase{0, 0, 8, false}, MapCase{0, 0, 8, false, true}}) {
    SCOPED_TRACE(c.midDrag ? "while dragged" : "still");
    int partsLookedUp = 0, frames = -1;
    const std::vector<uint8_t> mapped = RunView(gl, c, true, &frames, nullptr, &partsLookedUp),
                               direct = RunView(gl, c, false, &frames);
    EXPECT_GE(partsLookedUp, c.midDrag ? 4 : 6);
    ExpectSameView(direct, mapped);
    // The shared column itself, byte for byte, over the large view's rows (top row first):
    // drawn directly again, it is the direct picture's.
    int off = 0;
    for (int y = 0; y < 160; ++y)
      for (int ch = 0; ch < 3; ++ch) {
        const size_t at = (static_cast<size_t>(y) * 404 + 268) * 4 + ch;
        off += direct[at] != mapped[at];
      }
    EXPECT_EQ(off, 0);
  }
}

// Triangles beyond the clip volume are left out of the meshes drawn directly: the picture
// must be the very same, byte for byte, as with every triangle given to the GL (split layouts
// draw the whole sphere into each view; a dragged view is drawn directly; the 180 four views
// animate every view).
class GlCulling : public SharedGl, public ::testing::WithParamInterface<MapCase> {};

TEST_P(GlCulling, LeavingOutTrianglesBeyondTheViewChangesNoPixel) {
  const MapCase& c = GetParam();
  int frames = -1;
  VrMapPass_SetCulling(false);
  const std::vector<uint8_t> all = RunView(*gl_, c, true, &frames);
  VrMapPass_SetCulling(true);
  const std::vector<uint8_t> culled = RunView(*gl_, c, true, &frames);
  ASSERT_EQ(all.size(), culled.size());
  const xstest::FrameDifference d = xstest::Compare(all.data(), culled.data(), all.size(), 3, 0);
  EXPECT_GT(d.litFirst, static_cast<int>(all.size() / 4 / 10));
  EXPECT_EQ(d.differing, 0);
}
INSTANTIATE_TEST_SUITE_P(Views, GlCulling,
                         ::testing::Values(MapCase{1, 0, 0, true}, MapCase{1, 0, 7, false}, MapCase{1, 0, 10, true},
                                           MapCase{0, 0, 8, false, true}, MapCase{0, 0, 9, false, true},
                                           MapCase{0, 0, 0, true}, MapCase{0, 1, 5, true}, MapCase{0, 2, 0, true}),
                         CaseName);

namespace {
// A view drawn before and after the picture's size changes (the lens configuration and with
// it the vertex set are made anew, possibly where the old set was): the frames after the
// change, mapped, against the same frames drawn directly. frames: as Settle's, one per size.
std::vector<uint8_t> RunResized(XGL::COffscreenGL& gl, const MapCase& c, bool mapped, int frames[2]) {
  const int w = gl.Width(), h = gl.Height();
  VrMapPass_SetEnabled(mapped);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  VRHANDLE handle = nullptr;
  Panomira_Create(&handle);
  Panomira_Prepare(handle);
  Panomira_SetType(handle, c.type);
  Panomira_Init(handle, w, h);
  Panomira_SetScreenScale(1);
  Panomira_SetMount(handle, c.mount);
  if (c.shape >= 0) Panomira_SetShape(handle, c.shape);
  int i = 0;
  for (const auto& size : {std::pair<int, int>{960, 540}, std::pair<int, int>{1280, 960}}) {
    const std::vector<uint8_t>& pic = Picture(size.first, size.second);
    Panomira_PushYUVFrame(handle, pic.data(), static_cast<int>(pic.size()), size.first, size.second);
    Settle(handle, &frames[i++]);
  }
  glFinish();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  if (mapped) {
    const auto* state = static_cast<const PanomiraHandle*>(handle);
    EXPECT_TRUE(state->mapValid != 0 && state->mapParts == state->mapLastParts);  // looked up
  }
  std::vector<uint8_t> out = gl.Read();
  Panomira_Destroy(handle);
  VrMapPass_SetEnabled(true);
  return out;
}

class GlResize : public SharedGl, public ::testing::WithParamInterface<MapCase> {};
}  // namespace

TEST_P(GlResize, MappedDrawingFollowsANewPictureSize) {
  int frames[2] = {-1, -1};
  const std::vector<uint8_t> mapped = RunResized(*gl_, GetParam(), true, frames),
                             direct = RunResized(*gl_, GetParam(), false, frames);
  ExpectSameView(direct, mapped);
}
INSTANTIATE_TEST_SUITE_P(Views, GlResize, ::testing::Values(MapCase{1, 0, 0, false}, MapCase{0, 0, 8, false}),
                         CaseName);
