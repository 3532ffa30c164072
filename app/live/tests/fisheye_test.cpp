// The fisheye dewarp view, the VR view, their mode picker and the play window's fisheye
// set-up, over recording fakes of the two rendering libraries and the C API double, in
// virtual time; one smoke test per view draws with the real libraries.
#include <gtest/gtest.h>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstring>
#include "BaseplayViewController.h"
#include "PlayWindowFisheye.h"
#include "DisplayView.h"
#include "FisheyeFakes.h"
#include "HardVRViewController.h"
#include "LiveFixture.h"
#include "SmallViews.h"
#include "testing/ScreenshotCompare.h"
#include "VRFunctionView.h"
#include "VRGLViewController.h"
#include "shell/Config.h"
#include "shell/FisheyeStore.h"
#include "shell/GLViewWidget.h"
#include "shell/GestureRecognizer.h"
#include "shell/Images.h"
#include "shell/RenderViewWidget.h"
#include "shell/NotificationCenter.h"
#include "shell/PlistFile.h"
#include "shell/SettingsStore.h"
#include "shell/ScreenRegistry.h"
#include "TeskSDK/TeskRecords.h"
#include "TeskSDK/XMainLoop.h"
#include "capability/FirmwareTable.h"
#include "capability/SystemInfoConfigViewController.h"
#include <QPointer>

namespace {

using fakes::E;
using fakes::V;

// A picture whose first luma byte tells it apart.
std::vector<uint8_t> Picture(int w, int h, uint8_t mark, uint8_t luma = 128) {
    // Planar 4:2:0 layout: w*h luma bytes, then w*h/2 chroma bytes, so 16 by 16 makes 256 + 128 =
    // 384 bytes. Filling with 128 first leaves the chroma neutral, and the next step overwrites
    // the luma part alone.
    std::vector<uint8_t> p(size_t(w) * h * 3 / 2, 128);
    std::memset(p.data(), luma, size_t(w) * h);
    // Set after the luma fill, which would otherwise wipe the mark. It takes the place of one
    // pixel's brightness, so tests that read the mark back look at data[0] and nothing else.
    p[0] = mark;
    return p;
}

// Base for the tests that run on the recording fakes. Tests reach the fakes' recorded calls and
// adjustable state through E() for the dewarp engine and V() for the VR library.
class FisheyeTest : public LiveFixture {
protected:
    // Being a member, it is in place before a test body builds its first view and stays until the
    // fixture object is destroyed. The views talk to their library from the constructor on, so
    // installing it later would miss those calls.
    fakes::Installed installed;
};

// ---- Dewarp view ----

TEST_F(FisheyeTest, DewarpSetUpThenGeometryBufferAndOutputOnlyWhenTheyChange) {
    // Held by pointer so that the test can destroy the view before the end of the body and then
    // look at the number of engine handles still alive.
    auto v = std::make_unique<HardVRViewController>();
    // The whole vector is compared, so the order of the set-up calls and the absence of further
    // ones are part of the check. All of this comes from the constructor; no picture or size is
    // needed yet.
    EXPECT_EQ(E().calls, (std::vector<std::string>{"Initial 0x37313133", "SetOption 0x80", "SetOption 0x40", "PTZ 0 0 0 1"}));
    EXPECT_EQ(E().options[0].DewarpType, 6);
    EXPECT_EQ(E().options[1].MountType, 1);
    v->resize(320, 240);
    auto pic = Picture(1280, 720, 1);
    v->PushData(1280, 720, pic.data());
    // Both records are emptied so that index 0 below is the first call of the draw and not one
    // from the set-up. calls and options are separate lists and have to be cleared separately.
    E().calls.clear();
    E().options.clear();
    v->drawInRect();
    // ASSERT and not EXPECT, because options[0] to options[2] are read next and a shorter list
    // would be indexed past its end.
    ASSERT_EQ(E().count("SetOption"), 3);
    EXPECT_EQ(E().calls[0], "SetOption 0x31");
    const _FisheyeOption& geo = E().options[0];
    EXPECT_EQ(geo.InVPicture.Width, 1280u);
    EXPECT_EQ(geo.InVPicture.Height, 720u);
    EXPECT_EQ(geo.InVPicture.Stride, 1280u);
    EXPECT_EQ(geo.InVPicture.Format, 0);
    // The radius is half the picture's width: 1280 / 2 = 640 here and 1920 / 2 = 960 further down.
    // It is larger than half the height, so the circle reaches beyond the top and bottom of the
    // picture.
    EXPECT_EQ(geo.FOVRadius, 640u);
    // No lens circle from the stream: the middle of the picture.
    EXPECT_EQ(geo.FOVCenter.X, 640);
    EXPECT_EQ(geo.FOVCenter.Y, 360);
    EXPECT_EQ(E().calls[1], "SetOption 0x2");
    EXPECT_NE(E().options[1].InVPicture.Buffer, nullptr);
    // The engine is given a pointer, not a copy of the bytes, so the mark 1 read through it shows
    // that the picture was already in the buffer the pointer names.
    EXPECT_EQ(E().options[1].InVPicture.Buffer[0], 1);
    EXPECT_EQ(E().calls[2], "SetOption 0x104");
    const _FisheyeOption& out = E().options[2];
    // The output size follows the widget's 320 by 240, not the picture's size, and the output
    // rectangle covers it fully with exclusive right and bottom edges.
    EXPECT_EQ(out.OutVPicture.Width, 320u);
    EXPECT_EQ(out.OutVPicture.Height, 240u);
    EXPECT_EQ(out.OutVPicture.Format, 1);
    EXPECT_EQ(out.OutRoi.Left, 0);
    EXPECT_EQ(out.OutRoi.Top, 0);
    EXPECT_EQ(out.OutRoi.Right, 320);
    EXPECT_EQ(out.OutRoi.Bottom, 240);
    EXPECT_EQ(E().calls.back(), "Draw");

    // The same size again: the buffer is refilled in place, the engine is told nothing.
    auto pic2 = Picture(1280, 720, 2);
    v->PushData(1280, 720, pic2.data());
    E().calls.clear();
    v->drawInRect();
    // Only SetOption is ruled out; the draw itself may still be recorded. The engine keeps reading
    // the buffer it was told of earlier, which holds only as long as an equal-sized picture
    // doesn't move that buffer.
    EXPECT_EQ(E().count("SetOption"), 0);

    // A bigger picture: geometry again, and the grown buffer.
    auto big = Picture(1920, 1080, 3);
    v->PushData(1920, 1080, big.data());
    E().options.clear();
    v->drawInRect();
    ASSERT_GE(E().options.size(), 1u);
    EXPECT_EQ(E().options[0].Flags, 0x31u);
    EXPECT_EQ(E().options[0].FOVRadius, 960u);
    // 1920 * 1080 * 3 / 2 = 3110400 bytes, against 1382400 for the first size. Growing may move
    // the memory, so the engine has to be told of the buffer again or it would read the old place.
    EXPECT_EQ(v->inputBufferLength(), size_t(1920 * 1080 * 3 / 2));
    // Mark 3 read through the view's current option shows that the pointer was renewed and that
    // the new picture lies behind it.
    EXPECT_EQ(v->option().InVPicture.Buffer[0], 3);

    // The stream's lens circle moves the centre.
    v->setLensCentre(900, 500);
    v->PushData(1920, 1080, big.data());
    E().options.clear();
    v->drawInRect();
    ASSERT_GE(E().options.size(), 1u);
    EXPECT_EQ(E().options[0].FOVCenter.X, 900);
    EXPECT_EQ(E().options[0].FOVCenter.Y, 500);

    v.reset();
    EXPECT_EQ(E().alive, 0);  // the engine handle went with the view
}

// Both views keep at most four pictures and drop the oldest when a fifth arrives. Pictures come
// out in the order they went in, so a slow drawer skips ahead but never shows frames out of order.
TEST_F(FisheyeTest, QueuesKeepTheFourNewestPictures) {
    HardVRViewController hard;
    VRGLViewController vr;
    for (uint8_t i = 1; i <= 5; ++i) {
        auto p = Picture(16, 16, i);
        hard.PushData(16, 16, p.data());
    }
    // Six pushes leave the marks 3, 4, 5 and 6. The five pushed to the other view leave 2 to 5, so
    // the two expectations differ and a shared queue would show up.
    for (uint8_t i = 1; i <= 6; ++i) {
        auto p = Picture(16, 16, i);
        vr.PushData(16, 16, p.data());
    }
    for (uint8_t want : {2, 3, 4, 5}) {
        auto f = hard.PopData();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->data[0], want);
    }
    EXPECT_FALSE(hard.PopData());
    V().calls.clear();
    vr.drawInRect();
    // The recorded numbers are length, width, height and first luma byte. One draw takes one
    // picture, the oldest kept, which is mark 3; that leaves three in the queue.
    EXPECT_EQ(V().named("PushYUVFrame"), (std::vector<std::string>{"PushYUVFrame 384 16 16 3"}));
    EXPECT_EQ(vr.queued(), 3u);
    // A picture without pixels is queued empty and never reaches the library.
    vr.PushData(0, 0, nullptr);
    EXPECT_EQ(vr.queued(), 4u);
}

// After the finger lifts, the last movement lives on as a drift that each draw sends and then
// shrinks. Without a cut-off the halving would go on sending ever smaller moves, so the test also
// demands an exact zero at the end.
TEST_F(FisheyeTest, DriftAfterADragDecaysAndComesToRest) {
    HardVRViewController v;
    v.resize(320, 240);
    E().zoom = 2;  // close-up
    v.HardTouchbegan({100, 100});
    v.HardTouchMove({112, 100});
    // The picture follows the finger, so a drag to the right gives a negative pan. The 12 pixels
    // moved arrive as 6 at this zoom.
    EXPECT_EQ(E().relatives().back(), "-6 0 0");
    // 300 ms is less than one whole second of holding, and so well below the two seconds from
    // which a touch halts the idle motion.
    timers.advance(300);
    v.HardTouchEnd({112, 100});
    E().calls.clear();
    for (int i = 0; i < 12; ++i) v.drawInRect();
    // The first draw sends the full 12 and each later one half of the one before. After 0.1875 the
    // next half would be 0.09375, which is no longer sent. Twelve draws are made for seven moves,
    // so the five remaining ones prove that the view is at rest.
    EXPECT_EQ(E().relatives(), (std::vector<std::string>{"-12 0 0", "-6 0 0", "-3 0 0", "-1.5 0 0", "-0.75 0 0",
                                                           "-0.375 0 0", "-0.1875 0 0"}));
    EXPECT_EQ(v.fDeltaPan(), 0);
}

// Drift and spring-back share one draw: the tilt stands at 5 with an upper limit of 0, and the
// same relative move that carries the pan drift also takes 3 off the tilt.
TEST_F(FisheyeTest, SpringBackPastTheUpperTiltLimit) {
    HardVRViewController v;
    // Set after the view is built, because the constructor itself sends an absolute position with
    // zoom 1.
    E().zoom = 2;
    E().tilt = 5;
    E().upper = 0;
    v.HardTouchbegan({0, 0});
    v.HardTouchMove({30, 0});
    v.HardTouchEnd({30, 0});
    E().calls.clear();
    v.drawInRect();
    EXPECT_EQ(E().relatives(), (std::vector<std::string>{"-30 -3 0"}));
    // A large drift shrinks differently from a small one: 30 falls to 20 here, while 12 falls to 6
    // in the test before.
    EXPECT_FLOAT_EQ(v.fDeltaPan(), 20);
}

// A pinch adds velocity * 0.05 to the zoom, and the sum t decides whether it is sent. From zoom 1,
// velocity 3 gives 1.15 and is refused, velocity 1 gives 1.05 and passes. At close-up 3 + 0.5 =
// 3.5 is refused and 3 + 0.3 = 3.3 passes, so the limit depends on the zoom the pinch starts from.
TEST_F(FisheyeTest, PinchIsRefusedBeyondTheZoomLimitAndStartsTheAnimations) {
    const struct {
        float zoom;
        double velocity;
        const char* relative;  // null: refused
        bool zoomK, zoomJ;
    } cases[] = {
        {1, 3, nullptr, false, false},     // t = 1.15
        {1, 1, "0 0 0.05", true, false},   // t = 1.05
        {1.2f, -4, "0 0 -0.2", false, true},
        {3, 10, nullptr, false, false},    // t = 3.5 at close-up
        {3, 6, "0 0 0.3", true, false},
    };
    for (const auto& c : cases) {
        // A new view for each row, so that an animation flag raised by an earlier row can't
        // satisfy or spoil a later one.
        HardVRViewController v;
        E().zoom = c.zoom;
        E().calls.clear();
        v.HardtouchesPinch(c.velocity);
        auto r = E().relatives();
        if (c.relative) {
            ASSERT_EQ(r.size(), 1u) << c.zoom << " " << c.velocity;
            EXPECT_EQ(r[0], c.relative);
        } else {
            // A refused pinch must send nothing at all, not a move cut down to the limit, and it
            // raises neither animation flag, as the two checks below confirm.
            EXPECT_TRUE(r.empty()) << c.zoom << " " << c.velocity;
        }
        EXPECT_EQ(v.isZoomK(), c.zoomK);
        EXPECT_EQ(v.isZoomJ(), c.zoomJ);
    }
}

// The zoom-out animation ends by comparing the tilt with its lower end, and the comparison has to
// allow a tolerance. With an exact test against -90, a tilt resting at -89.999 would keep the flag
// up for good.
TEST_F(FisheyeTest, ZoomOutEndsWhenTheTiltRestsNearTheLowerLimit) {
    HardVRViewController v;
    E().zoom = 1.2f;
    E().tilt = -80;
    E().lower = -89.999f;  // the engine's rest is a hair away from -90
    v.HardtouchesPinch(-4);
    ASSERT_TRUE(v.isZoomJ());
    // The bound of 40 draws turns an animation that doesn't end into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 40 && v.isZoomJ(); ++i) v.drawInRect();
    EXPECT_FALSE(v.isZoomJ());
}

// The holding time is cut to whole seconds, not rounded: 1999 ms counts as 1 and still lets the
// idle motion run, 2000 ms counts as 2 and stops it. 61000 ms gives 61, so the count doesn't wrap
// at a minute.
TEST_F(FisheyeTest, TouchDurationCountsWholeSecondsAndHaltsTheIdleMotion) {
    const struct {
        int64_t heldMs;
        int64_t numbers;
        bool idle;
    } cases[] = {{500, 0, true}, {1999, 1, true}, {2000, 2, false}, {61000, 61, false}};
    for (const auto& c : cases) {
        HardVRViewController v;
        v.HardTouchbegan({10, 10});
        timers.advance(c.heldMs);
        v.HardTouchEnd({10, 10});
        EXPECT_EQ(v.numbers(), c.numbers);
        E().calls.clear();
        v.drawInRect();
        // The idle motion asks the engine for its position before moving it, so a GetPTZ during
        // the draw is the sign that it runs. The touch didn't move, so there is no drift to
        // confuse this.
        EXPECT_EQ(E().count("GetPTZ") > 0, c.idle) << c.heldMs;
    }
}

TEST_F(FisheyeTest, FailedEngineSetUpLeavesAViewThatDrawsNothing) {
    // Has to be set before the view is built, since the engine is initialised in the constructor.
    E().initialResult = FISHEYE_E_VERSION;
    HardVRViewController v;
    EXPECT_EQ(v.engine(), nullptr);
    v.drawInRect();  // calls reach the engine with no handle and fail there
    EXPECT_EQ(E().alive, 0);
}

// ---- VR view ----

TEST_F(FisheyeTest, VrLoadsWithItsTypeAndSetsTypeMountAndShape) {
    auto v = std::make_unique<VRGLViewController>();
    EXPECT_EQ(V().calls, (std::vector<std::string>{"Create", "Prepare", "SetType 0"}));
    // -1 stands for no mount chosen yet. The double tap then falls back on a stored setting, as
    // the shape table further down shows.
    EXPECT_EQ(v->VRShowMode(), -1);
    V().calls.clear();
    v->setVRType(1);
    v->setVRShapeType(5);
    v->setVRFecParams(640, 360, 350, 1280, 720);
    v->setAnalyzeWithXL(1, 2, 3, 4, 8192, 8192);
    // SetMount 0 appears although the test never sets a mount: it is sent along with the type and
    // shape, and it has to come between them. The other numbers are passed through unchanged and
    // in the same order.
    EXPECT_EQ(V().calls, (std::vector<std::string>{"SetType 1", "SetMount 0", "SetShape 5",
                                                   "SetFecParams 640 360 350 1280 720", "DisplayRect 1 2 3 4 8192 8192"}));
    v.reset();
    EXPECT_EQ(V().alive, 0);
}

// A swipe becomes a fling when it is both long and quick. The speed sent is twice the pixels per
// second: 50 pixels in 100 ms is 500 per second, sent as 1000, and -30 in 50 ms is sent as -1200.
// 5 pixels is too short and 250 ms too slow.
TEST_F(FisheyeTest, VrFlingsOnlyQuickLongSwipesAndAdjustsAfterEveryTouch) {
    const struct {
        double dx;
        int64_t ms;
        const char* fling;
    } cases[] = {{50, 100, "TouchFling 1000 0"}, {5, 100, nullptr}, {50, 250, nullptr}, {-30, 50, "TouchFling -1200 0"}};
    for (const auto& c : cases) {
        VRGLViewController v;
        V().calls.clear();
        v.touchesBegan({100, 100});
        // All of the swipe's time passes here, before the moves; in virtual time the moves and the
        // end then fall on the same instant.
        timers.advance(c.ms);
        v.touchesMoved({100 + c.dx / 2, 100});
        v.touchesMoved({100, 100}, 2);  // two fingers belong to the pinch
        v.touchesEnded({100 + c.dx, 100});
        const auto flings = V().named("TouchFling");
        if (c.fling) EXPECT_EQ(flings, std::vector<std::string>{c.fling});
        else EXPECT_TRUE(flings.empty()) << c.dx << " " << c.ms;
        // One for the single-finger move. The two-finger one must not add a second, or a pinch
        // would also turn the picture.
        EXPECT_EQ(V().count("TouchMoved"), 1);
        // The adjustment is due exactly 120 ms after the touch ends, fling or not: nothing at 119
        // ms, one call at 120 ms.
        timers.advance(119);
        EXPECT_EQ(V().count("AutoAdjust"), 0);
        timers.advance(1);
        EXPECT_EQ(V().count("AutoAdjust"), 1);
    }
}

// Each type and mount has its own ring of shapes, and a double tap steps to the next one and back
// to 0 after the last. Mount 2 of type 0 has just 0 and 5, so four taps go round twice, while
// mount 1 has seven shapes and takes seven taps to return.
TEST_F(FisheyeTest, VrDoubleTapCyclesTheShapesOfItsTypeAndMount) {
    const struct {
        int type, mode, setting;
        std::vector<int> shapes;
    } cases[] = {
        {0, 2, 0, {5, 0, 5, 0}},
        {0, 1, 0, {5, 2, 1, 3, 7, 6, 0}},
        {0, -1, 1, {5, 2, 1, 3, 7, 6, 0}},  // no mount yet: the stored "VRShowMode"
        {0, -1, 0, {5, 0}},
        {1, 1, 0, {5, 3, 7, 10, 0}},
    };
    for (const auto& c : cases) {
        // Written for every row, including those that don't depend on it, because the store
        // outlives a row and the value 1 of the third would otherwise decide the fourth.
        SettingsStore::standard().setValue(QStringLiteral("VRShowMode"), c.setting);
        VRGLViewController v;
        v.setVRType(c.type);
        v.setVRShowMode(c.mode);
        std::vector<std::pair<QString, void*>> posted;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(Notify::AcceptDelegate, &observer, [&](const NSMessage* m) {
            posted.emplace_back(m->nsObj.toMap().value("parameter1").toString(), m->obj);
        });
        // Cleared after the type and mount are set, so that only the shapes sent by the taps are
        // counted.
        V().calls.clear();
        for (size_t i = 0; i < c.shapes.size(); ++i) v.DoubleTap();
        std::vector<int> shapes;
        // "SetShape " is nine characters long, so the number starts at index 9; reading to the end
        // of the string keeps the two-digit shape 10 whole.
        for (const auto& s : V().named("SetShape ")) shapes.push_back(std::stoi(s.substr(9)));
        EXPECT_EQ(shapes, c.shapes) << c.type << " " << c.mode;
        ASSERT_EQ(posted.size(), c.shapes.size());
        // What is posted is the position in the ring and not the shape number: the first tap sends
        // shape 5 but reports position 1. A picker marks its key by this position.
        EXPECT_EQ(posted[0].first, "1");
        // The sender goes with the message so that a picker can tell its own view's taps from
        // those of other windows.
        EXPECT_EQ(posted[0].second, &v);
        EXPECT_EQ(posted.back().first, "0");
    }
}

// Type 3 has no ring to step through. The notification is still posted, with position 0, so
// observers must not take a message as proof that the shape changed.
TEST_F(FisheyeTest, VrDoubleTapOnAWideModelChangesNothingButStillTells) {
    VRGLViewController v;
    v.setVRType(3);
    QString position;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(Notify::AcceptDelegate, &observer, [&](const NSMessage* m) {
        position = m->nsObj.toMap().value("parameter1").toString();
    });
    V().calls.clear();
    v.DoubleTap();
    EXPECT_EQ(V().count("SetShape"), 0);
    EXPECT_EQ(position, "0");
}

// ---- Mode picker ----

class PickerOwner : public QObject, public VRFunctionViewDelegate {
public:
    std::vector<std::pair<int, int>> reports;
    void changeVRFunctionMode(int shape, int mount) override { reports.emplace_back(shape, mount); }
};

// Names of the keys on show, in the fixed order of the list here and not in layout order.
// isHidden() is used because a child of a hidden picker is not visible either way, while
// isHidden() still tells the key's own state.
std::vector<std::string> Shown(VRFunctionView& p) {
    std::vector<std::string> r;
    for (QPushButton* b : {p.Ball(), p.Rectangle(), p.BallBowl(), p.BallHat(), p.Cylinder(), p.Split(), p.dichotomia(),
                           p.threeR(), p.war(), p.ceiling()})
        if (!b->isHidden()) r.push_back(b->objectName().toStdString());
    return r;
}

// Looks at every button below the picker, the close key included, so an unexpected checked key
// shows up too. Sorted, because the order in which children are found follows their creation; the
// expected lists are therefore alphabetical.
std::vector<std::string> Selected(VRFunctionView& p) {
    std::vector<std::string> r;
    for (QPushButton* b : p.findChildren<QPushButton*>())
        if (b->isChecked()) r.push_back(b->objectName().toStdString());
    std::sort(r.begin(), r.end());
    return r;
}

TEST_F(FisheyeTest, PickerFor360LensesSwitchesMountLayouts) {
    VRFunctionView p(QRect(0, 228, 375, 72), 0);
    PickerOwner owner;
    p.setDelegate(&owner);
    EXPECT_TRUE(p.isHidden());
    EXPECT_FALSE(p.is180VR());
    EXPECT_EQ(Shown(p), (std::vector<std::string>{"Ball", "Rectangle", "BallBowl", "BallHat", "Cylinder", "Split",
                                                  "dichotomia", "war", "ceiling"}));
    EXPECT_EQ(Images::shownName(p.Ball()), "VR_Ball_nor");
    p.war()->click();
    EXPECT_EQ(Shown(p), (std::vector<std::string>{"Ball", "Rectangle", "war", "ceiling"}));
    // Reports are pairs of shape and mount. Choosing a mount also returns the shape to 0, the
    // Ball, since the shape held before may not exist in the new mount's shorter list; choosing a
    // shape, as below, leaves the mount alone.
    EXPECT_EQ(owner.reports.back(), std::make_pair(0, 2));
    EXPECT_EQ(Selected(p), (std::vector<std::string>{"Ball", "war"}));
    p.Rectangle()->click();
    EXPECT_EQ(owner.reports.back(), std::make_pair(5, 2));
    p.ceiling()->click();
    EXPECT_EQ(owner.reports.back(), std::make_pair(0, 1));
    EXPECT_EQ(Shown(p), (std::vector<std::string>{"Ball", "Rectangle", "BallBowl", "BallHat", "Cylinder", "Split",
                                                  "dichotomia", "war", "ceiling"}));
    p.dichotomia()->click();
    EXPECT_EQ(owner.reports.back(), std::make_pair(6, 1));
    EXPECT_EQ(Selected(p), (std::vector<std::string>{"ceiling", "dichotomia"}));
    EXPECT_TRUE(p.threeR()->isHidden());
    // Geometry of the two rows.
    EXPECT_EQ(p.war()->pos(), QPoint(54, 0));
    EXPECT_EQ(p.dichotomia()->pos(), QPoint(270, 36));
    EXPECT_EQ(p.closeMode()->geometry().center().x(), 26);
}

TEST_F(FisheyeTest, PickerFor180LensesHasOneRowAndNoMount) {
    VRFunctionView p(QRect(0, 260, 375, 40), 1);
    PickerOwner owner;
    p.setDelegate(&owner);
    EXPECT_TRUE(p.is180VR());
    EXPECT_EQ(Shown(p), (std::vector<std::string>{"Ball", "Rectangle", "Cylinder", "Split", "threeR"}));
    EXPECT_EQ(Images::shownName(p.Ball()), "VR_180_nor.png");
    // The fifth key of the only row: 54 + 4 * 36 = 198, the same grid as in the two-row picker.
    EXPECT_EQ(p.threeR()->pos(), QPoint(198, 0));
    p.threeR()->click();
    // Mount 1 is reported although this picker offers no choice of mount, so the receiver always
    // gets a full pair.
    EXPECT_EQ(owner.reports.back(), std::make_pair(10, 1));
    int closed = 0;
    QObject::connect(&p, &VRFunctionView::closed, [&] { ++closed; });
    // A picker starts hidden, so without this the check that the close key hides it would pass
    // even if the key did nothing.
    p.show();
    p.closeMode()->click();
    EXPECT_TRUE(p.isHidden());
    EXPECT_EQ(closed, 1);
}

// In a strip narrower than its rows (a window of a four- or sixteen-way split) every key is
// smaller alike and stays inside the strip, side by side; the close key too.
TEST_F(FisheyeTest, PickerKeysFitTheStripAtEveryWidth) {
    const struct {
        int model, width, height;
    } cases[] = {{0, 375, 72}, {0, 187, 72}, {0, 160, 72}, {0, 93, 72}, {1, 187, 40}, {1, 93, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.width);
        // Built at the full width and narrowed afterwards, so the keys must be laid out again on a
        // resize and not only in the constructor.
        VRFunctionView p(QRect(0, 0, 375, c.height), c.model);
        // Shown before the resize, because Qt holds back the resize event of a hidden widget until
        // it is shown.
        p.show();
        p.resize(c.width, c.height);
        std::vector<QRect> keys;
        for (QPushButton* b : p.findChildren<QPushButton*>())
            if (!b->isHidden()) {
                EXPECT_TRUE(p.rect().contains(b->geometry())) << b->objectName().toStdString() << " outside the strip";
                // The close key is the measure for the others. It is among the children found here
                // as well, so its own place in the strip and its overlap with the others are
                // checked too.
                EXPECT_EQ(b->size(), p.closeMode()->size()) << b->objectName().toStdString();
                EXPECT_EQ(b->iconSize(), b->size()) << b->objectName().toStdString();
                keys.push_back(b->geometry());
            }
        for (size_t a = 0; a < keys.size(); ++a)
            for (size_t b = a + 1; b < keys.size(); ++b) EXPECT_FALSE(keys[a].intersects(keys[b]));
        if (c.width >= 375) EXPECT_EQ(p.closeMode()->width(), 36);
    }
}

// The message carries a position, and each picker looks it up in its own list. Position 3 is
// BallHat in the list for 360 degrees (Ball, Rectangle, BallBowl, BallHat) but Split in the one
// for 180 (Ball, Rectangle, Cylinder, Split).
TEST_F(FisheyeTest, PickerFollowsOnlyItsOwnVrViewsDoubleTaps) {
    VRGLViewController mine, other;
    VRFunctionView p360(QRect(0, 0, 375, 72), 0), p180(QRect(0, 0, 375, 40), 1);
    p360.setObservedView(&mine);
    p180.setObservedView(&mine);
    auto post = [](void* sender, const QString& pos) {
        // The message lives on this lambda's stack and is passed by address, so it is valid only
        // while post() runs; observers have to take what they need during the call.
        NSMessage m;
        m.obj = sender;
        m.nsObj = QVariantMap{{"parameter1", pos}};
        NotificationCenter::defaultCenter().post(Notify::AcceptDelegate, &m);
    };
    post(&mine, "3");
    EXPECT_EQ(Selected(p360), std::vector<std::string>{"BallHat"});
    EXPECT_EQ(Selected(p180), std::vector<std::string>{"Split"});
    post(&other, "1");
    EXPECT_EQ(Selected(p360), std::vector<std::string>{"BallHat"});
    post(&mine, "5");  // beyond the 180-degree list
    EXPECT_EQ(Selected(p360), std::vector<std::string>{"Split"});
    EXPECT_EQ(Selected(p180), std::vector<std::string>{"Split"});
    // QString::toInt() gives 0 for text that isn't a number, which would select the Ball. The
    // selection staying on Split shows that such a position is dropped.
    post(&mine, "x");
    EXPECT_EQ(Selected(p360), std::vector<std::string>{"Split"});
}

TEST_F(FisheyeTest, PickerLooks) {
    screenshot::UseFixedFont();
    QWidget back;
    back.resize(375, 112);
    back.setStyleSheet("background: #336699;");
    // Declared after their parent and so destroyed before it. In the other order the parent would
    // delete its children, which live on the stack.
    VRFunctionView p360(QRect(0, 0, 375, 72), 0, &back), p180(QRect(0, 72, 375, 40), 1, &back);
    // setChecked() and not click(): the picture needs the marked look, while a click would also
    // run the picker's mode change and its layout switch.
    p360.Ball()->setChecked(true);
    p360.ceiling()->setChecked(true);
    p180.Split()->setChecked(true);
    p360.show();
    p180.show();
    EXPECT_TRUE(screenshot::MatchesReference(&back, QStringLiteral(XS_LIVE_SCREENSHOTS "/fisheye_picker.png")));
}

// ---- Play window ----

class WindowOwner : public QObject, public BasePlayviewControllerDelegate {
public:
    // Counts the requests for a tap gesture, so that a test can see whether a window asks once or
    // again with each report.
    int tapGestures = 0;
    void playViewAddTapGesture(DisplayView*) override { ++tapGestures; }
};

class FisheyeWindowTest : public FisheyeTest {
protected:
    void SetUp() override {
        // The base comes first, since the window is built on what the fixture sets up; TearDown
        // goes the other way round.
        FisheyeTest::SetUp();
        win = std::make_unique<BaseplayViewController>();
        win->setDeviceMac("abc");
        win->setChannel(3);
        win->setDelegate(&owner);
    }
    void TearDown() override {
        // owner is declared after win and would be destroyed first, leaving the window with a
        // delegate that is gone. Ending the window here keeps the delegate alive for as long as
        // the window needs it.
        win.reset();
        FisheyeTest::TearDown();
    }
    // The same device and channel as set on the window in SetUp. Reports carry this model, so the
    // two have to stay in step.
    MediaPlayerModel* model() { return MediaPlayerModel::getModel(0, "abc", 3); }
    // Read back from the file and not from the window, so it shows what a later start would find.
    QVariantMap saved() { return PlistFile::readMap(Config::fisheyeInfoFile()); }
    std::unique_ptr<BaseplayViewController> win;
    WindowOwner owner;
};

TEST_F(FisheyeWindowTest, Kind4ReportMakesTheVrViewAndAOneRowPickerAndSavesTheMode) {
    EXPECT_EQ(win->getLocalKey(), "abc23");
    // The lens data arrives before there is a VR view to take it. The window has to keep it and
    // hand it over when the report below makes the view, which the single SetFecParams call
    // confirms.
    win->centerOffSet(model(), 640, 360, 350, 1280, 720);
    win->mediaPlayerHardandsoft(model(), 4, 1);
    ASSERT_TRUE(win->softV());
    EXPECT_FALSE(win->softV()->isHidden());
    EXPECT_EQ(win->softV()->VRType(), 1);
    EXPECT_GE(V().count("SetType 1"), 1);
    EXPECT_EQ(V().named("SetFecParams"), std::vector<std::string>{"SetFecParams 640 360 350 1280 720"});
    ASSERT_TRUE(win->fisheye()->functionView());
    EXPECT_EQ(win->fisheye()->functionView()->height(), 40);
    EXPECT_TRUE(win->fisheye()->functionView()->isHidden());
    EXPECT_EQ(win->softV()->VRShowMode(), 1);
    EXPECT_EQ(win->Hardandsofts(), 4);
    EXPECT_TRUE(win->isFeyeYuv());
    // The mode is the report's second number, stored as text under the window's local key.
    EXPECT_EQ(saved(), (QVariantMap{{"abc23", QVariantMap{{"Fisheye_model", "1"}}}}));
    EXPECT_EQ(owner.tapGestures, 1);
    // A second report makes no second picker.
    VRFunctionView* picker = win->fisheye()->functionView();
    win->mediaPlayerHardandsoft(model(), 4, 1);
    EXPECT_EQ(win->fisheye()->functionView(), picker);
    EXPECT_EQ(win->playView()->findChildren<VRFunctionView*>().size(), 1);
    // The VR button opens the picker; its close button brings the VR button back.
    win->fisheye()->VRFunction()->click();
    EXPECT_TRUE(win->fisheye()->VRFunction()->isHidden());
    EXPECT_FALSE(picker->isHidden());
    picker->Split()->click();
    // Goes the whole way from the key through the picker's report and the window to the VR
    // library: Split is shape 7.
    EXPECT_EQ(V().named("SetShape").back(), "SetShape 7");
    picker->closeMode()->click();
    EXPECT_FALSE(win->fisheye()->VRFunction()->isHidden());
}

// Each live start makes a new firmware check of its device (the configuration area's, as the
// application registers it); its stored verdict decides whether an information frame of
// kind 5 opens the app's correction view.
class FirmwareCheckTest : public FisheyeWindowTest {
protected:
    void SetUp() override {
        FisheyeWindowTest::SetUp();
        ScreenRegistry::provide<ScreenId::SystemInfoConfigViewController>();
    }
    void TearDown() override {
        // The registry is reached through static functions, so a screen left registered would also
        // be created by windows of later tests.
        ScreenRegistry::registerScreenWithFields(ScreenId::SystemInfoConfigViewController, nullptr);
        FisheyeWindowTest::TearDown();
    }
    // Builds the device's answer to the check. The run time is sent as hexadecimal text: 0x1D66 =
    // 4096 + 3328 + 96 + 6 = 7526, the number expected after parsing.
    static std::string Reply(const QString& hw, const QString& build) {
        return ("{\"Name\":\"SystemInfo\",\"SystemInfo\":{\"HardWare\":\"" + hw + "\",\"BuildTime\":\"" + build +
                "\",\"DeviceRunTime\":\"0x00001D66\"}}")
            .toStdString();
    }
    void Start(const char* dev) {
        // The new window is built before the old one is released by the assignment, so for a
        // moment both exist. The delegate is set before playStart() so that calls made during the
        // start reach it.
        win = std::make_unique<BaseplayViewController>();
        win->setDeviceMac(dev);
        win->setChannel(3);
        win->setDelegate(&owner);
        win->playStart();
    }
    void Kind5(const char* dev) {
        // param2 is the kind and param1 the length of the data that goes with it. The event waits
        // in the main loop until RunPending() hands it out, so nothing can be checked before that.
        capidouble::Deliver(MediaPlayerModel::getModel(0, dev, 3)->msgHandle(), 5526, 0,
                            {.param1 = 16, .param2 = 5, .data = std::string(16, '\0')});
        XMainLoop::RunPending();
    }
};

// The first start's verdict decides what a kind-5 frame does; later starts use the kept verdict
// at once and read "SystemInfo" again (the session answers from its login's copy): the same
// build keeps the verdict, another build (the firmware changed) makes it again.
TEST_F(FirmwareCheckTest, VerdictOfTheFirstStartDecidesKind5UntilTheBuildChanges) {
    // The application's own table: the first row with a board suffix and a time of day.
    const FirmwareTable::Row listed = FirmwareTable::builtIn().first();
    // Board and build must both be on the list for the verdict "0", which means no correction by
    // the app. A listed board with an unknown date gives "1", and so does a listed date on an
    // unknown board. The first row also has a suffix after the board and a time after the date,
    // which must not hinder the match.
    const struct {
        const char* dev;
        QString hw, build;
        const char* verdict;
        bool corrects;  // a kind-5 frame opens the app's correction view
    } cases[] = {
        {"listed", listed.hardWarePrefix + "_S39", listed.buildDates.last() + " 11:30:12", "0", false},
        {"otherbuild", listed.hardWarePrefix, "2099-01-01 00:00:00", "1", true},
        {"otherboard", "SIM-BOARD", listed.buildDates.first(), "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dev);
        capidouble::Reset();
        // The answer is scripted before the start, because playStart() itself sends the request.
        capidouble::Script(5128, {.param1 = 1, .str = "SystemInfo", .data = Reply(c.hw, c.build)});
        Start(c.dev);
        // A QPointer becomes null when its object is destroyed. It is used below to see that the
        // next start really removes this check and doesn't merely hide it.
        QPointer<QWidget> check = win->systemInfoVC();
        ASSERT_TRUE(check);
        EXPECT_TRUE(check->isHidden());
        auto* vc = qobject_cast<SystemInfoConfigViewController*>(check.data());
        ASSERT_TRUE(vc);
        ASSERT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 1);
        const auto get = capidouble::Last("TESK_DevGetConfigJson");
        EXPECT_EQ(get.args, (std::vector<std::string>{std::to_string(vc->configAdapter()->receiver()), c.dev,
                                                      "SystemInfo", "0", "-1", "15000"}));
        XMainLoop::RunPending();
        EXPECT_EQ(FisheyeStore::getCorrectdev(c.dev), c.verdict);
        EXPECT_EQ(vc->object().DeviceRunTime, 7526);
        Kind5(c.dev);
        EXPECT_EQ(win->Hardandsofts() == 5, c.corrects);
        EXPECT_EQ(win->softV() != nullptr, c.corrects);
        // The next start replaces the check; the same build keeps the verdict.
        capidouble::Script(5128, {.param1 = 1, .str = "SystemInfo", .data = Reply(c.hw, c.build)});
        win->playStart();
        EXPECT_FALSE(check);
        EXPECT_TRUE(win->systemInfoVC());
        // The second request is made although a verdict is already stored: without it a changed
        // build would go unnoticed.
        EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 2);
        XMainLoop::RunPending();
        EXPECT_EQ(FisheyeStore::getCorrectdev(c.dev), c.verdict);
        // The firmware changed: a listed build becomes another one and the other way round.
        const QString otherBuild = c.corrects ? listed.buildDates.first() + " 08:00:00" : QStringLiteral("2099-01-01 00:00:00");
        const QString otherHw = c.corrects ? listed.hardWarePrefix : c.hw;
        capidouble::Script(5128, {.param1 = 1, .str = "SystemInfo", .data = Reply(otherHw, otherBuild)});
        win->playStart();
        XMainLoop::RunPending();
        EXPECT_EQ(FisheyeStore::getCorrectdev(c.dev), c.corrects ? "0" : "1");
        Kind5(c.dev);
        // For the corrected devices the first frame had already set 5, so this also requires that
        // the earlier state doesn't survive the new start.
        EXPECT_EQ(win->Hardandsofts() == 5, !c.corrects);
    }
}

TEST_F(FirmwareCheckTest, FailedLateOrUnreadableAnswersStoreNothingAndSayNothing) {
    // A failed read: no verdict, so the correction view opens and the next start asks again.
    capidouble::Script(5128, {.param1 = -10005, .str = "SystemInfo"});
    Start("dev");
    XMainLoop::RunPending();
    // isNull() and not isEmpty(): nothing was stored, which is different from a stored empty text.
    // That difference lets the next start ask again.
    EXPECT_TRUE(FisheyeStore::getCorrectdev("dev").isNull());
    Kind5("dev");
    EXPECT_EQ(win->Hardandsofts(), 5);
    // A reply nobody can read: the live window shows no configuration error over the video.
    capidouble::Reset();
    capidouble::Script(5128, {.param1 = EE_BAD_REPLY, .str = "SystemInfo"});
    win->playStart();
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 1);
    XMainLoop::RunPending();
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    EXPECT_TRUE(FisheyeStore::getCorrectdev("dev").isNull());
    // The answer to a check that a newer start replaced is dropped.
    capidouble::Reset();
    // The reset also drops the scripted answer, so this request stays open and can be answered by
    // hand after the next start.
    win->playStart();
    const auto stale = capidouble::Last("TESK_DevGetConfigJson");
    win->playStart();
    ASSERT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 2);
    // Sent to the first check's receiver with its own sequence number, just as a late answer would
    // be. Its unknown board would give the verdict "1", so the null below means that the answer
    // was dropped and not that it had no verdict.
    capidouble::Deliver(std::stoi(stale.arg(0)), 5128, stale.seq,
                        {.param1 = 1, .str = "SystemInfo", .data = Reply("SIM-BOARD", "2020-01-01")});
    XMainLoop::RunPending();
    EXPECT_TRUE(FisheyeStore::getCorrectdev("dev").isNull());
}

TEST_F(FisheyeWindowTest, Kind5IsNotSavedAndKind3With10KeepsTheDewarpViewHidden) {
    // Kind 5 gives the VR view type 3. Nothing is saved and isFeyeYuv() stays false, so it lasts
    // no longer than this stream; there is no picker because this type has no other shapes to
    // choose from.
    win->mediaPlayerHardandsoft(model(), 5, 0);
    EXPECT_EQ(win->softV()->VRType(), 3);
    EXPECT_EQ(win->Hardandsofts(), 5);
    EXPECT_FALSE(win->isFeyeYuv());
    EXPECT_TRUE(saved().isEmpty());
    EXPECT_FALSE(win->fisheye()->functionView());

    win->mediaPlayerHardandsoft(model(), 3, 10);
    ASSERT_TRUE(win->hardV());
    EXPECT_TRUE(win->hardV()->isHidden());
    EXPECT_EQ(win->Hardandsofts(), 3);
    EXPECT_EQ(win->Hardmodels(), 10);
    // Mode 10 is saved even though its view stays hidden. A later start that finds 10 prepares no
    // view.
    EXPECT_EQ(FisheyeStore::fisheyeMode("abc23"), 10);
    // Pictures go to the one visible view.
    auto pic = Picture(64, 48, 1);
    // The dewarp view exists by now but is hidden, so the VR view gets the picture. Whether a view
    // takes pictures depends on its being shown, not on its having been made.
    win->mediaPlayerYuv(model(), 64, 48, pic.data());
    EXPECT_EQ(win->softV()->queued(), 1u);
    EXPECT_EQ(win->hardV()->queued(), 0u);
    win->mediaPlayerHardandsoft(model(), 3, 12);
    EXPECT_FALSE(win->hardV()->isHidden());
    win->mediaPlayerYuv(model(), 64, 48, pic.data());
    EXPECT_EQ(win->hardV()->queued(), 1u);
    // Still 1 from before: one picture goes to one view, and once the dewarp view is shown it
    // takes precedence.
    EXPECT_EQ(win->softV()->queued(), 1u);
    win->hardV()->hide();
    win->softV()->hide();
    win->mediaPlayerYuv(model(), 64, 48, pic.data());
    EXPECT_EQ(win->hardV()->queued(), 1u);
    EXPECT_EQ(win->softV()->queued(), 1u);
    // The window keeps its fisheye recogniser for the pinch, which zooms the dewarp view.
    EXPECT_EQ(win->playView()->findChildren<GestureRecognizer*>().size(), 1u);
    E().calls.clear();
    // The second number is the velocity: 1 * 0.05 = 0.05, the same accepted step as in the pinch
    // table.
    win->fisheye()->touchesPinch(1.05, 1);
    EXPECT_EQ(E().relatives(), std::vector<std::string>{"0 0 0.05"});
    // An ordinary report later leaves the window a fisheye window.
    win->mediaPlayerHardandsoft(model(), 0, 0);
    EXPECT_TRUE(win->isFeyeYuv());
}

// A fisheye window draws its stream in the fisheye view, never in the play view: the pictures
// it has drawn (what a wait for "the stream went on" counts) are the ones the shown view took,
// whichever kind shows them; with the views hidden nothing is drawn, and a stop starts again.
TEST_F(FisheyeWindowTest, PicturesDrawnCountsWhatTheShownFisheyeViewTook) {
    const struct {
        const char* name;
        const char* dev;
        int kind, model;
    } cases[] = {{"VR view", "vr", 4, 1}, {"dewarp view", "dewarp", 3, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own window and device name, so that neither a saved mode nor a player
        // model is carried over.
        win = std::make_unique<BaseplayViewController>();
        win->setDeviceMac(c.dev);
        win->setChannel(3);
        win->setDelegate(&owner);
        MediaPlayerModel* m = MediaPlayerModel::getModel(0, c.dev, 3);
        win->mediaPlayerHardandsoft(m, c.kind, c.model);
        ASSERT_TRUE(win->isFeyeYuv());
        EXPECT_EQ(PicturesDrawn(*win), 0u);
        auto pic = Picture(64, 48, 1);
        for (int i = 0; i < 3; ++i) win->mediaPlayerYuv(m, 64, 48, pic.data());
        // The play view's own surface must stay unused. A count taken from there would report no
        // pictures for a stream that is running well.
        EXPECT_EQ(win->playView()->videoSurface()->frames(), 0u);
        EXPECT_EQ(PicturesDrawn(*win), 3u);
        // Either view may not exist, depending on the row, so both are tested before being hidden.
        if (win->hardV()) win->hardV()->hide();
        if (win->softV()) win->softV()->hide();
        win->mediaPlayerYuv(m, 64, 48, pic.data());
        EXPECT_EQ(PicturesDrawn(*win), 3u);
        win->stopPlay();
        EXPECT_EQ(PicturesDrawn(*win), 0u);
    }
}

// The time caption comes with the window's first fisheye view, however that view comes (a
// saved mode at start, or a fisheye report of any kind), and only then: one caption for the
// window's life, showing the device time it already had, placed with the split.
TEST_F(FisheyeWindowTest, TheTimeCaptionComesWithTheFirstFisheyeViewOnly) {
    // Caption and view go together. Mode 10 read from the file makes no view and so no caption,
    // while the same 10 in a report makes a hidden dewarp view and the caption with it.
    const struct {
        const char* name;
        int saved;        // saved mode before the start (-2: none)
        int kind, model;  // then a report (kind 0: none)
        bool caption;
    } cases[] = {{"saved VR mode", 1, 0, 0, true},      {"saved dewarp mode", 12, 0, 0, true},
                 {"saved mode 10", 10, 0, 0, false},    {"nothing saved", -2, 0, 0, false},
                 {"dewarp report, hidden", -2, 3, 10, true}, {"dewarp report", -2, 3, 12, true},
                 {"VR report", -2, 4, 1, true},         {"wide VR report", -2, 5, 0, true},
                 {"ordinary report", -2, 2, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        win = std::make_unique<BaseplayViewController>();
        win->setDeviceMac("abc");
        win->setChannel(3);
        win->setDelegate(&owner);
        win->resize(375, 300);
        // Fisheye reports save their mode under the same key for each row, so the file has to go
        // first or a row with nothing saved would find the mode of the one before.
        QFile::remove(Config::fisheyeInfoFile());
        if (c.saved != -2) FisheyeStore::saveFisheyeMode("abc23", c.saved);
        win->playStart();
        deliver(model(), 5517, {.param1 = 0});
        // The time is given before the report. For the report rows the caption doesn't exist yet,
        // so it must pick up the time the window has kept.
        win->mediaPlayerDevTime(model(), QStringLiteral("2017-03-05 14:22:10"));
        if (c.kind) win->mediaPlayerHardandsoft(model(), c.kind, c.model);
        EXPECT_EQ(win->timeLab() != nullptr, c.caption);
        EXPECT_EQ(win->deviceTime(), "2017-03-05 14:22:10");
        if (!c.caption) continue;
        EXPECT_EQ(win->playView()->findChildren<UILabelOutLined*>().size(), 1);
        EXPECT_EQ(win->timeLab()->parentWidget(), win->playView());
        EXPECT_EQ(win->timeLab()->text(), "2017-03-05 14:22:10");
        // QRect::right() is the last column inside the rectangle, one less than left + width,
        // hence the + 1. The caption ends 20 pixels before the edge, which is x = 355 for a play
        // view 375 wide.
        EXPECT_EQ(win->timeLab()->geometry().right() + 1, win->playView()->width() - 20);
        EXPECT_EQ(win->timeLab()->y(), 1);
        // Another report (of another kind) makes no second caption.
        win->mediaPlayerHardandsoft(model(), c.kind == 3 ? 4 : 3, c.kind == 3 ? 1 : 12);
        EXPECT_EQ(win->playView()->findChildren<UILabelOutLined*>().size(), 1);
        // Hidden in the 9- and 16-window splits, back in the 4-window split.
        win->setPlayWindow(9);
        win->refreshPlayview(3);
        EXPECT_TRUE(win->timeLab()->isHidden());
        win->setPlayWindow(4);
        win->refreshPlayview(2);
        EXPECT_FALSE(win->timeLab()->isHidden());
        EXPECT_EQ(win->timeLab()->geometry().right() + 1, win->playView()->width() - 20);
        // Stopped: no clock of the last picture; the caption stays for the window's next device.
        win->stopPlay();
        // The caption is hidden and not deleted, and the time is emptied, so the next device can't
        // show the last one's clock.
        EXPECT_TRUE(win->timeLab()->isHidden());
        EXPECT_TRUE(win->deviceTime().isEmpty());
    }
}

TEST_F(FisheyeWindowTest, AnalysisRectangleIsReadOnlyFromAWholeRecord) {
    win->mediaPlayerHardandsoft(model(), 4, 0);
    std::vector<uint8_t> rec(72, 0);
    const uint16_t vals[] = {0x0102, 0x0304, 0x1000, 0x1fff};
    for (int i = 0; i < 4; ++i) {
        // Four little-endian 16-bit numbers from byte 20 on: 0x0102 is stored as 02 01 and must be
        // read back as 258. The high and low bytes differ, so reading them in the wrong order
        // would give 513 and fail.
        rec[20 + 2 * i] = uint8_t(vals[i] & 0xff);
        rec[21 + 2 * i] = uint8_t(vals[i] >> 8);
    }
    const struct {
        int length, site;
        const char* want;  // null: nothing sent
    } cases[] = {{72, 1, "DisplayRect 258 772 4096 8191 8192 8192"},
                 {72, 0, "DisplayRect 0 0 0 0 8192 8192"},
                 {64, 1, "DisplayRect 0 0 0 0 8192 8192"},
                 {72, 7, nullptr},
                 {72, -1, nullptr}};
    for (const auto& c : cases) {
        V().calls.clear();
        win->mediaPlayerAnalyzel(model(), c.length, c.site, rec.data());
        if (c.want) EXPECT_EQ(V().named("DisplayRect"), std::vector<std::string>{c.want});
        else EXPECT_TRUE(V().named("DisplayRect").empty()) << c.site;
    }
}

TEST_F(FisheyeWindowTest, SavedModeAtStartPreparesTheView) {
    // 10: nothing prepared.
    FisheyeStore::saveFisheyeMode("abc23", 10);
    win->playStart();
    EXPECT_EQ(win->Hardandsofts(), -1);
    EXPECT_FALSE(win->softV());
    EXPECT_FALSE(win->hardV());
    win->stopPlay();

    // 1: the VR view, pictures asked for, the type left to the stream.
    win->setDeviceMac("abc");
    FisheyeStore::saveFisheyeMode("abc23", 1);
    // Cleared so that attrs[0] is the first attribute of this start and not a leftover of the
    // start with mode 10.
    capidouble::Reset();
    win->playStart();
    EXPECT_EQ(win->Hardandsofts(), 4);
    ASSERT_TRUE(win->softV());
    EXPECT_FALSE(win->softV()->isHidden());
    // No mount has been set yet: the saved mode only prepares the view, and type and mount wait
    // for the stream's own report.
    EXPECT_EQ(V().count("SetMount"), 0);
    const auto attrs = capidouble::CallsNamed("TESK_SetIntAttr");
    ASSERT_GE(attrs.size(), 2u);
    EXPECT_EQ(attrs[0].arg(1), "10014");
    // The pictures are directed to the model's message handle, the one through which the window
    // gets its events.
    EXPECT_EQ(attrs[0].arg(2), std::to_string(model()->msgHandle()));
    EXPECT_EQ(attrs[1].arg(1), "10015");
    EXPECT_EQ(attrs[1].arg(2), "0");
    // The player opened after the request gets it too.
    EXPECT_EQ(attrs.back().arg(0), std::to_string(model()->player()));
    win->stopPlay();

    // On a device's own access point nothing is prepared.
    net.ssid = "IPC_1234";
    win->setDeviceMac("abc");
    win->playStart();
    EXPECT_EQ(win->Hardandsofts(), -1);
}

TEST_F(FisheyeWindowTest, DoubleTapOnOneWindowMovesOnlyItsPicker) {
    BaseplayViewController other;
    other.setDeviceMac("xyz");
    other.setChannel(0);
    win->mediaPlayerHardandsoft(model(), 4, 0);
    other.mediaPlayerHardandsoft(MediaPlayerModel::getModel(0, "xyz", 0), 4, 0);
    win->DoubleTapGesture();
    // One step from the Ball gives the Rectangle, in the second window's picker nothing. Both
    // pickers hear the same notification, and only the sender in it keeps them apart.
    EXPECT_EQ(Selected(*win->fisheye()->functionView()), (std::vector<std::string>{"Rectangle", "ceiling"}));
    EXPECT_EQ(Selected(*other.fisheye()->functionView()), (std::vector<std::string>{"Ball", "ceiling"}));
}

TEST_F(FisheyeWindowTest, TouchesOfTheDisplayViewReachTheFisheyeViews) {
    win->mediaPlayerHardandsoft(model(), 4, 0);
    // Gives the play view a size that contains both points used below.
    win->resize(375, 300);
    QWidget* pv = win->playView();
    V().calls.clear();
    QTest::mousePress(pv, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(pv, QPoint(160, 100));
    QTest::mouseRelease(pv, Qt::LeftButton, {}, QPoint(160, 100));
    // The coordinates are part of the text searched for, so this also checks that they arrive
    // unscaled and relative to the display view.
    EXPECT_EQ(V().count("TouchBegan 100 100"), 1);
    EXPECT_EQ(V().count("TouchEnded 160 100"), 1);
}

// ---- Real libraries ----

// A fisheye test picture: a bright striped lens circle of radius w/2 (the radius the dewarp
// view gives the engine), black outside.
std::vector<uint8_t> FisheyeFrame(int w, int h) {
    std::vector<uint8_t> p(size_t(w) * h * 3 / 2, 128);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = x - w / 2, dy = y - h / 2;
            // Stripes 40 pixels wide alternate between 180 and 220; outside the circle 16 is black
            // in video range. At 1280 by 720 the radius of 640 exceeds half the height, so the
            // circle is cut above and below and only the corners, about 734 from the centre, stay
            // dark.
            p[size_t(y) * w + x] = dx * dx + dy * dy < (w / 2) * (w / 2) ? uint8_t(180 + (x / 40 % 2) * 40) : 16;
        }
    return p;
}

// Looks at the 20 by 20 pixels in the middle, 400 in all, and wants more than half of them
// brighter than 30 per channel on average. That tells a drawn picture from a blank one without
// depending on exact colours. The image has to be at least 20 pixels each way.
bool BrightNearCentre(const QImage& img) {
    if (img.isNull()) return false;
    int bright = 0;
    for (int y = img.height() / 2 - 10; y < img.height() / 2 + 10; ++y)
        for (int x = img.width() / 2 - 10; x < img.width() / 2 + 10; ++x) {
            const QColor c = img.pixelColor(x, y);
            bright += c.red() + c.green() + c.blue() > 90;
        }
    return bright > 200;
}

// Derives from LiveFixture directly and so has no fakes installed; on FisheyeTest these tests
// would draw nothing real.
class RealLibraries : public LiveFixture {};

TEST_F(RealLibraries, DewarpViewDrawsTheFisheyePicture) {
    HardVRViewController v;
    v.resize(320, 240);
    // The engine handle is null when its set-up fails, and the view then draws nothing; stopping
    // here names the real cause.
    ASSERT_TRUE(v.engine());
    const auto frame = FisheyeFrame(1280, 720);
    v.PushData(1280, 720, frame.data());
    v.drawInRect();
    // One picture was pushed, so this draw finds no new one and has to show the last picture again
    // rather than an empty view.
    v.drawInRect();
    EXPECT_TRUE(BrightNearCentre(v.glView()->grabPicture()));
    screenshot::UseFixedFont();
    EXPECT_TRUE(screenshot::MatchesReference(&v, QStringLiteral(XS_LIVE_SCREENSHOTS "/fisheye_dewarp_view.png")));
}

TEST_F(RealLibraries, VrViewDrawsTheFisheyePicture) {
    VRGLViewController v;
    v.resize(320, 240);
    v.setVRType(0);
    // Centre, radius and picture size in pixels of the source. The radius of 360 is half the
    // height, so the circle lies wholly inside the picture and within its bright part.
    v.setVRFecParams(640, 360, 360, 1280, 720);
    v.reloadInitView(QRect(0, 0, 320, 240));
    const auto frame = FisheyeFrame(1280, 720);
    v.PushData(1280, 720, frame.data());
    v.drawInRect();
    v.drawInRect();
    EXPECT_TRUE(BrightNearCentre(v.glView()->grabPicture()));
    EXPECT_TRUE(screenshot::MatchesReference(&v, QStringLiteral(XS_LIVE_SCREENSHOTS "/fisheye_vr_view.png")));
}

} // namespace
