/*
 * Catches fatal signals and uncaught C++ exceptions and turns them into a text report for the
 * crash log. A signal takes the narrow path: OnCrashSignal() writes a file from buffers prepared
 * at installation, and the next installation sends it through SubmitPendingCrashReport(). An
 * uncaught exception reaches OnTerminate(), which fills a CrashException and calls
 * handleException() to alert the user, send the report and end the process. g_installed makes sure
 * the earlier terminate handler and the default signal actions are put back only once per
 * installation.
 */
#include "shell/UncaughtExceptionHandler.h"
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <typeinfo>
#include <unistd.h>
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/PlistFile.h"

#ifndef XS_APP_VERSION
#define XS_APP_VERSION "1.0.0"
#endif
#ifndef XS_APP_BUILD
#define XS_APP_BUILD "1"
#endif

namespace {

std::function<int(const QByteArray&)>& CrashLogHook() {
    static std::function<int(const QByteArray&)> f;
    return f;
}
std::function<void(const CrashException&)>& EndHook() {
    static std::function<void(const CrashException&)> f;
    return f;
}

// The SDK's crash log (TESK_CrashLog), given by the application at installation.
std::atomic<int (*)(const char*)> g_crashLog{nullptr};

// A hook, when set, takes the place of the installed function. Without either the result is -1.
int SendCrashLog(const QByteArray& utf8) {
    if (CrashLogHook()) return CrashLogHook()(utf8);
    int (*fn)(const char*) = g_crashLog.load();
    return fn ? fn(utf8.constData()) : -1;
}

// The signals whose default action is restored before the process ends, in this order.
const int kRestore[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP, SIGTERM, SIGKILL};
// The ones a crash raises; termination requests keep their default meaning.
const int kCatch[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP};

// What the signal handler needs, prepared beforehand: it may only make async-signal-safe
// calls, so the report's fixed lines are ready as UTF-8 and the file name as a C text.
char g_prefix[4096];
// The copy in g_prefix gets no terminator of its own, so it is written by this length.
size_t g_prefixLen = 0;
char g_pendingPath[4096];
std::atomic<bool> g_installed{false};
// Lets only the first crash write the report; a further one, in another thread or in the handler
// itself, goes straight to ending the process.
std::atomic<bool> g_crashing{false};
std::terminate_handler g_previousTerminate = nullptr;

void RestoreDefaults() {
    for (int sig : kRestore) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = SIG_DFL;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr); // SIGKILL refuses; its default is the only one anyway
    }
}

// Carries on after a partial write and gives up on an error, as a crashing process has nobody to
// tell.
void WriteAll(int fd, const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= (size_t)w;
    }
}
void WriteText(int fd, const char* s) { WriteAll(fd, s, std::strlen(s)); }

// Formats by hand, since printf is not async-signal-safe. Digits fill the buffer from its end: 11
// puts '1' into the last two places and writes those two bytes.
void WriteInt(int fd, int v) {
    char buf[16];
    int i = sizeof buf;
    unsigned u = v < 0 ? (unsigned)-(long)v : (unsigned)v;
    do {
        buf[--i] = (char)('0' + u % 10);
        u /= 10;
    } while (u && i > 1);
    if (v < 0) buf[--i] = '-';
    WriteAll(fd, buf + i, sizeof buf - i);
}

// Writes the pending report, then restores the default actions and raises the signal again, so the
// process still ends by the signal that hit it. If the file cannot be opened, only the report is
// lost.
void OnCrashSignal(int sig) {
    if (!g_crashing.exchange(true)) {
        // Truncates, so the file holds just the latest crash; only the owner may read it.
        int fd = ::open(g_pendingPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            WriteAll(fd, g_prefix, g_prefixLen);
            WriteText(fd, "type : ");
            WriteText(fd, CrashException::kSignalName);
            WriteText(fd, "\ncrash reason : Signal ");
            WriteInt(fd, sig);
            WriteText(fd, " was raised.\ncall stack info : ");
            // The symbols go straight to the file: backtrace_symbols() would call malloc, which
            // may be the very thing that crashed.
            void* frames[128];
            const int n = ::backtrace(frames, 128);
            ::backtrace_symbols_fd(frames, n, fd);
            // Repeats up to five frames after the first four, like backtrace() does for
            // exceptions: 6 frames give 2 lines, 20 give 5.
            if (n > 4) ::backtrace_symbols_fd(frames + 4, n - 4 < 5 ? n - 4 : 5, fd);
            else WriteText(fd, "\n");
            ::close(fd);
        }
    }
    RestoreDefaults();
    ::raise(sig);
}

// Falls back to the raw name when demangling fails. The result comes from malloc, hence free().
QString Demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString s = QString::fromUtf8(status == 0 && d ? d : name);
    std::free(d);
    return s;
}

// Leaves out the innermost frames and returns at most limit of the rest: with 4 and 5 these are
// frames 4 to 8. If the symbols cannot be had, each frame becomes "?".
QStringList Symbols(int skip, int limit) {
    void* frames[128];
    const int n = ::backtrace(frames, 128);
    QStringList out;
    char** sym = ::backtrace_symbols(frames, n);
    // The texts lie in the same block as the array, so one free() below releases them all.
    for (int i = skip; i < n && out.size() < limit; i++) out << QString::fromLocal8Bit(sym ? sym[i] : "?");
    std::free(sym);
    return out;
}

// Without a current exception, as after a direct std::terminate(), the name stays
// "std::terminate". Otherwise it is the thrown type, and a reason is known only for types derived
// from std::exception.
void OnTerminate() {
    CrashException ex;
    ex.name = QStringLiteral("std::terminate");
    if (std::exception_ptr p = std::current_exception()) {
        if (std::type_info* t = abi::__cxa_current_exception_type()) ex.name = Demangle(t->name());
        try {
            // An exception_ptr cannot be looked into, so the exception is thrown again here to
            // reach what().
            std::rethrow_exception(p);
        } catch (const std::exception& e) {
            ex.reason = QString::fromUtf8(e.what());
        } catch (...) {
        }
    }
    ex.callStack = Symbols(1, 128);
    ex.addresses = UncaughtExceptionHandler::backtrace();
    UncaughtExceptionHandler h;
    h.handleException(ex);
    std::abort(); // in case the ending returned
}

QString PendingFolder(const QString& folder) { return folder.isEmpty() ? AppPaths::library() : folder; }

} // namespace

CrashAppInfo CrashAppInfo::current() {
    CrashAppInfo a;
    a.displayName = QCoreApplication::applicationName();
    if (a.displayName.isEmpty()) a.displayName = GUI::GUI_TS("App_Title");
    a.shortVersion = QCoreApplication::applicationVersion();
    if (a.shortVersion.isEmpty()) a.shortVersion = QStringLiteral(XS_APP_VERSION);
    a.buildVersion = QStringLiteral(XS_APP_BUILD);
    a.systemName = QSysInfo::productType();
    a.systemVersion = QSysInfo::productVersion();
    a.model = QSysInfo::currentCpuArchitecture();
    return a;
}

// Empty fields keep their labels. The application and system lines must stay ahead of "type : ",
// because installation cuts the text there to get the part it can prepare in advance.
QString BuildCrashReport(const CrashAppInfo& app, const CrashException& ex) {
    QString s = QStringLiteral("\n");
    s += QStringLiteral("应用名称：") + app.displayName + u'\n';
    s += QStringLiteral("应用程序版本:") + app.shortVersion + u'\n';
    s += QStringLiteral("版本号码：") + app.buildVersion + u'\n';
    s += QStringLiteral("设备名称：") + app.systemName + u'\n';
    s += QStringLiteral("手机系统版本：") + app.systemVersion + u'\n';
    s += QStringLiteral("手机型号：") + app.model + u'\n';
    s += QStringLiteral("type : ") + ex.name + u'\n';
    s += QStringLiteral("crash reason : ") + ex.reason + u'\n';
    s += QStringLiteral("call stack info : ") + ex.callStack.join(u'\n') + u'\n';
    s += ex.addresses.join(u'\n') + u'\n';
    return s;
}

UncaughtExceptionHandler::UncaughtExceptionHandler() { setObjectName(QStringLiteral("UncaughtExceptionHandler")); }

QStringList UncaughtExceptionHandler::backtrace() { return Symbols(4, 5); }

// Only Quit, index 0, ends the wait. Continue changes nothing, so the loop in handleException()
// keeps the application running.
void UncaughtExceptionHandler::alertViewClickedButtonAtIndex(int index) {
    if (index != 0) return;
    m_dismissed = true;
    if (m_quitLoop) m_quitLoop();
}

// Shows the alert, sends the report, waits for Quit and then ends the process. It returns only
// when an end hook is set.
void UncaughtExceptionHandler::handleException(const CrashException& ex) {
    validateAndSaveCriticalApplicationData();
    // The alert needs the GUI thread; elsewhere the report goes out without asking.
    QCoreApplication* app = QCoreApplication::instance();
    const bool gui = qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread();
    if (gui) {
        auto* box = new QMessageBox(QApplication::activeWindow());
        box->setObjectName(QStringLiteral("crashAlert"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowTitle(GUI::GUI_TS("Unhandled exception"));
        box->setText(GUI::GUI_TS("Unhandled exception"));
        box->setInformativeText(
            QStringLiteral("You can try to continue but the application may be unstable.\n\n, Debug details follow:\n%1\n%2")
                .arg(ex.reason, ex.addresses.join(u'\n')));
        QPushButton* quit = box->addButton(GUI::GUI_TS("Quit"), QMessageBox::DestructiveRole);
        QPushButton* cont = box->addButton(GUI::GUI_TS("Continue"), QMessageBox::AcceptRole);
        quit->setObjectName(QStringLiteral("button0"));
        cont->setObjectName(QStringLiteral("button1"));
        connect(box, &QMessageBox::buttonClicked, this, [this, quit](QAbstractButton* b) {
            alertViewClickedButtonAtIndex(b == quit ? 0 : 1);
        });
        m_alert = box;
        // open() instead of exec(), so the report is sent without waiting for an answer.
        box->open();
    } else {
        m_dismissed = true;
    }
    SendCrashLog(BuildCrashReport(CrashAppInfo::current(), ex).toUtf8());
    // Already true when no alert was shown, or if Quit was chosen while the report went out; a
    // loop started then would have nothing to stop it.
    if (!m_dismissed) {
        // The application keeps running inside this loop until the user quits.
        QEventLoop loop;
        m_quitLoop = [&loop] { loop.quit(); };
        loop.exec();
        // The function refers to the local loop, so it must not outlive it.
        m_quitLoop = nullptr;
    }
    // With the defaults back, the kill() or abort() below does not land in OnCrashSignal() and
    // leave a second report for the next start.
    if (g_installed.exchange(false)) {
        std::set_terminate(g_previousTerminate);
        RestoreDefaults();
    }
    if (EndHook()) {
        EndHook()(ex);
        return;
    }
    // For a signal the process ends by that same signal, so whoever started it sees the true
    // cause.
    if (ex.name == QLatin1String(CrashException::kSignalName) && ex.signal > 0) ::kill(::getpid(), ex.signal);
    std::abort(); // an exception cannot go on from here: end as an uncaught one does
}

QString PendingCrashReportPath(const QString& pendingFolder) {
    return PendingFolder(pendingFolder) + QStringLiteral("/crash_pending.txt");
}

// True means that a report was found and handed over, not that it arrived: the result of the log
// call is not looked at. At most 1 MiB (1 << 20 bytes) is read.
bool SubmitPendingCrashReport(const QString& pendingFolder) {
    QFile f(PendingCrashReportPath(pendingFolder));
    if (!f.open(QIODevice::ReadOnly)) return false;
    // The log client stores it as a crash file of its own; this copy goes either way, so a
    // log server that cannot be reached does not make the report repeat at every start.
    QByteArray text = f.read(1 << 20);
    f.close();
    f.remove();
    if (text.isEmpty()) return false;
    SendCrashLog(text);
    return true;
}

// Everything OnCrashSignal() reads has to be in place before the first sigaction() call, so the
// handlers come after the buffers. A path or prefix too long for its buffer ends the installation
// before any handler is set.
void InstallUncaughtExceptionHandler(int (*crashLog)(const char* report), const QString& pendingFolder) {
    g_crashLog = crashLog;
    const QString folder = PendingFolder(pendingFolder);
    PlistFile::MakePath(folder);
    const QByteArray path = QFile::encodeName(PendingCrashReportPath(folder));
    // A report for an empty exception, cut before "type : ", leaves just the application and
    // system lines.
    const QByteArray prefix = BuildCrashReport(CrashAppInfo::current(), CrashException())
                                  .section(QStringLiteral("type : "), 0, 0)
                                  .toUtf8();
    if ((size_t)path.size() >= sizeof g_pendingPath || (size_t)prefix.size() >= sizeof g_prefix) return;
    // The extra byte is the terminator, which open() needs; the size check above leaves room for
    // it.
    std::memcpy(g_pendingPath, path.constData(), (size_t)path.size() + 1);
    std::memcpy(g_prefix, prefix.constData(), (size_t)prefix.size());
    g_prefixLen = (size_t)prefix.size();
    // backtrace() loads its unwinder on first use; do that now, not inside a signal.
    void* warm[4];
    ::backtrace(warm, 4);
    g_crashing = false;
    // On a repeated installation the saved handler stays as it is; otherwise OnTerminate() would
    // be stored as its own predecessor.
    if (!g_installed.exchange(true)) g_previousTerminate = std::set_terminate(OnTerminate);
    for (int sig : kCatch) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = OnCrashSignal;
        sigemptyset(&sa.sa_mask);
        // SA_RESETHAND restores the default action on entry, so the same fault inside the handler
        // ends the process instead of looping. SA_NODEFER leaves the signal unblocked, so the
        // raise() at the end acts at once.
        sa.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(sig, &sa, nullptr);
    }
    // Sends what a crash in an earlier run left in this folder.
    SubmitPendingCrashReport(folder);
}

// Does nothing when not installed, or when handleException() has already put the defaults back.
void UninstallUncaughtExceptionHandler() {
    if (!g_installed.exchange(false)) return;
    std::set_terminate(g_previousTerminate);
    RestoreDefaults();
}

void SetCrashLogForTests(std::function<int(const QByteArray&)> fn) { CrashLogHook() = std::move(fn); }
// With this set, handleException() calls it and returns instead of ending the process.
void SetCrashEndForTests(std::function<void(const CrashException&)> fn) { EndHook() = std::move(fn); }
