#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>

// A channel's alarm configurations as fixed records ("Detect.MotionDetect",
// "Detect.BlindDetect", "Detect.LossDetect", "Consumer.ConsSensorAlarm") and their JSON form.
// The writer patches the object the device sent: members the records do not hold (newer
// firmware, "AlarmInfo", a PTZ linkage's kind) go back as they came.

struct tagSDK_TIMESECTION {
    int32_t enable = 0;
    int32_t startHour = 0;
    int32_t startMinute = 0;
    int32_t startSecond = 0;
    int32_t endHour = 0;
    int32_t endMinute = 0;
    int32_t endSecond = 0;
};

constexpr int kScheduleDays = 7;
constexpr int kScheduleSections = 6;

struct SDK_CONFIG_WORKSHEET {
    tagSDK_TIMESECTION tsSchedule[kScheduleDays][kScheduleSections];
};

struct SDK_PtzLinkConfig {
    int32_t iType = 0;
    int32_t iValue = 0;
};

constexpr int kPtzLinks = 32;
constexpr int kRegionWords = 32;

struct SDK_EventHandler {
    uint32_t dwRecord = 0;
    int32_t iRecordLatch = 0;
    uint32_t dwTour = 0;
    uint32_t dwSnapShot = 0;
    uint32_t dwAlarmOut = 0;
    uint32_t dwMatrix = 0;
    int32_t iEventLatch = 0;
    int32_t iAOLatch = 0;
    SDK_PtzLinkConfig PtzLink[kPtzLinks];
    SDK_CONFIG_WORKSHEET schedule;
    bool bRecordEn = false;
    bool bTourEn = false;
    bool bSnapEn = false;
    bool bAlarmOutEn = false;
    bool bPtzEn = false;
    bool bTip = false;
    bool bMail = false;
    bool bMessage = false;
    bool bBeep = false;
    bool bVoice = false;
    bool bFTP = false;
    bool bMatrixEn = false;
    bool bLog = false;
    bool bMessagetoNet = false;
    bool bShowInfo = false;
    uint32_t dwShowInfoMask = 0;
    char pAlarmInfo[64] = {};
    bool bShortMsg = false;
    bool bMultimediaMsg = false;
};

struct SDK_MOTIONCONFIG {
    bool bEnable = false;
    int32_t iLevel = 0;
    uint32_t mRegion[kRegionWords] = {};
    SDK_EventHandler hEvent;
};

struct SDK_BLINDDETECTCONFIG {
    bool bEnable = false;
    int32_t iLevel = 0;
    SDK_EventHandler hEvent;
};

struct SDK_VIDEOLOSSCONFIG {
    bool bEnable = false;
    SDK_EventHandler hEvent;
};

struct SDK_ConsSensorAlarmCfg {
    bool bEnable = false;
    SDK_EventHandler hEvent;
};

namespace alarmcfg {

enum Kind { Motion = 0, Blind = 1, Loss = 2, Sensor = 3, KindCount = 4 };

// The configuration name of a kind ("Detect.MotionDetect" ...).
const char* Name(Kind k);

// One channel's four records with the configuration objects they were read from.
struct AlarmConfigs {
    SDK_MOTIONCONFIG mt;
    SDK_BLINDDETECTCONFIG bl;
    SDK_VIDEOLOSSCONFIG vl;
    SDK_ConsSensorAlarmCfg perif;
    QJsonObject received[KindCount];
    bool read[KindCount] = {false, false, false, false};
};

// Reads one reply (the device's text: {"Name": full name, full name: object}) into the record
// its full name names for channel n ("Consumer.ConsSensorAlarm" only with wireless). Returns
// the kind filled, or -1 when the reply is dropped (not UTF-8 JSON, an unknown name, no
// "EventHandler").
int Read(const QByteArray& reply, int channel, bool wireless, AlarmConfigs& cfgs);

// The configuration object of a kind as written: the received object with the record over it.
QJsonObject Write(const AlarmConfigs& cfgs, Kind k);
QByteArray WriteText(const AlarmConfigs& cfgs, Kind k);

// Building blocks, shared with the record settings.
void ReadEventHandler(const QJsonObject& o, SDK_EventHandler& h);
QJsonObject WriteEventHandler(const SDK_EventHandler& h, const QJsonObject& received);
QString SectionText(const tagSDK_TIMESECTION& s);
// Scans one text into s; fields after the first mismatch keep their values.
void ScanSection(const QString& text, tagSDK_TIMESECTION& s);
void ReadWorksheet(const QJsonValue& v, SDK_CONFIG_WORKSHEET& w);
QJsonArray WriteWorksheet(const SDK_CONFIG_WORKSHEET& w, const QJsonValue& received);
QString Hex8(uint32_t v);  // "0x%08x"
QString Hex(uint32_t v);   // "0x%x"

} // namespace alarmcfg
