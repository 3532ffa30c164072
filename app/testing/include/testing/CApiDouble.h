#pragma once
// The recording test double of the SDK's public C API. Screen tests link the library
// `tesk_capi_double` instead of `teskapi`: every TESK_*, MC_* and CM_* entry point is
// recorded (name and arguments as texts) and returns at once; answers are scripted by
// message id and delivered like the SDK delivers them: through the main run loop, on the
// thread that pumps it (the GUI thread), to the receiver id of the request, with the
// request's sequence. The answer's text and data live only during the result call: they
// are overwritten and freed right after it, so a screen that keeps the pointer fails
// under the sanitizer.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace capidouble {

struct Call {
    std::string name;               // "TESK_SysLoginGetDevList"
    std::vector<std::string> args;  // every argument as text; null texts as "(null)"
    int receiver = 0;               // receiver id of the request (0: none)
    int seq = 0;                    // sequence of the request
    int answerId = 0;               // message id the SDK answers it with (0: none)
    std::string arg(size_t i) const { return i < args.size() ? args[i] : std::string(); }
};

struct Answer {
    int param1 = 0;
    int param2 = 0;
    int param3 = 0;
    std::string str{};
    std::string data{};  // bytes handed as the record's data pointer (null when empty)
    int sender = -1;
};

// Everything below may be called from any thread; answers run on the main run loop.
void Reset();  // forgets calls, scripts, return values and the observer; receivers stay

std::vector<Call> Calls();
std::vector<Call> CallsNamed(const std::string& name);
int Count(const std::string& name);
// The last call of that name (an empty call when there was none).
Call Last(const std::string& name);
// The names of the calls in order, e.g. to compare a start-up sequence.
std::vector<std::string> Names();

// The next request answered with msgId gets this answer (first in, first out); without a
// script a request gets no answer, as a request to a silent server.
void Script(int msgId, const Answer& a);
// Every request answered with msgId gets this answer until Reset.
void ScriptAlways(int msgId, const Answer& a);
// An answer now (through the main loop) to receiver, as if the SDK sent it unasked.
void Deliver(int receiver, int msgId, int seq, const Answer& a);
// Answers computed from the request: every request answered with msgId goes to fn first;
// an answer it returns is delivered (before scripts are looked at), none lets scripts
// answer. fn runs on the calling thread. Cleared by Reset.
void Respond(int msgId, std::function<std::optional<Answer>(const Call&)> fn);
// What entry point name returns at once (default: 0, or the value the SDK documents).
void SetReturn(const std::string& name, int value);
// TESK_GetAttr of attr (on any handle) copies these bytes out and answers 0; without them it
// reads nothing and answers -1.
void SetAttr(int attr, const std::string& bytes);
// Texts returned by the CM_ text getters and TESK_TS for unknown keys.
void SetText(const std::string& name, const std::string& value);
// Called (on the calling thread) after each recorded call.
void SetObserver(std::function<void(const Call&)> fn);
// Message id entry point name is answered with; a test may add ids the table lacks.
void BindAnswerId(const std::string& name, int msgId);

// Number of registered receivers (to check screens unregister when they go).
int Receivers();

}  // namespace capidouble
