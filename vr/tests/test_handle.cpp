// The handle's entry points without GL: tag checks, type changes, lens values, pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "HandleFixture.h"

namespace {

// Runs one table of calls twice, with a wrong tag and with null, and expects exactly one log line
// per call. The getters and the calls with their own null message are checked after the loop.
TEST(HandleCheck, NullAndUntaggedHandlesAreReportedAndIgnored) {
  VrLogCapture log;
  uint32_t fake[64] = {};  // a record whose first four bytes are not the tag
  VRHANDLE bad = fake;
  using Call = std::function<void(VRHANDLE)>;
  const std::pair<const char*, Call> calls[] = {
      {"SetType", [](VRHANDLE h) { Panomira_SetType(h, 0); }},
      {"Prepare", [](VRHANDLE h) { Panomira_Prepare(h); }},
      {"Init", [](VRHANDLE h) { Panomira_Init(h, 10, 10); }},
      {"SetMount", [](VRHANDLE h) { Panomira_SetMount(h, 1); }},
      {"SetShape", [](VRHANDLE h) { Panomira_SetShape(h, 7); }},
      {"SetFecParams", [](VRHANDLE h) { Panomira_SetFecParams(h, 1, 1, 1, 1, 1); }},
      {"PushYUVFrame", [](VRHANDLE h) { uint8_t p[6] = {}; Panomira_PushYUVFrame(h, p, 6, 2, 2); }},
      {"Drawself", [](VRHANDLE h) { Panomira_Drawself(h); }},
      {"TouchBegan", [](VRHANDLE h) { Panomira_TouchBegan(h, 1, 1); }},
      {"TouchMoved", [](VRHANDLE h) { Panomira_TouchMoved(h, 1, 1); }},
      {"TouchEnded", [](VRHANDLE h) { Panomira_TouchEnded(h, 1, 1); }},
      {"TouchFling", [](VRHANDLE h) { Panomira_TouchFling(h, 1, 1); }},
      {"Pinch", [](VRHANDLE h) { Panomira_Pinch(h, 2); }},
      {"AutoAdjust", [](VRHANDLE h) { Panomira_AutoAdjust(h); }},
      {"SetDrawMode", [](VRHANDLE h) { Panomira_SetDrawMode(h, 3); }},
      {"ResetView", [](VRHANDLE h) { Panomira_ResetView(h); }},
      {"SetViewAngles", [](VRHANDLE h) { Panomira_SetViewAngles(h, 0, 1, 2, 3, 4, 5); }},
      {"SetView", [](VRHANDLE h) { Panomira_SetView(h, 1, 2, 3, 4); }},
      {"SetViewAt", [](VRHANDLE h) { Panomira_SetViewAt(h, 1, 1, 2, 3, 4); }},
      {"Destroy", [](VRHANDLE h) { Panomira_Destroy(h); }},
  };
  for (const auto& [name, call] : calls) {
    // Cleared before each call, so that the count of 1 belongs to this call alone.
    log.Clear();
    call(bad);
    EXPECT_EQ(log.Count("Error VRHANDLE"), 1) << name;
    log.Clear();
    call(nullptr);
    // The longer text tells the null case from the wrong tag; both contain "Error VRHANDLE".
    EXPECT_EQ(log.Count("Error VRHANDLE, is NULL"), 1) << name;
  }
  for (uint32_t word : fake) EXPECT_EQ(word, 0u) << "nothing was written through the bad handle";
  // Starting at 5 makes a write visible: a refused GetSize returns null and leaves the outputs as
  // they were.
  int w = 5, h = 5;
  EXPECT_EQ(Panomira_GetSize(bad, &w, &h), nullptr);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(Panomira_GetShape(bad), -1);
  log.Clear();
  Panomira_SetType(nullptr, 1);
  EXPECT_TRUE(log.Has("Panomira_SetType() Error! handle is NULL!"));
  log.Clear();
  Panomira_DisplayRect(nullptr, 0, 0, 1, 1, 8, 8);
  EXPECT_TRUE(log.Has("Panomira_DisplayRect Error, handle is NULL!"));
  Panomira_Create(nullptr);  // no handle to store: nothing is made
}

TEST_F(HandleTest, CreateMakesThe180ModelWithSixSubViews) {
  EXPECT_TRUE(log_.Has("Panomira Version : 1.1.0"));
  EXPECT_EQ(h_->tag, kPanomiraTag);
  EXPECT_EQ(h_->type, 1u);
  // Creation itself counts as the first type change; TypeChangeRules builds on this 1.
  EXPECT_EQ(h_->typeChangeCount, 1);
  EXPECT_EQ(h_->withSubViews, 1u);
  ASSERT_NE(h_->model, nullptr);
  EXPECT_NE(h_->model->setDrawMode, nullptr);
  for (int i = 0; i < kPanomiraSubViews; ++i) {
    ASSERT_NE(Sub(i), nullptr) << i;
    EXPECT_EQ(Sub(i)->index, i);
    EXPECT_EQ(Sub(i)->handle, handle_);
    EXPECT_EQ(Sub(i)->setLinkedView, nullptr) << "the 180 kind has no linked navigation";
  }
  EXPECT_EQ(Panomira_GetShape(handle_), 0);
}

// Each case differs from the type before it, since setting the current type again would change
// nothing.
TEST_F(HandleTest, ModelAndSubViewsFollowTheType) {
  struct Case {
    int type;
    int subViews;
    bool hasShape;
  } cases[] = {{0, 6, true}, {3, 1, false}, {20, 0, false}, {2, 1, false}, {7, 1, false}, {1, 6, true}};
  // Start from 20 so that the rule about the wide model does not refuse anything.
  Panomira_SetType(handle_, 20);
  // The count is cleared here and after each case. Without that, creation, 20 and 0 would bring it
  // to 3, and type 3 would then be refused from type 0.
  h_->typeChangeCount = 0;
  for (const auto& c : cases) {
    Panomira_SetType(handle_, c.type);
    ASSERT_EQ(h_->type, static_cast<uint32_t>(c.type));
    int n = 0;
    for (auto* sv : h_->subViews) n += sv != nullptr;
    EXPECT_EQ(n, c.subViews) << c.type;
    // Models without shapes answer with a negative number, so the sign alone tells whether the
    // type has them.
    EXPECT_EQ(Panomira_GetShape(handle_) >= 0, c.hasShape) << c.type;
    EXPECT_EQ(h_->verticesDirty, 1);
    EXPECT_EQ(h_->selectedSubView, 0);
    h_->typeChangeCount = 0;
  }
}

TEST_F(HandleTest, TypeChangeRules) {
  // The current type changes nothing, not even the count.
  Panomira_SetType(handle_, 1);
  EXPECT_EQ(h_->typeChangeCount, 1);

  // After creation (type 1) and two more accepted changes, the wide type is refused from the
  // panorama kinds, while 0 or 20 still go through.
  Panomira_SetType(handle_, 0);
  Panomira_SetType(handle_, 1);
  EXPECT_EQ(h_->typeChangeCount, 3);
  // Keeping the pointer shows that a refused change leaves the old model in place rather than
  // building a new one of the same type.
  PanomiraModelOps* before = h_->model;
  Panomira_SetType(handle_, 3);
  EXPECT_EQ(h_->type, 1u);
  EXPECT_EQ(h_->model, before);
  EXPECT_EQ(h_->typeChangeCount, 3);
  // Type 0 is still accepted at count 3, but it is a panorama kind too, so the wide type stays
  // refused. Only the step through 20 opens the way to 3.
  Panomira_SetType(handle_, 0);
  EXPECT_EQ(h_->type, 0u);
  Panomira_SetType(handle_, 3);
  EXPECT_EQ(h_->type, 0u);
  Panomira_SetType(handle_, 20);
  EXPECT_EQ(h_->type, 20u);
  Panomira_SetType(handle_, 3);
  EXPECT_EQ(h_->type, 3u) << "from the Original model the wide type is taken whatever the count";
}

TEST_F(HandleTest, TypeChangeForgetsDeviceLensValuesButKeepsThePictureSize) {
  Prepare(1, 320, 240);
  Panomira_SetFecParams(handle_, 30, 30, 28, 64, 64);
  EXPECT_TRUE(FishEyeConfig_isFecValid(&h_->lensConfig));
  // The device picture and the texture are both 64 wide, so the radius is not scaled: 28 * 64 / 64
  // = 28.
  EXPECT_EQ(FishEyeConfig_GetRadius(&h_->lensConfig), 28);
  Panomira_SetType(handle_, 0);
  EXPECT_FALSE(FishEyeConfig_isFecValid(&h_->lensConfig));
  EXPECT_EQ(FishEyeConfig_GetTextureWidth(&h_->lensConfig), 64) << "the last picture's size comes back";
  EXPECT_EQ(FishEyeConfig_GetCenterX(&h_->lensConfig), 32) << "the circle falls back to the texture centre";
  // Without device values the radius is half the texture side, 64 / 2 = 32, no longer the device's
  // 28.
  EXPECT_EQ(FishEyeConfig_GetRadius(&h_->lensConfig), 32);
  EXPECT_EQ(h_->model->viewWidth, 320) << "the new model gets the known size";
}

TEST_F(HandleTest, PicturesFillSlotZero) {
  Panomira_Init(handle_, 200, 100);
  EXPECT_EQ(h_->backingWidth, 200);
  EXPECT_EQ(h_->backingHeight, 100);
  EXPECT_EQ(h_->model->viewWidth, 200);
  auto pic = SolidI420(16, 8, 1, 2, 3);
  Panomira_PushYUVFrame(handle_, pic.data(), static_cast<int>(pic.size()), 16, 8);
  const TextureSlot& slot = h_->textureSlots[0];
  // The capacity follows from the picture size, not from the pushed length: 16 * 8 * 4 + 1024 =
  // 1536, while the I420 data takes 128 + 32 + 32 = 192 bytes.
  EXPECT_EQ(slot.capacity, 16 * 8 * 4 + 1024);
  EXPECT_EQ(slot.width, 16);
  EXPECT_EQ(slot.dirty, 1);
  EXPECT_EQ(slot.fixelFmt, kPanomiraI420);
  // Byte 128 is the first one after the 16 x 8 luma plane, so it holds the U value 2.
  EXPECT_EQ(slot.data[16 * 8], 2);
  EXPECT_EQ(h_->usingYUV, 1);
  EXPECT_EQ(FishEyeConfig_GetTextureWidth(&h_->lensConfig), 16);

  // A smaller picture reuses the buffer.
  const uint8_t* buffer = slot.data.get();
  auto small = SolidI420(8, 8, 1, 2, 3);
  Panomira_PushYUVFrame(handle_, small.data(), static_cast<int>(small.size()), 8, 8);
  // An 8 x 8 picture asks for 8 * 8 * 4 + 1024 = 1280 bytes, which the 1536 already there cover. A
  // new allocation here would leave the old pointer dangling.
  EXPECT_EQ(slot.data.get(), buffer);
  EXPECT_EQ(FishEyeConfig_GetTextureWidth(&h_->lensConfig), 8);
}

TEST_F(HandleTest, BadPicturesAreRefused) {
  // Longer than the slot can hold: the buffer is prepared, nothing is pending.
  std::vector<uint8_t> big(16 * 8 * 4 + 1025, 7);
  // The length is 1537, one byte over the capacity of 1536, so this checks the exact limit.
  Panomira_PushYUVFrame(handle_, big.data(), static_cast<int>(big.size()), 16, 8);
  EXPECT_TRUE(log_.Has("Texture Buffer is too small[1536 < 1537]!"));
  EXPECT_EQ(h_->textureSlots[0].dirty, 0);
  // The slot takes over a size only with an accepted picture, so the width is still 0 although the
  // buffer exists.
  EXPECT_EQ(h_->textureSlots[0].width, 0);

  // Each row breaks one rule. The negative sizes need their own check because -16 * -8 gives a
  // positive 128; 2^20 * 2^20 * 4 is 2^42, far beyond a 32-bit int.
  struct Case {
    int length, w, h;
    bool nullData;
  } cases[] = {{100, 16, 8, false},      // shorter than its planes
               {192, 0, 8, false},       // no width
               {192, -16, -8, false},    // negative sizes
               {192, 16, 8, true},       // no data
               {192, 1 << 20, 1 << 20, false}};  // buffer size would overflow
  // 192 bytes are just what a 16 x 8 I420 picture needs, so the rows with that length do not fail
  // for being short.
  std::vector<uint8_t> pic(192, 1);
  for (const auto& c : cases) {
    Panomira_PushYUVFrame(handle_, c.nullData ? nullptr : pic.data(), c.length, c.w, c.h);
    EXPECT_EQ(h_->textureSlots[0].dirty, 0) << c.w << "x" << c.h;
    // A refused picture must not reach the lens configuration either, or the circle would be
    // computed for a picture that is never shown.
    EXPECT_FALSE(FishEyeConfig_TextureUseful(&h_->lensConfig));
  }
}

TEST_F(HandleTest, ShapeMountAndDrawModeReachModelAndSubViews) {
  Prepare(1, 400, 300);
  // Cleared first, so that the 1 expected below can only come from SetShape.
  h_->verticesDirty = 0;
  Panomira_SetShape(handle_, 7);
  EXPECT_TRUE(log_.Has("Panomira_SetShape(7)"));
  EXPECT_EQ(Panomira_GetShape(handle_), 7);
  EXPECT_EQ(h_->verticesDirty, 1);
  // Each sub-view eases into its preset: view 2 looks at (35, -35) with zoom 15.
  for (int i = 0; i < 60; ++i)
    for (int v = 0; v < 4; ++v) Sub(v)->update(Sub(v));
  double tilt, pan, zoom;
  // View hands out tilt before pan, while Angles, used for the 360 kind, hands out pan before
  // tilt.
  View(2, &tilt, &pan, &zoom);
  EXPECT_EQ(tilt, 35);
  EXPECT_EQ(pan, -35);
  EXPECT_EQ(zoom, 15);

  // The same shape again still goes to every sub-view: view 2 returns to its preset.
  Panomira_TouchBegan(handle_, 10, 250);  // bottom-left: view 2
  EXPECT_EQ(h_->selectedSubView, 2);
  Panomira_TouchMoved(handle_, 50, 250);
  Frames(60, 2);
  View(2, &tilt, &pan, nullptr);
  // The drag must have moved the view off its preset, otherwise the return to -35 below would
  // prove nothing.
  EXPECT_NE(pan, -35);
  h_->verticesDirty = 0;
  Panomira_SetShape(handle_, 7);
  EXPECT_EQ(h_->verticesDirty, 0) << "the model did not change";
  Frames(60, 2);
  View(2, &tilt, &pan, nullptr);
  EXPECT_EQ(pan, -35);

  // Mounts go to the 360 model and its sub-views.
  Panomira_SetType(handle_, 0);
  Panomira_SetShape(handle_, 7);
  Panomira_SetMount(handle_, 1);
  EXPECT_EQ(h_->model->getMount(h_->model), 1);
  // Shape 7 was set just before the mount, so the 0 shows that SetMount also puts the layout back
  // to the single view.
  EXPECT_EQ(Panomira_GetShape(handle_), 0);
}

// Sizes and scales out of range leave the last good value in force.
TEST_F(HandleTest, ViewSizesAndScalesNoViewHasAreRefused) {
  Panomira_Init(handle_, 800, 600);
  // Here and in the next call one side is acceptable, which shows that a size is refused as a
  // whole and not stored by halves.
  Panomira_Init(handle_, 40000, 600);
  Panomira_Init(handle_, 800, 0xFFFFFFFFu);
  EXPECT_EQ(h_->backingWidth, 800);
  EXPECT_EQ(h_->backingHeight, 600);
  int w = 0, hgt = 0;
  EXPECT_EQ(Panomira_GetSize(handle_, &w, &hgt), handle_);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(hgt, 600);
  Panomira_SetScreenScale(2);
  for (int bad : {0, -1, 17, 1 << 30}) Panomira_SetScreenScale(bad);
  EXPECT_EQ(getScreenScale(), 2);
  // The scale belongs to no handle and outlives this test, so it is put back to 1 for the tests
  // that follow.
  Panomira_SetScreenScale(1);
}

TEST_F(HandleTest, DisplayRectAimsThe360ViewOnly) {
  Prepare(1, 400, 400);
  // x0 equals x1, so the rectangle has no width. It is reported as a point error even though type
  // 1 would not be supported either.
  Panomira_DisplayRect(handle_, 10, 10, 10, 20, 8192, 8192);
  EXPECT_TRUE(log_.Has("Panomira_DisplayRect, point info error!"));
  Panomira_DisplayRect(handle_, 10, 10, 20, 20, 8192, 8192);
  EXPECT_TRUE(log_.Has("current type is not support -> [1]!"));

  Panomira_SetType(handle_, 0);
  // A shape other than 0 is needed here, or the return to the sphere could not be seen.
  Panomira_SetShape(handle_, 5);
  Panomira_DisplayRect(handle_, 6000, 4000, 7000, 4192, 8192, 8192);
  EXPECT_EQ(Panomira_GetShape(handle_), 0) << "the sphere is shown first";

  // A rectangle straight right of the picture centre turns the view to pan 180 and tilts it
  // in proportion to the distance: maxTilt(fov) at the picture corner.
  Sub(0)->setLinkedView(Sub(0), 90, 0, 40, 0);
  // Sent again now that the view starts from known angles: pan 90, tilt 0, fov 40.
  Panomira_DisplayRect(handle_, 6000, 4000, 7000, 4192, 8192, 8192);
  Frames(60);
  double pan, tilt;
  Angles(0, &pan, &tilt, nullptr);
  EXPECT_EQ(pan, 180);
  // The rectangle's centre is (6500, 4096), 2404 right of the picture centre. The corner lies 4096
  // * sqrt(2), about 5793, away and stands for maxTilt(40) = 50, so the tilt is 2404 * 50 / 5793,
  // about 20.75.
  EXPECT_NEAR(tilt, 2404 * 50 / std::sqrt(2.0 * 4096 * 4096), 1e-9);
  EXPECT_TRUE(log_.Has("Panomira_DisplayRect(x0: 6000, y0: 4000, x1: 7000, y1: 4192, w: 8192, h:8192)"));
}

}  // namespace
