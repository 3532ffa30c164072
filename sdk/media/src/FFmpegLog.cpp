#include "media/FFmpegLog.h"

#include <cstdarg>
#include <mutex>

#include "base/XLog.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

void ToLibraryLog(void* avcl, int level, const char* fmt, va_list vl) {
    if (level > av_log_get_level()) return;
    // A message may come in pieces; FFmpeg's prefix goes only before the first of a line.
    thread_local int printPrefix = 1;
    char line[1024];
    av_log_format_line2(avcl, level, fmt, vl, line, (int)sizeof line, &printPrefix);
    XLog_Message(level <= AV_LOG_ERROR ? 6 : 3, 0, "SDK_LOG", "%s", line);
}

}  // namespace

void FFmpegLogToLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(ToLibraryLog); });
}
