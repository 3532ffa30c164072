// The record settings screen on the recording double: the read chain by the device's
// ability, the sliders, which stream records after Save and the write chain.
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QJsonArray>
#include "ScreenFixture.h"
#include "entry/ConfigScreens.h"
#include "form/UISlider.h"
#include "record/RecordSettingViewController.h"
#include "shell/FormLabel.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "testing/ScreenshotCompare.h"

namespace {

const char* kDev = "ABCDEF0123456789";

std::string Week(const std::string& entry) {
    std::string day = "[" + entry;
    for (int i = 1; i < 6; ++i) day += "," + entry;
    std::string week = day + "]";
    for (int i = 1; i < 7; ++i) week += "," + day + "]";
    return "[" + week + "]";
}

std::string Rec(int pre, int len, const char* mode) {
    return "{\"PreRecord\":" + std::to_string(pre) + ",\"PacketLength\":" + std::to_string(len) + ",\"RecordMode\":\"" + mode +
           "\",\"Redundancy\":false,\"Mask\":" + Week("7") + ",\"TimeSection\":" + Week("\"1 08:30:00-17:00:00\"") +
           ",\"NewMember\":{\"a\":1}}";
}

class RecordScreenTest : public ConfigScreenFixture {
protected:
    RecordSettingViewController* open(int ability, int channel = 1) {
        capidouble::Script(5128, {.param1 = 1, .str = "SupportExtRecord",
                                  .data = Reply("SupportExtRecord", "{\"AbilityPram\":" + std::to_string(ability) + "}")});
        const std::string ch = ".[" + std::to_string(channel) + "]";
        if (ability == 2 || ability == 1)
            capidouble::Script(5128, {.param1 = 1, .str = "ExtRecord", .data = Reply("ExtRecord" + ch, Rec(4, 30, "Close"))});
        if (ability == 2 || ability == 0)
            capidouble::Script(5128, {.param1 = 1, .str = "Record", .data = Reply("Record" + ch, Rec(5, 60, "Manual"))});
        auto* vc = ConfigScreens::openRecordSettings(nav.currentWidget(), kDev, channel);
        pump();
        pump();
        return vc;
    }
    static QJsonObject sent(size_t i) {
        auto calls = capidouble::CallsNamed("TESK_DevSetConfigJson");
        return i < calls.size() ? Sent(calls[i]).object() : QJsonObject();
    }
};

TEST_F(RecordScreenTest, BothStreamsReadAndTheSubStreamRecords) {
    auto* vc = open(2);
    auto reads = capidouble::CallsNamed("TESK_DevGetConfigJson");
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].arg(2), "SupportExtRecord");
    EXPECT_EQ(reads[0].arg(4), "-1");
    EXPECT_EQ(reads[1].arg(2), "ExtRecord");
    EXPECT_EQ(reads[2].arg(2), "Record");
    EXPECT_EQ(reads[2].arg(4), "1");
    EXPECT_EQ(reads[2].arg(5), "15000");
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    EXPECT_EQ(vc->segView()->count(), 2);
    // The main record is shown first.
    EXPECT_EQ(vc->timeLab()->text(), FormLabel::withValue(GUI::GUI_TS("Prerecord"), QStringLiteral("5") + GUI::GUI_TS("Second")));
    EXPECT_EQ(vc->lengthLab()->text(), FormLabel::withValue(GUI::GUI_TS("Length"), QStringLiteral("60") + GUI::GUI_TS("m")));
    // The fixture's texts are English whatever the desktop's language: the words as shown.
    EXPECT_EQ(vc->timeLab()->text(), QStringLiteral("Pre-record: 5s"));
    vc->segView()->setCurrentIndex(1);
    EXPECT_EQ(vc->timeLab()->text(), FormLabel::withValue(GUI::GUI_TS("Prerecord"), QStringLiteral("4") + GUI::GUI_TS("Second")));
    vc->timeSlider()->setValue(17.8);
    EXPECT_EQ(vc->auxiliaryStreamCfg().iPreRecord, 17);
    EXPECT_EQ(vc->timeLab()->text(), FormLabel::withValue(GUI::GUI_TS("Prerecord"), QStringLiteral("17") + GUI::GUI_TS("Second")));
    EXPECT_EQ(vc->mainStreamCfg().iPreRecord, 5);

    vc->saveDone();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Saving"));
    ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    auto first = capidouble::Last("TESK_DevSetConfigJson");
    EXPECT_EQ(first.arg(2), "Record");
    EXPECT_EQ(first.arg(5), "1");
    QJsonObject main = sent(0);
    EXPECT_EQ(main.value("RecordMode").toString(), "Close");
    // Values not changed go back in the device's own form (the mask as the number it sent).
    EXPECT_EQ(main.value("Mask").toArray().at(0).toArray().at(0).toInt(), 7);
    EXPECT_EQ(main.value("TimeSection").toArray().at(6).toArray().at(5).toString(), "1 08:30:00-17:00:00");
    EXPECT_EQ(main.value("NewMember").toObject().value("a").toInt(), 1);

    capidouble::Deliver(vc->configAdapter()->receiver(), 5129, 0, {.param1 = 1, .str = "Record"});
    pump();
    ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 2);
    EXPECT_EQ(capidouble::Last("TESK_DevSetConfigJson").arg(2), "ExtRecord");
    QJsonObject ext = sent(1);
    EXPECT_EQ(ext.value("RecordMode").toString(), "Manual");
    EXPECT_EQ(ext.value("PreRecord").toInt(), 17);
    EXPECT_TRUE(onStack(vc));
    capidouble::Deliver(vc->configAdapter()->receiver(), 5129, 0, {.param1 = 1, .str = "ExtRecord"});
    pump();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Success"));
    EXPECT_FALSE(onStack(vc));
}

TEST_F(RecordScreenTest, OneStreamByAbility) {
    struct Case {
        int ability;
        const char* read;
        const char* segment;
        int pre;
    } cases[] = {{0, "Record", "Main_stream", 5}, {1, "ExtRecord", "Sub_stream", 4}};
    for (const Case& c : cases) {
        capidouble::Reset();
        auto* vc = open(c.ability);
        auto reads = capidouble::CallsNamed("TESK_DevGetConfigJson");
        ASSERT_EQ(reads.size(), 2u);
        EXPECT_EQ(reads[1].arg(2), c.read);
        ASSERT_EQ(vc->segView()->count(), 1);
        EXPECT_EQ(vc->segView()->tabText(0), GUI::GUI_TS(c.segment));
        EXPECT_EQ(vc->timeLab()->text(), FormLabel::withValue(GUI::GUI_TS("Prerecord"), QString::number(c.pre) + GUI::GUI_TS("Second")));
        vc->lengthSlider()->setValue(200); // clamped to 120
        vc->saveDone();
        ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
        EXPECT_EQ(capidouble::Last("TESK_DevSetConfigJson").arg(2), c.read);
        // The mode goes back as read.
        EXPECT_EQ(sent(0).value("RecordMode").toString(), c.ability == 0 ? "Manual" : "Close");
        EXPECT_EQ(sent(0).value("PacketLength").toInt(), 120);
        capidouble::Deliver(vc->configAdapter()->receiver(), 5129, 0, {.param1 = 1, .str = c.read});
        pump();
        EXPECT_FALSE(onStack(vc));
    }
}

TEST_F(RecordScreenTest, SaveRefusedWithoutARecordToWrite) {
    struct Case {
        const char* what;
        std::function<void()> script;
    } cases[] = {
        {"unknown ability", [] {
             capidouble::Script(5128, {.param1 = 1, .str = "SupportExtRecord", .data = Reply("SupportExtRecord", "{\"AbilityPram\":7}")});
         }},
        {"ability read failed", [] { capidouble::Script(5128, {.param1 = -10005, .str = "SupportExtRecord"}); }},
        {"answer without data", [] { capidouble::Script(5128, {.param1 = 1, .str = "SupportExtRecord"}); }},
        {"record read failed", [] {
             capidouble::Script(5128, {.param1 = 1, .str = "SupportExtRecord", .data = Reply("SupportExtRecord", "{\"AbilityPram\":0}")});
             capidouble::Script(5128, {.param1 = -10005, .str = "Record"});
         }},
    };
    for (const Case& c : cases) {
        capidouble::Reset();
        c.script();
        auto* vc = ConfigScreens::openRecordSettings(nav.currentWidget(), kDev, 0);
        pump();
        pump();
        if (std::string(c.what) != "unknown ability") {
            EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error) << c.what;
            EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Get_cfg_failed")) << c.what;
            EXPECT_EQ(vc->segView()->count(), 0) << c.what;
        } else {
            EXPECT_FALSE(ProgressHUD::instance().isShown());
        }
        const int before = vc->mainStreamCfg().iPreRecord;
        vc->timeSlider()->setValue(9);
        EXPECT_EQ(vc->mainStreamCfg().iPreRecord, c.what == std::string("unknown ability") ? 9 : before) << c.what;
        vc->saveDone();
        EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0) << c.what;
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error) << c.what;
        // Back leaves at any time.
        vc->btnBackClicked();
        EXPECT_FALSE(onStack(vc)) << c.what;
        ProgressHUD::instance().dismiss();
    }
}

TEST_F(RecordScreenTest, FailedWriteStopsTheChain) {
    auto* vc = open(2);
    vc->timeSlider()->setValue(9); // a change: the main stream's record goes out
    vc->saveDone();
    capidouble::Deliver(vc->configAdapter()->receiver(), 5129, 0, {.param1 = -11406, .str = "Record"});
    pump();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed"));
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    EXPECT_TRUE(onStack(vc));
    EXPECT_EQ(sent(0).value("RecordMode").toString(), "Manual"); // main segment selected
}

TEST_F(RecordScreenTest, Screenshot) {
    auto* vc = open(2);
    EXPECT_EQ(vc->navigationBar()->titleLabel()->text(), GUI::GUI_TS("Configure_Video"));
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCES "/record_settings.png")));
}

} // namespace
