/*
 * Converts between the JSON replies of a device and fixed alarm records, in both directions.
 * Reading identifies the kind from the reply's full name, fills that kind's record and stores the
 * received object beside it; writing starts from that stored object and lays the record's values
 * over it, so reading has to come first for unknown members to survive. The event handler part is
 * common to the four kinds and is driven by tables pairing a JSON key with a record field, which
 * both directions walk.
 */
#include "alarm/AlarmRecords.h"
#include "devvalue/Times.h"
#include <QJsonDocument>
#include <QUtf8StringView>
#include <cstdio>
#include <functional>
#include "shell/BaseViewController.h"

namespace alarmcfg {

namespace {

int32_t Int(const QJsonValue& v) { return BaseViewController::JsonValueToInt(v); }
int32_t Int(const QJsonObject& o, const char* key) { return Int(o.value(QLatin1String(key))); }
bool Bool(const QJsonObject& o, const char* key) { return Int(o, key) != 0; }

struct BoolMember {
    const char* key;
    bool SDK_EventHandler::*field;
};
const BoolMember kBools[] = {
    {"RecordEnable", &SDK_EventHandler::bRecordEn},     {"TourEnable", &SDK_EventHandler::bTourEn},
    {"SnapEnable", &SDK_EventHandler::bSnapEn},         {"AlarmOutEnable", &SDK_EventHandler::bAlarmOutEn},
    {"PtzEnable", &SDK_EventHandler::bPtzEn},           {"TipEnable", &SDK_EventHandler::bTip},
    {"MailEnable", &SDK_EventHandler::bMail},           {"MessageEnable", &SDK_EventHandler::bMessage},
    {"BeepEnable", &SDK_EventHandler::bBeep},           {"VoiceEnable", &SDK_EventHandler::bVoice},
    {"FTP", &SDK_EventHandler::bFTP},                   {"MatrixEnable", &SDK_EventHandler::bMatrixEn},
    {"LogEnable", &SDK_EventHandler::bLog},             {"MsgtoNetEnable", &SDK_EventHandler::bMessagetoNet},
    {"ShowInfo", &SDK_EventHandler::bShowInfo},         {"ShortMsgEnable", &SDK_EventHandler::bShortMsg},
    {"MultimediaMsgEnable", &SDK_EventHandler::bMultimediaMsg},
};

struct MaskMember {
    const char* key;
    uint32_t SDK_EventHandler::*field;
    // Chooses the text form when written: 1 becomes 0x00000001 when true and 0x1 when false.
    bool eightDigits;
};
const MaskMember kMasks[] = {
    {"MatrixMask", &SDK_EventHandler::dwMatrix, true},      {"AlarmOutMask", &SDK_EventHandler::dwAlarmOut, true},
    {"RecordMask", &SDK_EventHandler::dwRecord, true},      {"ShowInfoMask", &SDK_EventHandler::dwShowInfoMask, false},
    {"SnapShotMask", &SDK_EventHandler::dwSnapShot, false}, {"TourMask", &SDK_EventHandler::dwTour, false},
};

struct LatchMember {
    const char* key;
    int32_t SDK_EventHandler::*field;
};
const LatchMember kLatches[] = {
    {"AlarmOutLatch", &SDK_EventHandler::iAOLatch},
    {"EventLatch", &SDK_EventHandler::iEventLatch},
    {"RecordLatch", &SDK_EventHandler::iRecordLatch},
};

// An array patched in place: the first n items replaced, the rest as received.
QJsonArray Patched(const QJsonValue& received, int n, const std::function<QJsonValue(int, const QJsonValue&)>& item) {
    // Anything but an array counts as empty here, so n entries are then built from nulls. With 8
    // days received and n = 7, the eighth stays untouched; with 5, two nulls are appended first
    // and passed to item as the old values.
    QJsonArray a = received.toArray();
    while (a.size() < n) a.append(QJsonValue());
    for (int i = 0; i < n; ++i) a[i] = item(i, a.at(i));
    return a;
}

} // namespace

const char* Name(Kind k) {
    switch (k) {
    case Motion: return "Detect.MotionDetect";
    case Blind: return "Detect.BlindDetect";
    case Loss: return "Detect.LossDetect";
    case Sensor: return "Consumer.ConsSensorAlarm";
    default: return "";
    }
}

QString Hex8(uint32_t v) { return QString::asprintf("0x%08x", v); }
QString Hex(uint32_t v) { return QString::asprintf("0x%x", v); }

// Times are zero-padded to two digits: enable 1 with hours 8 to 17 reads "1 08:00:00-17:00:00",
// the layout ScanSection takes.
QString SectionText(const tagSDK_TIMESECTION& s) {
    return QString::asprintf("%d %02d:%02d:%02d-%02d:%02d:%02d", s.enable, s.startHour, s.startMinute, s.startSecond,
                             s.endHour, s.endMinute, s.endSecond);
}

void ScanSection(const QString& text, tagSDK_TIMESECTION& s) {
    // The one scan of device dates; scanning stops at the first mismatch and the fields after
    // it keep their values.
    const QByteArray b = text.toUtf8();
    // Left uninitialised, so only the first n entries may be read; "1 08:x" yields two and changes
    // enable and startHour alone.
    int v[7];
    const int n = devvalue::Scan(b.constData(), "%d %2d:%2d:%2d-%2d:%2d:%2d", v, 7);
    int32_t* f[7] = {&s.enable, &s.startHour, &s.startMinute, &s.startSecond, &s.endHour, &s.endMinute, &s.endSecond};
    for (int i = 0; i < n && i < 7; ++i) *f[i] = v[i];
}

// Overlays rather than resets: a missing list, a short day or an entry that is not text leaves the
// sections concerned as they were in w.
void ReadWorksheet(const QJsonValue& v, SDK_CONFIG_WORKSHEET& w) {
    if (!v.isArray()) return;
    const QJsonArray days = v.toArray();
    for (int d = 0; d < kScheduleDays && d < days.size(); ++d) {
        const QJsonArray secs = days.at(d).toArray();
        for (int s = 0; s < kScheduleSections && s < secs.size(); ++s)
            if (secs.at(s).isString()) ScanSection(secs.at(s).toString(), w.tsSchedule[d][s]);
    }
}

QJsonArray WriteWorksheet(const SDK_CONFIG_WORKSHEET& w, const QJsonValue& received) {
    return Patched(received, kScheduleDays, [&](int d, const QJsonValue& day) -> QJsonValue {
        return Patched(day, kScheduleSections, [&](int s, const QJsonValue&) -> QJsonValue {
            return SectionText(w.tsSchedule[d][s]);
        });
    });
}

// The table members are assigned on each call, even when their key is absent, whereas the schedule
// and the PTZ values keep their former contents where the arrays are missing or short. iType and
// pAlarmInfo are not filled; those values travel in the received object instead.
void ReadEventHandler(const QJsonObject& o, SDK_EventHandler& h) {
    for (const BoolMember& m : kBools) h.*m.field = Bool(o, m.key);
    for (const MaskMember& m : kMasks) h.*m.field = (uint32_t)Int(o, m.key);
    for (const LatchMember& m : kLatches) h.*m.field = Int(o, m.key);
    ReadWorksheet(o.value(QLatin1String("TimeSection")), h.schedule);
    const QJsonValue ptz = o.value(QLatin1String("PtzLink"));
    if (ptz.isArray()) {
        const QJsonArray a = ptz.toArray();
        // An entry is a pair of kind and value. One that is no array, or is too short, hands Int
        // an undefined value.
        for (int j = 0; j < kPtzLinks && j < a.size(); ++j) h.PtzLink[j].iValue = Int(a.at(j).toArray().at(1));
    }
}

QJsonObject WriteEventHandler(const SDK_EventHandler& h, const QJsonObject& received) {
    QJsonObject o = received;
    for (const BoolMember& m : kBools) o.insert(QLatin1String(m.key), h.*m.field);
    for (const MaskMember& m : kMasks) o.insert(QLatin1String(m.key), m.eightDigits ? Hex8(h.*m.field) : Hex(h.*m.field));
    for (const LatchMember& m : kLatches) o.insert(QLatin1String(m.key), (qint64)(h.*m.field));
    o.insert(QStringLiteral("TimeSection"), WriteWorksheet(h.schedule, received.value(QLatin1String("TimeSection"))));
    // Each entry keeps the kind it was read with; a new one is "None".
    o.insert(QStringLiteral("PtzLink"),
             Patched(received.value(QLatin1String("PtzLink")), kPtzLinks, [&](int j, const QJsonValue& old) -> QJsonValue {
                 const QJsonArray pair = old.toArray();
                 const QJsonValue kind = !pair.isEmpty() && pair.at(0).isString() ? pair.at(0) : QJsonValue(QStringLiteral("None"));
                 QJsonArray out{kind, (qint64)h.PtzLink[j].iValue};
                 // Elements after the value are carried over: ["X", 3, 9] with iValue 5 becomes
                 // ["X", 5, 9].
                 for (int i = 2; i < pair.size(); ++i) out.append(pair.at(i));
                 return out;
             }));
    return o;
}

// Every check that can drop a reply comes before the switch, so a dropped one leaves c as it was.
int Read(const QByteArray& reply, int channel, bool wireless, AlarmConfigs& c) {
    if (!QUtf8StringView(reply).isValidUtf8()) return -1;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return -1;
    const QJsonObject top = doc.object();
    const QString full = top.value(QLatin1String("Name")).toString();
    if (full.isEmpty()) return -1;
    int kind = -1;
    for (Kind k : {Motion, Blind, Loss}) {
        // The channel is part of the name: for channel 2 the motion reply must be called
        // "Detect.MotionDetect.[2]". The sensor name carries no channel.
        if (full == QString::asprintf("%s.[%d]", Name(k), channel)) kind = k;
    }
    if (wireless && full == QLatin1String(Name(Sensor))) kind = Sensor;
    if (kind < 0) return -1;
    // A reply without the object its name points to gives an empty object here and is dropped by
    // the "EventHandler" test below.
    const QJsonObject o = top.value(full).toObject();
    const QJsonValue ev = o.value(QLatin1String("EventHandler"));
    if (!ev.isObject()) return -1;
    const QJsonObject e = ev.toObject();
    switch (kind) {
    case Motion: {
        ReadEventHandler(e, c.mt.hEvent);
        c.mt.bEnable = Bool(o, "Enable");
        c.mt.iLevel = Int(o, "Level");
        const QJsonValue region = o.value(QLatin1String("Region"));
        if (region.isArray()) {
            const QJsonArray a = region.toArray();
            // A shorter region list leaves the remaining words as they were.
            for (int k = 0; k < kRegionWords && k < a.size(); ++k) c.mt.mRegion[k] = (uint32_t)Int(a.at(k));
        }
        break;
    }
    case Blind:
        ReadEventHandler(e, c.bl.hEvent);
        c.bl.bEnable = Bool(o, "Enable");
        c.bl.iLevel = Int(o, "Level");
        break;
    case Loss:
        ReadEventHandler(e, c.vl.hEvent);
        c.vl.bEnable = Bool(o, "Enable");
        break;
    case Sensor:
        ReadEventHandler(e, c.perif.hEvent);
        c.perif.bEnable = Bool(o, "Enable");
        break;
    }
    // Kept whole as the base for Write, which would otherwise lose the members the record does not
    // hold.
    c.received[kind] = o;
    c.read[kind] = true;
    return kind;
}

// k indexes received before the switch, so it must be one of the four kinds, not KindCount. The
// read flag is not consulted: for a kind that was not read the object is built from the record
// alone, with "None" as each PTZ kind.
QJsonObject Write(const AlarmConfigs& c, Kind k) {
    QJsonObject o = c.received[k];
    const QJsonObject ev = o.value(QLatin1String("EventHandler")).toObject();
    switch (k) {
    case Motion:
        o.insert(QStringLiteral("Enable"), c.mt.bEnable);
        o.insert(QStringLiteral("Level"), (qint64)c.mt.iLevel);
        o.insert(QStringLiteral("Region"), Patched(o.value(QLatin1String("Region")), kRegionWords,
                                                   [&](int i, const QJsonValue&) -> QJsonValue { return Hex8(c.mt.mRegion[i]); }));
        o.insert(QStringLiteral("EventHandler"), WriteEventHandler(c.mt.hEvent, ev));
        break;
    case Blind:
        o.insert(QStringLiteral("Enable"), c.bl.bEnable);
        o.insert(QStringLiteral("Level"), (qint64)c.bl.iLevel);
        o.insert(QStringLiteral("EventHandler"), WriteEventHandler(c.bl.hEvent, ev));
        break;
    case Loss:
        o.insert(QStringLiteral("Enable"), c.vl.bEnable);
        o.insert(QStringLiteral("EventHandler"), WriteEventHandler(c.vl.hEvent, ev));
        break;
    case Sensor:
        o.insert(QStringLiteral("Enable"), c.perif.bEnable);
        o.insert(QStringLiteral("EventHandler"), WriteEventHandler(c.perif.hEvent, ev));
        break;
    default: break;
    }
    return o;
}

// Gives the bare configuration object, without the "Name" envelope that Read expects around it.
QByteArray WriteText(const AlarmConfigs& c, Kind k) { return QJsonDocument(Write(c, k)).toJson(QJsonDocument::Indented); }

} // namespace alarmcfg
