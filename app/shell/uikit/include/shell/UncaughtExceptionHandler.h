#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include <QMessageBox>

// What the crash report says about the application and the machine.
struct CrashAppInfo {
    QString displayName;
    QString shortVersion;
    QString buildVersion;
    QString systemName;
    QString systemVersion;
    QString model;
    static CrashAppInfo current();
};

// An uncaught failure: a C++ exception, or a signal dressed as one (name
// "UncaughtExceptionHandlerSignalExceptionName" and the signal number).
struct CrashException {
    static constexpr const char* kSignalName = "UncaughtExceptionHandlerSignalExceptionName";
    QString name;
    QString reason;
    QStringList callStack;
    QStringList addresses; // the "UncaughtExceptionHandlerAddressesKey" value
    int signal = 0;        // the "UncaughtExceptionHandlerSignalKey" value
};

// The report text: a line break, then one labelled line per field, each ending in a line break.
QString BuildCrashReport(const CrashAppInfo& app, const CrashException& ex);

// Asks the user whether to quit, hands the crash report to the SDK's crash log and ends the
// process. With no GUI (no application object, or another thread) it reports and ends
// without asking.
class UncaughtExceptionHandler : public QObject {
    Q_OBJECT
public:
    UncaughtExceptionHandler();
    // Frames 5 to 9 of the current call stack, symbolised.
    static QStringList backtrace();
    void handleException(const CrashException& ex);
    // Button 0 ("Quit") ends the wait; "Continue" leaves the application running.
    void alertViewClickedButtonAtIndex(int index);
    void validateAndSaveCriticalApplicationData() {}
    bool dismissed() const { return m_dismissed; }
    QMessageBox* alert() const { return m_alert; }

private:
    bool m_dismissed = false;
    QPointer<QMessageBox> m_alert;
    std::function<void()> m_quitLoop;
};

// Installs the handler for uncaught C++ exceptions and for the crash signals (abort, bus
// error, floating-point error, illegal instruction, segmentation fault, trap), then hands
// the report that a signal crash of an earlier run left behind to the crash log. The
// application calls it at start-up, after the log set-up, with the SDK's crash log:
// InstallUncaughtExceptionHandler(TESK_CrashLog). pendingFolder: where a signal crash
// leaves its report (default the Library folder).
void InstallUncaughtExceptionHandler(int (*crashLog)(const char* report), const QString& pendingFolder = QString());
// Undoes the installation (the signals get their default action back).
void UninstallUncaughtExceptionHandler();
// The file a signal crash writes its report to.
QString PendingCrashReportPath(const QString& pendingFolder = QString());
// Hands a pending report to the crash log and removes it; true when there was one.
bool SubmitPendingCrashReport(const QString& pendingFolder = QString());

// Tests see what reaches the crash log and what would end the process; empty restores
// the installed crash log and the real ending.
void SetCrashLogForTests(std::function<int(const QByteArray& utf8)> fn);
void SetCrashEndForTests(std::function<void(const CrashException&)> fn);
