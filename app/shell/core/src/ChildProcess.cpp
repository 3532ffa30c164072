/*
 * Starts other programs detached from this process, with an environment built from a short list of
 * permitted variables. startDetached gets that environment from cleanEnvironment, so a variable
 * that Allowed refuses never reaches the child.
 */
#include "shell/ChildProcess.h"
#include <QProcess>

namespace ChildProcess {

namespace {
bool Allowed(const QString& name) {
    static const char* const kNames[] = {"PATH",     "HOME",     "USER",     "LOGNAME",       "LANG",
                                         "LANGUAGE", "TZ",       "DISPLAY",  "WAYLAND_DISPLAY", "XAUTHORITY",
                                         "DBUS_SESSION_BUS_ADDRESS", "BROWSER", "TMPDIR", "SHELL", "TERM"};
    for (const char* n : kNames)
        if (name == QLatin1String(n)) return true;
    // Locale and the desktop's folders and session (xdg-open reads these).
    return name.startsWith(QLatin1String("LC_")) || name.startsWith(QLatin1String("XDG_"));
}
} // namespace

QProcessEnvironment cleanEnvironment() {
    const QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment out;
    for (const QString& k : all.keys())
        if (Allowed(k)) out.insert(k, all.value(k));
    return out;
}

bool startDetached(const QString& program, const QStringList& args, const QString& stdoutFile) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    // Without this the child would inherit the full environment of this process.
    p.setProcessEnvironment(cleanEnvironment());
    if (!stdoutFile.isEmpty()) p.setStandardOutputFile(stdoutFile);
    // The result tells only whether the program started, not how it ended.
    return p.startDetached();
}

} // namespace ChildProcess
