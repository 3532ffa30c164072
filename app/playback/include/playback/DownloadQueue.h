#pragma once
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QString>
#include <optional>
#include "TeskSDK/TeskSDK.h"
#include "playback/RecordInfo.h"
#include <QObject>

class RecordingsAdapter;
struct DownloadReport;

class DownLoadViewController;

// The download screen's queue: one download at a time, the marked record files first (in
// list order), then the time spans; progress, the finished file in the recording index
// ("moive.plist"), and the question after a failure. Lives as a child of its screen.
class DownloadQueue : public QObject {
    Q_OBJECT
public:
    // A download that reports nothing for this long has failed.
    static constexpr int kSilenceMs = 30000;

    explicit DownloadQueue(DownLoadViewController* screen);
    ~DownloadQueue() override;

    void startDownLoad();
    void addSpan(const H264_DVR_FINDINFO& span);
    // Drops a waiting span; the first one stops when it is the running download.
    void removeSpan(int index);
    const QList<H264_DVR_FINDINFO>& timeDownloadList() const { return m_spans; }

    int downloadHandle() const { return m_handle; }
    int downloadType() const { return m_type; }
    double downloadValue() const { return m_value; }
    QString moFileArrayPath() const { return m_path; }
    QMessageBox* failureAlert() const { return m_alert; }
    // The failure question's answer: 0 "Yes", 1 "NO".
    void answerFailure(int button);

    // "<Video>/yyyy-MM-dd HH:mm:ss.mp4" (".fvideo" for fisheye); a name already taken gets
    // the device and channel in front, so the date stays the last 19 characters.
    QString targetPath(int year, int month, int day, int hour, int minute, int second) const;
    // The downloads' requests and reports (tests answer through its receiver).
    RecordingsAdapter* recordings() const { return m_recordings; }

signals:
    void changed();

private:
    void onReport(const DownloadReport& d);
    void startDownloadFile(const RecordInfo& r);
    void startDownloadTime();
    void started(int handle);
    // code: the SDK's result (EE_NO_SPACE names the full disk and that nothing was saved).
    void failed(int code = 0);
    void finished();
    void armSilence();
    void cancelSilence();
    void dropPartial(const QString& path);

    QPointer<DownLoadViewController> m_screen;
    RecordingsAdapter* m_recordings;
    QList<H264_DVR_FINDINFO> m_spans;
    int m_handle = 0;
    int m_type = 0;
    double m_value = 0;
    QString m_path;
    std::optional<RecordInfo> m_file;
    QSet<int> m_failedHandles;
    QString m_failedPath;
    int m_silenceId = 0;
    QPointer<QMessageBox> m_alert;
};
