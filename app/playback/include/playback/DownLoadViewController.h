#pragma once
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <optional>
#include "playback/DownloadDayPicker.h"
#include "playback/DownloadOrigins.h"
#include "playback/DownloadTimeTab.h"
#include "playback/RecordInfo.h"
#include "playback/SearchWordsLabel.h"
#include "playback/VideoContent.h"
#include "shell/BaseViewController.h"

#include <QCalendarWidget>
#include <QTimeEdit>
#include <QLabel>
#include <QPushButton>
#include "shell/MyNavigationBar.h"
#include "shell/TableView.h"
class QAbstractItemModel;
class DownloadQueue;
class RecordingsAdapter;
struct RecordDayMap;
struct RecordingFile;
struct SdkResult;


// The download screen of one channel of a device: the day's record files, page by page
// (files already downloaded are left out), marked for download by tapping a row's ring; a
// second tab for time spans. Opened with the device serial, channel and fisheye flag set.
class FileListLeftOut;

class DownLoadViewController : public BaseViewController {
    Q_OBJECT
public:
    static constexpr int kPageSize = 64;
    static constexpr int kSearchTimeoutMs = 10000;

    explicit DownLoadViewController(QWidget* parent = nullptr);
    ~DownLoadViewController() override;

    QString deviceMac() const { return m_deviceMac; }
    void setDeviceMac(const QString& mac) { m_deviceMac = mac; }
    int32_t channelNum() const { return m_channelNum; }
    void setChannelNum(int32_t c) { m_channelNum = c; }
    bool isFish() const { return m_isFish; }
    void setIsFish(bool f) { m_isFish = f; }

    const QList<RecordInfo>& fileArray() const { return m_fileArray; }
    QString currentDate() const { return m_currentDate; }
    QString yearMonday() const { return m_yearMonday; }
    bool isTimeView() const { return m_isTimeView; }
    // The screen's base time: taken when the screen is built and again each time the day
    // picker opens, so a screen left open past midnight offers the new day.
    QDateTime conponent() const { return m_conponent; }

    // The running file download, kept by the file's identity: later pages may remove rows
    // above it, and its mark must stay on the same file.
    void setRunningDownload(const RecordInfo& file, int handle);
    int downloadHandle() const { return m_downloadHandle; }
    int runningIndex() const;
    void setDownloadValue(double v);
    double downloadValue() const { return m_downloadValue; }
    // A file of the list finished downloading (the queue reports it by the file's identity).
    void markDownloaded(const RecordInfo& file);
    // Stops the running file download (from its row).
    void stopload();
    // The running file download ended without a stop request (a failure answered).
    void clearRunningDownload();
    void setRecordState(const RecordInfo& file, int state);
    // The queue that downloads the marked files and the time spans.
    DownloadQueue* queue() const { return m_queue; }

    // The screen's searches (tests answer through its receiver).
    RecordingsAdapter* recordings() const { return m_recordings; }

    // Views (tests find them here).
    MyNavigationBar* navBar() const { return m_navBar; }
    QPushButton* dayButton() const { return m_dayButton; }
    QPushButton* fileButton() const { return m_fileButton; }
    QPushButton* timeButton() const { return m_timeButton; }
    TableView* fileTableView() const { return m_fileTable; }
    TableView* timeTableView() const { return m_timeTable; }
    QWidget* fileBackView() const { return m_fileBack; }
    QWidget* timeBackView() const { return m_timeBack; }
    QLabel* notFoundLabel() const { return m_notFound; }
    DownloadDayPicker* dayPicker() const { return m_dayPicker; }

    // User actions.
    // Opens the day picker (not while time spans wait or download).
    void choiseDayTime();
    void selectedFileListAction();
    void selectedTimeListAction();

    // The time-span tab (its views are built when the tab is first chosen).
    DownloadTimeTab* timeTab() const { return m_timeTab; }
    void deleteTimeRow(int row);

    // "yyyy-MM-dd HH:mm:ss" and "HH:mm:ss" of a record time.
    static QString getBeginTimeString(const ZQ_SYSTEM_TIME& t);
    static QString getEndTimeString(const ZQ_SYSTEM_TIME& t);

signals:
    // The download queue should look for work (a row was queued or taken out, a day changed).
    void startDownLoadRequested();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void createNavgationbar();
    void createSegmentedControl();
    void createContentViews();
    void createFileView();
    void layoutViews();
    void getCurrentConponent();
    QString getCurrentSystemTime();
    void searchFile();
    void searchFileByStartTime(int year, int month, int day, int hour, int minute, int second);
    void onFileList(SdkResult result, const QList<RecordingFile>& files, int leftOut = 0);
    // Drops the rows whose recording the index (the recordings' "moive.plist") already lists.
    void clearHasDownloadData(const QStringList& index, const QHash<QString, DownloadOrigins::Origin>& origins);
    TableViewCell* fileCell(int row);
    void fileRowTapped(int row);
    // A day from the picker: another day stops the file download and lists that day.
    void daySelected(const QDate& day);
    void startDownLoad();
    void createTimeView();
    TableViewCell* timeCell(int row);
    void moveIndicator(QPushButton* to, bool searchAfter);
    QDate getChoiseDay() const;

    QString m_deviceMac;
    int32_t m_channelNum = 0;
    bool m_isFish = false;
    QList<RecordInfo> m_fileArray;
    QString m_currentDate;
    QString m_yearMonday;
    QDateTime m_conponent;
    bool m_isTimeView = false;
    int m_downloadHandle = 0;
    double m_downloadValue = 0;
    std::optional<RecordInfo> m_running;

    QPointer<MyNavigationBar> m_navBar;
    QPointer<QPushButton> m_dayButton;
    QPointer<QPushButton> m_fileButton;
    QPointer<QPushButton> m_timeButton;
    QPointer<QPushButton> m_currentButton;
    QPointer<QWidget> m_underline;
    QPointer<QWidget> m_indicator;
    QPointer<QLabel> m_divider;
    QPointer<QWidget> m_fileBack;
    QPointer<QWidget> m_timeBack;
    QPointer<TableView> m_fileTable;
    QPointer<TableView> m_timeTable;
    QPointer<SearchWordsLabel> m_notFound;
    // How many entries of the day's list the SDK left out, said over the rows.
    QPointer<FileListLeftOut> m_leftOut;
    int m_pageLeftOut = 0;  // of the answer being read
    DownloadDayPicker* m_dayPicker = nullptr;
    QAbstractItemModel* m_fileModel = nullptr;
    QAbstractItemModel* m_timeModel = nullptr;
    DownloadQueue* m_queue = nullptr;
    RecordingsAdapter* m_recordings = nullptr;
    DownloadTimeTab* m_timeTab = nullptr;
};
