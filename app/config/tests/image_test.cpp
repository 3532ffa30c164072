// The image settings screen on the recording double: the read, the flip-and-mirror switch,
// what Save writes, failures and leaving the screen.
#include <QJsonArray>
#include <QTest>
#include "ScreenFixture.h"
#include "entry/ConfigScreens.h"
#include "shell/UISwitch.h"
#include "image/ImageSettingViewController.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "testing/ScreenshotCompare.h"

namespace {

const char* kDev = "ABCDEF0123456789";

class ImageTest : public ConfigScreenFixture {
protected:
    // Opens the screen for a channel with the next read answered by body (none: no answer).
    ImageSettingViewController* open(int channel, const std::string& body, int param1 = 1) {
        // An empty body with the default param1 scripts nothing, so the screen stays in its
        // reading state and the test can deliver an answer later. An empty body with a negative
        // param1 scripts a failed read without data. The script has to be in place before the
        // screen opens, because opening it sends the read.
        if (!body.empty() || param1 < 0) {
            // The answer's JSON name carries the channel, "Camera.Param.[2]" for channel 2, while
            // the message's own text stays "Camera.Param".
            const std::string name = "Camera.Param.[" + std::to_string(channel) + "]";
            capidouble::Script(5128, {.param1 = param1, .str = "Camera.Param", .data = body.empty() ? "" : Reply(name, body)});
        }
        auto* vc = ConfigScreens::openImageSettings(nav.currentWidget(), kDev, channel);
        pump();
        return vc;
    }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    // Parses what the latest write sent. With no write made there is nothing to parse, so tests
    // that expect none count the calls instead.
    static QJsonObject lastWrite() {
        return Sent(capidouble::Last("TESK_DevSetConfigJson")).object();
    }
};

// An answer with 16 members the page knows, plus "Style", which it does not. Day_nfLevel is left
// out on purpose of the checks below, and flip is on while mirror is off, so the switch shows off.
const std::string kFull =
    "{\"AeSensitivity\":5,\"ApertureMode\":\"0x00000001\",\"BLCMode\":\"0x00000000\",\"DayNightColor\":\"0x00000002\","
    "\"DncThr\":30,\"ElecLevel\":50,\"EsShutter\":\"0x00000002\",\"ExposureParam\":{\"LeastTime\":\"0x00000100\","
    "\"Level\":0,\"MostTime\":\"0x00010000\"},\"GainParam\":{\"AutoGain\":1,\"Gain\":50},\"IRCUTMode\":0,"
    "\"IrcutSwap\":0,\"Night_nfLevel\":3,\"PictureFlip\":\"0x00000001\",\"PictureMirror\":\"0x00000000\","
    "\"RejectFlicker\":\"0x00000000\",\"WhiteBalance\":\"0x00000000\",\"Style\":\"type1\"}";

// Walks one whole visit: the read with its overlay, the answer, the touched switch, the write, and
// the screen leaving after success.
TEST_F(ImageTest, ReadsTheChannelAndWritesTheTouchedSwitch) {
    // The write's answer is scripted ahead and waits until something is saved. The read gets none,
    // so the overlay can be checked before the answer is delivered by hand.
    capidouble::Script(5129, {.param1 = 1, .str = "Camera.Param"});
    auto* vc = open(0, "");
    auto read = capidouble::Last("TESK_DevGetConfigJson");
    EXPECT_EQ(read.arg(0), std::to_string(vc->configAdapter()->receiver()));
    EXPECT_EQ(read.arg(1), kDev);
    EXPECT_EQ(read.arg(2), "Camera.Param");
    EXPECT_EQ(read.arg(3), "0");
    EXPECT_EQ(read.arg(4), "0");
    EXPECT_EQ(read.arg(5), "15000");
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Status);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Loading_Cfg2"));

    capidouble::Deliver(vc->configAdapter()->receiver(), 5128, 0,
                        {.param1 = 1, .str = "Camera.Param", .data = Reply("Camera.Param.[0]", kFull)});
    pump();
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    EXPECT_TRUE(vc->canSaved());
    // The switch stands for both settings together. The device has flip on and mirror off, which
    // counts as off.
    EXPECT_FALSE(vc->isFlip());
    EXPECT_FALSE(vc->switchView()->isOn());
    EXPECT_EQ(vc->cameraCfg().elecLevel, 50);
    EXPECT_EQ(vc->cameraCfg().exposureConfig.mostTime, 0x10000u);

    // Two clicks bring the switch back to off, yet it now counts as touched. Saving therefore
    // writes flip as 0x00000000, although the device had 0x00000001.
    click(vc->switchView());
    click(vc->switchView());
    EXPECT_FALSE(vc->switchView()->isOn());
    click(vc->saveButton());
    ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    auto call = capidouble::Last("TESK_DevSetConfigJson");
    EXPECT_EQ(call.arg(2), "Camera.Param");
    EXPECT_EQ(call.arg(5), "0");
    EXPECT_EQ(call.arg(6), "15000");
    // Pretty-printed, with its NUL.
    EXPECT_NE(call.arg(3).find('\n'), std::string::npos);
    QJsonObject o = lastWrite();
    EXPECT_EQ(o.value("PictureFlip").toString(), "0x00000000");
    EXPECT_EQ(o.value("PictureMirror").toString(), "0x00000000");
    EXPECT_FALSE(o.contains("Day_nfLevel"));
    EXPECT_EQ(o.value("Style").toString(), "type1"); // unknown to the page, kept
    // Removing the unknown member from the 17 that were sent leaves the 16 known ones, which shows
    // that nothing was added or lost.
    o.remove("Style");
    EXPECT_EQ(o.size(), 16);
    EXPECT_EQ(o.value("ElecLevel").toInt(), 50);
    EXPECT_EQ(o.value("DayNightColor").toString(), "0x00000002");
    EXPECT_EQ(o.value("ExposureParam").toObject().value("MostTime").toString(), "0x00010000");
    EXPECT_EQ(o.value("ExposureParam").toObject().value("Level").toInt(), 0);
    EXPECT_EQ(o.value("GainParam").toObject().value("Gain").toInt(), 50);
    EXPECT_EQ(o.value("GainParam").toObject().size(), 2);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Set_image_cfg"));

    // The screen deletes itself after leaving, so the plain pointer may dangle later. The QPointer
    // turns null at that moment and can be checked.
    QPointer<ImageSettingViewController> alive(vc);
    pump();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Success"));
    EXPECT_FALSE(onStack(vc));
    // Qt holds deferred deletes back until control returns to an event loop, so they are sent
    // explicitly here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// Moving the switch sets flip and mirror to the same value; leaving it alone must not even them
// out.
TEST_F(ImageTest, FlipAndMirrorFollowTheSwitchOnlyWhenMoved) {
    struct Case {
        const char* flip;
        const char* mirror;
        int clicks;
        bool shownOn;
        const char* sentFlip;   // null: nothing changed, nothing sent
        // In the third case flip 1 and mirror 0 show as off, and one click turns both on. In the
        // last, two clicks end at off, and the device's mirror value 0x00000004 is replaced by
        // zero.
        const char* sentMirror;
    } cases[] = {
        {"0x00000001", "0x00000000", 0, false, nullptr, nullptr}, // untouched: the device keeps its own
        {"0x00000001", "0x00000001", 0, true, nullptr, nullptr},
        {"0x00000001", "0x00000000", 1, false, "0x00000001", "0x00000001"}, // turned on
        {"0x00000001", "0x00000001", 1, true, "0x00000000", "0x00000000"},  // turned off
        {"0x00000000", "0x00000004", 2, false, "0x00000000", "0x00000000"}, // on and off again
    };
    for (const Case& c : cases) {
        // Each pass needs fresh counts and scripts, otherwise an earlier case's write would be
        // counted in this one.
        capidouble::Reset();
        auto* vc = open(0, std::string("{\"PictureFlip\":\"") + c.flip + "\",\"PictureMirror\":\"" + c.mirror + "\"}");
        EXPECT_EQ(vc->switchView()->isOn(), c.shownOn) << c.flip << c.mirror;
        for (int i = 0; i < c.clicks; ++i) click(vc->switchView());
        vc->saveChange();
        if (!c.sentFlip) {
            EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0) << c.flip << c.mirror;
        } else {
            QJsonObject o = lastWrite();
            EXPECT_EQ(o.value("PictureFlip").toString(), c.sentFlip) << c.flip << c.mirror << c.clicks;
            EXPECT_EQ(o.value("PictureMirror").toString(), c.sentMirror) << c.flip << c.mirror << c.clicks;
        }
        pump();
        // The screen is still open when nothing closed it, and is taken off the stack so the next
        // case opens on a clean one.
        if (onStack(vc)) nav.dismiss(vc);
    }
}

// What the device's answer left out is not sent: not the screen's zeros, nor values an earlier
// answer gave (the page still holds those).
TEST_F(ImageTest, MembersTheReadDidNotCarryAreNotSent) {
    auto* vc = open(0, "{\"PictureFlip\":\"0x00000000\"}");
    // The switch sets flip and mirror, but this answer had no mirror, so flip alone is written. No
    // answer to the write is scripted, so the screen stays open for the reads that follow.
    click(vc->switchView());
    vc->saveChange();
    EXPECT_EQ(lastWrite(), QJsonObject({{"PictureFlip", "0x00000001"}}));

    // A later read without the nested values leaves the page's record as the earlier one gave.
    capidouble::Script(5128, {.param1 = 1, .str = "Camera.Param",
                              .data = Reply("Camera.Param.[0]", "{\"ExposureParam\":{\"Level\":7,\"LeastTime\":\"0x10\","
                                                                "\"MostTime\":\"0x20\",\"Mode\":2},\"GainParam\":{\"Gain\":9}}")});
    // Reads again on the same screen. This answer fills the nested values, level 7 and gain 9,
    // which the next one leaves out.
    vc->initialData();
    pump();
    capidouble::Script(5128, {.param1 = 1, .str = "Camera.Param",
                              .data = Reply("Camera.Param.[0]", "{\"BLCMode\":\"0x1\",\"PictureMirror\":0}")});
    vc->initialData();
    pump();
    EXPECT_EQ(vc->cameraCfg().exposureConfig.level, 7);
    EXPECT_EQ(vc->cameraCfg().gainConfig.gain, 9);
    // The last answer gave mirror as the number 0 and did not mention flip. The write therefore
    // carries mirror as the number 1 and no flip, and the older level and gain stay in the page's
    // record without being sent.
    click(vc->switchView());
    vc->saveChange();
    // Only what the last answer carried, the change over it in the device's form (a number).
    EXPECT_EQ(lastWrite(), QJsonObject({{"BLCMode", "0x1"}, {"PictureMirror", 1}}));
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 2);
}

// Numbers are read leniently: "12abc" gives 12 from its leading digits, "x0x5" has none and gives
// 0, an array gives 0 and true gives 1. Hex text is read as unsigned, so 0xFFFFFFFF keeps its full
// value.
TEST_F(ImageTest, ValuesAsNumbersOrTexts) {
    auto* vc = open(0, "{\"PictureFlip\":0,\"PictureMirror\":0,\"ElecLevel\":50,\"BLCMode\":\"0x0000000a\",\"DncThr\":\"12abc\",\"AeSensitivity\":\"x0x5\","
                       "\"IRCUTMode\":[1],\"WhiteBalance\":\"0xFFFFFFFF\",\"Night_nfLevel\":-3,\"IrcutSwap\":true}");
    SDK_CameraParam c = vc->cameraCfg();
    EXPECT_EQ(c.elecLevel, 50);
    EXPECT_EQ(c.BLCMode, 10u);
    EXPECT_EQ(c.dnc_thr, 12);
    EXPECT_EQ(c.ae_sensitivity, 0);
    EXPECT_EQ(c.ircut_mode, 0);
    EXPECT_EQ(c.whiteBalance, 0xFFFFFFFFu);
    EXPECT_EQ(c.Night_nfLevel, -3);
    EXPECT_EQ(c.Ircut_swap, 1);
    // Saving an untouched screen sends nothing, so the switch is moved to bring about a write that
    // shows the other members.
    click(vc->switchView());
    vc->saveChange();
    QJsonObject o = lastWrite();
    // Values not changed go back in the device's own form.
    EXPECT_EQ(o.value("WhiteBalance").toString(), "0xFFFFFFFF");
    EXPECT_EQ(o.value("IrcutSwap"), QJsonValue(true));
    EXPECT_EQ(o.value("DncThr").toString(), "12abc");
    EXPECT_EQ(o.value("Night_nfLevel").toInt(), -3);
    EXPECT_EQ(o.value("BLCMode").toString(), "0x0000000a");
}

TEST_F(ImageTest, ReadsAndWritesTheChannelItWasGiven) {
    capidouble::Script(5129, {.param1 = 1, .str = "Camera.Param"});
    auto* vc = open(2, "{\"PictureFlip\":\"0x00000001\",\"PictureMirror\":\"0x00000001\"}");
    // The channel is the fifth argument of the read and the sixth of the write, so the two calls
    // are checked at different positions.
    EXPECT_EQ(capidouble::Last("TESK_DevGetConfigJson").arg(4), "2");
    EXPECT_TRUE(vc->switchView()->isOn());
    click(vc->switchView());
    vc->saveChange();
    EXPECT_EQ(capidouble::Last("TESK_DevSetConfigJson").arg(5), "2");
}

// An answer in GB 18030 (an older device's) is read as the text it is.
TEST_F(ImageTest, AnAnswerInGb18030IsRead) {
    capidouble::Reset();
    // The two bytes in "Title" are not valid UTF-8, since 0xb2 cannot begin a character, and a
    // JSON parser given the raw bytes would refuse the whole answer. The title is not used by the
    // switch, but it must not cost the other values.
    capidouble::Script(5128, {.param1 = 1, .str = "Camera.Param",
                              .data = "{\"Name\":\"Camera.Param.[0]\",\"Camera.Param.[0]\":{\"Title\":\"\xb2\xe2\",\"PictureFlip\":\"0x00000001\",\"PictureMirror\":\"0x00000001\"}}"});
    auto* vc = ConfigScreens::openImageSettings(nav.currentWidget(), kDev, 0);
    pump();
    EXPECT_TRUE(vc->canSaved());
    EXPECT_TRUE(vc->switchView()->isOn());
    nav.dismiss(vc);
}

// Each answer reports success yet lacks usable values: another name, no name, an array in place of
// the object, a name without its member, text that is not JSON, a top-level array, and no data.
TEST_F(ImageTest, UnusableAnswersLeaveSaveOff) {
    const std::string bad[] = {
        "{\"Name\":\"Other.Param\",\"Other.Param\":{\"PictureFlip\":\"0x1\"}}",
        "{\"Camera.Param.[0]\":{\"PictureFlip\":\"0x1\"}}",
        "{\"Name\":\"Camera.Param.[0]\",\"Camera.Param.[0]\":[1,2]}",
        "{\"Name\":\"Camera.Param.[0]\"}",
        "not json",
        "[1,2]",
        "",
    };
    for (const std::string& data : bad) {
        capidouble::Reset();
        // Scripted directly because open() treats an empty body as no answer at all, while the
        // last case needs a successful answer with empty data.
        capidouble::Script(5128, {.param1 = 1, .str = "Camera.Param", .data = data});
        auto* vc = ConfigScreens::openImageSettings(nav.currentWidget(), kDev, 0);
        pump();
        EXPECT_FALSE(vc->canSaved()) << data;
        // The reading overlay does not stay (an answer without the values asked is said as a failure).
        EXPECT_FALSE(ProgressHUD::instance().isShown() && ProgressHUD::instance().kind() != ProgressHUD::Error) << data;
        vc->saveChange();
        EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0) << data;
        nav.dismiss(vc);
    }
}

TEST_F(ImageTest, ReadAndWriteFailures) {
    // The read fails with no data, so there is nothing to base a write on and saving sends none.
    auto* vc = open(0, "", -10005);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Get_cfg_failed"));
    EXPECT_FALSE(vc->switchView()->isOn());
    vc->saveChange();
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
    nav.dismiss(vc);

    // A failed write keeps the screen with what it sent; Back waits for the overlay.
    vc = open(0, kFull);
    capidouble::Script(5129, {.param1 = -11406, .str = "Camera.Param"});
    click(vc->switchView());
    vc->saveChange();
    click(vc->navigationBar()->btnLeft()); // while "Set_image_cfg" shows: nothing
    EXPECT_TRUE(onStack(vc));
    pump();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed"));
    EXPECT_TRUE(onStack(vc));
    EXPECT_TRUE(vc->canSaved());
    // The answer has arrived, but its error message is still up and Back is ignored again. The
    // message goes away on virtual time, within 3000 ms.
    click(vc->navigationBar()->btnLeft());
    EXPECT_TRUE(onStack(vc));
    timers.advance(3000);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    // Saving again sends the same values.
    vc->saveChange();
    // The failed write counts as the first. The switch still counts as touched after it, so saving
    // again needs no further click.
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 2);
    EXPECT_EQ(lastWrite().value("PictureFlip").toString(), "0x00000001");
    EXPECT_EQ(lastWrite().value("PictureMirror").toString(), "0x00000001");
    // Saving has put an overlay up again, and Back does nothing while one shows, so it is
    // dismissed before the last click.
    ProgressHUD::instance().dismiss();
    // A write answer for another name closes nothing.
    capidouble::Deliver(vc->configAdapter()->receiver(), 5129, 0, {.param1 = 1, .str = "OPTimeSettingNoRTC"});
    pump();
    EXPECT_TRUE(onStack(vc));
    click(vc->navigationBar()->btnLeft());
    EXPECT_FALSE(onStack(vc));
}

// Here the call itself returns an error, so no answer will follow that could end the overlay. The
// screen has to show the failure straight from the return value.
TEST_F(ImageTest, UnreachableDeviceDoesNotHoldTheOverlay) {
    capidouble::SetReturn("TESK_DevGetConfigJson", -1);
    auto* vc = open(0, "");
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    timers.advance(3000);
    click(vc->navigationBar()->btnLeft());
    EXPECT_FALSE(onStack(vc));

    // Clears the failing read, so that the screen can load and the write alone fails.
    capidouble::Reset();
    capidouble::SetReturn("TESK_DevSetConfigJson", -1);
    vc = open(0, kFull);
    click(vc->switchView());
    vc->saveChange();
    // Checked without pumping: the error must be up by the time saveChange returns.
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed"));
}

TEST_F(ImageTest, Screenshot) {
    auto* vc = open(0, "{\"PictureFlip\":\"0x00000001\",\"PictureMirror\":\"0x00000001\"}");
    // Clears any overlay left from the read so that it cannot appear in the compared picture.
    ProgressHUD::instance().dismiss();
    EXPECT_EQ(vc->titleLabel()->text(), GUI::GUI_TS("Mirror_flip") + u':');
    EXPECT_EQ(vc->navigationBar()->titleLabel()->text(), GUI::GUI_TS("Configure_Image"));
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCES "/image_settings.png")));
}

} // namespace
