// The "Detect.Analyze" record: a reply parses and prints back unchanged (undeclared keys and
// untyped arrays included), the region count key, the lower-case diagnosis key, empty and
// shrinking arrays.
#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include "AnalyzeFixture.h"
#include "analysis/Detect_Analyze.h"

using namespace analyze;

namespace {

// The fixture's reply names its object per channel. For channel 2 each "Detect.Analyze.[2]"
// becomes "Detect.Analyze", the plain name the record looks for. Without the renaming Parse finds
// no object of its own and the record stays unbound.
std::string Renamed(int channel, const std::string& body = AnalyzeBody()) {
    QString t = QString::fromStdString(AnalyzeReply(channel, body));
    t.replace(QStringLiteral("Detect.Analyze.[%1]").arg(channel), QStringLiteral("Detect.Analyze"));
    return t.toStdString();
}

// Texts are compared as parsed documents, so spacing and key order do not count.
QJsonDocument Json(const std::string& s) { return QJsonDocument::fromJson(QByteArray::fromStdString(s)); }
// One line, keys in order: printed records are formatted.
std::string Compact(const std::string& s) { return Json(s).toJson(QJsonDocument::Compact).toStdString(); }

TEST(AnalyzeRecord, PrintWithoutWritesReproducesTheObject) {
    Detect_Analyze a;
    ASSERT_EQ(a.Parse(Renamed(2).c_str()), 0);
    ASSERT_TRUE(a.IsBound());
    const std::string printed = Compact(a.ToString());
    // The whole body is compared first. The searches below then name the parts a typed record
    // could lose most easily, so a failure points at the part concerned.
    EXPECT_EQ(Json(printed), Json(AnalyzeBody()));
    // Untyped arrays and undeclared keys come back as received.
    EXPECT_NE(printed.find(R"("PtzLink":[["None",0],["None",0]])"), std::string::npos);
    EXPECT_NE(printed.find(R"("TimeSection":[["1 00:00:00-24:00:00","0 00:00:00-24:00:00"]])"), std::string::npos);
    EXPECT_NE(printed.find(R"("Points":[{"x":1,"y":2,"z":3}])"), std::string::npos);
    EXPECT_NE(printed.find(R"("ExtraKey":"kept")"), std::string::npos);
    EXPECT_NE(printed.find(R"("Unknown":7)"), std::string::npos);
    EXPECT_EQ(a.mEventHandler.PtzLink.Size(), 2);
    EXPECT_EQ(a.mRuleConfig.mCPCRule.Points.Size(), 1);
}

TEST(AnalyzeRecord, MembersReadWhatTheDeviceSent) {
    Detect_Analyze a;
    a.Parse(Renamed(0).c_str());
    EXPECT_TRUE(a.Enable.Value());
    EXPECT_EQ(a.mEventHandler.RecordLatch.Value(), 30);
    EXPECT_STREQ(a.mEventHandler.RecordMask.Value(), "0x00000001");
    PEARule& pea = a.mRuleConfig.mPEARule;
    EXPECT_EQ(pea.Level.Value(), 4);
    EXPECT_EQ(pea.mPerimeterRule.mLimitPara.mBoundary.PointNum.Value(), 5);
    EXPECT_EQ(pea.mPerimeterRule.mLimitPara.mBoundary.Points.Size(), 4);
    ASSERT_EQ(pea.mTripWireRule.TripWire.Size(), 1);
    EXPECT_EQ(pea.mTripWireRule.TripWire[0].mLine.mEndPt.x.Value(), 8194);
    EXPECT_EQ(a.mRuleConfig.mOSCRule.mAbandumRule.SpclRgs[0].mOscRg.Points.Size(), 6);
    EXPECT_STREQ(a.mRuleConfig.mOSCRule.mAbandumRule.SpclRgs[0].Name.Value(), "a");
}

TEST(AnalyzeRecord, RegionCountBindsOnlyAsPointNu) {
    Detect_Analyze a;
    a.Parse(Renamed(0).c_str());
    OscRg& bound = a.mRuleConfig.mOSCRule.mAbandumRule.SpclRgs[0].mOscRg;
    EXPECT_EQ(bound.PointNu.Value(), 4);
    // This region was sent with "PointNum" instead of "PointNu". The member finds no key, reads 0
    // rather than the 3 that was sent, and stays unbound.
    OscRg& misspelt = a.mRuleConfig.mOSCRule.mNoParkingRule.SpclRgs[0].mOscRg;
    EXPECT_FALSE(misspelt.PointNu.IsBound());
    EXPECT_EQ(misspelt.PointNu.Value(), 0);
    // A write to an unbound member is dropped: it neither changes the value read nor adds a
    // "PointNu" key to the print.
    misspelt.PointNu.SetValue(9);
    EXPECT_EQ(misspelt.PointNu.Value(), 0);
    const std::string printed = Compact(a.ToString());
    // The literal has its keys in alphabetical order because QJsonObject keeps them sorted,
    // whatever order the device used.
    EXPECT_NE(printed.find(R"("OscRg":{"PointNum":3,"Points":[],"Valid":1})"), std::string::npos) << printed;
    EXPECT_EQ(printed.find(R"("PointNu":9)"), std::string::npos);
}

TEST(AnalyzeRecord, DiagnosisKeyBindsOnlyWithItsLowerCaseLetter) {
    Detect_Analyze a;
    a.Parse(Renamed(0).c_str());
    EXPECT_EQ(a.mRuleConfig.mAVDRule.tBrightAbnmlEnable.Value(), 1);
    std::string upper = AnalyzeBody();
    // Only the first letter changes, giving "TBrightAbnmlEnable". Keys match by exact case, so the
    // member no longer finds its value.
    upper.replace(upper.find("tBrightAbnmlEnable"), 1, "T");
    // The same record is parsed again: the binding and the value 1 of the first parse must not
    // survive a reply that lacks the key.
    a.Parse(Renamed(0, upper).c_str());
    EXPECT_FALSE(a.mRuleConfig.mAVDRule.tBrightAbnmlEnable.IsBound());
    EXPECT_EQ(a.mRuleConfig.mAVDRule.tBrightAbnmlEnable.Value(), 0);
}

TEST(AnalyzeRecord, ArraysFollowEachParse) {
    Detect_Analyze a;
    const std::string wire = R"({"ForbiddenDir":0,"IsDoubleDir":0,"Line":{"EndPt":{"x":1,"y":1},"StartPt":{"x":2,"y":2}},"Valid":1})";
    // One record takes three replies with 3, 1 and 0 lines. The array must shrink with each, or
    // entries of an earlier reply would remain.
    a.Parse(Renamed(0, AnalyzeBody("[" + wire + "," + wire + "," + wire + "]")).c_str());
    EXPECT_EQ(a.mRuleConfig.mPEARule.mTripWireRule.TripWire.Size(), 3);
    a.Parse(Renamed(0, AnalyzeBody("[" + wire + "]")).c_str());
    EXPECT_EQ(a.mRuleConfig.mPEARule.mTripWireRule.TripWire.Size(), 1);
    a.Parse(Renamed(0, AnalyzeBody("[]")).c_str());
    EXPECT_EQ(a.mRuleConfig.mPEARule.mTripWireRule.TripWire.Size(), 0);
    // An index past the end yields a null pointer, so callers of Get can test for a missing entry.
    EXPECT_EQ(a.mRuleConfig.mPEARule.mTripWireRule.TripWire.Get(0), nullptr);
}

TEST(AnalyzeRecord, NumberSentForABooleanStaysANumber) {
    Detect_Analyze a;
    std::string body = AnalyzeBody();
    // 13 is the length of "Enable":true with its quotes, so exactly the key and its value are
    // replaced.
    body.replace(body.find(R"("Enable":true)"), 13, R"("Enable":1)");
    a.Parse(Renamed(0, body).c_str());
    EXPECT_TRUE(a.Enable.Value());
    // The member keeps the kind the device sent: having arrived as 1, it must print 0 and not
    // false.
    a.Enable.SetValue(0);
    const std::string printed = Compact(a.ToString());
    const QJsonValue v = Json(a.ToString()).object().value("Enable");
    EXPECT_TRUE(v.isDouble());
    // The default -1 tells a real 0 from a missing value, which would also read as 0 with the
    // usual default.
    EXPECT_EQ(v.toInt(-1), 0);
}

TEST(AnalyzeRecord, MissingObjectLeavesEverythingUnbound) {
    Detect_Analyze a;
    // The reply is valid JSON but carries another object. Its "Enable" must not be taken for this
    // record's.
    a.Parse(R"({"Name":"Other","Other":{"Enable":true}})");
    EXPECT_FALSE(a.IsBound());
    EXPECT_FALSE(a.Enable.Value());
    // With nothing bound there is no place to store the 1, so the next read still gives false.
    a.Enable.SetValue(1);
    EXPECT_FALSE(a.Enable.Value());
    EXPECT_EQ(a.mRuleConfig.mPEARule.mTripWireRule.TripWire.Size(), 0);
}

} // namespace
