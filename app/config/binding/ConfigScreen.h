#pragma once
#include <QByteArray>
#include <QColor>
#include <QString>
#include <functional>
#include "shell/BaseViewController.h"
#include "shell/ConfigAdapter.h"

class MyNavigationBar;
class QPushButton;

// The scaffold of every configuration screen: its title bar (back, and Save where the
// screen writes), its configuration adapter, and the one way answers are shown: a busy
// overlay while the device works, a failure in words, a saved notice.
class ConfigScreen : public BaseViewController {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = ConfigAdapter::kTimeoutMs;

    explicit ConfigScreen(QWidget* parent = nullptr);
    ~ConfigScreen() override;

    // The device and channel the screen configures.
    void setDevID(const QString& id) { m_devID = id; }
    QString devID() const { return m_devID; }
    void setChannelNum(int c) { m_channelNum = c; }
    int channelNum() const { return m_channelNum; }

    // The requests and answers of this screen's configurations go through it.
    ConfigAdapter* configAdapter() const { return m_adapter; }
    MyNavigationBar* navigationBar() const { return m_bar; }
    // A screen that is never shown (a check made by another area) says nothing of its answers.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    bool quiet() const { return m_quiet; }
    QPushButton* saveButton() const { return m_saveBtn; }

protected:
    struct Bar {
        const char* titleKey = "";
        double titleWidth = 200;
        double titleHeight = 20;
        QColor background{};      // invalid: the screen keeps its own
        bool boldTitle = true;
        bool saveFont = false;    // Save in the bar's 18-point face
        std::function<void()> onSave{}; // a Save button on the right calls it; none: no button
        std::function<void()> onBack{}; // none: back closes the screen
    };
    // Builds the bar and shows it.
    void createConfigBar(Bar bar);
    // Answers of the adapter; the defaults ignore them.
    virtual void onConfigRead(const ConfigAnswer& answer) { (void)answer; }
    virtual void onConfigWritten(const QString& name, SdkResult result) { (void)name, (void)result; }

    // Requests that say "Get_cfg_failed" / "Save_Failed" at once when the request could not
    // go out (no answer would come to end the overlay); false then.
    bool readConfig(const QString& devId, const QString& name, int channel, int bufSize = 0);
    bool writeConfig(const QString& devId, const QString& name, const QByteArray& text, int channel,
                     ConfigAdapter::Ending ending = ConfigAdapter::Ending::Nul, int failMs = 3000);

    static void showBusy(const QString& text = QString());
    static void showBusy(const QString& text, int maskType); // ProgressHUD::MaskType
    static void endBusy();
    static bool isBusy();
    static void showFailure(const char* key, int durationMs = 3000);
    static void showFailureText(const QString& text, int durationMs = 3000);
    static void showSaved(const char* key = "Save_Success", int durationMs = 1500);

    QString m_devID;
    int m_channelNum = 0;

private:
    ConfigAdapter* m_adapter;
    MyNavigationBar* m_bar = nullptr;
    QPushButton* m_saveBtn = nullptr;
    bool m_quiet = false;
};
