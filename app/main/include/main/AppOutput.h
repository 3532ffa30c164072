#pragma once
#include <QString>
#include <cstdio>

// The program's own lines ("tesk_app: ..."): the walk's report, the start-up events with
// --verbose. They go to the stream set here (standard output unless the program moved the
// library's output away from it and kept the real one for these lines).
void SetAppOutput(FILE* out);
FILE* AppOutput();
// One line with the program's prefix, flushed at once.
void AppSay(const QString& line);
// The application's debug and info lines (qDebug, qInfo), and the toolkit's warnings (any
// warning outside the program's own category, lcApp of shell/AppLog.h), go to `log` (the file
// the library's output goes to) instead of standard error; the program's own warnings and
// anything critical stay where they were. Null puts back the handler that was there before.
void RouteDebugLines(FILE* log);
// The toolkit's notes from the very start (the toolkit speaks while it starts, before the
// command line says where its notes go): held, then written where RouteDebugLines sends them,
// or to `to` by ReleaseToolkitNotes (standard error with --verbose). Critical lines and the
// program's own warnings are never held.
void HoldToolkitNotes();
void ReleaseToolkitNotes(FILE* to);
// What the sound library (ALSA, under OpenAL Soft) reports about devices it cannot open (no
// sound card off screen) goes to `log` instead of standard error; null lets it through again.
void RouteSoundLibraryLines(FILE* log);
