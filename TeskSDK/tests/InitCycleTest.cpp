// Starting and ending the library again and again in one process: what TESK_Init opens
// (descriptors, threads), TESK_UnInit closes, and the memory stays flat. One test per
// process (its own binary): the counts before the first start are the baseline.
#include <gtest/gtest.h>
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "device/CDeviceSettings.h"
#include "netsdk/CNetServer.h"
// gcc names the sanitizers with macros, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define XS_HAVE_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define XS_HAVE_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(XS_HAVE_SANITIZER_ALLOCATOR)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Open descriptors by what they point at.
std::multiset<std::string> Descriptors() {
    std::multiset<std::string> out;
    if (DIR* d = opendir("/proc/self/fd")) {
        const int self = dirfd(d);
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.' || std::atoi(e->d_name) == self) continue;
            char target[256] = {};
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) < 0) continue;
            std::string t = target;
            // Socket and pipe numbers change from start to start; their kind is what counts.
            if (t.rfind("socket:", 0) == 0) t = "socket";
            if (t.rfind("pipe:", 0) == 0) t = "pipe";
            if (t.rfind("anon_inode:", 0) == 0) t = t.substr(0, t.find(']') + 1);
            out.insert(t);
        }
        closedir(d);
    }
    return out;
}

// Running threads by name.
std::multiset<std::string> Threads() {
    std::multiset<std::string> out;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            char name[64] = {};
            const std::string path = std::string("/proc/self/task/") + e->d_name + "/comm";
            if (FILE* f = std::fopen(path.c_str(), "r")) {
                if (std::fgets(name, sizeof name, f)) name[std::strcspn(name, "\n")] = 0;
                std::fclose(f);
            }
            out.insert(name);
        }
        closedir(d);
    }
    return out;
}

std::string Diff(const std::multiset<std::string>& before, const std::multiset<std::string>& after) {
    std::multiset<std::string> extra = after;
    for (const auto& b : before) {
        auto it = extra.find(b);
        if (it != extra.end()) extra.erase(it);
    }
    std::string s;
    for (const auto& e : extra) s += " [" + e + "]";
    return s.empty() ? " (none)" : s;
}

// Bytes the allocator has handed out and not had back (the sanitizer's own allocator in
// sanitizer builds).
double HeapMb() {
#if XS_HAVE_SANITIZER_ALLOCATOR
    return (double)__sanitizer_get_current_allocated_bytes() / (1024.0 * 1024.0);
#else
    struct mallinfo2 mi = mallinfo2();
    return (double)mi.uordblks / (1024.0 * 1024.0);
#endif
}

class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent*) override {}
};

void StartAndEnd(const std::string& folder) {
    SInitParam init{};
    init.appType = 4;
    std::strcpy(init.language, "en");
    ASSERT_EQ(TESK_Init(nullptr, &init, 0, nullptr, 0), 0);
    Receiver recv;
    const int receiver = TESK_RegisterReceiver(&recv);
    TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, (folder + "/APPConfigs").c_str());
    TESK_SysInitLocalServer((folder + "/LocalDB.db").c_str());
    SDBDeviceInfo rec{};
    std::strcpy(rec.Devmac, "127.0.0.1:9");  // nothing listens there: the session only tries
    std::strcpy(rec.Devname, "cycle");
    std::strcpy(rec.loginName, "admin");
    TESK_SysAdd_Device(receiver, &rec, "", "", 1);
    TESK_DevGetConfigJson(receiver, "127.0.0.1:9", "SystemInfo", 4096, -1, 1000, 2);
    XMainLoop::RunPending();
    TESK_UnRegisterReceiver(receiver);
    TESK_UnInit(1);
    XMainLoop::RunPending();
}

} // namespace

TEST(InitCycle, HundredStartsAndEndsLeaveNothingBehind) {
    // Network layer without LAN search or P2P start-up: nothing but loopback here.
    CDeviceSettings::Instance().Set("PeriodicLanSearch", "0");
    CDeviceSettings::Instance().Set("ShutdownWaitMs", "0");
    MNetSDK::SP2PServerSettings p2p;
    p2p.natEnabled = false;
    MNetSDK::SetP2PServerSettings(p2p);
    char tmpl[] = "/tmp/tesk_cycle_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;

    const auto fds0 = Descriptors();
    const auto threads0 = Threads();
    // The first start loads what stays loaded for the process (codecs, tables): the memory
    // baseline is taken after it.
    StartAndEnd(folder);
    EXPECT_EQ(Descriptors(), fds0) << "left open after TESK_UnInit:" << Diff(fds0, Descriptors());
    EXPECT_EQ(Threads(), threads0) << "still running after TESK_UnInit:" << Diff(threads0, Threads());
    malloc_trim(0);
    const double heap1 = HeapMb();
    for (int i = 0; i < 99; i++) StartAndEnd(folder);
    EXPECT_EQ(Descriptors(), fds0) << "left open after 100 starts:" << Diff(fds0, Descriptors());
    EXPECT_EQ(Threads(), threads0) << "still running after 100 starts:" << Diff(threads0, Threads());
    malloc_trim(0);
    const double heap100 = HeapMb();
    std::printf("heap in use after the first start %.2f MB, after 100 starts %.2f MB\n", heap1, heap100);
    EXPECT_LT(heap100 - heap1, 1.0) << "each start and end keeps memory";
    std::system(("rm -rf '" + folder + "'").c_str());
}
