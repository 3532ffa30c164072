#pragma once
#include <QPointer>
#include <QSet>
#include <memory>
#include "binding/ConfigControllerBase.h"
#include "network/NetWorkObject.h"
#include "shell/TableView.h"
#include "wifi/WifiRecords.h"

class MyNavigationBar;
class NetworkSettingTableViewCell;
class QPushButton;
class QStringListModel;

class UISwitch;

// The address settings of a device's Wi-Fi interface: automatic address, IP address, subnet
// mask, gateway and the two name servers, over "NetWork.Wifi", "NetWork.NetDNS" and
// "NetWork.NetDHCP". The network name, key and encryption go back as they were read. A save
// reports success only when every configuration was taken; an unchanged one is not sent.
class WiFiSettingViewController : public ConfigControllerBase {
    Q_OBJECT
public:
    explicit WiFiSettingViewController(QWidget* parent = nullptr);
    ~WiFiSettingViewController() override;

    void getConfig();
    bool isRightFormat();
    void saveConfig();
    void setConfigValue();
    void backAction();
    NetworkSettingTableViewCell* getCurrenCellWith(int row) const;

    NetWorkObject& object() { return m_object; }
    NetWork_Wifi& wifi() { return m_wifi; }
    NetWork_NetDNS& netDNS() { return m_dns; }
    JObjArray<NetWork_NetDHCP>& netDHCP() { return m_dhcp; }
    UISwitch* autoGetSwitch();
    TableView* tableV() const { return m_table; }
    int errorRow() const { return m_errorRow; }
    bool wasRead(const QString& name) const;

protected:
    void viewDidLoad() override;
    void OnGetConfig(CfgParam* param) override;
    void OnSetConfig(CfgParam* param) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void createTableView();
    TableViewCell* cellForRow(TableView* table, int row);
    QString rowText(int row) const;
    void reload();

    NetWork_Wifi m_wifi;
    NetWork_NetDNS m_dns;
    JObjArray<NetWork_NetDHCP> m_dhcp;
    NetWorkObject m_object;
    QPointer<UISwitch> m_autoGetSwitch;
    QPointer<TableView> m_table;
    QStringListModel* m_rows = nullptr;
    int m_errorRow = -1;
    QSet<QString> m_pending;
    bool m_saveFailed = false;
};
