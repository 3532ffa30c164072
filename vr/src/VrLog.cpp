/*
 * Formats printf-style messages and hands each, one at a time under a lock, to the installed sink,
 * or to stdout with a newline when there is none.
 */
#include "vr/VrLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {
std::mutex g_sinkLock;
VrLogSink g_sink = nullptr;
void* g_sinkContext = nullptr;
}  // namespace

void VrLog(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  std::string line(buffer);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  // Held while the sink runs, so a sink must not log or call VrLog_SetSink itself.
  std::lock_guard<std::mutex> guard(g_sinkLock);
  if (g_sink) {
    g_sink(line.c_str(), g_sinkContext);
  } else {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
  }
}

void VrLog_SetSink(VrLogSink sink, void* context) {
  std::lock_guard<std::mutex> guard(g_sinkLock);
  g_sink = sink;
  g_sinkContext = context;
}
