// The crash handler in a child process: a signal leaves a report that the next start hands
// to the SDK's crash log; an uncaught exception reports at once. The test reads the crash
// files the log client keeps beside its log.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the probe in a child; the child's wait status.
int RunProbe(const QString& home, const char* mode) {
    const QByteArray h = QFile::encodeName(home);
    pid_t pid = fork();
    if (pid == 0) {
        // Sanitizers would report the deliberate crash as their own failure.
        setenv("ASAN_OPTIONS", "handle_segv=0:handle_abort=0:detect_leaks=0", 1);
        setenv("UBSAN_OPTIONS", "halt_on_error=0", 1);
        execl(XS_CRASH_PROBE, XS_CRASH_PROBE, h.constData(), mode, (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

QString Library(const QTemporaryDir& d) { return d.path() + "/Library"; }

QByteArray CrashFiles(const QTemporaryDir& d) {
    QByteArray all;
    QDir lib(Library(d));
    for (const QString& f : lib.entryList({"probe.log.crash_*.txt"}, QDir::Files, QDir::Name)) {
        QFile file(lib.filePath(f));
        if (file.open(QIODevice::ReadOnly)) all += file.readAll();
    }
    return all;
}

const char* const kLabels[] = {"\n应用名称：crash-probe\n", "\n应用程序版本:", "\n版本号码：", "\n设备名称：",
                               "\n手机系统版本：", "\n手机型号：", "\ntype : ", "\ncrash reason : ",
                               "\ncall stack info : "};

void ExpectLabels(const QByteArray& text) {
    int at = 0;
    for (const char* l : kLabels) {
        const int i = text.indexOf(QByteArray(l), at);
        EXPECT_GE(i, 0) << l;
        if (i >= 0) at = i;
    }
}

TEST(CrashHandler, SignalCrashLeavesAReportThatTheNextStartHandsOver) {
    struct Case {
        const char* mode;
        int sig;
    };
    for (Case c : {Case{"segv", SIGSEGV}, Case{"abort", SIGABRT}}) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir home;
        const int st = RunProbe(home.path(), c.mode);
        // The default action was restored and the signal raised again.
        ASSERT_TRUE(WIFSIGNALED(st)) << st;
        EXPECT_EQ(WTERMSIG(st), c.sig);
        QFile pending(Library(home) + "/crash_pending.txt");
        ASSERT_TRUE(pending.open(QIODevice::ReadOnly));
        const QByteArray report = pending.readAll();
        pending.close();
        EXPECT_TRUE(report.startsWith("\n应用名称：crash-probe\n"));
        ExpectLabels(report);
        EXPECT_TRUE(report.contains("type : UncaughtExceptionHandlerSignalExceptionName\n"));
        EXPECT_TRUE(report.contains(QByteArray("crash reason : Signal ") + QByteArray::number(c.sig) + " was raised."));
        EXPECT_EQ(QFile::permissions(pending.fileName()) & (QFile::ReadGroup | QFile::ReadOther), 0);
        EXPECT_TRUE(CrashFiles(home).isEmpty());

        const int again = RunProbe(home.path(), "submit");
        ASSERT_TRUE(WIFEXITED(again)) << again;
        EXPECT_EQ(WEXITSTATUS(again), 0);
        EXPECT_FALSE(QFile::exists(pending.fileName()));
        const QByteArray stored = CrashFiles(home);
        EXPECT_TRUE(stored.contains(report)) << stored.right(400).toStdString();
    }
}

TEST(CrashHandler, UncaughtExceptionReportsThroughTheCrashLogAndEnds) {
    QTemporaryDir home;
    const int st = RunProbe(home.path(), "throw");
    ASSERT_TRUE(WIFSIGNALED(st)) << st;
    EXPECT_EQ(WTERMSIG(st), SIGABRT);
    const QByteArray stored = CrashFiles(home);
    ExpectLabels(stored);
    EXPECT_TRUE(stored.contains("type : std::runtime_error\n"));
    EXPECT_TRUE(stored.contains("crash reason : probe failure\n"));
    EXPECT_FALSE(QFile::exists(Library(home) + "/crash_pending.txt"));
}

TEST(CrashHandler, AStartWithoutAPendingReportSendsNothing) {
    QTemporaryDir home;
    const int st = RunProbe(home.path(), "submit");
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_TRUE(CrashFiles(home).isEmpty());
}

} // namespace
