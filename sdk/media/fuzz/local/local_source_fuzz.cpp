// Feeds arbitrary bytes as a local file to every playback source: open, reads, permission,
// percent and time seeks, close. Nothing may read past a buffer, crash or hang.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "media/CFileObject.h"

namespace {
class Sink : public XBASIC::CMSGObject {
public:
    Sink() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        // Grant every permission question so the whole file is read.
        if (m->id == 4020 && m->sender > 0) XBASIC::PostNew(m->sender, 4020, 1, 0, 0, nullptr, nullptr, 0, 0, GetHandle());
        return XBASIC::CMSGObject::OnMsg(m);
    }
};

XBASIC::XManualClock* g_clock;
Sink* g_sink;

void Init() {
    if (g_clock) return;
    g_clock = new XBASIC::XManualClock();
    XBASIC::SetClock(g_clock);
    XBASIC::XBasicInit(0);
    g_sink = new Sink();
}

void Play(const std::string& path, uint8_t pick) {
    int src = CFileObject::Create(g_sink->GetHandle(), path.c_str());
    auto ask = [&](int id, int p1) {
        XBASIC::PostNew(src, id, p1, 0, 0, nullptr, nullptr, 1, 0, g_sink->GetHandle());
        XBASIC::RunUntilIdle(2000);
    };
    ask(4017, 0);
    XBASIC::RunFor(600);
    ask(4048, pick % 100);
    ask(4050, pick % 7);
    ask(4054, pick);
    ask(4047, pick * 97);
    ask(5510, pick % 120);
    XBASIC::RunFor(600);
    ask(4018, 0);
    XBASIC::DestroyObject(src);
    XBASIC::RunUntilIdle(2000);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Init();
    if (size > (1 << 20)) return 0;
    static const char* kEndings[] = {".H264", ".fyuv", ".jpg"};
    uint8_t pick = size ? data[0] : 0;
    for (const char* end : kEndings) {
        std::string path = "/tmp/xs_local_fuzz_" + std::to_string(::getpid()) + end;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
        Play(path, pick);
        std::remove(path.c_str());
    }
    return 0;
}
