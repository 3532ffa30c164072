#pragma once
// The library reports everything as lines on standard output; a sink lets tests (and an app
// that wants its own log) take the lines instead.

using VrLogSink = void (*)(const char* line, void* context);

// Formats one message and prints it on a line of its own (or hands it to the sink).
void VrLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Null restores standard output.
void VrLog_SetSink(VrLogSink sink, void* context);
