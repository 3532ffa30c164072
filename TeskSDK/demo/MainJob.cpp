#include "MainJob.h"
#include "DemoSdk.h"
#include <stdlib.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "base/XMSG.h"
#include "base/XValues.h"
#include <cjson/cJSON.h>

namespace {

// The member `name` of a configuration answer, compact; empty when missing.
std::string Member(const std::string& answer, const char* name) {
    std::string r;
    cJSON* root = cJSON_Parse(answer.c_str());
    if (!root) return r;
    if (cJSON* item = cJSON_GetObjectItemCaseSensitive(root, name)) {
        if (char* t = cJSON_PrintUnformatted(item)) {
            r = t;
            cJSON_free(t);
        }
    }
    cJSON_Delete(root);
    return r;
}

// The text member `name` of a record; empty when it is none.
std::string Text(const std::string& record, const char* name) {
    std::string r;
    cJSON* root = cJSON_Parse(record.c_str());
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, name);
    if (cJSON_IsString(item) && item->valuestring) r = item->valuestring;
    cJSON_Delete(root);
    return r;
}

// The result of a PTZ answer that was not a success. The network layer's own codes say what
// happened on the way (no answer in time, not sent, not logged in, a reply it could not read);
// only the others are the device's refusal, said with its number.
constexpr int kTimedOut = 1, kNotSent = 2, kNotLoggedIn = 15, kUnreadableReply = 19;
std::string DeviceResultWords(int result) {
    switch (result) {
    case kUnreadableReply: return ErrorWords(EE_BAD_REPLY);
    case kTimedOut: return "not answered by the device in time (result 1)";
    case kNotSent: return "not sent: the link to the device failed (result 2)";
    case kNotLoggedIn: return "not sent: not logged in to the device (result 15)";
    default: return "refused by the device (result " + std::to_string(result) + ")";
    }
}

struct Answer {
    int id = 0, seq = 0, param1 = 0, param2 = 0, param3 = 0;
    std::string str;
    std::string data;
    std::string problem;  // the SDK's words naming what it refused
};

// The day-search record of the minute map (88 bytes): channel masks, file type, the day's
// begin and end, sync and stream masks.
struct MinuteMapQuery {
    int32_t highChannel = 0;
    int32_t lowChannel = 0;
    int32_t fileType = 0;
    SDK_SYSTEM_TIME begin{};
    SDK_SYSTEM_TIME end{};
    int32_t sync = 0;
    int32_t highStreamType = 0;
    int32_t lowStreamType = 0;
};
static_assert(sizeof(MinuteMapQuery) == 88, "minute-map query layout");

// Minutes with recordings in the first channel block of a minute-map answer (23172 bytes: a
// count, then 32 blocks of a channel word and 720 bytes, two minutes a byte).
int MinutesRecorded(const std::string& map) {
    int n = 0;
    for (size_t i = 8; i < 8 + 720 && i < map.size(); i++) n += ((uint8_t)map[i] & 0x0F ? 1 : 0) + ((uint8_t)map[i] >> 4 ? 1 : 0);
    return n;
}

// Receives every answer on the main loop (this thread) and keeps it for the step waiting.
class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        Answer a;
        a.id = m->id;
        a.seq = m->seq;
        a.param1 = m->param1;
        a.param2 = m->param2;
        a.param3 = m->param3;
        a.str = m->str ? m->str : "";
        // Text answers (configurations, SystemInfo) carry their bytes in an XData; the minute
        // map is binary.
        if (m->pMsg)
            if (auto* d = dynamic_cast<XData*>(m->pMsg->pObject))
                if (d->data && d->len > 0)
                    a.data.assign((const char*)d->data, m->id == 5102 ? (size_t)d->len : strnlen((const char*)d->data, d->len));
        if (const char* why = TESK_ReplyProblem(m)) a.problem = why;
        answers.push_back(a);
    }
    std::deque<Answer> answers;
};

class Job {
public:
    Job(const MainJobOptions& o, FILE* f) : opt(o), out(f) {}

    // Waits for the answer of (id, seq), running the main loop. False on time-out.
    bool Wait(int id, int seq, Answer* got) {
        // PTZ answers come as the network layer's reply, to the receiver id.
        if (id == 5105) id = 11017, seq = receiver;
        const int waitSec = id == 5101 ? opt.searchWaitSec : opt.answerWaitSec;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(waitSec);
        for (;;) {
            for (auto it = recv.answers.begin(); it != recv.answers.end(); ++it) {
                if (it->id == id && it->seq == seq) {
                    *got = *it;
                    recv.answers.erase(it);
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() >= end) return false;
            XMainLoop::WaitAndRun(50);
        }
    }

    // Posts with post(seq), waits, prints "name: result". True when answered with param1 >= 0;
    // a PTZ answer (the network layer's reply) carries the device's result, where only 0 is a
    // success and any other number a refusal or a reply that could not be read.
    template <class F>
    bool Step(const char* name, int id, F&& post, Answer* got = nullptr) {
        const int seq = ++lastSeq;
        Answer a;
        const int r = post(seq);
        if (r != 0) {
            std::fprintf(out, "%s: not sent (%d)\n", name, r);
            return false;
        }
        if (!Wait(id, seq, &a)) {
            std::fprintf(out, "%s: no answer within %d s\n", name, id == 5101 ? opt.searchWaitSec : opt.answerWaitSec);
            std::fflush(out);
            return false;
        }
        const bool deviceResult = id == 5105;
        const bool ok = deviceResult ? a.param1 == 0 : a.param1 >= 0;
        if (ok)
            std::fprintf(out, "%s: ok (%d)\n", name, a.param1);
        else if (a.param1 < 0 && !a.problem.empty())
            std::fprintf(out, "%s: %s (%s)\n", name, ErrorWords(a.param1).c_str(), a.problem.c_str());
        else if (a.param1 < 0)
            std::fprintf(out, "%s: %s\n", name, ErrorWords(a.param1).c_str());
        else
            std::fprintf(out, "%s: %s\n", name, DeviceResultWords(a.param1).c_str());
        std::fflush(out);
        if (got) *got = a;
        return ok;
    }

    int Run() {
        if (!sdk.Start("tesk_mainjob", &recv)) {
            std::fprintf(out, "cannot make a working folder\n");
            return 1;
        }

        const std::string devId = opt.host + ":" + std::to_string(opt.port);
        bool ok = true;
        SDBDeviceInfo rec = DemoDeviceRecord(opt);
        ok &= Step("add device " + devId, 5004, [&](int s) { return TESK_SysAdd_Device(receiver, &rec, "", "", s); });
        ok &= Step("local login", 5000, [&](int s) { return TESK_SysLoginGetDevList(receiver, "", "", s); });

        Answer a;
        const int timeoutMs = opt.requestTimeoutMs;
        if (Step("SystemInfo", 5128,
                 [&](int s) { return TESK_DevGetConfigJson(receiver, devId.c_str(), "SystemInfo", 4096, -1, timeoutMs, s); },
                 &a))
            std::fprintf(out, "SystemInfo %s\n", Member(a.data, "SystemInfo").c_str());
        else
            ok = false;

        // PTZ: tilt up, then stop.
        ok &= Step("PTZ move", 5105, [&](int s) { return TESK_DevPTZControl(receiver, devId.c_str(), 0, 0, 0, 4, s); });
        ok &= Step("PTZ stop", 5105, [&](int s) { return TESK_DevPTZControl(receiver, devId.c_str(), 0, 0, 1, 4, s); });

        // One configuration read and written back unchanged. Only a read the SDK took as whole
        // (its answer carried the record, of the kinds and in the ranges devices send) is
        // written back; any other answer is an error and nothing goes back to the device.
        if (Step("read General.General", 5128,
                 [&](int s) {
                     return TESK_DevGetConfigJson(receiver, devId.c_str(), "General.General", 4096, -1, timeoutMs, s);
                 },
                 &a)) {
            const std::string json = Member(a.data, "General.General");
            std::fprintf(out, "General.General %s\n", json.c_str());
            // The device's name as it names itself (read as UTF-8, or as GB 18030 from an older device).
            const std::string name = Text(json, "MachineName");
            if (!name.empty()) std::fprintf(out, "device name: %s\n", name.c_str());
            if (!json.empty()) {
                ok &= Step("write General.General", 5129, [&](int s) {
                    return TESK_DevSetConfigJson(receiver, devId.c_str(), "General.General", json.c_str(),
                                                 (int)json.size(), -1, timeoutMs, s);
                });
            } else {
                std::fprintf(out, "write General.General: not sent, the read brought no record\n");
                ok = false;
            }
        } else {
            ok = false;
        }

        // The encode settings of every channel, as one list the device answers for the whole
        // device: a list short of the channels, or with a channel of nothing, is an error.
        if (Step("channel list Simplify.Encode", 5128,
                 [&](int s) {
                     return TESK_DevGetConfigJson(receiver, devId.c_str(), "Simplify.Encode", 8192, -1, timeoutMs, s);
                 },
                 &a)) {
            cJSON* root = cJSON_Parse(a.data.c_str());
            const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "Simplify.Encode");
            std::fprintf(out, "Simplify.Encode: %d channels\n", cJSON_IsArray(list) ? cJSON_GetArraySize(list) : 0);
            cJSON_Delete(root);
        } else {
            ok = false;
        }

        // Recordings of today on channel 0.
        H264_DVR_FINDINFO q;
        std::memset(&q, 0, sizeof(q));
        const time_t now = time(nullptr);
        struct tm lt;
        localtime_r(&now, &lt);
        q.nChannelN0 = 0;
        q.startTime = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 0, 0};
        q.endTime = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 23, 59, 59};
        // A search that fails is an error, never a day without recordings.
        ok &= Step("record search", 5101,
                   [&](int s) { return TESK_DevFindFileByTime(receiver, devId.c_str(), &q, 64, opt.searchTimeoutMs, s); },
                   &a);

        // The day's minute map of channel 0.
        MinuteMapQuery m;
        m.lowChannel = 1;
        m.begin = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 0, 0, 0, 0};
        m.end = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 23, 59, 59, 0};
        if (Step("minute map", 5102, [&](int s) { return TESK_DevFindFile(receiver, devId.c_str(), &m, timeoutMs, s); },
                 &a))
            std::fprintf(out, "minute map: %d minutes with recordings\n", MinutesRecorded(a.data));
        else
            ok = false;

        sdk.Stop();
        return ok ? 0 : 1;
    }

private:
    template <class F>
    bool Step(const std::string& name, int id, F&& post, Answer* got = nullptr) {
        return Step(name.c_str(), id, post, got);
    }

    MainJobOptions opt;
    FILE* out;
    Receiver recv;
    DemoSdk sdk;
    int& receiver = sdk.receiver;
    int lastSeq = 0;
};

} // namespace

int RunMainJob(const MainJobOptions& opt, FILE* out) {
    Job job(opt, out);
    return job.Run();
}
