/*
 * Formats log texts into a fixed stack buffer and writes them to one shared sink, stdout unless
 * another is set. The four module functions go through Emit, which adds colour, time and module
 * name at the start of a line; jxPrintf writes its text bare. g_outLock keeps the pieces of one
 * text together.
 */
#include "jxprint/jxprint.h"

#include <unistd.h>

#include <atomic>
#include <ctime>
#include <mutex>

#include "support/JxTime.h"

namespace jxnat {
namespace {
std::atomic<FILE*> g_sink{nullptr};
// Negative lets isatty decide, 0 turns colour off, and a positive value turns it on.
std::atomic<int> g_colour{-1};
std::atomic<int> g_enabled{1};
// Shared so that a text printed in pieces carries one prefix.
std::atomic<int> g_atLineStart{1};
std::mutex g_outLock;

FILE* Sink() {
  FILE* f = g_sink.load();
  return f ? f : stdout;
}

bool UseColour(FILE* f) {
  int m = g_colour.load();
  if (m >= 0) return m != 0;
  return isatty(fileno(f)) != 0;
}

int Emit(bool error, bool withTime, const char* module, const char* fmt, va_list ap) {
  char buf[4096];
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  if (n < 0) return n;
  if (n >= (int)sizeof buf) n = sizeof buf - 1;  // longer texts are cut, never overrun
  // Disabled output still returns the length, and leaves g_atLineStart as it was.
  if (!g_enabled.load()) return n;
  FILE* f = Sink();
  bool colour = UseColour(f);
  std::lock_guard<std::mutex> g(g_outLock);
  if (g_atLineStart.load()) {
    if (colour) fprintf(f, "\33[%d;40m", error ? 31 : 32);
    if (withTime) {
      time_t t = (time_t)(WallMs() / 1000);
      struct tm tmv;
      gmtime_r(&t, &tmv);
      fprintf(f, "%02d:%02d:%02d|", tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    }
    fprintf(f, "%s%s:", error ? "error " : "info  ", module ? module : "");
  }
  fwrite(buf, 1, (size_t)n, f);
  // Only the last byte decides: a newline inside the text starts no new prefix, and colour stays
  // on until a text ends with one.
  if (n > 0 && buf[n - 1] == '\n') {
    if (colour) fputs("\33[0m", f);
    g_atLineStart.store(1);
  } else {
    g_atLineStart.store(0);
  }
  fflush(f);
  return n;
}
}  // namespace

// A macro, because va_start has to run in the variadic function itself; it relies on parameters
// named module and fmt.
#define JX_EMIT(err, t)                           \
  va_list ap;                                     \
  va_start(ap, fmt);                              \
  int r = Emit(err, t, module, fmt, ap);          \
  va_end(ap);                                     \
  return r

int jxInfoT(const char* module, const char* fmt, ...) { JX_EMIT(false, true); }
int jxErrorT(const char* module, const char* fmt, ...) { JX_EMIT(true, true); }
int jxInfoL(const char* module, const char* fmt, ...) { JX_EMIT(false, false); }
int jxErrorL(const char* module, const char* fmt, ...) { JX_EMIT(true, false); }

int jxPrintf(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0 || !g_enabled.load()) return n;
  if (n >= (int)sizeof buf) n = sizeof buf - 1;
  FILE* f = Sink();
  std::lock_guard<std::mutex> g(g_outLock);
  fwrite(buf, 1, (size_t)n, f);
  fflush(f);
  return n;
}

void jxPrintSetSink(FILE* sink) { g_sink.store(sink); }
void jxPrintSetColour(int mode) { g_colour.store(mode); }
void jxPrintSetEnabled(int on) { g_enabled.store(on); }

}  // namespace jxnat
