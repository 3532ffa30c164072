#include "base/XLog.h"
#include <cstdarg>
#include <cstdio>

// Minimal form until the log client exists: prints lines at level 3 and above to stderr.
void XLog_Message(int level, int, const char*, const char* fmt, ...) {
    if (level < 3) return;
    char line[10240];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "%s", line);
}
