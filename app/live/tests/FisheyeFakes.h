/*
 * Stands in for two C function tables with lambdas that write each call into one of two global
 * recorders, E() for the dewarp engine and V() for the VR library. The lambdas capture nothing, so
 * all their state lives in those recorders. A test creates Installed, which clears both and puts
 * the tables in place, runs the view, then reads the kept lines or the alive counts, which return
 * to 0 when every handle made was given back.
 */
#pragma once
// Recording fakes of the dewarp engine and the VR library for the fisheye views' tests: each
// call is kept as a line of text; the engine keeps pan, tilt and zoom like the real one.
#include <cstdio>
#include <string>
#include <vector>
#include "FisheyeApi.h"

namespace fakes {

// %g drops trailing zeros and keeps six significant digits: 10.0 becomes "10", 0.5 stays "0.5" and
// 1234567 becomes "1.23457e+06". Expected lines in tests have to be written the same way.
inline std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

struct Engine {
    std::vector<std::string> calls;
    std::vector<_FisheyeOption> options;
    float pan = 0, tilt = 0, zoom = 1;
    float lower = -90, upper = 0;
    int alive = 0;
    int64_t initialResult = 0;
    // Clears alive as well, so call it only while no fake handle is open: releasing an older
    // handle afterwards would take the count to -1.
    void reset() { *this = Engine(); }
    // Relative changes, as pan/tilt/zoom triples.
    std::vector<std::string> relatives() const {
        // Relative calls are the lines that begin with "PTZ 1 ", and cutting those six characters
        // leaves the triple: "PTZ 1 10 -5 0" gives "10 -5 0".
        std::vector<std::string> r;
        for (const auto& c : calls)
            if (c.rfind("PTZ 1 ", 0) == 0) r.push_back(c.substr(6));
        return r;
    }
    int count(const std::string& prefix) const {
        int n = 0;
        // rfind with start position 0 can match only at the beginning, which makes it a prefix
        // test, and the bool adds 0 or 1. So count("PTZ") takes "PTZ 0 1 2 3" but not "GetPTZ".
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
};
inline Engine& E() {
    static Engine e;
    return e;
}

struct Vr {
    std::vector<std::string> calls;
    int alive = 0;
    void reset() { *this = Vr(); }
    int count(const std::string& prefix) const {
        int n = 0;
        // A short prefix gathers a family of calls: "Touch" counts began, moved, ended and fling
        // together.
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> named(const std::string& prefix) const {
        std::vector<std::string> r;
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0) r.push_back(c);
        return r;
    }
};
inline Vr& V() {
    static Vr v;
    return v;
}

inline const FisheyeApi& FakeFisheye() {
    static const FisheyeApi api = {
        [](FisheyeHandle** h, uint32_t version) -> int64_t {
            char b[64];
            std::snprintf(b, sizeof b, "Initial 0x%x", version);
            E().calls.push_back(b);
            // A test sets initialResult to a non-zero value to make creation fail. The attempt is
            // still recorded, but the caller's handle stays untouched and alive does not rise.
            if (E().initialResult) return E().initialResult;
            *h = reinterpret_cast<FisheyeHandle*>(new int(7));
            ++E().alive;
            return 0;
        },
        [](FisheyeHandle*, const _FisheyeOption* o) -> int64_t {
            char b[32];
            std::snprintf(b, sizeof b, "SetOption 0x%x", o->Flags);
            E().calls.push_back(b);
            // Kept as a copy, so a test can read the option's fields after the caller's struct is
            // gone.
            E().options.push_back(*o);
            return 0;
        },
        [](FisheyeHandle*) -> int64_t {
            E().calls.push_back("Draw");
            return 0;
        },
        [](FisheyeHandle*, uint32_t rel, float p, float t, float z) -> int64_t {
            E().calls.push_back("PTZ " + std::to_string(rel) + " " + Num(p) + " " + Num(t) + " " + Num(z));
            Engine& e = E();
            // Any non-zero rel adds to the present view, zoom included; zero replaces all three
            // values.
            if (rel) {
                e.pan += p;
                e.tilt += t;
                e.zoom += z;
            } else {
                e.pan = p, e.tilt = t, e.zoom = z;
            }
            // The engine keeps the view within its limits.
            if (e.tilt < e.lower) e.tilt = e.lower;
            // Applied after either kind of change: zoom 1 with a relative -0.5 gives 0.5 and ends
            // at 1 again.
            if (e.zoom < 1) e.zoom = 1;
            return 0;
        },
        [](FisheyeHandle*, float* p, float* t, float* z) -> int64_t {
            E().calls.push_back("GetPTZ");
            *p = E().pan, *t = E().tilt, *z = E().zoom;
            return 0;
        },
        [](FisheyeHandle*, float* lo, float* hi) -> int64_t {
            E().calls.push_back("GetTiltRange");
            *lo = E().lower, *hi = E().upper;
            return 0;
        },
        [](FisheyeHandle** h) -> int64_t {
            E().calls.push_back("Release");
            // The handle is really the heap int made on creation, so it has to be cast back to int
            // before the delete.
            delete reinterpret_cast<int*>(*h);
            *h = nullptr;
            --E().alive;
            return 0;
        }};
    return api;
}

inline void Rec(std::string s) { V().calls.push_back(std::move(s)); }

inline const PanomiraApi& FakePanomira() {
    static const PanomiraApi api = {
        [](VRHANDLE* h) {
            Rec("Create");
            *h = new int(9);
            ++V().alive;
        },
        [](VRHANDLE h) {
            Rec("Destroy");
            delete static_cast<int*>(h);
            --V().alive;
        },
        [](VRHANDLE) { Rec("Prepare"); },
        [](VRHANDLE, int t) { Rec("SetType " + std::to_string(t)); },
        [](int s) { Rec("SetScreenScale " + std::to_string(s)); },
        [](VRHANDLE, unsigned w, unsigned h) { Rec("Init " + std::to_string(w) + " " + std::to_string(h)); },
        [](VRHANDLE, int m) { Rec("SetMount " + std::to_string(m)); },
        [](VRHANDLE, int s) { Rec("SetShape " + std::to_string(s)); },
        [](VRHANDLE, int x, int y, int r, int w, int h) {
            Rec("SetFecParams " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(r) + " " +
                std::to_string(w) + " " + std::to_string(h));
        },
        [](VRHANDLE, const unsigned char* d, int len, int w, int h) {
            // The last number is the first byte of the frame, which lets a test tell pushed frames
            // apart; -1 stands for a null buffer, a value no byte can have.
            Rec("PushYUVFrame " + std::to_string(len) + " " + std::to_string(w) + " " + std::to_string(h) + " " +
                std::to_string(d ? d[0] : -1));
        },
        [](VRHANDLE) { Rec("Drawself"); },
        [](VRHANDLE, float x, float y) { Rec("TouchBegan " + Num(x) + " " + Num(y)); },
        [](VRHANDLE, float x, float y) { Rec("TouchMoved " + Num(x) + " " + Num(y)); },
        [](VRHANDLE, float x, float y) { Rec("TouchEnded " + Num(x) + " " + Num(y)); },
        [](VRHANDLE, float x, float y) { Rec("TouchFling " + Num(x) + " " + Num(y)); },
        [](VRHANDLE, float s) { Rec("Pinch " + Num(s)); },
        [](VRHANDLE) { Rec("AutoAdjust"); },
        [](VRHANDLE, int a, int b, int c, int d, unsigned w, unsigned h) {
            Rec("DisplayRect " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                std::to_string(d) + " " + std::to_string(w) + " " + std::to_string(h));
        }};
    return api;
}

// Puts the fakes in place for one scope.
struct Installed {
    Installed() {
        E().reset();
        V().reset();
        SetFisheyeApiForTests(&FakeFisheye());
        SetPanomiraApiForTests(&FakePanomira());
    }
    // The recorders are not cleared here, so their lines stay readable after the scope. Views
    // should be gone before it ends, because a fake handle is only an int that the fakes know how
    // to release.
    ~Installed() {
        SetFisheyeApiForTests(nullptr);
        SetPanomiraApiForTests(nullptr);
    }
};

} // namespace fakes
