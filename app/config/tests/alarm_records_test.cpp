// The alarm and record configuration records: what the reader takes from a device's reply and
// what the writer sends back (forms, schedules, PTZ kinds, members the records do not hold).
#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include "alarm/AlarmRecords.h"
#include "record/RecordConfig.h"

using namespace alarmcfg;

namespace {

// The name goes in twice, as the text of "Name" and as the key of the body, so one string such as
// "Detect.LossDetect.[2]" sets both the alarm kind and the channel that Read is given.
QByteArray Reply(const QString& name, const QJsonObject& body) {
    return QJsonDocument(QJsonObject{{"Name", name}, {name, body}}).toJson(QJsonDocument::Compact);
}

// A default linkage that Read accepts. Inserting under a key already present replaces its value,
// so a test can swap one form for another: passing "RecordMask" as the number 15 leaves no trace
// of the text "0x0000000f".
QJsonObject Handler(const QJsonObject& extra = {}) {
    QJsonObject h{{"RecordMask", "0x0000000f"}, {"TourMask", "0x0"}, {"RecordEnable", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it) h.insert(it.key(), it.value());
    return h;
}

TEST(AlarmRecords, MaskAndLatchForms) {
    AlarmConfigs c;
    // "RecordMask" as a text and as a number both give 15 and go back as the 8-digit text.
    for (QJsonValue rm : {QJsonValue("0x0000000f"), QJsonValue(15)}) {
        // Fresh records for each form; otherwise the 15 left by the text pass would hide a number
        // that was not read.
        c = AlarmConfigs();
        ASSERT_EQ(Read(Reply("Detect.MotionDetect.[0]", {{"Enable", 1}, {"EventHandler", Handler({{"RecordMask", rm}})}}), 0,
                       false, c),
                  Motion);
        EXPECT_EQ(c.mt.hEvent.dwRecord, 15u);
        EXPECT_EQ(Write(c, Motion).value("EventHandler").toObject().value("RecordMask").toString(), "0x0000000f");
    }
    c = AlarmConfigs();
    // No reply is read here, so the flag is set by hand and Write works from default records
    // alone.
    c.read[Blind] = true;
    const QJsonObject e = Write(c, Blind).value("EventHandler").toObject();
    // Zero masks go out in two forms: the tour, snapshot and info masks unpadded as "0x0", the
    // record, alarm-out and matrix masks padded to eight digits.
    EXPECT_EQ(e.value("TourMask").toString(), "0x0");
    EXPECT_EQ(e.value("RecordMask").toString(), "0x00000000");
    EXPECT_EQ(e.value("SnapShotMask").toString(), "0x0");
    EXPECT_EQ(e.value("ShowInfoMask").toString(), "0x0");
    EXPECT_EQ(e.value("AlarmOutMask").toString(), "0x00000000");
    EXPECT_EQ(e.value("MatrixMask").toString(), "0x00000000");
    EXPECT_TRUE(e.value("RecordLatch").isDouble());
    EXPECT_TRUE(e.value("FTP").isBool());
    EXPECT_EQ(e.size(), 28); // every linkage member but the alarm text
    EXPECT_FALSE(e.contains("AlarmInfo"));
    // A non-zero snapshot mask stays unpadded and in lower case: 0xA0 gives "0xa0", not
    // "0x000000a0".
    c.bl.hEvent.dwSnapShot = 0xA0;
    EXPECT_EQ(Write(c, Blind).value("EventHandler").toObject().value("SnapShotMask").toString(), "0xa0");
}

TEST(AlarmRecords, BooleansAndValueConversion) {
    struct Case {
        QJsonValue v;
        bool set;
    } cases[] = {{2, true}, {"1", true}, {true, true}, {"0x1", true}, {0, false}, {"abc", false}, {QJsonArray{1}, false},
                 {QJsonValue(), false}};
    for (const Case& k : cases) {
        AlarmConfigs c;
        // Starts as the opposite of the expected result, so a reader that skips the member fails.
        // For "abc" it starts true and has to become false, which shows that unreadable values
        // clear a flag rather than leave it.
        c.mt.hEvent.bMail = !k.set;
        ASSERT_EQ(Read(Reply("Detect.MotionDetect.[0]", {{"Enable", k.v}, {"EventHandler", Handler({{"MailEnable", k.v}})}}), 0,
                       false, c),
                  Motion);
        // The value is wrapped in an array for the message because a QJsonDocument holds only an
        // array or an object at its top level.
        EXPECT_EQ(c.mt.bEnable, k.set) << QJsonDocument(QJsonArray{k.v}).toJson().constData();
        EXPECT_EQ(c.mt.hEvent.bMail, k.set);
    }
}

TEST(AlarmRecords, TimeSectionRoundTrip) {
    tagSDK_TIMESECTION s;
    ScanSection("1 08:30:00-17:00:00", s);
    EXPECT_EQ(s.enable, 1);
    EXPECT_EQ(s.startHour, 8);
    EXPECT_EQ(s.startMinute, 30);
    EXPECT_EQ(s.endHour, 17);
    EXPECT_EQ(SectionText(s), "1 08:30:00-17:00:00");
    // A mismatch stops the scan: what follows keeps its value.
    tagSDK_TIMESECTION t;
    // A marker value: the scan fails at "xx" in the start seconds, so the 23 further on is never
    // reached and 9 must remain.
    t.endHour = 9;
    ScanSection("0 10:15:xx-23:00:00", t);
    EXPECT_EQ(t.startHour, 10);
    EXPECT_EQ(t.startMinute, 15);
    EXPECT_EQ(t.endHour, 9);
    // Three-digit fields take two digits.
    tagSDK_TIMESECTION u;
    // The hour takes "12", then the "3" stands where a colon is expected and the scan ends there.
    ScanSection("1 123:00:00-24:00:00", u);
    EXPECT_EQ(u.startHour, 12);

    // Eight days of seven sections: only 7 x 6 kept; the extra ones go back as they came.
    QJsonArray days;
    for (int d = 0; d < 8; ++d) {
        QJsonArray secs;
        // The start hour tells the day and the end hour the section, so a swapped or shifted entry
        // shows up. Day 6, section 5 is "1 06:00:00-05:30:00".
        for (int i = 0; i < 7; ++i) secs.append(QString::asprintf("%d %02d:00:00-%02d:30:00", i % 2, d, i));
        days.append(secs);
    }
    AlarmConfigs c;
    ASSERT_EQ(Read(Reply("Detect.LossDetect.[2]", {{"Enable", true}, {"EventHandler", Handler({{"TimeSection", days}})}}), 2,
                   false, c),
              Loss);
    // This is the last slot of the 7 x 6 table, the one most likely to be lost to an index off by
    // one.
    EXPECT_EQ(c.vl.hEvent.schedule.tsSchedule[6][5].startHour, 6);
    EXPECT_EQ(c.vl.hEvent.schedule.tsSchedule[6][5].endMinute, 30);
    // Comparing with the whole 8 x 7 array proves that Write puts the table's slots over the
    // received array; one built from the record alone would lack the eighth day and each seventh
    // section.
    EXPECT_EQ(Write(c, Loss).value("EventHandler").toObject().value("TimeSection").toArray(), days);
}

TEST(AlarmRecords, PtzLinkKeepsItsKind) {
    QJsonArray ptz{QJsonArray{"Preset", 3}, QJsonArray{"None", "0x5"}, QJsonArray{"Tour", 1}};
    AlarmConfigs c;
    ASSERT_EQ(Read(Reply("Detect.BlindDetect.[0]", {{"EventHandler", Handler({{"PtzLink", ptz}})}}), 0, false, c), Blind);
    EXPECT_EQ(c.bl.hEvent.PtzLink[0].iValue, 3);
    EXPECT_EQ(c.bl.hEvent.PtzLink[1].iValue, 5);
    // Only the number changes; the third entry must still go out as "Tour", now with 9.
    c.bl.hEvent.PtzLink[2].iValue = 9;
    const QJsonArray out = Write(c, Blind).value("EventHandler").toObject().value("PtzLink").toArray();
    // The list goes out at its full length of 32 though three entries came in, and the "0x5" text
    // returns as the number 5.
    ASSERT_EQ(out.size(), 32);
    EXPECT_EQ(out.at(0).toArray(), (QJsonArray{"Preset", 3}));
    EXPECT_EQ(out.at(1).toArray(), (QJsonArray{"None", 5}));
    EXPECT_EQ(out.at(2).toArray(), (QJsonArray{"Tour", 9}));
    EXPECT_EQ(out.at(31).toArray(), (QJsonArray{"None", 0})); // new entries
}

TEST(AlarmRecords, ObjectsCarryTheirOwnMembers) {
    AlarmConfigs c;
    for (int k = 0; k < KindCount; ++k) c.read[k] = true;
    // Ten low bits set, written with padding as "0x000003ff".
    c.mt.mRegion[0] = 0x3ff;
    const QJsonObject mt = Write(c, Motion);
    // QJsonObject returns its keys sorted, so the expected lists are alphabetical. "Region"
    // belongs to motion alone, and "Level" is absent from loss and sensor.
    EXPECT_EQ(mt.keys(), (QStringList{"Enable", "EventHandler", "Level", "Region"}));
    EXPECT_EQ(mt.value("Region").toArray().size(), 32);
    EXPECT_EQ(mt.value("Region").toArray().at(0).toString(), "0x000003ff");
    EXPECT_EQ(Write(c, Blind).keys(), (QStringList{"Enable", "EventHandler", "Level"}));
    EXPECT_EQ(Write(c, Loss).keys(), (QStringList{"Enable", "EventHandler"}));
    EXPECT_EQ(Write(c, Sensor).keys(), (QStringList{"Enable", "EventHandler"}));
}

TEST(AlarmRecords, UnknownMembersSurvive) {
    // From newer firmware: members nobody here knows, at both levels.
    const QJsonObject body{{"Enable", true},
                           {"Level", 4},
                           {"SensitiveLevel", 7},
                           {"Region", QJsonArray{"0x1", "0x2"}},
                           {"EventHandler", Handler({{"AlarmInfo", "door"}, {"VoiceType", "Siren"}, {"PtzLink", QJsonArray{}}})}};
    AlarmConfigs c;
    ASSERT_EQ(Read(Reply("Detect.MotionDetect.[1]", body), 1, false, c), Motion);
    EXPECT_EQ(c.mt.mRegion[1], 2u);
    const QJsonObject out = Write(c, Motion);
    EXPECT_EQ(out.value("SensitiveLevel").toInt(), 7);
    // The record has no place for this text, as a write without a reply omits it, so "door" can
    // come only from the received object.
    EXPECT_EQ(out.value("EventHandler").toObject().value("AlarmInfo").toString(), "door");
    EXPECT_EQ(out.value("EventHandler").toObject().value("VoiceType").toString(), "Siren");
    EXPECT_EQ(out.value("Level").toInt(), 4);
}

TEST(AlarmRecords, DroppedReplies) {
    // The last entry looks complete, but byte b2 cannot begin a UTF-8 character, so the JSON
    // parser refuses the text.
    const QByteArray bad[] = {
        "not json",
        "[1]",
        Reply("Detect.MotionDetect.[0]", {{"Enable", true}}),        // no linkage
        Reply("Detect.MotionDetect.[1]", {{"EventHandler", Handler()}}), // another channel
        Reply("Consumer.ConsSensorAlarm", {{"EventHandler", Handler()}}), // without wireless support
        Reply("Other.Config", {{"EventHandler", Handler()}}),
        QByteArray("{\"Name\":\"Detect.LossDetect.[0]\",\"Detect.LossDetect.[0]\":{\"EventHandler\":{},\"T\":\"\xb2\xe2\"}}"),
    };
    for (const QByteArray& b : bad) {
        AlarmConfigs c;
        // A marker: a rejected reply must return -1 and leave both the records and the read flags
        // untouched.
        c.mt.iLevel = 5;
        EXPECT_EQ(Read(b, 0, false, c), -1) << b.constData();
        EXPECT_EQ(c.mt.iLevel, 5);
        for (bool r : c.read) EXPECT_FALSE(r);
    }
    AlarmConfigs c;
    // The sensor name rejected above is accepted once the wireless argument is true. It carries no
    // channel suffix.
    EXPECT_EQ(Read(Reply("Consumer.ConsSensorAlarm", {{"Enable", true}, {"EventHandler", Handler()}}), 0, true, c), Sensor);
    EXPECT_TRUE(c.perif.bEnable);
}

TEST(RecordConfig, FormsAndModes) {
    QJsonArray masks, sections;
    for (int d = 0; d < 7; ++d) {
        QJsonArray m, s;
        for (int i = 0; i < 6; ++i) {
            // One cell is a number and the others are text, so both mask forms are read from the
            // same table.
            m.append(d == 0 && i == 0 ? QJsonValue(7) : QJsonValue("0x0000000f"));
            s.append("1 08:30:00-17:00:00");
        }
        masks.append(m);
        sections.append(s);
    }
    // "0x1e" is 16 + 14 = 30 and returns as a plain number; the 2 in "Redundancy" counts as true
    // and returns as a boolean.
    const QJsonObject in{{"PreRecord", "0x1e"}, {"PacketLength", 60},    {"Redundancy", 2},
                         {"RecordMode", "Manual"}, {"Mask", masks}, {"TimeSection", sections}, {"Extra", "kept"}};
    SDK_RECORDCONFIG r;
    recordcfg::Read(in, r);
    EXPECT_EQ(r.iPreRecord, 30);
    EXPECT_EQ(r.iPacketLength, 60);
    EXPECT_TRUE(r.bRedundancy);
    EXPECT_EQ(r.iRecordMode, 1);
    EXPECT_EQ(r.typeMask[0][0], 7u);
    // The received object is passed in again because the record cannot hold "Extra"; Write takes
    // it from there.
    const QJsonObject out = recordcfg::Write(r, in);
    EXPECT_EQ(out.value("Mask").toArray().at(0).toArray().at(0).toString(), "0x00000007");
    EXPECT_EQ(out.value("TimeSection").toArray(), sections);
    EXPECT_EQ(out.value("PreRecord").toInt(), 30);
    EXPECT_EQ(out.value("Redundancy").toBool(), true);
    EXPECT_EQ(out.value("RecordMode").toString(), "Manual");
    EXPECT_EQ(out.value("Extra").toString(), "kept");

    // Mode names both ways; an unknown one reads as 0.
    for (int m = 0; m < 3; ++m) EXPECT_EQ(recordcfg::ModeValue(recordcfg::ModeName(m)), m);
    EXPECT_EQ(recordcfg::ModeValue("ConfigRecord"), 0);
    SDK_RECORDCONFIG u;
    recordcfg::Read({{"RecordMode", "ConfigRecord"}}, u);
    // The record still holds 0, which is what the unknown name reads as, so the mode counts as
    // unchanged and the device's own name is kept.
    EXPECT_EQ(recordcfg::Write(u, {{"RecordMode", "ConfigRecord"}}).value("RecordMode").toString(), "ConfigRecord");
    // With the last argument false the name is taken from the record instead, and 0 is "Close".
    EXPECT_EQ(recordcfg::Write(u, {{"RecordMode", "ConfigRecord"}}, false).value("RecordMode").toString(), "Close");
    // A mode that no longer matches the received name wins over it: 2 replaces "ConfigRecord" with
    // "Redundancy".
    u.iRecordMode = 2;
    EXPECT_EQ(recordcfg::Write(u, {{"RecordMode", "ConfigRecord"}}).value("RecordMode").toString(), "Redundancy");
}

} // namespace
