#pragma once

// printf-style log line: level (3 trace, 6 error; below 3 dropped), module (0 almost
// everywhere), tag (not printed). Secrets never go into a log line: callers print "***".
int XLog_Message(int level, int module, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

#define XLOG_TRACE(...) XLog_Message(3, 0, "SDK_LOG", __VA_ARGS__)
#define XLOG_ERROR(...) XLog_Message(6, 0, "SDK_LOG", __VA_ARGS__)
