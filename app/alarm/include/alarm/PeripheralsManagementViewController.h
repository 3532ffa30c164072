#pragma once
#include <QInputDialog>
#include <QPointer>
#include <QStringList>
#include "shell/AlarmAdapter.h"
#include "shell/BaseViewController.h"

class MyNavigationBar;

class QFrame;
class QLabel;
class QPushButton;
class TableView;

// The wireless alarm peripherals paired with a device: read from "Consumer.AddedAlarmDev",
// renamed and deleted with device command 2012; the add button opens the pairing screen.
// The list is read again whenever the screen comes into view and after a change the device
// took.
class PeripheralsManagementViewController : public BaseViewController {
    Q_OBJECT
    Q_PROPERTY(QString devID READ devID WRITE setDevID)
    Q_PROPERTY(int channelNum READ channelNum WRITE setChannelNum)
public:
    static constexpr int kCmd = AlarmAdapter::kPeripheralCmd;
    static constexpr double kRowHeight = 66;

    explicit PeripheralsManagementViewController(QWidget* parent = nullptr);
    ~PeripheralsManagementViewController() override;

    void setDevID(const QString& id) { m_devID = id; }
    QString devID() const { return m_devID; }
    void setChannelNum(int c) { m_channelNum = c; }
    int channelNum() const { return m_channelNum; }
    const QStringList& detailArray() const { return m_detailArray; }
    const QStringList& idarray() const { return m_idarray; }
    const QStringList& typeArray() const { return m_typeArray; }
    TableView* tableView() const { return m_table; }
    MyNavigationBar* navBar() const { return m_bar; }
    QPushButton* addButton() const { return m_addBtn; }
    QInputDialog* renameDialog() const { return m_rename; }
    // Shown while the last read failed (why, and the key that reads again).
    QFrame* notReadBanner() const { return m_notReadBanner; }
    QLabel* notReadLabel() const { return m_notReadLabel; }
    // Shown when the device lists no peripheral.
    QLabel* emptyLabel() const { return m_emptyLabel; }

    void refreshData();
    // What "OK" of the rename dialog does for a row.
    void renameRow(int row, const QString& name);
    void modifyName(const QString& name, const QString& id);
    void deleteManagement(int row);
    bool isExitPM(const QString& name);
    void addManagement();
    void backAction();
    // The screen's requests and their answers.
    AlarmAdapter* alarms() const { return m_alarms; }

protected:
    void viewDidLoad() override;
    void showEvent(QShowEvent* e) override;

private:
    void createNavgationbar();
    void createView();
    void openRename(int row);
    void onList(SdkResult result, const QList<peripheral::Entry>& entries);
    void onCommand(AlarmAdapter::PeripheralCommand cmd, SdkResult result, int ret, const QString& name);

    AlarmAdapter* m_alarms = nullptr;
    QString m_devID;
    int m_channelNum = 0;
    QStringList m_detailArray;
    QStringList m_idarray;
    QStringList m_typeArray;
    MyNavigationBar* m_bar = nullptr;
    QPushButton* m_addBtn = nullptr;
    TableView* m_table = nullptr;
    QFrame* m_notReadBanner = nullptr;
    QLabel* m_notReadLabel = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QPointer<QInputDialog> m_rename;
    bool m_loaded = false;
};
