/*
 * Api() fills a function table with lambdas that capture nothing, so the code under test and the
 * test meet in the one Script behind S(). A test resets it, sets the results, runs the code and
 * reads back what was recorded. The scalars are atomic and can change while calls run; the vectors
 * are written under mu, so a reader on another thread needs that lock too.
 */
#pragma once
// A scripted NAT library for the P2P link and server tests: each entry point does what the
// test set and records its calls.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include "netsdk/NatApi.h"

namespace nattest {

struct Script {
    std::mutex mu;
    std::atomic<int> status{1};
    std::atomic<int> connectResult{-5};
    std::atomic<int> connectType{0};
    std::atomic<int> initResult{1};
    std::atomic<int> connects{0};
    std::vector<std::string> inits; // server addresses given to init
    std::vector<int> closed;
    std::vector<std::string> sent;
    std::vector<int> sendFlags;
    NatCallbacks callbacks{};
};

// Allocated once and not deleted, so a late call during process exit still finds it.
inline Script& S() {
    static Script* s = new Script();
    return *s;
}

// Leaves callbacks as the last init stored them.
inline void Reset() {
    Script& s = S();
    std::lock_guard<std::mutex> g(s.mu);
    s.status = 1;
    s.connectResult = -5;
    s.connectType = 0;
    s.initResult = 1;
    s.connects = 0;
    s.inits.clear();
    s.closed.clear();
    s.sent.clear();
    s.sendFlags.clear();
}

inline MNetSDK::NatApi Api() {
    MNetSDK::NatApi a{};
    a.init = [](const char* ip, unsigned short, const char*, unsigned short, const NatCallbacks* cb, int) {
        std::lock_guard<std::mutex> g(S().mu);
        S().inits.push_back(ip ? ip : "");
        // Copied, so a test can call back later through S().callbacks.
        if (cb) S().callbacks = *cb;
        return S().initResult.load();
    };
    a.uninit = [] { return 0; };
    // A positive result is a new connection id on every call.
    a.connect = [](const char*, int) {
        // Failed connects count too. With connectResult 100 the first three calls give 100, 101
        // and 102.
        int n = S().connects++;
        int r = S().connectResult.load();
        return r > 0 ? r + n : r;
    };
    a.close = [](int id) {
        std::lock_guard<std::mutex> g(S().mu);
        S().closed.push_back(id);
        return 0;
    };
    a.safeSend = [](int, const void* d, int len, int start, int end) {
        std::lock_guard<std::mutex> g(S().mu);
        S().sent.emplace_back((const char*)d, len);
        // Start 1 with end 0 is kept as 10, both set as 11.
        S().sendFlags.push_back(start * 10 + end);
        return len;
    };
    a.getConnectType = [](int, int*) { return S().connectType.load(); };
    a.getServerStatus = [] { return S().status.load(); };
    a.getUuidsInfo = [](int, NatUuidQuery* q, void (*cb)(const char*, int, int), int user) {
        // Answers before returning: even indexes get 0, odd ones 1.
        for (int i = 0; i < q->count; i++) cb(q->uuid[i], i % 2, user);
        return 0;
    };
    a.setCacheEnable = [](int) { return 0; };
    a.setSliceSize = [](int) { return 0; };
    a.setOption = [](int) { return 0; };
    a.setFlag = [](int) { return 0; };
    a.getLastError = [](char* b, int len, int) {
        snprintf(b, len, "%s", "scripted failure");
        return 0;
    };
    return a;
}

inline std::vector<int> Closed() {
    std::lock_guard<std::mutex> g(S().mu);
    return S().closed;
}

} // namespace nattest
