/*
 * Turns log calls into messages for the log client. XLog_Message filters by module and level,
 * formats into one shared buffer under a lock and posts the message once the lock is free;
 * XLog_HexDump builds its text first and then takes the same path.
 */
#include "base/XLog.h"
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include "base/XBasic.h"
#include "base/XLogClient.h"

namespace {
constexpr int kLineMax = 10240;
constexpr int kMinLevel = 3;
std::atomic<int> g_flags{0};
int g_moduleFilter = 0;

// Lock and buffer are never freed, so threads still logging at process exit find them intact.
XBASIC::CLock& LogLock() {
    static XBASIC::CLock* l = new XBASIC::CLock(true);
    return *l;
}
char* LineBuffer() {
    static char* b = new char[kLineMax + 4]();
    return b;
}
} // namespace

namespace XBASIC {
int GetLogFlags() { return g_flags.load(); }
void SetLogFlags(int flags) { g_flags = flags; }
} // namespace XBASIC

int XLog_Message(int level, int module, const char*, const char* fmt, ...) {
    if (g_moduleFilter != 0 && g_moduleFilter != module) return 0;
    if (level < kMinLevel) return 0;
    XAutoRef<XMSG> m;
    int n;
    {
        XBASIC::XAutoLock g(LogLock());
        char* buf = LineBuffer();
        va_list ap;
        va_start(ap, fmt);
        if (fmt) {
            // n is the length of the uncut text, so the return value can exceed what kLineMax let
            // through.
            n = vsnprintf(buf, kLineMax, fmt, ap);
        } else {
            buf[0] = 0;
            n = 0;
        }
        va_end(ap);
        if (n < 0) {
            std::printf("XLog-Error[%d]\n", n);
            return -1;
        }
        if ((g_flags.load() & XBASIC::ELOG_FLAG_PRINT) && level >= 3 && level <= 6) {
            std::printf("%s", buf);
            std::fflush(stdout);
        }
        m = MakeRef<XMSG>(XBASIC::ELOG_TEXT, 0, buf, 0, 0);
    }
    m->param1 = level;
    m->param2 = module;
    XBASIC::PostMsg(XBASIC::XLogClient::GetHandle(), std::move(m));
    return n;
}

// Puts 32 bytes on a row and keeps the text shorter than maxText. With maxText 10, the row break
// and two bytes take 8 characters and the third byte is left out.
int XLog_HexDump(const unsigned char* data, int len, int level, int maxText) {
    if (!data || len <= 0 || maxText <= 0) return 0;
    std::string text;
    for (int i = 0; i < len; i++) {
        if (i % 32 == 0) {
            if (maxText - (int)text.size() < 4) break;
            text += "\r\n";
        }
        if (maxText - (int)text.size() < 4) break;
        char h[4];
        std::snprintf(h, sizeof h, "%02X ", data[i]);
        text += h;
    }
    if (maxText - (int)text.size() >= 3) text += "\r\n";
    XLog_Message(level, 0, "SDK_LOG", "%s", text.c_str());
    return (int)text.size();
}
