#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The one way the application starts another program. The child gets a cleaned environment:
// only what a desktop program needs to run and show itself (paths, locale, display, session
// bus, the user's browser choice); nothing of ours (TESK_* variables, passwords, tokens).
namespace ChildProcess {
QProcessEnvironment cleanEnvironment();
// Starts the program detached; its standard output goes to stdoutFile when one is given.
// False when it could not be started.
bool startDetached(const QString& program, const QStringList& args, const QString& stdoutFile = QString());
} // namespace ChildProcess
