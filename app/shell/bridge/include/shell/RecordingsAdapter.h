#pragma once
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include "TeskSDK/TeskRecords.h"
#include "shell/SdkAdapter.h"

// One recording of a device's file search, copied out of the answer's H264_DVR_FILE_DATA.
struct RecordingFile {
    int channel = 0;
    int sizeKiB = 0;
    QString fileName;
    SDK_SYSTEM_TIME begin{};
    SDK_SYSTEM_TIME end{};
    int streamType = 0;
    // The record the download entry point takes (name cut to its field, zero-filled).
    H264_DVR_FILE_DATA toFileData() const;
};
Q_DECLARE_METATYPE(RecordingFile)

// One day of a channel's recordings by minute: code i (0..15) is minute i's kind, 0 nothing.
// Always 1440 minutes; read from the answer's first channel block, as every day search asks
// for one channel.
struct RecordDayMap {
    static constexpr int kMinutes = 1440;
    QByteArray codes;
    int codeAt(int minute) const { return minute >= 0 && minute < codes.size() ? quint8(codes[minute]) : 0; }
};
Q_DECLARE_METATYPE(RecordDayMap)

// One recorded section of cloud storage (seconds since 1970).
struct CloudSection {
    qint64 begin = 0;
    qint64 end = 0;
    int kind = 0;
    int stream = 0;
};
Q_DECLARE_METATYPE(CloudSection)

// What a download reports, in order: started (the device's answer), progress, finished.
enum class DownloadStage { Started, Progress, Finished };
Q_DECLARE_METATYPE(DownloadStage)

struct DownloadReport {
    int handle = 0;  // the download the report is of (TESK_DevDownloadBy* returned it)
    DownloadStage stage = DownloadStage::Started;
    SdkResult result;  // an error at any stage ends the download
    qint64 total = 0;  // progress: the whole and the part done (same unit)
    qint64 done = 0;
    QString path;
    bool noSpace() const { return result.code == EE_NO_SPACE; }
    double fraction() const { return total > 0 ? double(done) / double(total) : 0; }
};
Q_DECLARE_METATYPE(DownloadReport)

// The recordings side of the players' domain: day searches (the minute map), file searches
// by time, downloads by file and by time, and cloud storage's days and sections. Requests are
// made with receiver(); each answer comes out as one typed signal with copied values on the
// GUI thread. An answer that cannot be read (a count without its records, a damaged count)
// comes out with kBadAnswer and nothing in it, never a crash. Searches carry the caller's
// sequence back, so a screen can drop the answer of an earlier search.
class RecordingsAdapter : public SdkAdapter {
    Q_OBJECT
public:
    // The error of an answer whose data cannot be read.
    static constexpr int kBadAnswer = EE_FAILED;
    // More cloud sections than this in one day is a damaged answer.
    static constexpr int kMaxCloudSections = 100000;

    explicit RecordingsAdapter(QObject* parent = nullptr);

    // The searches (day map, files, cloud sections) are answered also when they cannot be
    // asked (no such device, no SDK): as failed, with the code returned, which they return too.
    // query: the 88-byte day-search record (the playback area's RECORD_MAP_QUERY).
    int findDayMap(const QString& devId, const void* query, int timeoutMs, int seq = 0);
    // At most maxCount files are read from the answer, whatever it announces.
    int findFilesByTime(const QString& devId, const H264_DVR_FINDINFO& query, int maxCount, int timeoutMs,
                        int seq = 0);
    int downloadByFile(const QString& devId, const RecordingFile& file, const QString& path, int seq = 0);
    int downloadByTime(const QString& devId, const H264_DVR_FINDINFO& span, const QString& path, int seq = 0);
    int cloudDates(const QString& devId, int channel, int seq = 0);
    // day: a time of that day in seconds since 1970; streamType 0 main, 1 sub, 2 both.
    int cloudSections(const QString& devId, int channel, int streamType, int day, int seq = 0);

    // The 1440 minutes of an answer's first channel block (720 bytes, two minutes a byte,
    // the even minute in the low four bits).
    static RecordDayMap dayMapOf(const void* answerBlock);

signals:
    void dayMapFound(SdkResult result, const RecordDayMap& map, int seq);
    void filesFound(SdkResult result, const QList<RecordingFile>& files, int seq);
    // Sent before filesFound when the SDK left entries of the device's list out (it could not
    // read them): how many.
    void filesLeftOut(int count, int seq);
    void download(const DownloadReport& report);
    // result: the number of days with recordings is dayCount.
    void cloudDatesFound(SdkResult result, int dayCount, int seq);
    void cloudSectionsFound(SdkResult result, const QList<CloudSection>& sections, int seq);

protected:
    bool onResult(const MsgContent& msg) override;

private:
    int answerIfNotAsked(int posted, int answerId, int seq);

    int m_maxFiles = 0;
};
