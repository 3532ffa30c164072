#pragma once
#include <functional>

class IUIObject;

// The shell's own calls into the SDK, a thin layer over the public C API (TESK_*). Tests
// may replace the log set-up to see what it was given.
namespace SdkSeam {

int RegisterReceiver(IUIObject* obj);
void UnRegisterReceiver(int id);
// (receiver id, server, port, log file, output mask) -> 0, or -1 when the log client is gone.
int LogInit(int receiver, const char* server, int port, const char* logFile, int flags);
using LogInitFn = std::function<int(int, const char*, int, const char*, int)>;
void SetLogInitForTests(LogInitFn fn); // empty restores the real one
// Loads a language text table into the SDK's text table; 1 loaded, 0 not.
int InitLanguage(const char* path);
// Text of key; dflt when missing; the key itself when dflt is null.
const char* TS(const char* key, const char* dflt = nullptr);

} // namespace SdkSeam
