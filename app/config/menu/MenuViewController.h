#pragma once
#include <QPointer>
#include <QStringList>
#include <memory>
#include "capability/CapabilityControl.h"
#include "binding/ConfigScreen.h"
#include "shell/ScreenId.h"

class TableView;

// A device's configuration menu, opened from a live window for its device and channel. Eleven
// entries from the start; the device's answers add the encoding entry ("VideoInChannel" above
// the channel) and the video-analysis entry, and say whether the wireless peripherals open.
// Each row keeps its entry key and a tap is dispatched by key. Screens of other areas, and
// those not built yet, are made through the shell's ScreenRegistry by ScreenId; without
// one a placeholder naming the entry opens.
class MenuViewController : public ConfigScreen, public CapabilityControlDelegate {
    Q_OBJECT
    Q_PROPERTY(QString devID READ devID WRITE setDevID)
    Q_PROPERTY(int channelNum READ channelNum WRITE setChannelNum)
    Q_PROPERTY(int totalCNum READ totalCNum WRITE setTotalCNum)
    Q_PROPERTY(int ifP2PFailed READ ifP2PFailed WRITE setIfP2PFailed)
    Q_PROPERTY(bool isFish READ isFish WRITE setIsFish)
public:

    explicit MenuViewController(QWidget* parent = nullptr);
    ~MenuViewController() override;

    void setTotalCNum(int n) { m_totalCNum = n; }
    int totalCNum() const { return m_totalCNum; }
    void setIfP2PFailed(int v) { m_ifP2PFailed = v; }
    int ifP2PFailed() const { return m_ifP2PFailed; }
    void setIsFish(bool f) { m_isFish = f; }
    bool isFish() const { return m_isFish; }
    bool isSupportEncode() const { return m_isSupportEncode; }
    bool support433Alarm() const { return m_support433Alarm; }

    // The entry keys in row order, and what each row shows.
    const QStringList& entryKeys() const { return m_keys; }
    QStringList entryTexts() const;
    TableView* tableView() const { return m_table; }
    CapabilityControl* control() const { return m_control.get(); }

    // What a tap on the row of that key does.
    void openEntry(const QString& key);
    void didSelectRow(int row);
    void startPlayback();
    void backAction();
    void CapabilityControlGetResult() override;
    // Whether "SystemFunction" was read; if not, says so (waiting for it: the entry opens once
    // it is read) and the caller stops.
    bool functionsKnown(const QString& key);

protected:
    void viewDidLoad() override;
    void onConfigRead(const ConfigAnswer& answer) override;

private:
    void insertEntry(const char* key, int pos);
    void reload();
    QWidget* present(QWidget* vc);
    QWidget* openRegistered(ScreenId id, const QString& key, const QVariantMap& fields);

    int m_totalCNum = 1;
    int m_ifP2PFailed = 0;
    bool m_isFish = false;
    bool m_isSupportEncode = false;
    bool m_support433Alarm = false;
    // What "SystemFunction" said of the device's wireless peripherals: not known until it is
    // read, and an entry that depends on it (the peripherals, the alarm settings) waits for it
    // then: a read still under way or failed is never taken for "none".
    enum class Functions { Reading, Read, NotRead };
    Functions m_functions = Functions::Reading;
    QString m_waitingEntry;
    QStringList m_keys;
    TableView* m_table = nullptr;
    std::unique_ptr<CapabilityControl> m_control;
};
