#pragma once
#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QString>
#include "alarm/AlarmRecords.h"
#include "binding/ConfigScreen.h"
#include "shell/UISwitch.h"

class AlarmCell;
class TableView;

// A channel's alarms: motion, video blind, video loss and (with wireless peripherals) the
// sensor alarm. Each alarm's switch and its record, snapshot and phone linkage are edited in
// a pop-up; everything else of the configurations goes back to the device as it came.
// Only configurations whose read succeeded are written; the screen closes once every write
// was taken and otherwise stays with the first failure shown.
class AlarmViewController : public ConfigScreen {
    Q_OBJECT
public:

    explicit AlarmViewController(QWidget* parent = nullptr);
    ~AlarmViewController() override;

    void setTotalCNum(int n) { m_totalCNum = n; }
    void setSupport433Alarm(bool on) { m_support433Alarm = on; }
    int totalCNum() const { return m_totalCNum; }
    bool support433Alarm() const { return m_support433Alarm; }

    const alarmcfg::AlarmConfigs& configs() const { return m_cfgs; }
    int tableID() const { return m_tableID; }
    TableView* tableV() const { return m_tableV; }
    QDialog* selectTableV() const { return m_selectTableV; }
    // Pop-up row 0..3 (row 4 is the OK button).
    AlarmCell* popupCell(int row) const { return row >= 0 && row < 4 ? m_popCells[row] : nullptr; }
    QPushButton* okButton() const { return m_okBtn; }
    UISwitch* swch() const { return m_swch; }

    void showSelectTableView(int row);
    void btnDone();
    void doTap();
    void saveChange();
    void backAction();
    void gotoMenuViewController();

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void onConfigRead(const ConfigAnswer& answer) override;
    void onConfigWritten(const QString& name, SdkResult result) override;
    void startReadAgain() override;

private:
    void createViews();
    void didSelectRow(int row);
    void rowStatusChange(bool on);
    int kindCount() const { return m_support433Alarm ? 4 : 3; }
    int channelFor(alarmcfg::Kind k) const { return k == alarmcfg::Sensor ? -1 : m_channelNum; }
    bool channelBitEditable() const { return m_channelNum >= 0 && m_channelNum < 32; }

    int m_totalCNum = 0;
    bool m_support433Alarm = false;
    alarmcfg::AlarmConfigs m_cfgs;
    int m_tableID = 0;
    QSet<QString> m_pendingReads;
    bool m_readFailed = false;
    QSet<QString> m_pendingWrites;
    bool m_writeFailed = false;

    TableView* m_tableV = nullptr;
    QPointer<QDialog> m_selectTableV;
    AlarmCell* m_popCells[4] = {};
    QPushButton* m_okBtn = nullptr;
    QPointer<UISwitch> m_swch;
};
