#pragma once
#include <QByteArray>
#include <QPushButton>
#include <QTextEdit>
#include "shell/BaseViewController.h"

// The hidden log viewer: shows and clears the local log file. One instance for the process;
// it also sets the log client up from the stored settings.
class ClickPicViewController : public BaseViewController {
    Q_OBJECT
public:
    static ClickPicViewController* Instance();
    static void DestroyInstance(); // end of the process and tests

    // Stores any missing default, then hands the configuration to the log client.
    // Returns the log client's answer. Output to the log server is dropped unless the
    // diagnostic log screens are on.
    int initLogServer();
    // The hidden log screens (and the log server) exist only in debug builds or when the
    // stored setting "DiagnosticLogScreens" is on.
    static bool logScreensEnabled();
    QString deviceIPAdress() const;
    static QString logFilePath();
    // Reads the whole log file (in bounded chunks) as text.
    static QString readLogFile();
    void clearLog();
    void reload();

    QTextEdit* textview() const { return m_textview; }
    QPushButton* cancelbtn() const { return m_cancelbtn; }
    QString textstr() const { return m_textstr; }
    void OnTeskSDKResult(MsgContent*) override {}

    static constexpr int kChunk = 2040;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    ClickPicViewController();
    QPushButton* m_cancelbtn = nullptr;
    QTextEdit* m_textview = nullptr;
    QString m_textstr;
};
