#include <gtest/gtest.h>
#include <algorithm>
#include <GLES2/gl2.h>
#include <cmath>
#include <string>
#include <vector>
#include <cstdlib>
#include "fisheye/Fisheye.h"
#include "fisheye/FisheyeRenderer.h"
#include "PixelCompare.h"
#include "media/gl/COffscreenGL.h"
#include "media/gl/XGLReadback.h"

namespace {

// A fisheye test picture: the lens circle (centre c, radius R) of one colour, the rest of
// the picture another, optional coloured wedges at given angles inside the circle.
struct Picture {
    int w, h;
    std::vector<unsigned char> bytes;
};

Picture RGBAPicture(int w, int h, int cx, int cy, int R, const unsigned char inside[4],
                    const unsigned char outside[4],
                    std::vector<std::pair<double, const unsigned char*>> wedges = {}) {
    Picture p{w, h, std::vector<unsigned char>((size_t)w * h * 4)};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double dx = x - cx, dy = y - cy;
            const unsigned char* c = std::hypot(dx, dy) <= R ? inside : outside;
            double a = std::atan2(dy, dx) * 180 / M_PI;
            for (auto& wdg : wedges) {
                double d = std::fabs(std::remainder(a - wdg.first, 360.0));
                if (d < 3 && std::hypot(dx, dy) <= R) c = wdg.second;
            }
            std::copy(c, c + 4, &p.bytes[((size_t)y * w + x) * 4]);
        }
    return p;
}

// I420 of one inside colour and one outside colour (Y, U, V).
Picture I420Picture(int w, int h, int cx, int cy, int R, const int in[3], const int out[3]) {
    Picture p{w, h, std::vector<unsigned char>((size_t)w * h * 3 / 2)};
    unsigned char* Y = p.bytes.data();
    unsigned char* U = Y + w * h;
    unsigned char* V = U + w * h / 4;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) Y[y * w + x] = std::hypot(x - cx, y - cy) <= R ? in[0] : out[0];
    for (int y = 0; y < h / 2; y++)
        for (int x = 0; x < w / 2; x++) {
            bool inside = std::hypot(2 * x - cx, 2 * y - cy) <= R;
            U[y * (w / 2) + x] = inside ? in[1] : out[1];
            V[y * (w / 2) + x] = inside ? in[2] : out[2];
        }
    return p;
}

// An engine drawing into `gl`: a context of the case's own (FisheyeGL) or one shared by the
// cases of a suite (SharedFisheyeGL).
class FisheyeGLBase : public ::testing::Test {
protected:
    explicit FisheyeGLBase(XGL::COffscreenGL& target) : gl(target) {}
    void SetUp() override { ASSERT_TRUE(gl.Ok()); }
    void TearDown() override {
        if (h) {
            EXPECT_EQ(Fisheye_Release(&h), 0);
        }
    }
    void Create() { ASSERT_EQ(Fisheye_Initial(&h, FISHEYE_VERSION), 0); }
    // Input, output and ROI (the whole view), optionally the lens.
    void Configure(const Picture& p, int format, bool lens, int cx = 0, int cy = 0, int R = 0, int roiY = 0) {
        _FisheyeOption o{};
        o.Flags = 0x1 | 0x2 | 0x4 | 0x100 | (lens ? 0x10 | 0x20 : 0);
        o.InVPicture = {(uint32_t)p.w, (uint32_t)p.h, (uint32_t)p.w, format,
                        const_cast<unsigned char*>(p.bytes.data())};
        o.OutVPicture = {(uint32_t)gl.Width(), (uint32_t)gl.Height(), (uint32_t)gl.Width() * 4, 1, nullptr};
        o.OutRoi = {0, roiY, gl.Width(), gl.Height()};
        o.FOVCenter = {cx, cy};
        o.FOVRadius = (uint32_t)R;
        ASSERT_EQ(Fisheye_SetOption(h, &o), 0);
    }
    // Mount and type, then a call that reaches the renderer so that they count for drawing.
    void Type(int dewarp, int mount) {
        _FisheyeOption o{};
        o.Flags = 0x40 | 0x80;
        o.MountType = mount;
        o.DewarpType = dewarp;
        ASSERT_EQ(Fisheye_SetOption(h, &o), 0);
        o.Flags = 0x8;
        o.OutVPicture.Buffer = reinterpret_cast<unsigned char*>(&o);
        ASSERT_EQ(Fisheye_SetOption(h, &o), 0);
    }

    // The picture to draw (the same buffer may carry new pixels each frame).
    void Feed(const Picture& p) {
        _FisheyeOption o{};
        o.Flags = 0x8;
        o.OutVPicture.Buffer = const_cast<unsigned char*>(p.bytes.data());
        ASSERT_EQ(Fisheye_SetOption(h, &o), 0);
    }

    XGL::COffscreenGL& gl;
    FisheyeHandle* h = nullptr;
};

struct OwnContext {
    XGL::COffscreenGL own{1000, 300};
};

// A context of its own for each case (made before the engine's fixture, a base after it).
class FisheyeGL : private OwnContext, public FisheyeGLBase {
protected:
    FisheyeGL() : FisheyeGLBase(own) {}
};

// One context for all the cases of a suite: the comparisons of many views set the state they
// draw with, and making a context costs more than drawing a view.
class SharedFisheyeGL : public FisheyeGLBase {
protected:
    SharedFisheyeGL() : FisheyeGLBase(*shared) {}
    static void SetUpTestSuite() { shared = new XGL::COffscreenGL(1000, 300); }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    static XGL::COffscreenGL* shared;
};
XGL::COffscreenGL* SharedFisheyeGL::shared = nullptr;

} // namespace

TEST_F(FisheyeGL, InitialChecksVersionAndPointer) {
    FisheyeHandle* x = reinterpret_cast<FisheyeHandle*>(0x10);
    for (uint32_t bad : {0x37313233u, 0x37313132u, 0x37313100u}) {
        EXPECT_EQ(Fisheye_Initial(&x, bad), FISHEYE_E_VERSION) << std::hex << bad;
        EXPECT_EQ(x, nullptr);
    }
    EXPECT_EQ(Fisheye_Initial(nullptr, FISHEYE_VERSION), FISHEYE_E_INVALID_ARG);
    Create();
    EXPECT_NE(h, nullptr);
}

TEST_F(FisheyeGL, BandTypeDrawsWithoutLensOthersDoNot) {
    Create();
    const unsigned char grey[4] = {128, 128, 128, 255}, blue[4] = {0, 0, 255, 255};
    Picture p = RGBAPicture(1536, 784, 768, 392, 380, grey, grey);
    Configure(p, 1, false);
    Type(6, 0);  // renderer type 7
    _FisheyeOption none{};
    none.Flags = 0x8;
    none.OutVPicture.Buffer = p.bytes.data();
    ASSERT_EQ(Fisheye_SetOption(h, &none), 0);
    EXPECT_EQ(Fisheye_Draw(h), 0);
    auto px = gl.Pixel(500, 150);
    EXPECT_NEAR(px[0], 128, 3);
    Type(0, 0);  // renderer type 1 needs centre and radius
    ASSERT_EQ(Fisheye_SetOption(h, &none), 0);
    EXPECT_EQ(Fisheye_Draw(h), FISHEYE_E_NOT_READY);
    (void)blue;
}

TEST_F(FisheyeGL, I420OutsideTheLensCircleIsBlack) {
    Create();
    const int white[3] = {235, 128, 128}, red[3] = {81, 90, 240};
    // The mask keeps R + 1 pixels and chroma is sampled at half resolution: the picture's
    // own edge lies a few pixels beyond the lens circle.
    Picture p = I420Picture(400, 400, 200, 200, 104, white, red);
    Configure(p, 0, true, 200, 200, 100);
    // The flat bowl shows the circle's bounding square: its corners lie outside the circle.
    Type(5, 1);
    ASSERT_EQ(Fisheye_Draw(h), 0);
    std::vector<uint8_t> px = gl.Read();
    if (getenv("FISHEYE_TEST_PNG")) gl.SavePNG(getenv("FISHEYE_TEST_PNG"));
    int white_ = 0, drawnBlack = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        int r = px[i], g = px[i + 1], b = px[i + 2];
        ASSERT_LT(r - std::min(g, b), 30) << "red shows through at pixel " << i / 4;
        if (r > 200 && g > 200 && b > 200) white_++;
        if (r < 10 && g < 10 && b < 10 && px[i + 3] == 255) drawnBlack++;
    }
    EXPECT_GT(white_, 1000);
    EXPECT_GT(drawnBlack, 1000);
}

TEST_F(FisheyeGL, PanoramaOffsetWrapsTheStrip) {
    Create();
    const unsigned char grey[4] = {60, 60, 60, 255}, red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    // Strip column c of a 1000-pixel strip looks along 2 pi c / 1000 - pi/2 (ceiling mount).
    auto angleOf = [](int c) { return 360.0 * c / 1000 - 90; };
    Picture p = RGBAPicture(1000, 1000, 500, 500, 480, grey, grey,
                            {{angleOf(400), red}, {angleOf(100), green}});
    Configure(p, 1, true, 500, 500, 480);
    Type(1, 1);  // renderer type 2, one 360-degree strip
    auto columns = [&](int which) {
        std::vector<int> cols;
        std::vector<uint8_t> row = XGL::ReadPixelsTopDown(0, 150, 1000, 1);
        for (int x = 0; x < 1000; x++) {
            const uint8_t* q = &row[x * 4];
            bool hit = which == 0 ? (q[0] > 200 && q[1] < 60) : (q[1] > 200 && q[0] < 60);
            if (hit) cols.push_back(x);
        }
        return cols;
    };
    auto centre = [](const std::vector<int>& c) { return c.empty() ? -1 : (c.front() + c.back()) / 2; };
    ASSERT_EQ(Fisheye_Draw(h), 0);
    EXPECT_NEAR(centre(columns(0)), 400, 3);
    EXPECT_NEAR(centre(columns(1)), 100, 3);
    ASSERT_EQ(Fisheye_SetPanTiltZoom(h, 0, 90, 0, 1), 0);
    float pan, tilt, zoom;
    ASSERT_EQ(Fisheye_GetPanTiltZoom(h, &pan, &tilt, &zoom), 0);
    EXPECT_EQ(pan, 90);
    ASSERT_EQ(Fisheye_Draw(h), 0);
    // Drawn at x = -250: the red mark moves to 150; drawn again at 750: green shows at 850.
    EXPECT_NEAR(centre(columns(0)), 150, 3);
    EXPECT_NEAR(centre(columns(1)), 850, 3);
}

TEST_F(FisheyeGL, DrawGivesBackTheCallersState) {
    Create();
    const unsigned char grey[4] = {90, 90, 90, 255};
    Picture p = RGBAPicture(400, 400, 200, 200, 190, grey, grey);
    Configure(p, 1, true, 200, 200, 190);
    Type(0, 1);
    GLuint mine;
    glGenTextures(1, &mine);
    for (bool scissor : {false, true}) {
        SCOPED_TRACE(scissor);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, mine);
        glViewport(1, 2, 30, 40);
        if (scissor) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(5, 6, 7, 8);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        // Blending and dithering as the caller left them (the mapping pass turns them off).
        if (scissor) {
            glEnable(GL_BLEND);
            glDisable(GL_DITHER);
        }
        ASSERT_EQ(Fisheye_Draw(h), 0);
        EXPECT_EQ((bool)glIsEnabled(GL_BLEND), scissor);
        EXPECT_EQ((bool)glIsEnabled(GL_DITHER), !scissor);
        glDisable(GL_BLEND);
        glEnable(GL_DITHER);
        GLint unit, tex, vp[4], box[4];
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
        glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(unit, GL_TEXTURE3);
        EXPECT_EQ((GLuint)tex, mine);
        EXPECT_EQ(vp[0], 1);
        EXPECT_EQ(vp[1], 2);
        EXPECT_EQ(vp[2], 30);
        EXPECT_EQ(vp[3], 40);
        EXPECT_EQ((bool)glIsEnabled(GL_SCISSOR_TEST), scissor);
        if (scissor) {
            glGetIntegerv(GL_SCISSOR_BOX, box);
            EXPECT_EQ(box[0], 5);
            EXPECT_EQ(box[3], 8);
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glDeleteTextures(1, &mine);
}

// The mapping pass renders into a framebuffer of its own: the picture must still land in
// the one the caller bound, which stays bound.
TEST_F(FisheyeGL, DrawsIntoTheCallersFramebuffer) {
    Create();
    const unsigned char grey[4] = {90, 90, 90, 255};
    Picture p = RGBAPicture(400, 400, 200, 200, 190, grey, grey);
    Configure(p, 1, true, 200, 200, 190);
    Type(0, 1);
    GLuint target = 0, fbo = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, gl.Width(), gl.Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, gl.Width(), gl.Height());
    ASSERT_EQ(Fisheye_Draw(h), 0);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ((GLuint)bound, fbo);
    unsigned char px[4] = {0, 0, 0, 0};
    glReadPixels(gl.Width() / 2, gl.Height() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_NEAR(px[0], 90, 3);
    EXPECT_NEAR(px[1], 90, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
}

TEST_F(FisheyeGL, ReleaseFreesProgramsAndTextures) {
    // A context of its own, so the engine's objects are the only ones in it.
    XGL::COffscreenGL own(64, 64);
    ASSERT_TRUE(own.Ok());
    Create();
    const int grey[3] = {128, 128, 128};
    Picture p = I420Picture(64, 64, 32, 32, 30, grey, grey);
    _FisheyeOption o{};
    o.Flags = 0x1 | 0x2 | 0x4 | 0x100 | 0x10 | 0x20;
    o.InVPicture = {64, 64, 64, 0, p.bytes.data()};
    o.OutVPicture = {64, 64, 256, 1, nullptr};
    o.OutRoi = {0, 0, 64, 64};
    o.FOVCenter = {32, 32};
    o.FOVRadius = 30;
    ASSERT_EQ(Fisheye_SetOption(h, &o), 0);
    Type(0, 1);
    ASSERT_EQ(Fisheye_Draw(h), 0);
    auto live = [] {
        int n = 0;
        for (GLuint id = 1; id < 64; id++) n += glIsTexture(id) + glIsProgram(id);
        return n;
    };
    EXPECT_GE(live(), 4);  // three plane textures and a program
    ASSERT_EQ(Fisheye_Release(&h), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(Fisheye_Release(&h), FISHEYE_E_NULL_HANDLE);
    EXPECT_EQ(Fisheye_Release(nullptr), FISHEYE_E_INVALID_ARG);
}

TEST_F(FisheyeGL, EveryTypeDrawsTheLensContent) {
    Create();
    const int grey[3] = {160, 128, 128}, black[3] = {0, 128, 128};
    Picture p = I420Picture(800, 800, 400, 400, 380, grey, black);
    Configure(p, 0, true, 400, 400, 380);
    for (int mount = 0; mount <= 2; mount++)
        for (int dewarp = 0; dewarp <= 6; dewarp++) {
            if (dewarp == 6) continue;  // the band type needs a band picture
            SCOPED_TRACE(testing::Message() << "mount " << mount << " dewarp " << dewarp);
            Type(dewarp, mount);
            _FisheyeOption none{};
            none.Flags = 0x8;
            none.OutVPicture.Buffer = p.bytes.data();
            ASSERT_EQ(Fisheye_SetOption(h, &none), 0);
            ASSERT_EQ(Fisheye_Draw(h), 0);
            std::vector<uint8_t> px = gl.Read();
            int lit = 0;
            for (size_t i = 0; i < px.size(); i += 4) lit += px[i] > 100;
            EXPECT_GT(lit, (int)(px.size() / 4 / 10));
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        }
}

namespace {

// A lens picture with detail everywhere: rings, spokes and chroma gradients, so a shifted
// sampling position shows as a changed pixel.
Picture DetailedI420(int w, int h, int cx, int cy) {
    Picture p{w, h, std::vector<unsigned char>((size_t)w * h * 3 / 2)};
    unsigned char* Y = p.bytes.data();
    unsigned char* U = Y + w * h;
    unsigned char* V = U + w * h / 4;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double d = std::hypot(x - cx, y - cy), a = std::atan2(y - cy, x - cx);
            Y[y * w + x] = (unsigned char)(125 + 60 * std::sin(d / 9) + 50 * std::cos(a * 12));
        }
    for (int y = 0; y < h / 2; y++)
        for (int x = 0; x < w / 2; x++) {
            U[y * (w / 2) + x] = (unsigned char)(60 + 130 * x / (w / 2));
            V[y * (w / 2) + x] = (unsigned char)(60 + 130 * y / (h / 2));
        }
    return p;
}

Picture ToRGBA(const Picture& i420) {
    Picture p{i420.w, i420.h, std::vector<unsigned char>((size_t)i420.w * i420.h * 4)};
    for (size_t i = 0; i < (size_t)i420.w * i420.h; i++) {
        unsigned char y = i420.bytes[i];
        p.bytes[i * 4] = y;
        p.bytes[i * 4 + 1] = (unsigned char)(255 - y);
        p.bytes[i * 4 + 2] = (unsigned char)(40 + 150 * (i % i420.w) / i420.w);
        p.bytes[i * 4 + 3] = 255;
    }
    return p;
}

// Pixels of two frames that differ by more than `limit` in any channel.
int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int limit) {
    return xstest::CountDiffering(a.data(), b.data(), std::min(a.size(), b.size()), 4, limit);
}

// A cheaper path's frame against the direct one's: a picture was drawn (a tenth of the view
// at least), as the direct path drew it but for a few pixels and levels.
void ExpectSamePicture(const std::vector<uint8_t>& direct, const std::vector<uint8_t>& other) {
    ASSERT_EQ(direct.size(), other.size());
    const int pixels = (int)(direct.size() / 4);
    const xstest::FrameDifference d = xstest::Compare(direct.data(), other.data(), direct.size(), 4, 12);
    EXPECT_GT(d.litFirst, pixels / 10);
    EXPECT_LE(d.differing, pixels / 1000);
    EXPECT_LT(d.meanByte, 1.0);
}

// The test pictures, made once (at the tests' optimisation they cost more than drawing them).
const Picture& LensI420() {
    static const Picture p = DetailedI420(800, 800, 400, 400);
    return p;
}
const Picture& LensRGBA() {
    static const Picture p = ToRGBA(LensI420());
    return p;
}
const Picture& BandI420() {
    static const Picture p = DetailedI420(1536, 784, 768, 392);
    return p;
}
const Picture& BandRGBA() {
    static const Picture p = ToRGBA(BandI420());
    return p;
}

} // namespace

// The flat types draw through a mapping texture computed once per view change; the picture
// must be the one the single pass draws. The mapping keeps 1/32767 of the picture per axis:
// on this deliberately busy picture a few levels where it changes fastest, and a few pixels
// on the lens circle's edge (or where a ray leaves the lens) that flip between black and
// picture.
// The cheaper paths against the direct one (the dense mesh, or the band's per-pixel
// mapping): the per-vertex grid look-up (float textures), and the mapping texture (the
// fallback where float textures cannot be filtered), for every type, mount and format,
// still and moved.
namespace {
struct MapCase {
    int picture;  // 0: the lens in I420, 1: in RGBA, 2: the band in I420
    int dewarp, mount;
    bool moved;
    int roiY;  // an odd view height (300 - roiY) splits the double panorama unevenly
};

std::string MapCaseName(const testing::TestParamInfo<MapCase>& info) {
    const MapCase& c = info.param;
    static const char* const pictures[] = {"i420", "rgba", "bandI420"};
    std::string name = std::string(pictures[c.picture]) + "_dewarp" + std::to_string(c.dewarp) + "_mount" +
                       std::to_string(c.mount);
    if (c.moved) name += "_moved";
    if (c.roiY) name += "_roiY" + std::to_string(c.roiY);
    return name;
}

// Every type, mount and format, still and moved.
std::vector<MapCase> MapCases() {
    std::vector<MapCase> cases;
    for (int mount = 0; mount <= 2; mount++)
        for (int dewarp = 0; dewarp <= 5; dewarp++)
            for (bool moved : {false, true}) {
                cases.push_back({0, dewarp, mount, moved, 0});
                cases.push_back({1, dewarp, mount, moved, 0});
            }
    for (int mount : {1, 2})
        for (int dewarp : {1, 2}) cases.push_back({0, dewarp, mount, true, 1});
    for (int mount : {0, 1}) cases.push_back({2, 6, mount, true, 0});
    return cases;
}

class FisheyeMapped : public SharedFisheyeGL, public ::testing::WithParamInterface<MapCase> {};
} // namespace

TEST_P(FisheyeMapped, MappedDrawingMatchesTheDirectOne) {
    struct Restore {
        ~Restore() {
            fisheye::FisheyeGLES2_SetTwoPass(true);
            fisheye::FisheyeGLES2_SetGridLookup(true);
        }
    } restore;
    const MapCase& c = GetParam();
    const Picture& pic = c.picture == 0 ? LensI420() : c.picture == 1 ? LensRGBA() : BandI420();
    const int format = c.picture == 1 ? 1 : 0;
    // 0: direct, 1: grid look-up (the default), 2: mapping texture.
    std::vector<uint8_t> frames[3];
    for (int pass = 0; pass < 3; pass++) {
        fisheye::FisheyeGLES2_SetTwoPass(pass != 0);
        fisheye::FisheyeGLES2_SetGridLookup(pass == 1);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        Create();
        bool isBand = c.dewarp == 6;
        // The band needs no lens to draw, but one to move its view.
        Configure(pic, format, !isBand || c.moved, pic.w / 2, pic.h / 2, isBand ? pic.h / 2 : 380, c.roiY);
        Type(c.dewarp, c.mount);
        Feed(pic);
        ASSERT_EQ(Fisheye_Draw(h), 0);
        // A second frame of the same view reuses the mapping; a moved view rebuilds it.
        // Fixed 180 has no view to move.
        if (c.moved && c.dewarp != 3) {
            ASSERT_EQ(Fisheye_SetPanTiltZoom(h, 1, 17.0f, 9.0f, 0.3f), 0);
        }
        ASSERT_EQ(Fisheye_Draw(h), 0);
        if (c.moved && c.dewarp != 3) {  // and a third one, moved again
            ASSERT_EQ(Fisheye_SetPanTiltZoom(h, 1, -23.0f, -6.0f, 0.2f), 0);
            ASSERT_EQ(Fisheye_Draw(h), 0);
            // Still again: the mapping texture is made only for a view that holds still.
            ASSERT_EQ(Fisheye_Draw(h), 0);
        }
        frames[pass] = gl.Read();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        ASSERT_EQ(Fisheye_Release(&h), 0);
    }
    for (int pass : {1, 2}) {
        SCOPED_TRACE(pass == 1 ? "grid look-up" : "mapping texture");
        ExpectSamePicture(frames[0], frames[pass]);
    }
}
INSTANTIATE_TEST_SUITE_P(Views, FisheyeMapped, ::testing::ValuesIn(MapCases()), MapCaseName);

// The band's mapping texture against its per-pixel mapping, over views across the
// picture's seam, at and near a pole (the longitude turns round a point), both zoom regimes
// and every mount, each reached by moving from the first view: while moving the band is
// drawn directly, and the frame after, still, makes the map for the new view. Then a pan
// alone, which keeps the map and looks it up shifted (across the seam on the way). Both
// kinds of map: float coordinates (where the GL renders into float textures) and bytes.
namespace {
struct BandView {
    int format;  // 0: I420, 1: RGBA
    int mount;
    float pan, tilt, zoom;
    const char* what;
};

std::string BandViewName(const testing::TestParamInfo<BandView>& info) {
    return std::string(info.param.format == 0 ? "i420_" : "rgba_") + info.param.what;
}

std::vector<BandView> BandViews() {
    const BandView views[] = {
        {0, 0, 0, 0, 1, "seamInTheMiddle"},          {0, 0, 180, 0, 1, "level"},
        {0, 0, 90, 89.9f, 1, "poleInTheMiddle"},     {0, 0, 45, -70, 1, "otherPoleNearTheEdge"},
        {0, 0, 270, 40, 1.6f, "zoomedCameraInside"}, {0, 0, 10, -20, 2.0f, "cameraAtTheCentre"},
        {0, 0, 120, 60, 5, "narrow"},                {0, 1, 200, -30, 1.2f, "ceiling"},
        {0, 2, 300, 30, 3, "floor"},
    };
    std::vector<BandView> all;
    for (int format : {0, 1})
        for (BandView v : views) {
            v.format = format;
            all.push_back(v);
        }
    return all;
}

class FisheyeBandMap : public SharedFisheyeGL, public ::testing::WithParamInterface<BandView> {};
} // namespace

TEST_P(FisheyeBandMap, BandMappingTextureMatchesThePerPixelMapping) {
    struct Restore {
        ~Restore() {
            fisheye::FisheyeGLES2_SetTwoPass(true);
            fisheye::FisheyeGLES2_SetFloatMap(true);
        }
    } restore;
    const BandView& v = GetParam();
    const int pixels = gl.Width() * gl.Height();
    const Picture& pic = v.format == 0 ? BandI420() : BandRGBA();
    std::vector<uint8_t> frames[3], panned[3];  // direct, float map, byte map
    for (int pass = 0; pass < 3; pass++) {
        fisheye::FisheyeGLES2_SetTwoPass(pass != 0);
        fisheye::FisheyeGLES2_SetFloatMap(pass == 1);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        Create();
        Configure(pic, v.format, true, pic.w / 2, pic.h / 2, pic.h / 2);  // a view to move needs a lens
        Type(6, v.mount);
        Feed(pic);
        ASSERT_EQ(Fisheye_Draw(h), 0);
        ASSERT_EQ(Fisheye_SetPanTiltZoom(h, 0, v.pan, v.tilt, v.zoom), 0);
        ASSERT_EQ(Fisheye_Draw(h), 0);
        ASSERT_EQ(Fisheye_Draw(h), 0);
        frames[pass] = gl.Read();
        ASSERT_EQ(Fisheye_SetPanTiltZoom(h, 1, 137.5f, 0, 0), 0);
        ASSERT_EQ(Fisheye_Draw(h), 0);
        ASSERT_EQ(Fisheye_SetPanTiltZoom(h, 1, 101.25f, 0, 0), 0);
        ASSERT_EQ(Fisheye_Draw(h), 0);
        panned[pass] = gl.Read();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        ASSERT_EQ(Fisheye_Release(&h), 0);
    }
    for (int pass : {1, 2}) {
        SCOPED_TRACE(pass == 1 ? "float map" : "byte map");
        ExpectSamePicture(frames[0], frames[pass]);
        EXPECT_GT(Differing(frames[0], panned[0], 12), pixels / 10);  // it did move
        ExpectSamePicture(panned[0], panned[pass]);
    }
}
INSTANTIATE_TEST_SUITE_P(Views, FisheyeBandMap, ::testing::ValuesIn(BandViews()), BandViewName);
