#pragma once
#include <QLoggingCategory>

// The program's own warnings (qCWarning(lcApp, ...)). They reach standard error; what the
// toolkit says (its platform plugin's notes among it) goes with the libraries' output to the
// log file unless the program runs with --verbose (app/main's AppOutput). Header only, so that
// code built without the shell's libraries (the talk microphone) warns the same way.
inline const QLoggingCategory& lcApp() {
    static const QLoggingCategory category("tesk_app");
    return category;
}
