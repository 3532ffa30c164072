// Device capabilities and the firmware verdict on the recording double, in virtual time.
#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "TeskSDK/XMainLoop.h"
#include "TestHome.h"
#include "capability/CapabilityControl.h"
#include "capability/FirmwareTable.h"
#include "capability/SystemInfoConfigViewController.h"
#include "shell/Config.h"
#include "shell/FisheyeStore.h"
#include "shell/PlistFile.h"
#include "testing/CApiDouble.h"

namespace {

// Counts calls, so a test can tell no notification from one and one from several.
struct Told : CapabilityControlDelegate {
    void CapabilityControlGetResult() override { ++n; }
    int n = 0;
};

// Wraps a body the way the device answers: Reply("SystemInfo", "{}") gives
// {"Name":"SystemInfo","SystemInfo":{}}. The body is pasted in unescaped and must already be valid
// JSON.
std::string Reply(const std::string& name, const std::string& body) {
    return "{\"Name\":\"" + name + "\",\"" + name + "\":" + body + "}";
}

// Tests script or deliver an answer through the double, start a read, and then run the main loop
// by hand. What is checked before RunPending is the state while the request is still open; what is
// checked after it is the effect of the answer.
class DeviceInfoTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        // A table of the test's own keeps the verdicts independent of the built-in rows. The order
        // counts: the last row's prefix and date are what a controller shows when it finds a kept
        // "0", as later tests check by name.
        FirmwareTable::setRows({{"HI3518E_50H10L", {"2016-01-05", "2016-03-01", "2016-04-11"}},
                                {"HI3516C_X1", {"2015-11-20"}},
                                {"XM530_R80X20", {"2017-06-02"}},
                                {"HI3518EV2_ZQ", {"2016-08-18"}}});
    }
    void TearDown() override {
        // Anything still queued is delivered while the test's table and the shell set up by the
        // base fixture are in place; only then are they taken down.
        XMainLoop::RunPending();
        FirmwareTable::reset();
        ShellFixture::TearDown();
    }
};

TEST_F(DeviceInfoTest, CapabilityReadAndFlags) {
    CapabilityControl q;
    Told told;
    q.setDelegate(&told);
    q.setDeviceMac("ABCDEF0123456789");
    q.setChannel(3);
    // The answer is scripted before the request is made, and reaches the object only when the main
    // loop runs. A param1 of 1 stands for a successful read here, a negative one for a failure.
    capidouble::Script(5128, {.param1 = 1, .str = "SystemFunction",
                              .data = Reply("SystemFunction", "{\"AlarmFunction\":{\"NewVideoAnalyze\":true},"
                                                              "\"OtherFunction\":{\"SupportSetDigIP\":false}}")});
    q.getCapability();
    // The arguments are the adapter's receiver, the device, the configuration name and three
    // numbers. Channel 3 set above does not reach the request: the number after "0" is "-1"
    // whatever the channel.
    auto call = capidouble::Last("TESK_DevGetConfigJson");
    EXPECT_EQ(call.arg(0), std::to_string(q.configAdapter()->receiver()));
    EXPECT_GT(q.configAdapter()->receiver(), 0);
    EXPECT_EQ(call.arg(1), "ABCDEF0123456789");
    EXPECT_EQ(call.arg(2), "SystemFunction");
    EXPECT_EQ(call.arg(3), "0");
    EXPECT_EQ(call.arg(4), "-1");
    EXPECT_EQ(call.arg(5), "15000");
    XMainLoop::RunPending();
    // The three flags cover the three cases of an answer: present and true, present and false, and
    // absent, which counts as no.
    EXPECT_TRUE(q.NewVideoAnalyze());
    EXPECT_FALSE(q.SupportSetDigIP());
    EXPECT_FALSE(q.SupportIntelligentPlayBack());
    EXPECT_EQ(told.n, 1);
}

// A failure still notifies the delegate once, so a waiting screen can go on with every flag at no.
// A success without data leaves the flags alone and notifies nobody.
TEST_F(DeviceInfoTest, FailedReadTellsAllNoAndEmptySuccessTellsNothing) {
    struct Case {
        int param1;
        std::string data;
        int told;
    } cases[] = {{-10005, "", 1}, {1, "", 0}};
    for (const Case& c : cases) {
        // Clears the script and the call log of the previous case, so each round sees only its own
        // answer.
        capidouble::Reset();
        CapabilityControl q;
        Told told;
        q.setDelegate(&told);
        q.setDeviceMac("dev");
        capidouble::Script(5128, {.param1 = c.param1, .str = "SystemFunction", .data = c.data});
        q.getCapability();
        XMainLoop::RunPending();
        EXPECT_EQ(told.n, c.told) << c.param1;
        EXPECT_FALSE(q.NewVideoAnalyze() || q.SupportSetDigIP() || q.SupportIntelligentPlayBack());
    }
}

TEST_F(DeviceInfoTest, FlagsOnlyTurnOnAndOnlyInTheirGroup) {
    CapabilityControl q;
    Told told;
    q.setDelegate(&told);
    q.setDeviceMac("dev");
    // No answer is scripted here; the test hands answers to the receiver itself, which lets one
    // request be answered more than once.
    q.getCapability();
    q.getCapability(); // the first registration stays
    EXPECT_EQ(q.nGetCfgCount(), 1);
    const int me = q.configAdapter()->receiver();
    capidouble::Deliver(me, 5128, 0, {.param1 = 1, .str = "SystemFunction",
                                      .data = Reply("SystemFunction", "{\"OtherFunction\":{\"SupportSetDigIP\":true}}")});
    // The second answer says false after a true one. The flag stays on, and the delegate is told
    // both times, hence the count of 2.
    capidouble::Deliver(me, 5128, 0, {.param1 = 1, .str = "SystemFunction",
                                      .data = Reply("SystemFunction", "{\"OtherFunction\":{\"SupportSetDigIP\":false}}")});
    XMainLoop::RunPending();
    EXPECT_TRUE(q.SupportSetDigIP());
    EXPECT_EQ(told.n, 2);

    // Needs a new object, because a flag once turned on in q would not go off again.
    CapabilityControl other;
    other.setDeviceMac("dev");
    other.getCapability();
    // SupportSetDigIP is sent inside AlarmFunction, where it does not belong, and is ignored; the
    // flag that sits in OtherFunction is taken.
    capidouble::Deliver(other.configAdapter()->receiver(), 5128, 0,
                        {.param1 = 1, .str = "SystemFunction",
                         .data = Reply("SystemFunction", "{\"AlarmFunction\":{\"SupportSetDigIP\":true},"
                                                         "\"OtherFunction\":{\"SupportIntelligentPlayBack\":true}}")});
    XMainLoop::RunPending();
    EXPECT_FALSE(other.SupportSetDigIP());
    EXPECT_TRUE(other.SupportIntelligentPlayBack());
    // A delegate that leaves the operation alone: handled, nothing called.
    CapabilityControlDelegate quiet;
    other.setDelegate(&quiet);
    capidouble::Deliver(other.configAdapter()->receiver(), 5128, 0, {.param1 = 1, .str = "SystemFunction", .data = "{}"});
    XMainLoop::RunPending();
}

TEST_F(DeviceInfoTest, SystemFunctionDeclaresItsFlags) {
    SystemFunction f;
    EXPECT_EQ(f.ChildCount(), 9);
    int total = 0;
    const JObject* groups[] = {&f.mAlarmFunction, &f.mCommFunction,      &f.mEncodeFunction,
                               &f.mInputMethod,   &f.mMobileDVR,         &f.mNetServerFunction,
                               &f.mOtherFunction, &f.mPreviewFunction,   &f.mTipShow};
    // Paired by position with the groups above; the sum 16 + 2 + 7 + 1 + 5 + 48 + 63 + 2 + 3 is
    // 147, so a flag added to or lost from a group shows in its own count and in the total.
    const int counts[] = {16, 2, 7, 1, 5, 48, 63, 2, 3};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(groups[i]->ChildCount(), counts[i]) << i;
        total += groups[i]->ChildCount();
    }
    EXPECT_EQ(total, 147);
    // Declaration order: the intelligent-playback flag follows "TitleAndStateUpload".
    auto* other = &f.mOtherFunction;
    // Members declared later in a class have higher addresses, so comparing addresses checks the
    // order of declaration.
    EXPECT_LT((const char*)&other->TitleAndStateUpload, (const char*)&other->SupportIntelligentPlayBack);
    EXPECT_LT((const char*)&other->SupportIntelligentPlayBack, (const char*)&other->USBsupportRecord);
    // The unusual spellings have to agree letter for letter between the JSON key and the name the
    // record declares, or the value would not be found.
    f.Parse(Reply("SystemFunction", "{\"NetServerFunction\":{\"NetMutliCast\":true},"
                                    "\"OtherFunction\":{\"SuppportChangeOnvifPort\":true}}").c_str());
    EXPECT_TRUE(f.mNetServerFunction.NetMutliCast.ToBool());
    EXPECT_TRUE(f.mOtherFunction.SuppportChangeOnvifPort.ToBool());
    // TipShow is missing from the answer altogether, and its flags read as false.
    EXPECT_FALSE(f.mTipShow.NoFTPTipShow.ToBool());
}

TEST_F(DeviceInfoTest, SystemInfoRecordAndModel) {
    SystemInfo rec;
    EXPECT_EQ(rec.ChildCount(), 19);
    // Name and address are checked together: each member must carry the expected key, and must lie
    // after the one before it.
    const char* order[] = {"AlarmInChannel", "AlarmOutChannel", "AudioInChannel", "BuildTime", "CombineSwitch",
                           "DeviceRunTime",  "DigChannel",      "EncryptVersion", "ExtraChannel", "HardWare",
                           "HardWareVersion", "SerialNo",       "SoftWareVersion", "TalkInChannel", "TalkOutChannel",
                           "UpdataTime",     "UpdataType",      "VideoInChannel", "VideoOutChannel"};
    JObject* members[] = {&rec.AlarmInChannel, &rec.AlarmOutChannel, &rec.AudioInChannel, &rec.BuildTime,
                          &rec.CombineSwitch,  &rec.DeviceRunTime,   &rec.DigChannel,     &rec.EncryptVersion,
                          &rec.ExtraChannel,   &rec.HardWare,        &rec.HardWareVersion, &rec.SerialNo,
                          &rec.SoftWareVersion, &rec.TalkInChannel,  &rec.TalkOutChannel, &rec.UpdataTime,
                          &rec.UpdataType,     &rec.VideoInChannel,  &rec.VideoOutChannel};
    for (int i = 0; i < 19; ++i) {
        EXPECT_STREQ(members[i]->GetName(), order[i]);
        if (i) {
            EXPECT_LT((const char*)members[i - 1], (const char*)members[i]);
        }
    }

    SystemInfoConfigViewController c;
    c.setDeviceMac("dev1");
    // Numbers arrive as hex text: 0x1D66 is 4096 + 3328 + 96 + 6 = 7526, and "0x10" is 16.
    capidouble::Script(5128, {.param1 = 1, .str = "SystemInfo",
                              .data = Reply("SystemInfo", "{\"DeviceRunTime\":\"0x00001D66\",\"UpdataTime\":\"2018-01-02\","
                                                          "\"UpdataType\":\"0x10\",\"HardWare\":\"NONE\",\"SerialNo\":\"S1\","
                                                          "\"BuildTime\":\"2016-01-05 10:00:00\"}")});
    c.getSystemInfo();
    XMainLoop::RunPending();
    EXPECT_EQ(c.object().DeviceRunTime, 7526);
    EXPECT_EQ(c.object().UpdataTime, "2018-01-02");
    EXPECT_EQ(c.infoCfg().UpdataType.ToInt(), 16);
    EXPECT_EQ(c.object().SerialNo, "S1");
    EXPECT_TRUE(c.object().UpdataType.isNull()); // not filled from the record
    // The hardware name "NONE" begins with no listed prefix, so the stored verdict is "1".
    EXPECT_EQ(FisheyeStore::getCorrectdev("dev1"), "1");
}

// "0" means the build is listed and "1" that it is not. A match needs the hardware name to begin
// with a row's prefix and the day of the build time to be among that row's dates. So
// "HI3518E_50H10L_S39" with "2016-03-01 11:30:12" gives "0", the same board one day later gives
// "1", and an unknown or empty board gives "1".
TEST_F(DeviceInfoTest, ListedBuildIsStoredAndKeptWhileTheBuildStaysTheSame) {
    struct Case {
        const char* hw;
        const char* build;
        const char* verdict;
    } cases[] = {{"HI3518E_50H10L_S39", "2016-03-01 11:30:12", "0"},
                 {"HI3516C_X1", "2015-11-20", "0"},
                 {"HI3518E_50H10L", "2016-03-02", "1"},
                 {"OTHER_BOARD", "2016-03-01", "1"},
                 {"", "", "1"}};
    int n = 0;
    for (const Case& c : cases) {
        capidouble::Reset();
        // A new device name per case, because verdicts are stored by device and would otherwise
        // carry over.
        const QString dev = QStringLiteral("dev%1").arg(n++);
        const std::string answer =
            Reply("SystemInfo", std::string("{\"HardWare\":\"") + c.hw + "\",\"BuildTime\":\"" + c.build + "\"}");
        SystemInfoConfigViewController first;
        first.setDeviceMac(dev);
        capidouble::Script(5128, {.param1 = 1, .str = "SystemInfo", .data = answer});
        first.getSystemInfo();
        XMainLoop::RunPending();
        EXPECT_EQ(FisheyeStore::getCorrectdev(dev), c.verdict) << c.hw;
        // The check returns true for a build that is not listed, which corresponds to the stored
        // "1".
        EXPECT_EQ(first.checkHardWare(c.hw, c.build), QString(c.verdict) == "1");
        // The next live start shows the kept verdict at once, and the device's answer (the same
        // build) leaves it as it is.
        SystemInfoConfigViewController second;
        second.setDeviceMac(dev);
        capidouble::Script(5128, {.param1 = 1, .str = "SystemInfo", .data = answer});
        second.getSystemInfo();
        // The loop has not run yet, so what is seen here comes from the kept verdict alone. A kept
        // "1" is shown as hardware "0" and build "0", a pair that matches no row, so the check
        // gives true again. A kept "0" is shown as a listed pair, so the check gives false.
        if (QString(c.verdict) == "1") {
            EXPECT_EQ(second.object().HardWare, "0");
            EXPECT_EQ(second.object().BuildTime, "0");
            EXPECT_TRUE(second.checkHardWare());
            EXPECT_EQ(FisheyeStore::getCorrectdev(dev), "1");
        } else {
            EXPECT_FALSE(second.checkHardWare()); // the last row's pair gives "0" again
        }
        // One read for each controller: a kept verdict is shown early but does not save the
        // request.
        EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 2) << c.hw;
        XMainLoop::RunPending();
        EXPECT_EQ(FisheyeStore::getCorrectdev(dev), c.verdict) << c.hw;
        // The build time is kept under a key of its own beside the verdict. With the "b:" in
        // front, an empty build time is stored as "b:" and can still be told from no entry at all,
        // which reads as null.
        EXPECT_EQ(FisheyeStore::getCorrectdev(SystemInfoConfigViewController::buildTimeKey(dev)),
                  QStringLiteral("b:") + QLatin1String(c.build));
    }
    EXPECT_TRUE(QFile::exists(Config::configFilePath() + "correctInfo.plist"));
    EXPECT_TRUE(Config::correctInfoFile().endsWith("/Configs/correctInfo.plist"));
}

// A kept verdict belongs to the build it was made for: a device that reports another build time
// (a firmware change, the application's own upgrade among them) is checked again, both ways.
TEST_F(DeviceInfoTest, VerdictIsMadeAgainWhenTheDeviceReportsAnotherBuild) {
    struct Case {
        const char* what;
        const char* hw;
        const char* before;
        const char* after;
        const char* verdictBefore;
        const char* verdictAfter;
    } cases[] = {
        {"listed build replaced by an unlisted one", "HI3516C_X1", "2015-11-20 10:00:00", "2019-02-01 09:00:00", "0", "1"},
        {"unlisted build replaced by a listed one", "XM530_R80X20", "2017-01-01 00:00:00", "2017-06-02 08:00:00", "1", "0"},
        {"another time of the same listed day", "HI3516C_X1", "2015-11-20 10:00:00", "2015-11-20 18:00:00", "0", "0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capidouble::Reset();
        const QString dev = QStringLiteral("upgraded%1").arg(n++);
        // The hardware name is the same in both answers, so the build time alone can change the
        // verdict.
        auto answer = [&](const char* build) {
            return Reply("SystemInfo", std::string("{\"HardWare\":\"") + c.hw + "\",\"BuildTime\":\"" + build + "\"}");
        };
        {
            SystemInfoConfigViewController before;
            before.setDeviceMac(dev);
            capidouble::Script(5128, {.param1 = 1, .str = "SystemInfo", .data = answer(c.before)});
            before.getSystemInfo();
            XMainLoop::RunPending();
            EXPECT_EQ(FisheyeStore::getCorrectdev(dev), c.verdictBefore);
        }
        SystemInfoConfigViewController after;
        after.setDeviceMac(dev);
        capidouble::Script(5128, {.param1 = 1, .str = "SystemInfo", .data = answer(c.after)});
        after.getSystemInfo();
        XMainLoop::RunPending();
        // Reset at the top of the case cleared the call log, so this counts exactly the two reads
        // made here.
        EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 2);
        EXPECT_EQ(FisheyeStore::getCorrectdev(dev), c.verdictAfter);
        EXPECT_EQ(FisheyeStore::getCorrectdev(SystemInfoConfigViewController::buildTimeKey(dev)),
                  QStringLiteral("b:") + QLatin1String(c.after));
        // Once the answer is in, the object holds the reported build time in place of the value
        // shown from the kept verdict.
        EXPECT_EQ(after.object().BuildTime, QLatin1String(c.after));
    }
}

TEST_F(DeviceInfoTest, VerdictIsKeptUntilAnAnswerAndMadeAgainWhenUnusable) {
    // A kept verdict is shown at once; a failed read leaves it as it was.
    SystemInfoConfigViewController a;
    a.setDeviceMac("devA");
    // Checking a given pair stores the verdict and its build for the current device without a
    // read, so the device name has to be set first.
    a.checkHardWare("HI3516C_X1", "2015-11-20");
    capidouble::Script(5128, {.param1 = -10005, .str = "SystemInfo"});
    a.getSystemInfo();
    // Read before the loop runs, so the failed answer has not been handled yet and the kept "0" is
    // on show.
    EXPECT_EQ(a.object().HardWare, "HI3518EV2_ZQ");  // the last row's pair, which gives "0"
    XMainLoop::RunPending();
    EXPECT_EQ(FisheyeStore::getCorrectdev("devA"), "0");
    // The failure must leave the build entry as well as the verdict; losing one would separate a
    // verdict from the build it was made for.
    EXPECT_EQ(FisheyeStore::getCorrectdev(SystemInfoConfigViewController::buildTimeKey("devA")), "b:2015-11-20");
    // A value other than "0"/"1", or a verdict kept without its build: the read is sent too.
    FisheyeStore::saveCorrect("7", "devB");
    FisheyeStore::saveCorrect("0", "devC");
    // The double has not been reset since devA's read, so the requests are counted as a
    // difference: one for devB with its unknown value "7", one for devC with a verdict but no
    // build.
    const int before = capidouble::Count("TESK_DevGetConfigJson");
    for (const char* dev : {"devB", "devC"}) {
        SystemInfoConfigViewController c;
        c.setDeviceMac(dev);
        c.getSystemInfo();
    }
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), before + 2);
    // A failed read stores nothing.
    SystemInfoConfigViewController d;
    d.setDeviceMac("devD");
    capidouble::Script(5128, {.param1 = -10005, .str = "SystemInfo"});
    d.getSystemInfo();
    XMainLoop::RunPending();
    // Null, not "1": a device that never answered has no verdict, and must not look like one
    // checked and found unlisted.
    EXPECT_TRUE(FisheyeStore::getCorrectdev("devD").isNull());
}

TEST(FirmwareTableTest, ParsesRowsFromConfiguration) {
    // Of the seven lines, the "#" line, the blank line, the line without "=" and "X=" with no
    // dates are skipped, which leaves two rows. The space after the comma is not part of the
    // second date.
    auto rows = FirmwareTable::parse("# listed builds\nHI3518E_50H10L=2016-01-05, 2016-03-01\n\nbad line\nX=\nXM530=2017-06-02\n");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].hardWarePrefix, "HI3518E_50H10L");
    EXPECT_EQ(rows[0].buildDates, QStringList({"2016-01-05", "2016-03-01"}));
    EXPECT_EQ(rows[1].buildDates, QStringList({"2017-06-02"}));
}

// Without a table in the configuration the check has four rows of its own: a board prefix of
// 13 to 19 characters with an underscore, dates "yyyy-MM-dd", three for the first row and one
// for each other, and no hardware name that could begin with two prefixes.
TEST(FirmwareTableTest, BuiltInRowsUnlessTheConfigurationNamesSome) {
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/table.txt").toUtf8();
    // The variable names a file that does not exist yet, so the first rows() call has to fall back
    // to the built-in rows.
    qputenv("TESK_FIRMWARE_TABLE", path);
    const QList<FirmwareTable::Row> rows = FirmwareTable::rows();  // no such file
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows, FirmwareTable::builtIn());
    const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    for (int i = 0; i < rows.size(); ++i) {
        const QString& prefix = rows[i].hardWarePrefix;
        EXPECT_GE(prefix.size(), 13) << i;
        EXPECT_LE(prefix.size(), 19) << i;
        EXPECT_TRUE(prefix.contains(QLatin1Char('_'))) << i;
        // Only the row at index 0 may carry three dates, so the order of the built-in rows is
        // fixed too.
        EXPECT_EQ(rows[i].buildDates.size(), i == 0 ? 3 : 1) << i;
        for (const QString& d : rows[i].buildDates) EXPECT_TRUE(date.match(d).hasMatch()) << d.toStdString();
        // Every pair is compared in both directions; with overlapping prefixes the verdict for a
        // board could depend on which row is met first.
        for (int j = 0; j < rows.size(); ++j)
            if (i != j) {
                EXPECT_FALSE(prefix.startsWith(rows[j].hardWarePrefix) || rows[j].hardWarePrefix.startsWith(prefix));
            }
    }
    // A file without a usable row changes nothing; one with rows replaces them.
    auto write = [&](const char* text) {
        QFile f(QString::fromUtf8(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    write("# nothing listed\nbad line\n");
    // The path is the same as before and only the content has changed, so rows() has to read the
    // file again on each call.
    EXPECT_EQ(FirmwareTable::rows(), FirmwareTable::builtIn());
    write("BOARD_A=2020-01-02\n");
    // One row, not five: rows from a file take the place of the built-in ones and are not added to
    // them.
    ASSERT_EQ(FirmwareTable::rows().size(), 1);
    EXPECT_EQ(FirmwareTable::rows().first().hardWarePrefix, "BOARD_A");
    // The environment belongs to the whole process, so the variable is removed to keep later tests
    // off this temporary file.
    qunsetenv("TESK_FIRMWARE_TABLE");
}

} // namespace
