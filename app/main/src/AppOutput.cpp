/*
 * Sends the program's own lines, Qt's messages and ALSA's error lines to chosen streams. Qt
 * messages pass through a handler put in by HoldToolkitNotes, which stores notes in memory, and
 * later through one put in by RouteDebugLines, which writes them to a log; both hand the rest to
 * the handler that was there before. Holding has to end before routing starts, as RouteDebugLines
 * sees to itself, so that the saved handlers unwind in order. The streams are atomics because
 * messages can come from other threads, while the install flags are plain and expect their callers
 * on one thread.
 */
#include "main/AppOutput.h"
#include <QtGlobal>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <QStringList>
#include "shell/AppLog.h"

namespace {
std::atomic<FILE*> g_out{nullptr};
std::atomic<FILE*> g_debugLog{nullptr};
QtMessageHandler g_previous = nullptr;
bool g_routed = false;
// The notes held from the start (HoldToolkitNotes) until they have their place.
std::mutex g_heldLock;
QStringList g_held;
bool g_holding = false;
QtMessageHandler g_beforeHold = nullptr;

bool OwnCategory(const QMessageLogContext& context) {
    return context.category && std::strcmp(context.category, lcApp().categoryName()) == 0;
}

bool IsNote(QtMsgType type, const QMessageLogContext& context) {
    // A warning in the app's own category is not a note and goes on to the earlier handler; a
    // warning from Qt or another library is one. Critical and fatal messages are not notes in
    // either case.
    return type == QtDebugMsg || type == QtInfoMsg || (type == QtWarningMsg && !OwnCategory(context));
}

void HoldHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (IsNote(type, context)) {
        std::lock_guard<std::mutex> g(g_heldLock);
        g_held.append(text);
        return;
    }
    if (g_beforeHold) g_beforeHold(type, context, text);
    else std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// Ends the holding: the handler before it back, the held lines written to `to` (none: dropped).
void EndHolding(FILE* to) {
    if (!g_holding) return;
    qInstallMessageHandler(g_beforeHold);
    g_holding = false;
    QStringList held;
    {
        std::lock_guard<std::mutex> g(g_heldLock);
        // Taken by swap, so the lock is not held during the writing below and g_held is left empty
        // for a later hold.
        held.swap(g_held);
    }
    if (!to) return;
    for (const QString& line : held) std::fprintf(to, "app: %s\n", line.toUtf8().constData());
    std::fflush(to);
}

void DebugLineHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    FILE* log = g_debugLog.load();
    if (log && (type == QtDebugMsg || type == QtInfoMsg || (type == QtWarningMsg && !OwnCategory(context)))) {
        std::fprintf(log, "app: %s\n", text.toUtf8().constData());
        std::fflush(log);
        return;
    }
    if (g_previous) g_previous(type, context, text);
    else std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}
std::atomic<FILE*> g_soundLog{nullptr};

// The sound library's error handler: one line of what it would have printed.
void SoundLibraryLine(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    FILE* log = g_soundLog.load();
    if (!log || !fmt) return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // err is accepted with either sign: -2 and 2 both print the text of errno 2, and 0 adds
    // nothing.
    std::fprintf(log, "ALSA lib %s:%d:(%s) %s%s%s\n", file ? file : "", line, function ? function : "", text,
                 err ? ": " : "", err ? std::strerror(err < 0 ? -err : err) : "");
    std::fflush(log);
}
}  // namespace

void SetAppOutput(FILE* out) { g_out = out; }

FILE* AppOutput() {
    FILE* f = g_out.load();
    return f ? f : stdout;
}

void AppSay(const QString& line) {
    FILE* f = AppOutput();
    std::fprintf(f, "tesk_app: %s\n", line.toUtf8().constData());
    std::fflush(f);
}

void HoldToolkitNotes() {
    if (g_holding) return;
    g_beforeHold = qInstallMessageHandler(HoldHandler);
    g_holding = true;
}

void ReleaseToolkitNotes(FILE* to) { EndHolding(to); }

void RouteDebugLines(FILE* log) {
    // Goes first, so the held lines stand in the log ahead of the ones routed live.
    EndHolding(log);
    // Set before the handler goes in, so its first message already finds the stream. A later call
    // with another log only swaps the stream: installing again would save DebugLineHandler as its
    // own predecessor, and it would call itself without end.
    g_debugLog = log;
    if (log && !g_routed) {
        g_previous = qInstallMessageHandler(DebugLineHandler);
        g_routed = true;
    } else if (!log && g_routed) {
        qInstallMessageHandler(g_previous);
        g_previous = nullptr;
        g_routed = false;
    }
}

void RouteSoundLibraryLines(FILE* log) {
    g_soundLog = log;
    // Loaded here and kept: OpenAL Soft opens this same library when it looks for a device.
    static void* const alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    // Looked up by name, so the program need not link ALSA. A null handler brings back the
    // library's own printing.
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
        set(log ? &SoundLibraryLine : nullptr);
}
