#include "main/AppOutput.h"
#include <atomic>

namespace {
std::atomic<FILE*> g_out{nullptr};
}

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
