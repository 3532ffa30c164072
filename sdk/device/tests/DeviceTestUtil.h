#pragma once
#include <gtest/gtest.h>
// Shared pieces of the device-layer tests: a virtual-time runtime, a temporary folder,
// a recorder of what reaches UI receivers and a recorder object for SDK-side answers.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "base/CMSGObject.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XValues.h"
#include "XsDeadline.h"

namespace devtest {

struct Got {
    int hUser, id, sender, param1, param2, param3, seq;
    std::string str;
    std::string data; // bytes of an XData object, when the message carried one
};

inline Got Capture(int hUser, XMSG* m) {
    Got g{hUser, m->id, m->sender, m->param1, m->param2, m->param3, m->seq, m->str ? m->str : "", ""};
    if (auto* d = dynamic_cast<XData*>(m->pObject)) g.data.assign((const char*)d->data, (size_t)d->len);
    return g;
}

// What the device layer hands to UI receivers (the result bridge's hook).
class UIRecorder {
public:
    static UIRecorder& Get() {
        static UIRecorder r;
        return r;
    }
    static void Hook(int hUser, XMSG* m) { Get().Add(Capture(hUser, m)); }
    void Install() {
        Clear();
        XBASIC::SetUIResultHook(&UIRecorder::Hook);
    }
    void Add(const Got& g) {
        std::lock_guard<std::mutex> l(mu);
        got.push_back(g);
    }
    std::vector<Got> Of(int id) {
        std::lock_guard<std::mutex> l(mu);
        std::vector<Got> r;
        for (auto& g : got)
            if (g.id == id) r.push_back(g);
        return r;
    }
    void Clear() {
        std::lock_guard<std::mutex> l(mu);
        got.clear();
    }
    std::mutex mu;
    std::vector<Got> got;
};

// Records every message posted to it (SDK-side answers).
class Recorder : public XBASIC::CMSGObject {
public:
    Recorder() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        if (m->id >= 2000 && m->id <= 2007) return XBASIC::CMSGObject::OnMsg(m);
        std::lock_guard<std::mutex> l(mu);
        got.push_back(Capture(0, m));
        return 0;
    }
    std::vector<Got> Of(int id) {
        std::lock_guard<std::mutex> l(mu);
        std::vector<Got> r;
        for (auto& g : got)
            if (g.id == id) r.push_back(g);
        return r;
    }
    std::mutex mu;
    std::vector<Got> got;
};

// Manual clock and a zero-worker runtime for one test.
class VirtualRuntime {
public:
    VirtualRuntime() {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
    }
    ~VirtualRuntime() {
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
    }
    XBASIC::XManualClock clock;
};

// A fresh folder under /tmp, removed with its contents.
class TempDir {
public:
    TempDir() {
        char t[] = "/tmp/devtestXXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline bool Exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

inline int Mode(const std::string& p) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return -1;
    return (int)(st.st_mode & 0777);
}

inline std::string ReadAll(const std::string& p) {
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return "";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

inline void WriteAll(const std::string& p, const std::string& data) {
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// Every file below a folder (names relative to it).
inline std::vector<std::string> ListFiles(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") out.push_back(n);
        }
        closedir(d);
    }
    return out;
}

// Pumps the runtime until pred holds or the deadline of realMs passed (raised under sanitizers
// and in CI).
inline bool PumpUntil(const std::function<bool()>& pred, int realMs = 10000) {
    return xs::WaitUntil(pred, std::chrono::milliseconds(realMs), [] { XBASIC::RunUntilIdle(); });
}

// Pumps for a short real-time span.
// (Not raised: it paces a scenario or shows that something does not come.)
inline void PumpFor(int realMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    do {
        XBASIC::RunUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
}

} // namespace devtest
