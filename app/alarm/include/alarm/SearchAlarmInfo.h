#pragma once
#include <QString>
#include <cstdint>
#include <optional>
#include "ZQAccountAPI/MCApi.h"

// The day fields of an alarm search: year, month, day, wday, hour, minute, second, isdst.
using SystemTime = SMCSystemTime;

// State of one device's alarm search and the three requests made from it: the search, the
// thumbnail and the full picture. Answers go to the receiver hUser as 6003 and 6004.
class SearchAlarmInfo {
public:
    int hUser() const { return m_hUser; }
    void setHUser(int v) { m_hUser = v; }
    int nSeq() const { return m_nSeq; }
    void setNSeq(int v) { m_nSeq = v; }
    SystemTime startTime() const { return m_startTime; }
    void setStartTime(const SystemTime& t) { m_startTime = t; }
    SystemTime endTime() const { return m_endTime; }
    void setEndTime(const SystemTime& t) { m_endTime = t; }
    int channel() const { return m_channel; }
    void setChannel(int v) { m_channel = v; }
    int number() const { return m_number; }
    void setNumber(int v) { m_number = v; }
    int index() const { return m_index; }
    void setIndex(int v) { m_index = v; }
    uint64_t uId() const { return m_uId; }
    void setUId(uint64_t v) { m_uId = v; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& v) { m_fileName = v; }
    QString uuid() const { return m_uuid; }
    void setUuid(const QString& v) { m_uuid = v; }
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& v) { m_filePath = v; }

    // Each returns what the entry point returned; -1 without a call when the target file
    // would not be directly inside its picture folder.
    int searchInfo();
    int searchAlarmThumbnail();
    int searchAlarmPic();

    SMCSearchAlarmInfo searchRecord() const;
    SMCAlarmPicInfo pictureRecord(bool thumbnail) const;

    // The two picture folders (made when missing).
    static QString path();
    static QString thumbnailPath();
    static double fileSizeAtPath(const QString& path);    // bytes, 0 when nothing is there
    static double folderSizeAtPath(const QString& path);  // MiB of every file below

    // An alarm ID is used only when it is 1 to 20 decimal digits naming a 64-bit value.
    static std::optional<uint64_t> alarmId(const QString& text);
    // "<folder>/<key>.jpg" for a picture key (PushWarningJson::pictureKey: an alarm ID as
    // above, or "a" and 16 lower-case hex digits); empty for anything else.
    static QString pictureFile(const QString& folder, const QString& key);
    // The number a picture key stands for (the ID, or the hash): the list's row tag.
    static std::optional<uint64_t> keyTag(const QString& key);
    // True when file names an entry directly inside folder (after resolving both).
    static bool insideFolder(const QString& file, const QString& folder);

private:
    int m_hUser = 0;
    int m_nSeq = 0;
    SystemTime m_startTime{};
    SystemTime m_endTime{};
    int m_channel = 0;
    int m_number = 0;
    int m_index = 0;
    uint64_t m_uId = 0;
    QString m_fileName;
    QString m_uuid;
    QString m_filePath;
};
