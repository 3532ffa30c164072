/*
 * Records the calls that entry points report and plays back the results a test has set up for
 * them. The test side fills one shared State with return values, texts, attributes and answers;
 * Record, on the entry-point side, logs the call, picks its return value and looks for an answer.
 * An answer goes through Deliver to the main loop, where Run hands it to the receiver registered
 * at that moment. One mutex guards the State, and it is released before responders, observers or
 * receivers are called.
 */
#include "testing/CApiDouble.h"
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include "CApiDoubleImpl.h"
#include "TeskSDK/XMainLoop.h"

namespace capidouble {

namespace {

// Keys are message ids for scripts, always and responders, and call names for returns, texts and
// boundIds.
struct State {
    std::recursive_mutex mu;
    std::vector<Call> calls;
    std::map<int, std::deque<Answer>> scripts;
    std::map<int, Answer> always;
    std::map<std::string, int> returns;
    std::map<int, std::string> attrs;
    std::map<std::string, std::string> texts;
    std::map<std::string, int> boundIds;
    std::map<int, std::function<std::optional<Answer>(const Call&)>> responders;
    // Raw pointers that are not owned here. Reset leaves this map alone, so registrations outlast
    // the settings of a test.
    std::map<int, ITeskSDKReceiver*> receivers;
    std::function<void(const Call&)> observer;
};

State& S() {
    static State* s = new State();  // lives for the process: late answers may still look
    return *s;
}

// The data of the answer being delivered, with its length (the record does not carry it).
struct Delivering {
    const char* data;
    size_t size;
};
// Non-null only while Run is inside OnTeskSDKResult on this thread, which is how DeliveredWords
// recognises the current data and learns its length.
thread_local Delivering g_delivering{nullptr, 0};

// Runs on the main loop: the record and its text and data are valid only during the call.
void Run(int receiver, int msgId, int seq, const Answer& a) {
    ITeskSDKReceiver* r = nullptr;
    {
        // The lock covers the lookup only, so the receiver's callback runs without it and other
        // threads can go on recording calls.
        std::lock_guard<std::recursive_mutex> g(S().mu);
        auto it = S().receivers.find(receiver);
        if (it != S().receivers.end()) r = it->second;
    }
    if (!r) return;  // unregistered since: dropped, as the bridge drops it
    const size_t textLen = a.str.size() + 1;
    char* text = static_cast<char*>(std::malloc(textLen));
    std::memcpy(text, a.str.c_str(), textLen);
    char* data = nullptr;
    // Empty data reaches the receiver as a null pointer, not as an empty buffer.
    if (!a.data.empty()) {
        data = static_cast<char*>(std::malloc(a.data.size() + 1));
        std::memcpy(data, a.data.data(), a.data.size());
        // This closing NUL is not counted in g_delivering.size, but it ends any text read from the
        // data.
        data[a.data.size()] = 0;
    }
    MsgContent m{a.sender, msgId, a.param1, a.param2, a.param3, text, data, seq, nullptr};
    g_delivering = {data, a.data.size()};
    r->OnTeskSDKResult(&m);
    g_delivering = {nullptr, 0};
    // Overwritten before the free, so a receiver that kept the pointer does not find its old text
    // intact.
    std::memset(text, 0xDB, textLen);
    std::free(text);
    if (data) {
        std::memset(data, 0xDB, a.data.size() + 1);
        std::free(data);
    }
}

}  // namespace

// Answers only for a negative param1 and the very data being delivered. With the five bytes "ab",
// NUL, "cd", n is 2 and 3 < 5, so the result points at "cd"; with "ab", NUL alone, 3 < 3 fails and
// the result is null, as it is for data without a NUL. The pointer dies with the delivery.
const char* impl::DeliveredWords(const MsgContent* msg) {
    if (!msg || msg->param1 >= 0 || !msg->pData || msg->pData != g_delivering.data) return nullptr;
    const char* text = g_delivering.data;
    const size_t n = strnlen(text, g_delivering.size);
    return n + 1 < g_delivering.size ? text + n + 1 : nullptr;
}

// Answers already posted carry their own copy and still arrive after this.
void Reset() {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    S().calls.clear();
    S().scripts.clear();
    S().always.clear();
    S().returns.clear();
    S().attrs.clear();
    S().texts.clear();
    S().boundIds.clear();
    S().responders.clear();
    S().observer = nullptr;
}

std::vector<Call> Calls() {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    return S().calls;
}

std::vector<Call> CallsNamed(const std::string& name) {
    std::vector<Call> out;
    for (const Call& c : Calls())
        if (c.name == name) out.push_back(c);
    return out;
}

int Count(const std::string& name) { return (int)CallsNamed(name).size(); }

// Gives a default Call when none has that name.
Call Last(const std::string& name) {
    std::vector<Call> v = CallsNamed(name);
    return v.empty() ? Call() : v.back();
}

std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const Call& c : Calls()) out.push_back(c.name);
    return out;
}

void Script(int msgId, const Answer& a) {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    S().scripts[msgId].push_back(a);
}

void ScriptAlways(int msgId, const Answer& a) {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    S().always[msgId] = a;
}

void Deliver(int receiver, int msgId, int seq, const Answer& a) {
    // The lambda holds a copy of the answer, so the caller's may go away before the loop gets to
    // it.
    XMainLoop::Post([receiver, msgId, seq, a] { Run(receiver, msgId, seq, a); });
}

void Respond(int msgId, std::function<std::optional<Answer>(const Call&)> fn) {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    S().responders[msgId] = std::move(fn);
}

void SetReturn(const std::string& name, int value) {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    S().returns[name] = value;
}

void SetAttr(int attr, const std::string& bytes) {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    S().attrs[attr] = bytes;
}

namespace impl {
bool AttrBytes(int attr, std::string* out) {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    auto it = S().attrs.find(attr);
    if (it == S().attrs.end()) return false;
    // A null out just asks whether the attribute is set.
    if (out) *out = it->second;
    return true;
}
}  // namespace impl

void SetText(const std::string& name, const std::string& value) {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    S().texts[name] = value;
}

void SetObserver(std::function<void(const Call&)> fn) {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    S().observer = std::move(fn);
}

// The bound id replaces the one the entry point passed, in the recorded call as well as in the
// search for an answer.
void BindAnswerId(const std::string& name, int msgId) {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    S().boundIds[name] = msgId;
}

int Receivers() {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    return (int)S().receivers.size();
}

namespace impl {

namespace {
// The next scripted answer for msgId, if any (caller holds the lock).
bool TakeScript(int msgId, Answer& a) {
    // Queued answers go first, each used once. After two Script calls with x and y and a
    // ScriptAlways with z for the same id, successive calls get x, y, z, z.
    auto q = S().scripts.find(msgId);
    if (q != S().scripts.end() && !q->second.empty()) {
        a = q->second.front();
        q->second.pop_front();
        return true;
    }
    if (auto w = S().always.find(msgId); w != S().always.end()) {
        a = w->second;
        return true;
    }
    return false;
}
}  // namespace

int Record(Call c, int dflt) {
    std::function<void(const Call&)> observer;
    int ret = dflt;
    bool answer = false;
    Answer a;
    std::function<std::optional<Answer>(const Call&)> responder;
    {
        std::lock_guard<std::recursive_mutex> g(S().mu);
        auto b = S().boundIds.find(c.name);
        if (b != S().boundIds.end()) c.answerId = b->second;
        // Logged before the responder and observer run, so both find this call in Calls().
        S().calls.push_back(c);
        observer = S().observer;
        auto r = S().returns.find(c.name);
        if (r != S().returns.end()) ret = r->second;
        // An answer needs both a nonzero id and a positive receiver; otherwise scripts stay
        // unconsumed.
        if (c.answerId && c.receiver > 0) {
            if (auto rs = S().responders.find(c.answerId); rs != S().responders.end())
                responder = rs->second;
            else
                answer = TakeScript(c.answerId, a);
        }
    }
    if (responder) {
        // Outside the lock: a responder may write files or look at the calls.
        if (std::optional<Answer> r = responder(c)) {
            a = *r;
            answer = true;
        } else {
            // The responder declined, so the scripts get their turn; TakeScript needs the lock
            // taken again.
            std::lock_guard<std::recursive_mutex> g(S().mu);
            answer = TakeScript(c.answerId, a);
        }
    }
    // Runs before the answer is posted, and on a copy, so the observer may replace itself through
    // SetObserver.
    if (observer) observer(c);
    if (answer) Deliver(c.receiver, c.answerId, c.seq, a);
    return ret;
}

std::string Text(const std::string& name, const std::string& dflt) {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    auto it = S().texts.find(name);
    return it == S().texts.end() ? dflt : it->second;
}

void AddReceiver(int id, ITeskSDKReceiver* r) {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    // Registering an id again replaces its earlier receiver.
    S().receivers[id] = r;
}

void RemoveReceiver(int id) {
    std::lock_guard<std::recursive_mutex> g(S().mu);
    S().receivers.erase(id);
}

}  // namespace impl

}  // namespace capidouble
