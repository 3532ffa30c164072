#pragma once
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include "TeskSDK/TeskSDK.h"
#include "ZQAccountAPI/MCApi.h"
#include "shell/AlarmAdapter.h"
#include "shell/BaseViewController.h"
#include "shell/UISwitch.h"

// What the push settings need of the program: the push device token (64 hex digits, empty
// without one) and the application's identity for the push service. Set by app/main.
struct PushEnvironment {
    std::function<QString()> deviceToken;
    QString bundleId = QStringLiteral("tesk_app");
    static PushEnvironment& shared();
};

// The push device file "<Caches>/NotificationDevice/NotificationList.plist": per device
// "DEV_MAC", "DEV_NAME" (raw) and "IF_OPEN"; mode 0600, written whole and atomically.
namespace PushData {
QString getNotificationDeviceInfoPath();
QVariantList load();
// One entry per device of the list, in order; IF_OPEN from the file (never adds rows).
QList<QVariantMap> prepareData(const QVariantList& file);
bool checkLocalDataIfNeedPush(const QString& devId, const QVariantList& file);
// Sets IF_OPEN of every row with that device id and writes the rows to the file.
void updateLoacalAndRemotePushData(const QString& devId, bool open, QList<QVariantMap>& rows);
} // namespace PushData

// The init record for the push client: token, language and application identity; the
// account fields stay zero (the client never sends them).
SMCInitInfo MakePushInitInfo(const QString& token, const QString& bundleId);

class mySwitchAction {
public:
    virtual ~mySwitchAction() {}
    virtual void switchValueChanged(UISwitch* sw) = 0;
};

// One device row: name, id and the push switch (tag = row index).
class PushContentTableViewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 84;
    static double heightForCell() { return kHeight; }
    explicit PushContentTableViewCell(QWidget* parent = nullptr);
    QLabel* firstLabel() const { return m_first; }
    QLabel* secondLabel() const { return m_second; }
    UISwitch* mySwitch() const { return m_switch; }
    mySwitchAction* myDelegate = nullptr;  // non-owning

signals:
    void tapped();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QWidget* m_card;
    QWidget* m_separator;
    QLabel* m_first;
    QLabel* m_second;
    UISwitch* m_switch;
};

// Alarm push per device on and off; the root of the side menu's "Push" entry.
class FunctionPushViewController : public BaseViewController, public mySwitchAction {
    Q_OBJECT
public:
    FunctionPushViewController();
    static void install();
    QList<QVariantMap> myArrayPush;
    bool mc_isInit = false;
    QWidget* tableView() const { return m_table; }
    PushContentTableViewCell* cell(int row) const { return row >= 0 && row < m_cells.size() ? m_cells[row] : nullptr; }
    int rowCount() const { return m_cells.size(); }
    void setMC();
    void perpareForData();
    void switchValueChanged(UISwitch* sw) override;
    void selectRow(int row);
    // The screen's push requests and their answers.
    AlarmAdapter* alarms() const { return m_alarms; }

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    void MC_INIT(const QString& token);
    void reloadData();
    void applyAnswer(const QString& serial, bool on);
    void onLinked(SdkResult r, const QString& serial);
    AlarmAdapter* m_alarms = nullptr;
    QWidget* m_table = nullptr;
    QList<PushContentTableViewCell*> m_cells;
};
