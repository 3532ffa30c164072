#pragma once
#include <QPointer>
#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <map>
#include <memory>
#include <vector>
#include "alarm/PushWarningCell.h"
#include "alarm/PushWarningJson.h"
#include "alarm/SearchAlarmInfo.h"
#include "alarm/SelectTimeAndChannelVeiw.h"
#include "shell/BaseViewController.h"
#include "shell/AlarmAdapter.h"

class AlarmTableView;
class QPushButton;
class MyNavigationBar;
class RefreshControl;

// The alarm messages the push server holds for one device: rows with thumbnails, a pull
// to search again, a tap on a thumbnail for the full picture in the viewer.
class PushWarningViewController : public BaseViewController,
                                  public SelectedTimeAndChannelVeiewDelegate,
                                  public PushWarningCellDelegate {
    Q_OBJECT
public:
    explicit PushWarningViewController(QWidget* parent = nullptr);
    ~PushWarningViewController() override;

    QString devSerial() const { return m_devSerial; }
    // The words of the last picture that could not be stored for want of room (empty: none).
    QString pictureFailure() const { return m_pictureFailure; }
    void setDevSerial(const QString& s) { m_devSerial = s; }
    int totalChn() const { return m_totalChn; }
    int selectTag() const { return m_selectTag; }
    const std::vector<std::unique_ptr<PushWarningJson>>& tableViewData() const { return m_rows; }
    SearchAlarmInfo* searchAlarmInfo() const { return m_search.get(); }
    AlarmTableView* tableView() const { return m_table; }
    RefreshControl* refreshControl() const { return m_refresh; }
    SelectTimeAndChannelVeiw* selectedTimeAndChannel() const { return m_picker; }
    QProgressBar* indicatorView() const { return m_spinner; }
    bool spinnerAnimating() const { return m_spinnerOn; }
    // Shown over the empty table once a search has ended (with the failure's code, if any).
    QLabel* emptyLabel() const { return m_empty; }
    // The displayed cell of the row showing alarm id (null when none is displayed).
    PushWarningCell* visibleCellWithTag(qulonglong id) const;

    void showSelectedDateInfo();
    void resetDay(const QString& day, const QString& channel) override;
    void RefreshViewControlEventValueChanged();
    void beginDownlaodAlarmPic(int row) override;
    // The row's cached thumbnail bytes, asking for it when missing; empty when none.
    QByteArray findAlarmImage(int row);
    QByteArray showImage(const QString& alarmId, int row) const;
    QByteArray showPic(const QString& alarmId, int row) const;
    void getCurrentComponents(int& year, int& month, int& day) const;
    SystemTime startTime() const;
    SystemTime endTime() const;
    int channel() const;
    void backAction();
    // The listed alarms as records of the alarm information screen ("DevName", "Date", "Type",
    // "Channel"), and that screen opened with them (the bar's right button).
    QList<QVariantMap> alarmInformation() const;
    void openAlarmInformation();
    QPushButton* alarmInformationButton() const { return m_infoBtn; }
    static QString transformationDataformat(const QString& day);
    // The screen's requests and their answers.
    AlarmAdapter* alarms() const { return m_alarms; }

protected:
    void viewDidLoad() override;
    void viewDidDisappear() override;
    void resizeEvent(QResizeEvent*) override;

private:
    void onList(SdkResult result, const QString& serial, const QList<QByteArray>& texts);
    void onPicture(SdkResult result, const QString& path);
    void stopSearchIndicators();
    QWidget* cellForRow(int row);
    double heightForRow(int row);
    void startSpinner();

    AlarmAdapter* m_alarms = nullptr;
    QString m_devSerial;
    int m_totalChn = 1;
    std::vector<std::unique_ptr<PushWarningJson>> m_rows;
    std::unique_ptr<SearchAlarmInfo> m_search;
    int m_selectTag = -1;
    MyNavigationBar* m_bar = nullptr;
    QPushButton* m_infoBtn = nullptr;
    AlarmTableView* m_table = nullptr;
    RefreshControl* m_refresh = nullptr;
    SelectTimeAndChannelVeiw* m_picker = nullptr;
    QProgressBar* m_spinner = nullptr;
    bool m_spinnerOn = false;
    QLabel* m_empty = nullptr;
    void showEmptyText(int errorCode);
    // Full pictures asked for and not answered yet: target path -> alarm ID.
    std::map<QString, QString> m_pendingPictures;
    QString m_pictureFailure;
};
