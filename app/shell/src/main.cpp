// The application shell: main window, navigation, log viewer; SDK results arrive on the
// GUI thread through the main run loop.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XLogClient.h"
#include "shell/ClickPicViewController.h"
#include "shell/Language.h"
#include "shell/MainWindow.h"
#include "shell/NotificationCenter.h"
#include "shell/ProgressHUD.h"
#include "shell/QtMainLoopDriver.h"
#include "shell/SettingsStore.h"
#include "shell/ZQPaths.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tesk-shell"));
    QCommandLineParser cli;
    cli.addHelpOption();
    QCommandLineOption quitAfter(QStringLiteral("quit-after"), QStringLiteral("Quit after MS milliseconds."), QStringLiteral("ms"));
    QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("Save a picture of the window before quitting."), QStringLiteral("png"));
    QCommandLineOption ping(QStringLiteral("ping"), QStringLiteral("Ask the SDK for an answer at start."));
    QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Open the log viewer at start."));
    QCommandLineOption open(QStringLiteral("open"), QStringLiteral("Open a screen at start: version or help."), QStringLiteral("screen"));
    cli.addOptions({quitAfter, shot, ping, log, open});
    cli.process(app);

    // A failed start is reported on stderr and the shell goes on.
    if (XBASIC::XBasicInit(2) != 0) std::fprintf(stderr, "SDK runtime did not start\n");
    QtMainLoopDriver::install();
    QString lang = LoadLanguageTable();
    // Runs before the main window is built, so screens find the lists in their new place.
    ZQPaths::migrateIndexLists();
    int logResult = ClickPicViewController::Instance()->initLogServer();
    std::printf("tesk_shell: language %s, log set-up %d\n", qPrintable(lang), logResult);
    XLOG_TRACE("tesk_shell started, language %s\n", qPrintable(lang));

    int rc;
    {
        // The window lives in this inner scope so that it is destroyed before the singletons, the
        // log client and the SDK runtime are shut down below.
        MainWindow w;
        w.show();
        // Only these two states are passed on; hidden and suspended post nothing.
        QObject::connect(&app, &QGuiApplication::applicationStateChanged, &app, [](Qt::ApplicationState s) {
            if (s == Qt::ApplicationInactive) NotificationCenter::defaultCenter().post(QLatin1String(Notify::WillResignActive));
            if (s == Qt::ApplicationActive) NotificationCenter::defaultCenter().post(QLatin1String(Notify::WillEnterForeground));
        });
        // Zero-delay timers fire once the event loop runs, so these actions meet a window that is
        // already shown. The context object drops the call if it is destroyed first.
        if (cli.isSet(ping)) QTimer::singleShot(0, w.home(), [&w] { w.home()->ping(); });
        if (cli.isSet(log)) QTimer::singleShot(0, &w, [&w] { w.openLogViewer(); });
        // Any other screen name opens nothing and gives no message.
        if (cli.value(open) == QLatin1String("version")) QTimer::singleShot(0, &w, [&w] { w.openVersion(); });
        if (cli.value(open) == QLatin1String("help")) QTimer::singleShot(0, &w, [&w] { w.openHelp(); });
        if (cli.isSet(quitAfter)) {
            // The screenshot option is read only here, so it has no effect without quit-after.
            QString png = cli.value(shot);
            // Text that is no number gives 0 from toInt(), so the shell then quits as soon as the
            // loop runs.
            QTimer::singleShot(cli.value(quitAfter).toInt(), &app, [&w, png] {
                if (!png.isEmpty()) w.grab().save(png);
                std::printf("tesk_shell: %d SDK results shown\n", w.home()->results()->count());
                QApplication::quit();
            });
        }
        rc = app.exec();
        // Settings are written out after the loop ends, while the window still exists.
        SettingsStore::standard().synchronize();
    }
    ClickPicViewController::DestroyInstance();
    ProgressHUD::destroyInstance();
    // The driver goes before the runtime, the reverse of the start, where the runtime comes up
    // first.
    QtMainLoopDriver::uninstall();
    XBASIC::XLogClient::Release();
    XBASIC::XBasicUnInit();
    return rc;
}
