#pragma once
#include <QJsonObject>
#include <QPointer>
#include "binding/ConfigScreen.h"

class QLabel;
class UISwitch;

// A device's recording space and what it does when the disk is full: reads "StorageInfo"
// (the first disk's partitions, at most 8) and "General.General", and writes the kept
// "General.General" reply back with only "OverWrite" changed ("OverWrite" or "StopRecord").
class StorageSettingViewController : public ConfigScreen {
    Q_OBJECT
public:
    static constexpr int kMaxPartitions = 8;

    explicit StorageSettingViewController(QWidget* parent = nullptr);
    ~StorageSettingViewController() override;

    void requestDeviceInfo();
    void selectCover(bool on);
    void btnSaveClicked();
    void btnBackClicked();

    // Megabytes as "%.1fG".
    static QString GBText(int megabytes);

    int totalSpace() const { return m_totalSpace; }
    int remainSpace() const { return m_remainSpace; }
    bool isCover() const { return m_isCover; }
    bool hasSaveDic() const { return !m_saveDic.isEmpty(); }
    QLabel* totalLabel() const { return m_total; }
    QLabel* remainLabel() const { return m_remain; }
    UISwitch* coverSwitch() const { return m_switch; }

protected:
    void viewDidLoad() override;
    void onConfigRead(const ConfigAnswer& answer) override;
    void onConfigWritten(const QString& name, SdkResult result) override;

private:
    void createTableView();
    void reloadData();

    int m_totalSpace = 0;
    int m_remainSpace = 0;
    bool m_isCover = false;
    bool m_storageRead = false;  // the sizes came from the device
    bool m_generalRead = false;  // the overwrite choice came from the device
    QJsonObject m_saveDic;
    QLabel* m_total = nullptr;
    QLabel* m_remain = nullptr;
    UISwitch* m_switch = nullptr;
};
