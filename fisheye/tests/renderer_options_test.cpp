/*
 * Drives the option calls of the renderer and of the handle layer above it, without any real GL,
 * and compares return codes, values written back and stored state. In the renderer tests the
 * fixture's option struct is kept between calls, and the flags of each call select the fields that
 * take effect. The handle tests send their own struct through Fisheye_SetOption, which checks it,
 * translates it and passes it on to the renderer. Both layers share one order rule: drawing is
 * refused until a further call has reached the renderer after the one that completed the options.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "fisheye/FisheyeHandle.h"
#include "renderer_fixture.h"

using namespace fisheye;

// The low byte must be '3' and the second at most '1'; the upper two bytes play no part.
TEST(RendererCreate, VersionTest) {
    // In ASCII 0x33 is '3' and 0x31 is '1'. So 0x37303033 passes with '0' as its second byte,
    // 0x37313233 fails with '2' there, and 0x37313134 fails because its low byte is '4'.
    struct { uint32_t version; int64_t want; } cases[] = {
        {0x37313133, 0}, {0x00003133, 0}, {0x37303033, 0}, {0x37323133, 0}, {0xFFFF3133, 0},
        {0x37313233, FISHEYE_E_VERSION}, {0x00003233, FISHEYE_E_VERSION},
        {0x37313134, FISHEYE_E_VERSION}, {0, FISHEYE_E_VERSION}};
    for (auto& c : cases) {
        FisheyeRenderer* r = nullptr;
        EXPECT_EQ(FisheyeRenderer_Create(&r, c.version, NullFisheyeGL()), c.want) << std::hex << c.version;
        EXPECT_EQ(r != nullptr, c.want == 0);
        if (r) FisheyeRenderer_Destroy(&r);
        // Holds on both paths: a refused creation leaves no renderer, and Destroy takes the
        // address of the pointer so that it can clear it.
        EXPECT_EQ(r, nullptr);
    }
    EXPECT_EQ(FisheyeRenderer_Create(nullptr, FISHEYE_VERSION, NullFisheyeGL()), FISHEYE_E_INVALID_ARG);
    EXPECT_EQ(FisheyeRenderer_Destroy(nullptr), FISHEYE_E_INVALID_ARG);
    // A missing pointer argument and a pointer to an empty handle are different errors, so callers
    // can tell them apart.
    FisheyeRenderer* none = nullptr;
    EXPECT_EQ(FisheyeRenderer_Destroy(&none), FISHEYE_E_NULL_HANDLE);
}

TEST_F(RendererTest, DefaultsAfterCreation) {
    EXPECT_EQ(r->type, 1);
    EXPECT_EQ(r->zoomPercent, 100);
    EXPECT_EQ(r->zoomA, 1.0f);
    EXPECT_EQ(r->zoomB, 1.0f);
    EXPECT_EQ(r->s, 1.0f);
    // Creation alone gives usable zoom and type defaults but no picture, ROI or lens geometry, so
    // both the check and the drawing call refuse.
    EXPECT_EQ(FisheyeRenderer_CheckReady(r), FISHEYE_E_NOT_READY);
    EXPECT_EQ(FisheyeRenderer_Draw(r), FISHEYE_E_NOT_READY);
    EXPECT_EQ(FisheyeRenderer_CheckReady(nullptr), FISHEYE_E_NULL_HANDLE);
}

TEST_F(RendererTest, ZoomValuesAreClampedAndWrittenBack) {
    ASSERT_EQ(SetUpGeometry(), 0);
    MountAndType(1, 1);
    // Values out of range are pulled to the nearest limit instead of being refused: 50 to 1200 for
    // the percent, 1 to 12 for ZoomA and 0.5 to 12 for ZoomB. The rows share one renderer, so the
    // percent of 250 from the third row must survive the later rows, which put 0 in the field but
    // do not send its flag.
    struct { uint32_t flag; int percent; float a, b; int wantPercent; float wantA, wantB; } cases[] = {
        {0x2000, 2000, 0, 0, 1200, 1, 1},
        {0x2000, 10, 0, 0, 50, 1, 1},
        {0x2000, 250, 0, 0, 250, 1, 1},
        {0x10000, 0, 40.0f, 0, 250, 12, 1},
        {0x10000, 0, 0.3f, 0, 250, 1, 1},
        {0x20000, 0, 0, 0.2f, 250, 1, 0.5f},
        {0x20000, 0, 0, 13.0f, 250, 1, 12},
    };
    for (auto& c : cases) {
        o.ZoomPercent = c.percent;
        o.ZoomA = c.a;
        o.ZoomB = c.b;
        ASSERT_EQ(Set(c.flag), 0);
        // The option struct is both input and output. Only the field whose flag was sent is
        // compared, since the others still hold the row's raw input.
        if (c.flag == 0x2000) {
            EXPECT_EQ(o.ZoomPercent, c.wantPercent);
        }
        if (c.flag == 0x10000) {
            EXPECT_EQ(o.ZoomA, c.wantA);
        }
        if (c.flag == 0x20000) {
            EXPECT_EQ(o.ZoomB, c.wantB);
        }
        EXPECT_EQ(r->zoomPercent, c.wantPercent);
    }
    // The scale is the inverse of the zoom, here 100 / 250 = 0.4, and the ZoomA and ZoomB rows
    // before it leave it alone.
    EXPECT_FLOAT_EQ(r->s, 100.0f / 250);  // type 1 follows the percent only
}

TEST_F(RendererTest, TiltBoundsByMountAndType) {
    ASSERT_EQ(SetUpGeometry(), 0);
    struct { int mount, type; float tilt, want; } cases[] = {
        {1, 1, -30, 0},   // ceiling looks down only
        {1, 6, -30, -30}, // the bowl turns freely
        {2, 1, 30, 0},    // floor looks up only
        {2, 5, -20, -20},
        {0, 1, -30, -30},
        // Type 1 at 100 %: half the view is 45 degrees, less the one-pixel margin of a
        // 480-pixel lens (asin(1 / 432.2) = 0.13 degrees) and 0.05.
        {0, 1, 80, 44.8126f},
        {1, 7, -60, -60},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mount " << c.mount << " type " << c.type << " tilt " << c.tilt);
        MountAndType(c.mount, c.type);
        // Set again for every row because the previous call may have written a limited value back
        // into the struct.
        o.Tilt = c.tilt;
        ASSERT_EQ(Set(0x200), 0);
        EXPECT_NEAR(o.Tilt, c.want, 0.01);
        EXPECT_NEAR(r->tilt, c.want, 0.01);
    }
}

// A new radius is limited with the type the same call ends with: a view moving to a type
// without limits keeps its tilt, though the old type would have cut it at the new radius.
TEST_F(RendererTest, NewRadiusIsLimitedByTheTypeTheCallEndsWith) {
    ASSERT_EQ(SetUpGeometry(), 0);
    // The wall mount lets type 1 tilt both ways up to about 44.8 degrees at the full radius, so
    // the 40 set next is stored uncut.
    MountAndType(0, 1);
    o.Tilt = 40;
    ASSERT_EQ(Set(0x200), 0);
    ASSERT_NEAR(r->tilt, 40, 1e-4);
    o.FOVRadius = 2;  // type 1 would allow about 11 degrees here
    o.RenderType = 5;
    // Radius and type go in one call on purpose. If the limit were applied while the old type was
    // still in force, the tilt would already be cut and the new type could not bring it back.
    ASSERT_EQ(Set(0x40 | 0x100), 0);
    EXPECT_NEAR(r->tilt, 40, 1e-4);
    // Back in type 1 the same radius cuts it.
    o.RenderType = 1;
    ASSERT_EQ(Set(0x100), 0);
    // The one-pixel margin grows as the lens shrinks. Scaled from the 432.2 used for a 480-pixel
    // lens, a radius of 2 gives 1.8, and 45 - asin(1 / 1.8) - 0.05 is about 11.2 degrees.
    EXPECT_LT(r->tilt, 12);
}

TEST_F(RendererTest, WallMountPanoramaOffsetIsAlwaysZero) {
    ASSERT_EQ(SetUpGeometry(), 0);
    MountAndType(0, 2);
    // The call succeeds although the wall mount has no panorama offset: the value is replaced by 0
    // and written back, not refused.
    o.PanoramaOffset = 120;
    ASSERT_EQ(Set(0x1000), 0);
    EXPECT_EQ(o.PanoramaOffset, 0);
    MountAndType(1, 2);
    o.PanoramaOffset = -30;
    ASSERT_EQ(Set(0x1000), 0);
    // On the ceiling the offset is wrapped into one turn, so -30 comes back as -30 + 360 = 330.
    EXPECT_EQ(o.PanoramaOffset, 330);
}

TEST_F(RendererTest, MountChangeFlipsTheStoredSignNotTheReportedAngle) {
    ASSERT_EQ(SetUpGeometry(), 0);
    MountAndType(1, 1);
    o.Azimuth = 30;
    ASSERT_EQ(Set(0x800), 0);
    EXPECT_EQ(r->azimuth, 30);
    o.MountType = 2;
    ASSERT_EQ(Set(0x80), 0);
    // The floor mount stores the azimuth with the opposite sign, and GetView turns it back. Code
    // that reads the field directly must take the mount into account, while callers of GetView see
    // 30 before and after the change.
    EXPECT_EQ(r->azimuth, -30);
    FisheyeViewValues v;
    ASSERT_EQ(FisheyeRenderer_GetView(r, &v), 0);
    EXPECT_EQ(v.Azimuth, 30);
    EXPECT_EQ(FisheyeRenderer_GetView(r, nullptr), FISHEYE_E_INVALID_ARG);
    EXPECT_EQ(FisheyeRenderer_GetView(nullptr, &v), FISHEYE_E_NULL_HANDLE);
    // Back on the wall the azimuth goes (type 1 has none there).
    o.MountType = 0;
    ASSERT_EQ(Set(0x80), 0);
    ASSERT_EQ(FisheyeRenderer_GetView(r, &v), 0);
    EXPECT_EQ(v.Azimuth, 0);
}

TEST_F(RendererTest, BandGeometryOfAPanoramaBandInput) {
    ASSERT_EQ(SetUpGeometry(1536, 784, 768, 392, 380), 0);
    // Both band sizes here fit 2048 x (height - 16) / 1536: a height of 784 leaves 768 rows and
    // gives 1024, and a height of 400 leaves 384 and gives 512.
    EXPECT_EQ(r->bandD, 1024);
    MountAndType(1, 7);
    float lo = 0, hi = 0;
    ASSERT_EQ(FisheyeRenderer_QueryRange(r, 0x200, &lo, &hi), 0);
    EXPECT_EQ(lo, -90);
    EXPECT_EQ(hi, 90);
    EXPECT_EQ(r->bandOffset, 0);
    // A shorter band limits the tilt to the rows it has.
    ASSERT_EQ(SetUpGeometry(1536, 400, 768, 200, 190), 0);
    EXPECT_EQ(r->bandD, (2048 * 384) / 1536);
    ASSERT_EQ(FisheyeRenderer_QueryRange(r, 0x200, &lo, &hi), 0);
    EXPECT_EQ(lo, -90);
    // The lower limit stays at -90 and only the upper one moves, below 0 for this height, so a
    // level view is outside the range.
    EXPECT_LT(hi, 0);
}

TEST_F(RendererTest, RefusedValues) {
    ASSERT_EQ(SetUpGeometry(), 0);
    // Each row spoils one field and sends only the matching flag. Width 1 is refused along with 0,
    // as texture coordinates are measured in units of width - 1. The last two rows matter because
    // a comparison with NaN is false, so a plain clamp would let it through.
    struct { const char* what; uint32_t flags; void (*set)(FisheyeRenderOptions&); } cases[] = {
        {"ROI with Left = Right", 0x10, [](FisheyeRenderOptions& o) { o.OutRoi = {10, 0, 10, 100}; }},
        {"ROI upside down", 0x10, [](FisheyeRenderOptions& o) { o.OutRoi = {0, 100, 10, 50}; }},
        {"input width 0", 0x1, [](FisheyeRenderOptions& o) { o.InVPicture.Width = 0; }},
        {"input width 1", 0x1, [](FisheyeRenderOptions& o) { o.InVPicture.Width = 1; }},
        {"input too large", 0x1, [](FisheyeRenderOptions& o) { o.InVPicture.Width = 100000; }},
        {"null buffer", 0x2, [](FisheyeRenderOptions& o) { o.InVPicture.Buffer = nullptr; }},
        {"buffer format 2", 0x2, [](FisheyeRenderOptions& o) { o.InVPicture.Format = 2; }},
        {"output format 0", 0x4, [](FisheyeRenderOptions& o) { o.OutVPicture.Format = 0; }},
        {"centre at 0", 0x20, [](FisheyeRenderOptions& o) { o.FOVCenter = {0, 10}; }},
        {"radius 0", 0x40, [](FisheyeRenderOptions& o) { o.FOVRadius = 0; }},
        {"mount 3", 0x80, [](FisheyeRenderOptions& o) { o.MountType = 3; }},
        {"mount -1", 0x80, [](FisheyeRenderOptions& o) { o.MountType = -1; }},
        {"type 9", 0x100, [](FisheyeRenderOptions& o) { o.RenderType = 9; }},
        {"type -1", 0x100, [](FisheyeRenderOptions& o) { o.RenderType = -1; }},
        {"lens profile 9", 0x4000, [](FisheyeRenderOptions& o) { o.LensProfile = 9; }},
        {"lens profile -1", 0x4000, [](FisheyeRenderOptions& o) { o.LensProfile = -1; }},
        {"tilt not a number", 0x200, [](FisheyeRenderOptions& o) { o.Tilt = NAN; }},
        {"zoom infinite", 0x10000, [](FisheyeRenderOptions& o) { o.ZoomA = INFINITY; }},
    };
    for (auto& c : cases) {
        // The struct is kept between calls, so the good values are put back before the next row
        // spoils another field.
        FisheyeRenderOptions saved = o;
        c.set(o);
        EXPECT_EQ(Set(c.flags), FISHEYE_E_INVALID_ARG) << c.what;
        o = saved;
    }
    // The refused mounts and types must leave the renderer as it was, here still at its starting
    // type and mount.
    EXPECT_EQ(r->type, 1);
    EXPECT_EQ(r->mount, 0);
    EXPECT_EQ(FisheyeRenderer_SetOptions(nullptr, &o), FISHEYE_E_NULL_HANDLE);
    EXPECT_EQ(FisheyeRenderer_SetOptions(r, nullptr), FISHEYE_E_INVALID_ARG);
    o.LensProfile = 3;
    EXPECT_EQ(Set(0x4000), 0);
    // Option value 3 selects table 4: the option's numbering is one behind the internal one.
    EXPECT_EQ(r->proj.profile, 4);
}

TEST_F(RendererTest, RangeQueries) {
    ASSERT_EQ(SetUpGeometry(), 0);
    // The key is the flag of the option being asked about. A range of 0 to 0 means that this mount
    // and type leave the value no freedom. The range for 0x2000 is given as a factor, 0.5 to 12,
    // while the option itself takes a percentage from 50 to 1200.
    struct { int mount, type; uint32_t key; float lo, hi; } cases[] = {
        {0, 1, 0x800, 0, 0}, {0, 7, 0x800, 0, 360}, {1, 5, 0x800, 0, 360}, {1, 2, 0x800, 0, 0},
        {1, 2, 0x1000, 0, 360}, {0, 3, 0x1000, 0, 0}, {0, 1, 0x2000, 0.5f, 12}, {0, 5, 0x2000, 0, 0},
        {1, 7, 0x10000, 1, 12}, {1, 6, 0x20000, 0.5f, 12}, {1, 1, 0x400, 0, 0}, {1, 2, 0x200, 0, 0},
    };
    for (auto& c : cases) {
        MountAndType(c.mount, c.type);
        // Start values that no row expects, so an output left unwritten cannot pass for a limit of
        // 0.
        float lo = -7, hi = -7;
        ASSERT_EQ(FisheyeRenderer_QueryRange(r, c.key, &lo, &hi), 0);
        EXPECT_EQ(lo, c.lo) << c.mount << "/" << c.type << " key " << std::hex << c.key;
        EXPECT_EQ(hi, c.hi) << c.mount << "/" << c.type << " key " << std::hex << c.key;
    }
    MountAndType(1, 1);
    float lo, hi;
    ASSERT_EQ(FisheyeRenderer_QueryRange(r, 0x200, &lo, &hi), 0);
    EXPECT_EQ(lo, 0);
    // The same limit that cuts a tilt of 80 in the tilt test, so a caller can ask for the range
    // first and stay within it. The ceiling mount moves the lower end to 0.
    EXPECT_NEAR(hi, 44.8126, 0.01);
    MountAndType(0, 1);
    ASSERT_EQ(FisheyeRenderer_QueryRange(r, 0x400, &lo, &hi), 0);
    EXPECT_LT(lo, 0);
    EXPECT_NEAR(hi, -lo, 1e-6);
    // The lens profile can be set but has no range, and the query answers with a plain -1.
    EXPECT_EQ(FisheyeRenderer_QueryRange(r, 0x4000, &lo, &hi), -1);
    EXPECT_EQ(FisheyeRenderer_QueryRange(r, 0x200, nullptr, &hi), FISHEYE_E_INVALID_ARG);
}

TEST_F(RendererTest, AllInOneCallIsNotReadyUntilTheNextCall) {
    // The mount flag 0x80 is not sent, and readiness does not wait for it.
    o.Flags = 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x40 | 0x100;
    o.InVPicture = {1000, 1000, 1000, 1, pixels.data()};
    o.OutVPicture = {800, 600, 3200, 1, nullptr};
    o.OutRoi = {0, 0, 800, 600};
    o.FOVCenter = {500, 500};
    o.FOVRadius = 480;
    o.RenderType = 1;
    ASSERT_EQ(Apply(), 0);
    EXPECT_EQ(FisheyeRenderer_CheckReady(r), 0);  // the flags are all there...
    EXPECT_EQ(FisheyeRenderer_Draw(r), FISHEYE_E_NOT_READY);  // ...but readiness counts next call
    // A call with no flags is enough: the renderer takes the completed options into account at the
    // start of a new call, whatever it carries.
    ASSERT_EQ(Set(0), 0);
    EXPECT_EQ(FisheyeRenderer_Draw(r), 0);
}

TEST_F(RendererTest, BandTypesAreReadyWithoutCentreAndRadius) {
    // The centre flag 0x20 and the radius flag 0x40 are missing on purpose; type 7 gets by with
    // the picture, the output and the ROI.
    o.Flags = 0x1 | 0x2 | 0x4 | 0x10 | 0x100;
    o.InVPicture = {1536, 784, 1536, 1, pixels.data()};
    o.OutVPicture = {800, 600, 3200, 1, nullptr};
    o.OutRoi = {0, 0, 800, 600};
    o.RenderType = 7;
    ASSERT_EQ(Apply(), 0);
    ASSERT_EQ(Set(0), 0);
    EXPECT_EQ(FisheyeRenderer_Draw(r), 0);
    o.RenderType = 1;
    ASSERT_EQ(Set(0x100), 0);
    // Readiness depends on the current type, so switching a drawing renderer to type 1 stops it
    // until centre and radius are given.
    EXPECT_EQ(FisheyeRenderer_Draw(r), FISHEYE_E_NOT_READY);
}

TEST_F(RendererTest, ZoomScaleByType) {
    ASSERT_EQ(SetUpGeometry(), 0);
    // For type 5, ZoomA first moves q from 0 to 1 and only then shrinks the scale: 1.5 gives q =
    // 0.5 at scale 1, and 3 gives q = 1 with scale 1 / (3 - 1) = 0.5. Type 6 follows ZoomB, where
    // 4 gives 1 / (4 - 1). A q of -1 means that it is not checked.
    struct { int type; float zoomA, zoomB; int percent; double s, q; } cases[] = {
        {1, 1, 1, 200, 0.5, 1}, {5, 1, 1, 100, 1, 0}, {5, 1.5f, 1, 100, 1, 0.5}, {5, 3, 1, 100, 0.5, 1},
        {6, 1, 4, 100, 1.0 / 3, -1}, {8, 2.5f, 1, 100, 1, -1}, {8, 4, 1, 100, 0.5, -1},
    };
    for (auto& c : cases) {
        MountAndType(1, c.type);
        o.ZoomA = c.zoomA;
        o.ZoomB = c.zoomB;
        o.ZoomPercent = c.percent;
        ASSERT_EQ(Set(0x10000 | 0x20000 | 0x2000), 0);
        EXPECT_NEAR(r->s, c.s, 1e-6) << c.type;
        if (c.q >= 0) {
            EXPECT_NEAR(r->proj.q, c.q, 1e-6) << c.type;
        }
    }
}

// The handle layer on the CPU side (no GL): option mapping and view steering.
class HandleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(FisheyeInitialWith(&h, FISHEYE_VERSION, NullFisheyeGL(), false), 0); }
    void TearDown() override { Fisheye_Release(&h); }
    void Prepare(int dewarp, int mount) {
        // Flag numbers differ between the layers. Here 0x20 is the radius, 0x40 the mount and 0x80
        // the dewarp type; in the renderer these are 0x40, 0x80 and 0x100.
        _FisheyeOption op{};
        op.Flags = 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x100;
        op.InVPicture = {1000, 1000, 1000, 0, pixels};
        op.OutVPicture = {800, 600, 3200, 1, nullptr};
        op.FOVCenter = {500, 500};
        op.FOVRadius = 480;
        op.OutRoi = {0, 0, 800, 600};
        ASSERT_EQ(Fisheye_SetOption(h, &op), 0);
        op.Flags = 0x40 | 0x80;
        op.MountType = mount;
        op.DewarpType = dewarp;
        ASSERT_EQ(Fisheye_SetOption(h, &op), 0);
        op.Flags = 0x8;  // reaches the renderer, which then counts the type for readiness
        op.OutVPicture.Buffer = pixels;
        ASSERT_EQ(Fisheye_SetOption(h, &op), 0);
    }
    FisheyeHandle* h = nullptr;
    unsigned char pixels[16] = {0};
};

TEST_F(HandleTest, InitialVersionsAndNullPointers) {
    // A non-null start value, never dereferenced, shows that a failed creation really writes null
    // to the handle.
    FisheyeHandle* x = reinterpret_cast<FisheyeHandle*>(0x1);
    EXPECT_EQ(FisheyeInitialWith(&x, 0x37313233, NullFisheyeGL(), false), FISHEYE_E_VERSION);
    EXPECT_EQ(x, nullptr);
    x = reinterpret_cast<FisheyeHandle*>(0x1);
    EXPECT_EQ(FisheyeInitialWith(&x, 0x37313134, NullFisheyeGL(), false), FISHEYE_E_VERSION);
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(Fisheye_Initial(nullptr, FISHEYE_VERSION), FISHEYE_E_INVALID_ARG);
    float a, b, c;
    _FisheyeOption op{};
    EXPECT_EQ(Fisheye_SetOption(nullptr, &op), FISHEYE_E_NULL_HANDLE);
    EXPECT_EQ(Fisheye_SetOption(h, nullptr), FISHEYE_E_INVALID_ARG);
    EXPECT_EQ(Fisheye_Draw(nullptr), FISHEYE_E_NULL_HANDLE);
    EXPECT_EQ(Fisheye_SetPanTiltZoom(nullptr, 0, 0, 0, 1), FISHEYE_E_NULL_HANDLE);
    // The second argument is the mode: 0 sets the values, 1 adds to the current ones, and 2 is
    // refused.
    EXPECT_EQ(Fisheye_SetPanTiltZoom(h, 2, 0, 0, 1), FISHEYE_E_INVALID_ARG);
    EXPECT_EQ(Fisheye_GetPanTiltZoom(nullptr, &a, &b, &c), FISHEYE_E_NULL_HANDLE);
    EXPECT_EQ(Fisheye_GetPanTiltZoom(h, &a, nullptr, &c), FISHEYE_E_INVALID_ARG);
    EXPECT_EQ(Fisheye_GetTiltRange(nullptr, &a, &b), FISHEYE_E_NULL_HANDLE);
    EXPECT_EQ(Fisheye_GetTiltRange(h, &a, nullptr), FISHEYE_E_INVALID_ARG);
    // Reading the view works on a fresh handle and gives the defaults, whereas setting it or
    // asking for the tilt range needs options first.
    EXPECT_EQ(Fisheye_GetPanTiltZoom(h, &a, &b, &c), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 1.0f);
}

TEST_F(HandleTest, SetOptionChecksBeforeTheRenderer) {
    _FisheyeOption op{};
    op.Flags = 0;
    EXPECT_EQ(Fisheye_SetOption(h, &op), 0);
    // The error code tells which check refused the value. Output format 5 fails the picture check,
    // while format 0 gets the code the renderer uses for it. As an int, 0x80000000 is the lowest
    // negative value and 0xFFFFFFFF is -1.
    struct { uint32_t flags; void (*set)(_FisheyeOption&); int64_t want; } cases[] = {
        {0x80, [](_FisheyeOption& o) { o.DewarpType = 7; }, FISHEYE_E_INVALID_ARG},
        {0x80, [](_FisheyeOption& o) { o.DewarpType = -1; }, FISHEYE_E_INVALID_ARG},
        {0x40, [](_FisheyeOption& o) { o.MountType = 3; }, FISHEYE_E_INVALID_ARG},
        {0x1, [](_FisheyeOption& o) { o.InVPicture.Format = 2; }, FISHEYE_E_BAD_PICTURE},
        {0x2, [](_FisheyeOption& o) { o.InVPicture.Buffer = nullptr; }, FISHEYE_E_BAD_PICTURE},
        {0x4, [](_FisheyeOption& o) { o.OutVPicture.Format = 5; }, FISHEYE_E_BAD_PICTURE},
        {0x8, [](_FisheyeOption& o) { o.OutVPicture.Buffer = nullptr; }, FISHEYE_E_BAD_PICTURE},
        {0x4, [](_FisheyeOption& o) { o.OutVPicture = {10, 10, 10, 0, nullptr}; }, FISHEYE_E_INVALID_ARG},
        // A radius beyond the int range reaches the renderer negative, which refuses it.
        {0x20, [](_FisheyeOption& o) { o.FOVRadius = 0x80000000u; }, FISHEYE_E_INVALID_ARG},
        {0x20, [](_FisheyeOption& o) { o.FOVRadius = 0xFFFFFFFFu; }, FISHEYE_E_INVALID_ARG},
    };
    for (auto& c : cases) {
        // A fresh struct for each row keeps one row's bad value out of the next; the valid input
        // picture lets the rows that spoil something else fail for their own reason.
        _FisheyeOption x{};
        x.Flags = c.flags;
        x.InVPicture = {100, 100, 100, 0, pixels};
        c.set(x);
        EXPECT_EQ(Fisheye_SetOption(h, &x), c.want) << std::hex << c.flags;
    }
    // The refused dewarp types must not have changed the renderer's type.
    EXPECT_EQ(h->renderer->type, 1);
}

TEST_F(HandleTest, FlagsZeroDoesNotReachTheRenderer) {
    // Everything in one call: the renderer counts readiness at its next call only, so a call
    // that does not reach it leaves drawing refused.
    _FisheyeOption op{};
    op.Flags = 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x100 | 0x40 | 0x80;
    op.InVPicture = {1000, 1000, 1000, 0, pixels};
    op.OutVPicture = {800, 600, 3200, 1, nullptr};
    op.FOVCenter = {500, 500};
    op.FOVRadius = 480;
    op.OutRoi = {0, 0, 800, 600};
    ASSERT_EQ(Fisheye_SetOption(h, &op), 0);
    EXPECT_EQ(Fisheye_Draw(h), FISHEYE_E_NOT_READY);
    op.Flags = 0;
    // Accepted with 0 but not passed on, unlike a call without flags made on the renderer itself,
    // which does count.
    ASSERT_EQ(Fisheye_SetOption(h, &op), 0);
    EXPECT_EQ(Fisheye_Draw(h), FISHEYE_E_NOT_READY);
    // Supplying the output buffer is a change that gets forwarded, and that second renderer call
    // is what makes drawing possible.
    op.Flags = 0x8;
    op.OutVPicture.Buffer = pixels;
    ASSERT_EQ(Fisheye_SetOption(h, &op), 0);
    EXPECT_EQ(Fisheye_Draw(h), 0);
}

TEST_F(HandleTest, PanTiltZoomNeedsOptionsAndAType) {
    // There are two separate refusals: "not ready" while options are missing, and "not for type"
    // once they are complete but the view cannot be steered.
    EXPECT_EQ(Fisheye_SetPanTiltZoom(h, 0, 0, 0, 1), FISHEYE_E_NOT_READY);
    float lo, hi;
    EXPECT_EQ(Fisheye_GetTiltRange(h, &lo, &hi), FISHEYE_E_NOT_READY);
    Prepare(3, 1);
    EXPECT_EQ(Fisheye_SetPanTiltZoom(h, 0, 0, 0, 1), FISHEYE_E_NOT_FOR_TYPE);
    float p, t, z;
    EXPECT_EQ(Fisheye_GetPanTiltZoom(h, &p, &t, &z), FISHEYE_E_NOT_FOR_TYPE);
    for (int dewarp : {1, 2, 3}) {
        _FisheyeOption op{};
        // Only the type is sent; the pictures and geometry from Prepare stay in force, so the
        // answer depends on the type alone.
        op.Flags = 0x80;
        op.DewarpType = dewarp;
        ASSERT_EQ(Fisheye_SetOption(h, &op), 0);
        EXPECT_EQ(Fisheye_GetTiltRange(h, &lo, &hi), FISHEYE_E_NOT_FOR_TYPE) << dewarp;
    }
}

TEST_F(HandleTest, PanGoesToTheSlotOfTypeAndMount) {
    struct { int dewarp, mount; float pan; float wall, azimuth; } cases[] = {
        {6, 0, 20, 20, 0},  // type 7 on the wall: the pan turns about the lens axis
        {5, 1, 20, 20, 0},  // type 6 on the ceiling: the bowl turns left and right
        {0, 1, 20, 0, 20},  // type 1 on the ceiling: the azimuth
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dewarp " << c.dewarp << " mount " << c.mount);
        Prepare(c.dewarp, c.mount);
        ASSERT_EQ(Fisheye_SetPanTiltZoom(h, 0, c.pan, 0, 1), 0);
        FisheyeViewValues v;
        // Reads the renderer's view directly to see which field the handle wrote to. The handle's
        // own getter would hide this, since it gives the pan back from whichever field is in use.
        ASSERT_EQ(FisheyeRenderer_GetView(h->renderer, &v), 0);
        if (c.dewarp == 6) {
            EXPECT_EQ(v.Azimuth, c.pan);
            EXPECT_EQ(v.WallPan, 0);
        } else {
            EXPECT_EQ(v.WallPan, c.wall);
            EXPECT_EQ(v.Azimuth, c.azimuth);
        }
        float p, t, z;
        ASSERT_EQ(Fisheye_GetPanTiltZoom(h, &p, &t, &z), 0);
        EXPECT_EQ(p, c.pan);
        ASSERT_EQ(Fisheye_SetPanTiltZoom(h, 0, 0, 0, 1), 0);  // back to the start for the next row
    }
}

TEST_F(HandleTest, RelativeZoomRoundsToWholePercent) {
    Prepare(0, 1);
    ASSERT_EQ(Fisheye_SetPanTiltZoom(h, 0, 0, 0, 1.0f), 0);
    float p, t, z;
    ASSERT_EQ(Fisheye_GetPanTiltZoom(h, &p, &t, &z), 0);
    EXPECT_FLOAT_EQ(z, 1.0f);
    // The sum is rounded to a whole percent: 100 + 0.4 falls back to 100, so steps this small have
    // no effect. The next step of 0.5 gives 150.
    ASSERT_EQ(Fisheye_SetPanTiltZoom(h, 1, 0, 0, 0.004f), 0);
    EXPECT_EQ(h->renderer->zoomPercent, 100);
    ASSERT_EQ(Fisheye_SetPanTiltZoom(h, 1, 0, 0, 0.5f), 0);
    EXPECT_EQ(h->renderer->zoomPercent, 150);
    // In relative mode a zoom of 0 means no change, so the 150 percent stays. Pan and tilt add up
    // over the two calls: 30 + 30 = 60 and 20 + 5 = 25.
    ASSERT_EQ(Fisheye_SetPanTiltZoom(h, 1, 30, 20, 0), 0);
    ASSERT_EQ(Fisheye_SetPanTiltZoom(h, 1, 30, 5, 0), 0);
    ASSERT_EQ(Fisheye_GetPanTiltZoom(h, &p, &t, &z), 0);
    EXPECT_FLOAT_EQ(p, 60);
    EXPECT_FLOAT_EQ(t, 25);
    EXPECT_FLOAT_EQ(z, 1.5f);
    ASSERT_EQ(Fisheye_SetPanTiltZoom(h, 1, 330, 0, 0), 0);  // wraps at 360
    ASSERT_EQ(Fisheye_GetPanTiltZoom(h, &p, &t, &z), 0);
    // 60 + 330 = 390, less one full turn of 360, leaves 30.
    EXPECT_FLOAT_EQ(p, 30);
    EXPECT_EQ(Fisheye_SetPanTiltZoom(h, 0, NAN, 0, 1), FISHEYE_E_INVALID_ARG);
}
