// Arbitrary bytes as a local ".mp4" file: the MP4 playback source (open, four-frame turns
// with permissions, the seeks it ignores, close) and the FFmpeg file reader (sizes, rate,
// duration, every frame). Nothing may read past a buffer, crash or hang.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "media/CFFMPEGFile.h"
#include "media/CFileObject.h"

namespace {
class Sink : public XBASIC::CMSGObject {
public:
    Sink() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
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

void Play(const std::string& path) {
    int src = CFileObject::Create(g_sink->GetHandle(), path.c_str());
    auto ask = [&](int id, int p1) {
        XBASIC::PostNew(src, id, p1, 0, 0, nullptr, nullptr, 1, 0, g_sink->GetHandle());
        XBASIC::RunUntilIdle(2000);
    };
    ask(4017, 0);
    XBASIC::RunFor(600);
    ask(4048, 50);
    ask(5510, 10);
    ask(4047, 100);
    XBASIC::RunFor(600);
    ask(4018, 0);
    XBASIC::DestroyObject(src);
    XBASIC::RunUntilIdle(2000);
}

void Read(const std::string& path) {
    CFFMPEGFile f(path.c_str());
    if (f.Open() != 0) return;
    f.GetWidth();
    f.GetHeight();
    f.GetDuration();
    f.GetFrameRate();
    f.GetVideoFrameCount();
    f.GetAudioFrameCount();
    // Past the end every call answers none at once; other streams' packets also give none.
    for (int i = 0; i < 200; i++) {
        if (FRAME_INFO* fr = f.NextFrame()) {
            if (fr->nPayloadLength > 0 && !fr->pPayload) std::abort();
        }
        f.GetVideoPacketTime();
    }
    f.Close();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Init();
    if (size > (256 << 10)) return 0;
    std::string path = "/tmp/xs_local_mp4_fuzz_" + std::to_string(::getpid()) + ".mp4";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    Play(path);
    Read(path);
    std::remove(path.c_str());
    return 0;
}
