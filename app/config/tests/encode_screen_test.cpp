// The encode format tables, the capability rules and the encode settings screen on the
// recording double, in virtual time: what is offered, the re-fit of the extra stream, the
// reads, what Save writes and how the save ends.
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <cstring>
#include <QTest>
#include "ScreenFixture.h"
#include "form/FormValues.h"
#include "encode/EncodeFormats.h"
#include "encode/PictureSettingViewController.h"
#include "entry/ConfigScreens.h"
#include "form/ConfigMode.h"
#include "shell/UISwitch.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "testing/ScreenshotCompare.h"
#include "testing/ScreenChecks.h"

namespace {

using namespace EncodeFormats;
// Indices into ResolutionNames, which are also the bit numbers in the capability masks: P1080 = 14
// is tested as 1u << 14.
enum { D1 = 0, HD1 = 1, BCIF = 2, CIF = 3, QCIF = 4, P720 = 11, M1_3 = 12, P1080 = 14 };

// An all-zero record, with no budget and no masks, so each test sets just the fields its rule
// reads.
CONFIG_EncodeAbility Cap() {
    CONFIG_EncodeAbility c;
    std::memset(&c, 0, sizeof c);
    return c;
}

// Names and indices must convert both ways, since the screen works with an index while the
// device's record holds text.
TEST(EncodeRules, TablesAndNames) {
    EXPECT_EQ(ResolutionNames().size(), kResolutionCount);
    EXPECT_EQ(GetResolutionByNO(M1_3), "960P");
    // Index 12 has two spellings, the 960P that is shown and the record's own 1_3M. Both must lead
    // back to 12.
    EXPECT_EQ(ResolutionIndexOfShown("960P"), M1_3);
    EXPECT_EQ(ResolutionIndexOfShown("1_3M"), M1_3);
    // A resolution the list does not name: the text table's word, which reads back as none.
    EXPECT_EQ(GetResolutionByNO(-1), GUI::GUI_TS("Unknow"));
    EXPECT_EQ(GetResolutionByNO(27), GUI::GUI_TS("Unknow"));
    EXPECT_EQ(ResolutionIndexOfShown(GetResolutionByNO(-1)), -1);
    EXPECT_EQ(GetResolutionByNO(24), "4K");
    EXPECT_EQ(IndexIn(ResolutionNames(), "1080p"), -1); // exact, case-sensitive
    EXPECT_EQ(IndexIn(CompressionNames(), "H.265"), 6);
    EXPECT_EQ(IndexIn(BitRateControlNames(), "MBR"), 2);
    EXPECT_EQ(ResolutionSize(24), 405504); // no size of its own: reckoned as D1
    EXPECT_EQ(ResolutionSize(-1), 405504);
    EXPECT_EQ(ResolutionSize(18), 5271552);
}

// The two streams of a channel share one budget: size times rate of main and extra together may
// not exceed it. Taking 1080P as 1920 by 1080, 4 main frames use 8294400 of the 10000000 and leave
// 1705600 for the extra stream.
TEST(EncodeRules, BudgetsOfBothStreams) {
    CONFIG_EncodeAbility c = Cap();
    c.nMaxPowerPerChannel[0] = 10000000;
    c.ImageSizePerChannel[0] = (1u << P1080) | (1u << CIF) | (1u << D1);
    // The same extra mask under each main resolution 0 to 18, so that only the budget makes the
    // results differ.
    for (int R = 0; R < 19; ++R) c.ExImageSizePerChannelEx[0][R] = (1u << D1) | (1u << CIF) | (1u << QCIF);
    // Main frame rates leave room for one frame of the smallest extra resolution.
    EXPECT_EQ(MainMaxFps(c, 0, P1080, CIF), 4);
    EXPECT_EQ(MainMaxFps(c, 0, P1080, QCIF), 4);
    // 1705600 holds 4 frames of D1 at 405504 each and 16 of CIF at 101376. QCIF at 25344 would get
    // 67 and is capped at 25.
    EXPECT_EQ(SubMaxFps(c, 0, P1080, 4, D1), 4);
    EXPECT_EQ(SubMaxFps(c, 0, P1080, 4, CIF), 16);
    EXPECT_EQ(SubMaxFps(c, 0, P1080, 4, QCIF), 25);
    EXPECT_EQ(MainResolutions(c, 0, 4, CIF), (QList<int>{D1, CIF, P1080}));
    // Five 1080P frames need 10368000, more than the whole budget, so 1080P drops out and the two
    // smaller ones remain.
    EXPECT_EQ(MainResolutions(c, 0, 5, CIF), (QList<int>{D1, CIF}));
    EXPECT_EQ(MainResolutions(c, 0, 0, CIF), (QList<int>{D1, CIF, P1080})); // nothing shown yet
    // The same sum turned round: which extra resolutions fit at a wanted rate. 16 frames of D1
    // would need 6488064, so CIF and QCIF are left.
    EXPECT_EQ(SubResolutions(c, 0, P1080, 4, 16), (QList<int>{CIF, QCIF}));
    EXPECT_EQ(SubResolutions(c, 0, P1080, 4, 4), (QList<int>{D1, CIF, QCIF}));
    // A main stream that takes the whole budget leaves nothing.
    EXPECT_EQ(SubMaxFps(c, 0, P1080, 25, CIF), 0);
    EXPECT_TRUE(SubResolutions(c, 0, P1080, 25, 1).isEmpty());
}

// MinSubRes searches the extra masks that go with the main resolutions and picks the smallest by
// size. MainMaxFps and MainResolutions take that resolution as the room to keep free for the extra
// stream.
TEST(EncodeRules, SmallestExtraResolution) {
    CONFIG_EncodeAbility c = Cap();
    EXPECT_EQ(MinSubRes(c, 0), kDefaultMinSubRes); // nothing offered
    EXPECT_TRUE(MainResolutions(c, 0, 0, MinSubRes(c, 0)).isEmpty());
    // With a zero budget the rate comes out as 0 and not below it, although room for an extra
    // frame is set aside.
    EXPECT_EQ(MainMaxFps(c, 0, P1080, 2), 0);
    EXPECT_TRUE(SubResolutions(c, 0, P1080, 0, 1).isEmpty());
    c.ImageSizePerChannel[0] = 1u << P720;
    c.ExImageSizePerChannelEx[0][P720] = (1u << D1) | (1u << HD1) | (1u << BCIF);
    EXPECT_EQ(MinSubRes(c, 0), HD1); // same size as BCIF: the earlier stays
    // A second main resolution brings its own extra mask, and the search covers both: QCIF is
    // smaller than HD1 and takes over.
    c.ImageSizePerChannel[0] |= 1u << CIF;
    c.ExImageSizePerChannelEx[0][CIF] = 1u << QCIF;
    EXPECT_EQ(MinSubRes(c, 0), QCIF);
    // Bits above 18 are not looked at.
    c.ImageSizePerChannel[1] = 1u << 24;
    c.ExImageSizePerChannelEx[1][24] = 1u << QCIF;
    EXPECT_EQ(MinSubRes(c, 1), kDefaultMinSubRes);
}

// The masks per resolution are zero here, so both lookups fall back to the channel's stream
// descriptions: vEncodeInfo for the main stream, vCombEncInfo for the extra one.
TEST(EncodeRules, FallbackMasksStayInsideTheRecord) {
    CONFIG_EncodeAbility c = Cap();
    for (int i = 0; i < 5; ++i) {
        // A different value per channel, so that a wrong index shows: channel 4 must give 0x14 and
        // 0x24.
        c.vEncodeInfo[i].uiResolution = 0x10u + i;
        c.vCombEncInfo[i].uiResolution = 0x20u + i;
    }
    EXPECT_EQ(MainResMask(c, 4), 0x14u);
    EXPECT_EQ(SubResMask(c, 4, CIF), 0x24u);
    // Channels of 5 and more have no stream description: mask 0, nothing read out of range.
    for (int ch : {5, 31, 32, -1, 1000}) {
        EXPECT_EQ(MainResMask(c, ch), 0u) << ch;
        EXPECT_EQ(SubResMask(c, ch, CIF), 0u) << ch;
        EXPECT_EQ(Budget(c, ch), 0) << ch;
    }
    // Main index 31 still has a place in the extra table, although 27 already has no name. -1 and
    // 300 lie outside it and must not be used as an index.
    c.ExImageSizePerChannelEx[0][31] = 7;
    EXPECT_EQ(SubResMask(c, 0, 31), 7u);
    EXPECT_EQ(SubResMask(c, 0, -1), 0x20u);  // an unknown main resolution: the fallback
    EXPECT_EQ(SubResMask(c, 0, 300), 0x20u);
}

// CheckSubResRate changes the extra resolution and rate in place and returns whether it did. A
// pair that fits is kept; otherwise another resolution at the same rate is preferred to a lower
// rate.
TEST(EncodeRules, RefitOfTheExtraStream) {
    CONFIG_EncodeAbility c = Cap();
    c.nMaxPowerPerChannel[0] = 10000000;
    for (int R = 0; R < 19; ++R) c.ExImageSizePerChannelEx[0][R] = (1u << D1) | (1u << CIF);
    // R and F are the main stream's resolution and rate, r and f the extra stream's before the
    // call, wantR and wantF the same two after it.
    struct Case {
        int R, F, r, f, wantR, wantF;
        bool changed;
    } cases[] = {
        {CIF, 25, D1, 10, D1, 10, false},   // still fits
        {P1080, 4, D1, 10, CIF, 10, true},  // another resolution fits at the same rate
        {P1080, 4, D1, 25, CIF, 16, true},  // none at 25: the highest rate at which one fits
        {P1080, 25, D1, 10, D1, 10, false}, // nothing at any rate: unchanged
    };
    // With 1080P at 4, 1705600 is left: D1 at 10 needs 4055040, CIF at 10 just 1013760. CIF at 25
    // needs 2534400, so the rate falls to 16, where CIF takes 1622016.
    for (const Case& k : cases) {
        int r = k.r, f = k.f;
        EXPECT_EQ(CheckSubResRate(c, 0, k.R, k.F, r, f), k.changed) << k.R << "/" << k.F;
        EXPECT_EQ(r, k.wantR);
        EXPECT_EQ(f, k.wantF);
    }
}

// ---- the screen ------------------------------------------------------------------------

const char* kDev = "192.168.1.60";

// One stream in the shape of the device's record, with names as text. Bit rate, its control,
// compression and GOP are fixed; a test that needs others replaces them afterwards.
QJsonObject Stream(const char* res, int fps, int quality, bool audio, bool video) {
    return QJsonObject{{"AudioEnable", audio},
                       {"VideoEnable", video},
                       {"Video", QJsonObject{{"BitRate", 1024}, {"BitRateControl", "VBR"}, {"Compression", "H.264"},
                                             {"FPS", fps}, {"GOP", 2}, {"Quality", quality}, {"Resolution", res}}}};
}

// Channel n is entry n of the array, so the order of the entries matters.
std::string EncodeList(const QJsonArray& channels) {
    return QJsonDocument(channels).toJson(QJsonDocument::Compact).toStdString();
}

// Two channels with equal limits. The masks travel as hex text, and each inner list has 19
// entries, one per main resolution 0 to 18. Main offers D1, CIF, 720P and 1080P (0x4809); the
// extra stream offers D1, CIF and QCIF (0x19) whichever main is chosen.
std::string Capability() {
    QJsonArray ex;
    for (int i = 0; i < 19; ++i) ex.append("0x19");
    return QJsonDocument(QJsonObject{{"MaxEncodePowerPerChannel", QJsonArray{10000000, 10000000}},
                                     {"ImageSizePerChannel", QJsonArray{"0x4809", "0x4809"}},
                                     {"ExImageSizePerChannelEx", QJsonArray{ex, ex}}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// Scripts the screen's two reads, opens it and looks up its labels. The answers come from the
// double when the test pumps, so a test can stop between any two steps.
class EncodeScreenTest : public ConfigScreenFixture {
protected:
    // Answers the two reads by config name. An encodeResult below 1 is a failed read and carries
    // no data. An empty capability leaves that read open, so a test can hold the screen in its
    // loading state and deliver the answer by hand.
    void answerReads(const std::string& encode, const std::string& capability, int encodeResult = 1) {
        // Captures by value, because the responder runs after answerReads has returned and its
        // arguments may be gone.
        capidouble::Respond(5128, [=](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
            capidouble::Answer a;
            a.str = c.arg(2);
            if (c.arg(2) == "Simplify.Encode") {
                a.param1 = encodeResult;
                if (encodeResult >= 1) a.data = Reply("Simplify.Encode", encode);
            } else if (c.arg(2) == "EncodeCapability" && !capability.empty()) {
                a.param1 = 1;
                a.data = Reply("EncodeCapability", capability);
            } else {
                // No answer at all, which is not the same as an answer with a failing result.
                return std::nullopt;
            }
            return a;
        });
    }
    // Pumping lets the queued answers arrive, including that of the second read, which goes out
    // after the first is answered. On return the screen has taken in whatever was scripted.
    PictureSettingViewController* open(int channel = 0) {
        auto* vc = ConfigScreens::openEncodeSettings(nav.currentWidget(), kDev, channel, 2);
        pump();
        return vc;
    }
    // The script has to be in place before the screen opens, since opening starts the reads.
    // Channel 0 nearly fills its budget: 1080P at 4 and D1 at 4 take 8294400 plus 1622016 of
    // 10000000, so small changes force a re-fit.
    PictureSettingViewController* openRead(int channel = 0) {
        QJsonObject ch0{{"MainFormat", Stream("1080P", 4, 4, true, true)}, {"ExtraFormat", Stream("D1", 4, 3, true, true)}};
        QJsonObject ch1{{"MainFormat", Stream("1_3M", 10, 6, false, true)}, {"ExtraFormat", Stream("CIF", 8, 2, false, false)}};
        answerReads(EncodeList({ch0, ch1}), Capability());
        return open(channel);
    }
    static QString text(PictureSettingViewController* vc, int tag) { return vc->valueLabel(tag)->text(); }
    // The tag is the index behind the shown text, -1 for a name the tables do not know.
    static int tagOf(PictureSettingViewController* vc, int tag) { return ViewTag(vc->valueLabel(tag)); }
    // The test holds no pointer to the box, so it is searched for among the application's
    // top-level widgets. Null when none is visible.
    static QMessageBox* alert() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) return b;
        return nullptr;
    }
    // A box left open would be found by the next test's alert(), and the capability record is
    // shared between tests. Both are cleared before the base fixture takes down its own part.
    void TearDown() override {
        if (QMessageBox* b = alert()) b->close();
        EncodeCapabilityData::shareInstance()->setSoureData(QJsonObject());
        ConfigScreenFixture::TearDown();
    }
};

TEST_F(EncodeScreenTest, ReadsTheChannelThenTheCapability) {
    auto* vc = openRead(0);
    auto reads = capidouble::CallsNamed("TESK_DevGetConfigJson");
    ASSERT_EQ(reads.size(), 2u);
    // The order matters: the channel's record comes first, and the capability is asked for only
    // when that record holds the channel.
    const char* names[] = {"Simplify.Encode", "EncodeCapability"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reads[i].arg(0), std::to_string(vc->configAdapter()->receiver()));
        EXPECT_EQ(reads[i].arg(1), kDev);
        EXPECT_EQ(reads[i].arg(2), names[i]);
        EXPECT_EQ(reads[i].arg(3), "0");
        EXPECT_EQ(reads[i].arg(4), "-1");
        EXPECT_EQ(reads[i].arg(5), "15000");
    }
    EXPECT_TRUE(vc->capabilityArrived());
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    EXPECT_EQ(text(vc, PictureSettingViewController::kMainRes), "1080P");
    EXPECT_EQ(tagOf(vc, PictureSettingViewController::kMainRes), P1080);
    EXPECT_EQ(text(vc, PictureSettingViewController::kMainFps), "4");
    EXPECT_EQ(text(vc, PictureSettingViewController::kMainQuality), GUI::GUI_TS("Good"));
    EXPECT_EQ(text(vc, PictureSettingViewController::kSubQuality), GUI::GUI_TS("Common"));
    EXPECT_TRUE(vc->mainVoiceSwitch()->isOn());
    EXPECT_TRUE(vc->videoSwitch()->isOn());
    EXPECT_EQ(vc->nMinSubRes(), QCIF); // 0x19: D1, CIF and QCIF
    // Text from the record is kept as an index into its name table: H.264 is 5 among the
    // compressions, VBR is 1 among the bit rate controls.
    EXPECT_EQ(vc->channelCfg().dstMainFmt.vfFormat.iCompression, 5);
    EXPECT_EQ(vc->channelCfg().dstMainFmt.vfFormat.iBitRateControl, 1);
}

// The loading words stay until every read is in: while the capability is on its way (a slow
// device) the screen says it is loading, as every screen does, its form shows no value and Save
// is off; the capability's answer takes the words away.
TEST_F(EncodeScreenTest, LoadingWordsStayUntilTheCapabilityIsIn) {
    QJsonObject ch0{{"MainFormat", Stream("1080P", 4, 4, true, true)}, {"ExtraFormat", Stream("D1", 4, 3, true, true)}};
    answerReads(EncodeList({ch0}), std::string()); // the capability is not answered yet
    auto* vc = open(0);
    // The second read is out but unanswered, so the checks below see the state between the two
    // answers.
    ASSERT_EQ(capidouble::CallsNamed("TESK_DevGetConfigJson").size(), 2u);
    EXPECT_FALSE(vc->capabilityArrived());
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Status);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Loading_Cfg2"));
    EXPECT_FALSE(vc->saveButton()->isEnabled());
    EXPECT_TRUE(FormValues::shown(vc).isEmpty()) << FormValues::shown(vc).join(u'\n').toStdString();
    // The late answer, handed to the screen's own receiver under the same id as the scripted
    // reads.
    capidouble::Deliver(vc->configAdapter()->receiver(), 5128, 0,
                        {.param1 = 1, .str = "EncodeCapability", .data = Reply("EncodeCapability", Capability())});
    pump();
    EXPECT_TRUE(vc->capabilityArrived());
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    EXPECT_TRUE(vc->saveButton()->isEnabled());
    EXPECT_EQ(text(vc, PictureSettingViewController::kMainRes), "1080P");
}

// dwMaskArray holds the texts of the list opened last. They are worked out at the click, from the
// capability and the values shown at that moment.
TEST_F(EncodeScreenTest, ListsFollowTheCapability) {
    auto* vc = openRead(0);
    // P = 10000000, smallest extra "QCIF": 1080P four times at most.
    vc->btnClicked(PictureSettingViewController::kMainFps);
    // Main rates carry a leading space that the extra rates lack. The label shows a picked rate
    // without it.
    EXPECT_EQ(vc->dwMaskArray(), (QStringList{" 1", " 2", " 3", " 4"}));
    EXPECT_TRUE(vc->choiceList()->isVisible());
    // One list widget serves the rows, and its tag changes with the row it is open for: 1002 here,
    // 1242 for the extra frame rate.
    EXPECT_EQ(vc->choiceList()->property("tag").toInt(), 1002);
    EXPECT_EQ(vc->choiceList()->count(), 4);
    vc->btnClicked(PictureSettingViewController::kSubFps); // extra D1 beside 1080P at 4
    EXPECT_EQ(vc->dwMaskArray(), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(vc->choiceList()->property("tag").toInt(), 1242);
    vc->btnClicked(PictureSettingViewController::kSubFps); // the same row again hides it
    EXPECT_FALSE(vc->choiceList()->isVisible());
    vc->btnClicked(PictureSettingViewController::kSubFps);
    EXPECT_TRUE(vc->choiceList()->isVisible());
    // A click on another row while the list is open refills it instead of hiding it.
    vc->btnClicked(PictureSettingViewController::kSubRes);
    EXPECT_EQ(vc->dwMaskArray(), (QStringList{"D1", "CIF", "QCIF"}));
    vc->btnClicked(PictureSettingViewController::kMainQuality);
    EXPECT_EQ(vc->dwMaskArray().size(), 7);
    vc->cleanBtnClicked();
    EXPECT_FALSE(vc->choiceList()->isVisible());
}

TEST_F(EncodeScreenTest, AMainChoiceReFitsTheExtraStream) {
    auto* vc = openRead(0);
    // Main frame rate down to 1: D1 still fits; then main resolution picked from the list.
    vc->btnClicked(PictureSettingViewController::kMainRes);
    // At the present rate of 4 all four main resolutions fit, so the rows follow the mask's bits
    // and 1080P is row 3.
    EXPECT_EQ(vc->dwMaskArray(), (QStringList{"D1", "CIF", "720P", "1080P"}));
    vc->pickListRow(3); // 1080P at 4: extra D1 at 4 still fits
    EXPECT_EQ(text(vc, PictureSettingViewController::kSubRes), "D1");
    // With 1080P at 1 the extra D1 goes up to 19; back at 4 it no longer fits at 19, and
    // of the extra mask only QCIF does.
    vc->btnClicked(PictureSettingViewController::kMainFps);
    vc->pickListRow(0);
    vc->btnClicked(PictureSettingViewController::kSubFps);
    // 1080P at 1 leaves 7926400. 19 frames of D1 take 7704576, and a 20th would go past what is
    // left.
    EXPECT_EQ(vc->dwMaskArray().size(), 19);
    vc->pickListRow(18);
    EXPECT_EQ(text(vc, PictureSettingViewController::kSubFps), "19");
    vc->btnClicked(PictureSettingViewController::kMainFps);
    // Row 3 is rate 4, which leaves 1705600 again. At 19 frames CIF needs 1926144 and QCIF 481536,
    // so the resolution gives way and the rate is kept.
    vc->pickListRow(3);
    EXPECT_EQ(text(vc, PictureSettingViewController::kMainFps), "4");
    EXPECT_EQ(text(vc, PictureSettingViewController::kSubRes), "QCIF");
    EXPECT_EQ(text(vc, PictureSettingViewController::kSubFps), "19");
    // A row past the list's end changes nothing.
    vc->btnClicked(PictureSettingViewController::kSubRes);
    vc->pickListRow(40);
    EXPECT_EQ(text(vc, PictureSettingViewController::kSubRes), "QCIF");
    EXPECT_FALSE(vc->choiceList()->isVisible());
}

// The record holds values the screen's tables do not know (quality 9, compression H.266,
// resolution 9M) and members it has no row for. Save must send them back as the device gave them,
// not blank or replaced by a default.
TEST_F(EncodeScreenTest, SaveWritesTheChannelEntryKeepingWhatItDoesNotEdit) {
    QJsonObject main = Stream("1_3M", 10, 9, false, true);
    main.insert("Audio", QJsonObject{{"BitRate", 64}, {"SampleRate", 8000}});
    // value() returns a copy, so the changed video object has to be inserted again below.
    QJsonObject mainVideo = main.value("Video").toObject();
    mainVideo.insert("Compression", "H.266");
    mainVideo.insert("Profile", "high");
    main.insert("Video", mainVideo);
    QJsonObject extra = Stream("9M", 8, 2, true, true);
    QJsonObject ch1{{"MainFormat", main}, {"ExtraFormat", extra}, {"Extra", 7}};
    // Channel 0 is an empty object, so values on the screen can only have come from entry 1.
    answerReads(EncodeList({QJsonObject(), ch1}), Capability());
    // Result 0 is the answer that closes the screen; HowASaveEnds goes through the others.
    capidouble::ScriptAlways(5129, {.param1 = 0, .str = "Simplify.Encode"});
    auto* vc = open(1);
    EXPECT_EQ(text(vc, PictureSettingViewController::kMainRes), "960P");
    EXPECT_EQ(text(vc, PictureSettingViewController::kSubRes), GUI::GUI_TS("Unknow"));
    EXPECT_EQ(tagOf(vc, PictureSettingViewController::kSubRes), -1);
    EXPECT_EQ(text(vc, PictureSettingViewController::kMainQuality), ""); // 9 is no quality
    // H.266 has no index, so Save cannot rebuild the text from this field and has to keep the text
    // that was read.
    EXPECT_EQ(vc->channelCfg().dstMainFmt.vfFormat.iCompression, -1);
    // Extra video off turns the extra audio off too.
    EXPECT_TRUE(vc->subVoiceSwitch()->isOn());
    vc->videoSwitch()->click();
    EXPECT_FALSE(vc->subVoiceSwitch()->isOn());
    vc->btnSaveClicked();
    const capidouble::Call w = capidouble::Last("TESK_DevSetConfigJson");
    EXPECT_EQ(w.arg(1), kDev);
    EXPECT_EQ(w.arg(2), "Simplify.Encode");
    EXPECT_EQ(w.arg(5), "1");
    EXPECT_EQ(w.arg(6), "15000");
    // The write carries the one channel's object, not the array that was read.
    const QJsonObject sent = Sent(w).object();
    const QJsonObject m = sent.value("MainFormat").toObject(), e = sent.value("ExtraFormat").toObject();
    // The record's spelling goes back, not the 960P on the label.
    EXPECT_EQ(m.value("Video").toObject().value("Resolution").toString(), "1_3M");
    EXPECT_EQ(m.value("Video").toObject().value("Compression").toString(), "H.266"); // the device's text
    EXPECT_EQ(m.value("Video").toObject().value("Profile").toString(), "high");
    EXPECT_EQ(m.value("Video").toObject().value("Quality").toInt(), 9);
    EXPECT_EQ(m.value("Video").toObject().value("FPS").toInt(), 10);
    EXPECT_EQ(m.value("Audio").toObject().value("SampleRate").toInt(), 8000);
    EXPECT_FALSE(m.value("AudioEnable").toBool());
    EXPECT_TRUE(m.value("VideoEnable").toBool());
    EXPECT_EQ(e.value("Video").toObject().value("Resolution").toString(), "9M");
    EXPECT_EQ(e.value("Video").toObject().value("BitRateControl").toString(), "VBR");
    EXPECT_FALSE(e.value("AudioEnable").toBool());
    EXPECT_FALSE(e.value("VideoEnable").toBool());
    EXPECT_EQ(sent.value("Extra").toInt(), 7);
    pump();
    EXPECT_FALSE(onStack(vc)); // answered 0: closed
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Success"));
}

// The result in the answer decides what follows: 1 and -11401 show a message that goes by itself
// after 2 seconds, -11406 shows an error text. The screen stays open in each of these cases.
TEST_F(EncodeScreenTest, HowASaveEnds) {
    struct Case {
        int result;
        // The config name in the answer. One that is not the screen's own does not end this save,
        // so even result 0 leaves the screen open.
        const char* str;
        bool stays;
        QString shown;
        bool goneAfter2s;
    } cases[] = {
        {1, "Simplify.Encode", true, GUI::GUI_TS("Save_Success"), true},
        {-11401, "Simplify.Encode", true, GUI::GUI_TS("Configure_success_wait_reboot"), true},
        {-11406, "Simplify.Encode", true, GUI::GetErrorStr(-11406), false},
        {0, "Camera.Param", true, QString(), false}, // another name: only the overlay goes
    };
    for (const Case& k : cases) {
        // Drops the scripts of the last round, so it has to come before openRead sets up the reads
        // again.
        capidouble::Reset();
        auto* vc = openRead(0);
        capidouble::Script(5129, {.param1 = k.result, .str = k.str});
        QTest::mouseClick(vc->mainVoiceSwitch(), Qt::LeftButton); // a change: the write goes out
        vc->btnSaveClicked();
        pump();
        EXPECT_EQ(onStack(vc), k.stays) << k.result;
        EXPECT_EQ(ProgressHUD::instance().isShown(), !k.shown.isEmpty()) << k.result;
        if (!k.shown.isEmpty()) {
            EXPECT_EQ(ProgressHUD::instance().text(), k.shown) << k.result;
        }
        if (k.goneAfter2s) {
            // Virtual time: 1900 ms stops just short of the 2 seconds, and the next 100 ms reach
            // them exactly.
            timers.advance(1900);
            EXPECT_TRUE(ProgressHUD::instance().isShown());
            timers.advance(100);
            EXPECT_FALSE(ProgressHUD::instance().isShown());
        }
        // Back does nothing while the overlay is up, so a message still showing has to go first or
        // the screen would stay on the stack.
        ProgressHUD::instance().dismiss();
        vc->btnBackClicked();
        pump();
        EXPECT_FALSE(onStack(vc));
    }
}

TEST_F(EncodeScreenTest, AFailedReadStopsTheRowsAndSave) {
    // Result 0 without data is a failed first read. The capability is then not requested, which is
    // why one read is counted below.
    answerReads("", "", 0);
    auto* vc = open(0);
    EXPECT_FALSE(vc->canSetting());
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Get_cfg_failed"));
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 1);
    // With canSetting() false a click opens no list, and Save puts up a message box instead of
    // writing.
    vc->rowButton(PictureSettingViewController::kMainRes)->click();
    EXPECT_FALSE(vc->choiceList()->isVisible());
    vc->btnSaveClicked();
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
    QMessageBox* box = alert();
    // Stops the test when there is no box, since the lines below go through the pointer.
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), GUI::GUI_TS("prompt"));
    EXPECT_EQ(box->informativeText(), GUI::GUI_TS("Save_Failed"));
}

TEST_F(EncodeScreenTest, AChannelBeyondTheDevicesListReadsNothingMore) {
    // The read itself succeeds, but the list holds entries 0 and 1, so there is nothing for
    // channel 2.
    auto* vc = openRead(2); // the device has two channels
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 1);
    EXPECT_FALSE(vc->capabilityArrived());
    EXPECT_EQ(text(vc, PictureSettingViewController::kMainRes), "");
    // Lists are empty, and nothing is written in place of a record never read.
    vc->btnClicked(PictureSettingViewController::kMainRes);
    EXPECT_TRUE(vc->dwMaskArray().isEmpty());
    vc->btnClicked(PictureSettingViewController::kSubFps);
    EXPECT_TRUE(vc->dwMaskArray().isEmpty());
    vc->btnSaveClicked();
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
}

TEST_F(EncodeScreenTest, BackWaitsForTheOverlay) {
    auto* vc = open(0); // no answer: the loading overlay stays
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    vc->btnBackClicked();
    EXPECT_TRUE(onStack(vc));
    ProgressHUD::instance().dismiss();
    // The same call as before now closes the screen, since only the overlay held it back.
    vc->btnBackClicked();
    pump();
    EXPECT_FALSE(onStack(vc));
}

TEST_F(EncodeScreenTest, Screenshot) {
    auto* vc = openRead(0);
    // Opened so that the picture takes in the drop-down list as well. At these rates it has D1,
    // CIF and QCIF.
    vc->btnClicked(PictureSettingViewController::kSubRes);
    EXPECT_EQ(vc->navigationBar()->titleLabel()->text(), GUI::GUI_TS("Configure_Encoding"));
    // The open list is as tall as its three choices.
    const QStringList faults = screenchecks::ListHeightFaults(vc->choiceList()) + screenchecks::ClippedFaults(&nav);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCES "/encode_settings.png")));
}

} // namespace
