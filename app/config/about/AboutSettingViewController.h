#pragma once
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <QMessageBox>
#include <QPushButton>
#include "about/CircleProgressView.h"
#include "binding/ConfigScreen.h"
#include <QLabel>


class TableView;
class TableViewCell;
class UiTimer;

// What a device says about itself (serial number, also as a QR symbol, versions, build time,
// run time, link mode and NAT status), the phone's clock with a control that sets the
// device's clock, and the firmware check and upgrade with its progress.
class AboutSettingViewController : public ConfigScreen {
    Q_OBJECT
public:
    static constexpr int kFirmwareRow = 8;

    explicit AboutSettingViewController(QWidget* parent = nullptr);
    ~AboutSettingViewController() override;

    void setDevSerialNum(const QString& id) { m_devSerialNum = id; }
    QString devSerialNum() const { return m_devSerialNum; }
    void setIfP2PFailed(int v) { m_ifP2PFailed = v; }
    int ifP2PFailed() const { return m_ifP2PFailed; }
    int cState() const { return m_cState; }
    int upState() const { return m_upState; }
    int upMode() const { return m_upMode; }
    // Known up to date (the firmware of the device on this screen); app-wide, only this screen reads it.
    static bool checkupState();
    static void setCheckupState(bool on);

    const QStringList& titleArray() const { return m_titleArray; }
    const QStringList& detailArray() const { return m_detailArray; }
    QImage myImg() const { return m_myImg; }
    TableView* tableView() const { return m_table; }
    QPushButton* qrButton() const { return m_qrBtn; }
    QWidget* bigImageView() const { return m_bView; }
    CircleProgressView* progressView() const { return m_progressView; }
    QLabel* updateLab() const { return m_updateLab; }
    QLabel* updateLabel() const { return m_updateLabel; }
    QPushButton* syncButton() const { return m_syncBtn; }
    QMessageBox* confirmAlert() const { return m_confirm; }
    bool clockRunning() const { return (bool)m_updateTimer; }

    static QString getRunTime(int minutes);
    void checkUpState();
    void updateTime();
    void synTime();
    void onTimeSyn(const QString& devId);
    void showBigImg();
    void tapAction();
    void setprogress(double p);
    void didSelectRow(int row);
    void backAction();

protected:
    void viewDidLoad() override;
    void onConfigRead(const ConfigAnswer& answer) override { configAnswer(answer); }
    void onConfigWritten(const QString& name, SdkResult result) override;
    void viewDidDisappear() override;
    void hideEvent(QHideEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void createTable();
    TableViewCell* cellForRow(TableView* t, int row);
    void configAnswer(const ConfigAnswer& answer);
    void onUpgradeChecked(UpgradeCheck check, SdkResult result);
    void onUpgradeStarted(SdkResult result);
    void onUpgradeProgress(UpgradeStage stage, int value);
    void onDeviceDisconnected();
    void setStatus(const QString& text);
    void startUpgrade();
    void stopClock();

    QString m_devSerialNum;
    int m_ifP2PFailed = 0;
    int m_cState = 0;
    int m_upState = 0;
    int m_upMode = 0;
    int m_lastStage = 0;
    QStringList m_titleArray;
    QStringList m_detailArray;
    QImage m_myImg;
    TableView* m_table = nullptr;
    QWidget* m_headView = nullptr;
    QWidget* m_pages = nullptr;  // the rows under the header, or the enlarged symbol
    class QVBoxLayout* m_headLayout = nullptr;
    QPushButton* m_qrBtn = nullptr;
    QWidget* m_bView = nullptr;
    QPointer<CircleProgressView> m_progressView;
    QPointer<QLabel> m_updateLab;
    QPointer<QLabel> m_updateLabel;
    QPointer<QPushButton> m_syncBtn;
    QPointer<QMessageBox> m_confirm;
    QString m_statusText;
    bool m_indicatorShown = false;
    std::unique_ptr<UiTimer> m_updateTimer;
    bool m_loaded = false;
};
