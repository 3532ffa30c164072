#pragma once
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <memory>
#include "analysis/InterInterfaceControl.h"
#include "shell/BaseViewController.h"
#include "shell/MyNavigationBar.h"

class QVBoxLayout;
class UISwitch;
class IntelViewController;
class NotReadBanner;

// The analysis rules of one channel: the master and trace switches and three expandable
// module sections (perimeter alarms, item care, video diagnosis). A rule row opens the rule
// editor; a video-diagnosis row is saved at once. All reads and writes go through the
// analysis controller. Until the rules are read from the device the rows are out of reach
// (nothing the screen started with is written back); a failed read says so under the bar,
// with a key that reads again, for as long as the screen is open.
class SmartAnalyticsViewController : public BaseViewController, public InterInterfaceControlDelegate {
    Q_OBJECT
public:
    explicit SmartAnalyticsViewController(QWidget* parent = nullptr);
    ~SmartAnalyticsViewController() override;

    QString devID() const { return m_devID; }
    void setDevID(const QString& id) { m_devID = id; }
    int channelNum() const { return m_channelNum; }
    void setChannelNum(int c) { m_channelNum = c; }
    InterInterfaceControl* control() const { return m_control.get(); }

    bool bExpandPEA() const { return m_expand[1]; }
    bool bExpandOSC() const { return m_expand[2]; }
    bool bExpandAVD() const { return m_expand[3]; }
    int selectSection() const { return m_selectSection; }
    int selectRow() const { return m_selectRow; }
    int numberOfRowsInSection(int section) const;
    // The row's widget as built last (null when the row is not shown).
    QWidget* row(int section, int r) const;
    bool rowChecked(int section, int r) const;
    UISwitch* analyzeSwitch() const { return m_switch1; }
    UISwitch* traceSwitch() const { return m_switch2; }
    QPointer<IntelViewController> editor() const { return m_editor; }

    void getAnalyzeData();
    void didSelectRow(int section, int r);
    void expandBtnClicked(int tag);
    void AnalyzeValueChange(int tag, bool on);
    void saveAnalyzeConfig(int choice);
    void btnBackClicked();
    void InterInterfaceControlGetResultDelegate(bool ok) override;
    void InterInterfaceControlReadFailedDelegate() override;
    // Whether the rules were read from the device; the banner while they were not.
    bool valuesRead() const { return m_read; }
    NotReadBanner* notReadBanner() const { return m_notRead; }

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void reloadData();
    QWidget* makeHeader(int section);
    void markRow(int section, int r);
    void changeBtnSelectState(int section);
    void changeUITableViewCellAccessoryType();

    QString m_devID;
    int m_channelNum = 0;
    std::unique_ptr<InterInterfaceControl> m_control;
    bool m_expand[4] = {false, false, false, false};
    int m_selectSection = 0;
    int m_selectRow = 0;
    // Checkmarks per section and row (sections 1..3).
    bool m_checked[4][5] = {};
    QPointer<MyNavigationBar> m_navBar;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QList<QList<QWidget*>> m_rows;
    UISwitch* m_switch1 = nullptr;
    UISwitch* m_switch2 = nullptr;
    QPointer<IntelViewController> m_editor;
    bool m_read = false;
    NotReadBanner* m_notRead = nullptr;
};
