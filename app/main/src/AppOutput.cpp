#include "main/AppOutput.h"
#include <QtGlobal>
#include <atomic>

namespace {
std::atomic<FILE*> g_out{nullptr};
std::atomic<FILE*> g_debugLog{nullptr};
QtMessageHandler g_previous = nullptr;
bool g_routed = false;

void DebugLineHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    FILE* log = g_debugLog.load();
    if (log && (type == QtDebugMsg || type == QtInfoMsg)) {
        std::fprintf(log, "app: %s\n", text.toUtf8().constData());
        std::fflush(log);
        return;
    }
    if (g_previous) g_previous(type, context, text);
    else std::fprintf(stderr, "%s\n", text.toUtf8().constData());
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

void RouteDebugLines(FILE* log) {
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
