// A child for the crash tests: starts the SDK with its log client writing under HOME,
// installs the crash handler and then fails as asked.
//   shell_crash_probe HOME segv|abort|throw   crash that way
//   shell_crash_probe HOME submit             start again (hands a pending report over), exit 0
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include "TeskSDK/TeskSDK.h"
#include "base/XLog.h"
#include "shell/AppPaths.h"
#include "shell/UncaughtExceptionHandler.h"
#include "XsDeadline.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const QString home = QString::fromLocal8Bit(argv[1]);
    const char* mode = argv[2];
    QCoreApplication app(argc, argv); // no GUI: the report goes out without asking
    QCoreApplication::setApplicationName(QStringLiteral("crash-probe"));
    AppPaths::setBase(home);
    QDir().mkpath(AppPaths::library());
    const QByteArray log = QFile::encodeName(AppPaths::library() + QStringLiteral("/probe.log"));

    if (TESK_Init(nullptr, nullptr, 0, "", 0) != 0) return 3;
    // Port 9 on loopback: nobody listens, so crash files stay on disk for the test.
    Tesk_LogInit(0, "127.0.0.1", 9, log.constData(), 2);
    // The log client is set up on its own worker, and the file may be left from an earlier
    // run: wait until this run's own line is in it.
    const QByteArray marker = QByteArray("crash probe ") + QByteArray::number((qint64)getpid()) + " " + mode;
    const bool ready = xs::WaitUntil(
        [&] {
            XLOG_TRACE("%s\n", marker.constData());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            QFile f(QFile::decodeName(log));
            return f.open(QIODevice::ReadOnly) && f.readAll().contains(marker);
        },
        std::chrono::milliseconds(5000), std::chrono::milliseconds(0));
    if (!ready) {
        std::fprintf(stderr, "crash probe: its own line not in %s within %d ms\n", log.constData(), xs::DeadlineMs(5000));
        return 4;
    }
    InstallUncaughtExceptionHandler(TESK_CrashLog);
    std::printf("probe ready\n");
    std::fflush(stdout);

    if (!std::strcmp(mode, "segv")) std::raise(SIGSEGV);
    if (!std::strcmp(mode, "abort")) std::abort();
    if (!std::strcmp(mode, "throw")) throw std::runtime_error("probe failure");
    UninstallUncaughtExceptionHandler();
    // The crash log wrote its file synchronously; the SDK's orderly stop is not what is
    // tested here and takes its time-outs, so the probe leaves at once.
    std::fflush(stdout);
    std::_Exit(0);
}
