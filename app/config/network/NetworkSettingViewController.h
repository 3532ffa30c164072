#pragma once
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <memory>
#include "binding/DeviceConfig.h"
#include "network/NetworkRecords.h"
#include "binding/ConfigScreen.h"
#include "shell/UISwitch.h"
#include "shell/TransferModel.h"

class NetworkSettingTableViewCell;
class QStringListModel;
class TableView;
class TableViewCell;

// A device's wired network settings: DHCP, IP address, subnet mask, gateway and the two DNS
// servers. Reads "NetWork.NetDNS", "NetWork.NetDHCP" and "NetWork.NetCommon" for the whole
// device, shows them in six rows and writes the three back on Save. A configuration whose
// read did not arrive is never written; the screen reports success only when all three
// writes were taken, and then closes.
class NetworkSettingViewController : public ConfigScreen {
    Q_OBJECT
public:
    static constexpr int kReadBufferSize = 1024;
    // 0 is the session's own request time-out.
    static constexpr int kTimeoutMs = 0;
    static constexpr int kSuccessMs = 500;

    explicit NetworkSettingViewController(QWidget* parent = nullptr);
    ~NetworkSettingViewController() override;

    const QStringList& titleArray() const { return m_titleArray; }
    const QMap<QString, QString>& titleDic() const { return m_titleDic; }
    const QMap<QString, DeviceConfig>& cfgDic() const { return m_cfgDic; }
    int errorInfo() const { return m_errorInfo; }
    TransferModel* tranModel();
    UISwitch* autoGetSwitch();
    TableView* infoTableView();

    NetWork_NetDNS& netDNS() { return m_dns; }
    JObjArray<NetWork_NetDHCP>& netDHCP() { return m_dhcp; }
    NetWork_NetCommon& netCommon() { return m_common; }

    void getNetWorkInfo();
    void saveConfig();
    bool isRightFormat();
    void saveConfigToDictionary();
    void saveConfigWithNetWorkNetDNS();
    void saveConfigWithNetWorkNetDHCP();
    void saveConfigWithNetWorkNetCommon();
    NetworkSettingTableViewCell* getCurrenCellWith(int row) const;
    void backAction();

    // Whether each configuration's last read brought a bound record.
    bool wasRead(const QString& name) const { return m_read.contains(name); }
    bool isSaving() const { return !m_pendingWrites.isEmpty(); }

protected:
    void viewDidLoad() override;
    void onConfigRead(const ConfigAnswer& answer) override;
    void onConfigWritten(const QString& name, SdkResult result) override;
    void viewWillDisappear() override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void initData();
    void configSubView();
    DeviceConfig makeDeviceConfigWithChannel(int channel, JObject* record);
    void requestGetConfigWithChannel(int channel, JObject* record);
    void requestSetConfigWithChannel(int channel, JObject* record);
    void requestGetConfig(const DeviceConfig& cfg);
    void requestSetConfig(DeviceConfig& cfg);
    void finishSave();
    QString rowText(int row) const;
    TableViewCell* cellForRow(TableView* table, int row);

    QStringList m_titleArray;
    QMap<QString, QString> m_titleDic;
    QMap<QString, DeviceConfig> m_cfgDic;
    int m_errorInfo = -1;
    std::unique_ptr<TransferModel> m_tranModel;
    QPointer<UISwitch> m_autoGetSwitch;
    QPointer<TableView> m_table;
    QStringListModel* m_rows = nullptr;

    NetWork_NetDNS m_dns;
    JObjArray<NetWork_NetDHCP> m_dhcp;
    NetWork_NetCommon m_common;

    QSet<QString> m_read;
    QSet<QString> m_pendingWrites;
    bool m_saveFailed = false;
    const char* m_saveFailedKey = "Save_Failed";  // why the save failed, when known
    bool m_closing = false;
};
