#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "fisheye/FisheyeRenderer.h"

// A renderer without GL, set up for a 1000 x 1000 fisheye picture (centre 500, 500, radius
// 480) drawn into an 800 x 600 ROI.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(fisheye::FisheyeRenderer_Create(&r, FISHEYE_VERSION, fisheye::NullFisheyeGL()), 0);
        pixels.assign(1000 * 1000 * 4, 0);
    }
    void TearDown() override { fisheye::FisheyeRenderer_Destroy(&r); }

    // Everything but mount and type, in one call.
    int64_t SetUpGeometry(int w = 1000, int h = 1000, int cx = 500, int cy = 500, int radius = 480) {
        o.Flags = 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x40;
        o.InVPicture = {(uint32_t)w, (uint32_t)h, (uint32_t)w, 1, pixels.data()};
        o.OutVPicture = {800, 600, 800 * 4, 1, nullptr};
        o.OutRoi = {0, 0, 800, 600};
        o.FOVCenter = {cx, cy};
        o.FOVRadius = radius;
        return Apply();
    }
    int64_t Apply() { return fisheye::FisheyeRenderer_SetOptions(r, &o); }
    int64_t Set(uint32_t flags) {
        o.Flags = flags;
        return Apply();
    }
    // Mount and type, then one more call so they count for readiness.
    void MountAndType(int mount, int type) {
        o.MountType = mount;
        o.RenderType = type;
        ASSERT_EQ(Set(0x80 | 0x100), 0);
        ASSERT_EQ(Set(0), 0);
    }

    fisheye::FisheyeRenderer* r = nullptr;
    fisheye::FisheyeRenderOptions o;
    std::vector<unsigned char> pixels;
};
