#pragma once
// Inside of the double: argument texts and the one recording step every entry point takes.
#include <cstdio>
#include <string>
#include <vector>
#include "TeskSDK/UIBridge.h"
#include "testing/CApiDouble.h"

namespace capidouble::impl {

inline std::string A(int v) { return std::to_string(v); }
inline std::string A(long v) { return std::to_string(v); }
inline std::string A(const char* s) { return s ? std::string(s) : std::string("(null)"); }
inline std::string A(const void* p) { return p ? std::string("ptr") : std::string("(null)"); }
// Bytes of a record or buffer as lower-case hex, so tests can compare layouts.
inline std::string Hex(const void* p, int n) {
    if (!p) return "(null)";
    std::string out;
    char b[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", ((const unsigned char*)p)[i]);
        out += b;
    }
    return out;
}

// Records the call, delivers a scripted answer if there is one; the value to return.
int Record(Call c, int dflt);
inline int Rec(const char* name, int answerId, int receiver, int seq, int dflt, std::vector<std::string> args) {
    Call c;
    c.name = name;
    c.answerId = answerId;
    c.receiver = receiver;
    c.seq = seq;
    c.args = std::move(args);
    return Record(std::move(c), dflt);
}
std::string Text(const std::string& name, const std::string& dflt);
// The words after the data's first NUL of the answer being delivered (TESK_ReplyProblem).
const char* DeliveredWords(const MsgContent* msg);
// The bytes SetAttr gave attr; false when none.
bool AttrBytes(int attr, std::string* out);
void AddReceiver(int id, ITeskSDKReceiver* r);
void RemoveReceiver(int id);

}  // namespace capidouble::impl
