// Every reply fault of the simulated device on every kind of request, through the C API and
// through the tour, with the device writing its numbers in each form devices use (as it keeps
// them, JSON numbers, decimal texts, "0x" texts, a seeded mix), in each other spelling the
// readers take ("+25", " 25", "25 ", "25ab", "0X19", false and true) and with its answers in
// GB 18030: each answer is an error with words (never "ok", never a day without recordings), an
// answer without a fault is read in every form, and nothing read from a spoiled answer is
// written back (the device stores every write it is sent, so the store shows what the client
// wrote); what goes back to a device that writes GB 18030 goes in GB 18030.
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include "DemoSdk.h"
#include "OutsideClientFixture.h"
#include "TeskSDK/TeskErrorText.h"
#include "TourFixture.h"
#include <cjson/cJSON.h>

namespace {

using F = simdevice::Fault;
using K = simdevice::ReplyKind;
using outsideclient::Got;

// The requests, by where their answers carry values.
enum Col { Read, SystemInfo, ChannelList, Write, Ptz, FileQuery, MinuteMap, kCols };
struct Column {
    const char* what;
    K kind;
    const char* name;
    const char* tourStep;  // the tour's line, null where the tour makes no such request
};
const Column kColumns[kCols] = {
    {"read", K::ConfigRead, "General.General", "read General.General"},
    {"SystemInfo", K::ConfigRead, "SystemInfo", "SystemInfo"},
    {"per-channel list", K::ConfigRead, "Simplify.Encode", "channel list Simplify.Encode"},
    {"write", K::ConfigWrite, "General.General", "write General.General"},
    {"PTZ", K::Ptz, "", "PTZ move"},
    {"file query", K::FileQuery, "", "record search"},
    {"minute map", K::MinuteMap, "", "minute map"},
};

// What each request gets: the C API's code (for PTZ the network layer's result: 19 a reply it
// could not read, 1 no answer in time, 17 the device's refusal). kOk: the fault has nothing to
// spoil there (no list to cut) and the request succeeds.
constexpr int kOk = INT_MIN;
// Bad reply, no values, bad values, no answer in time, the device's refusal ("Ret" 106), the
// link lost with the request: receiving failed; when the request went out after the close
// (a race of the close with the next request), sending failed on the closed link, or the
// device offline while the session logs in again.
constexpr int B = EE_BAD_REPLY, N = EE_NO_VALUES, V = EE_BAD_VALUES, T = -10005, R = -11301, L = -99988;
const int kLostToo[] = {-99987, -400008};
// The same for PTZ: the network layer's no answer (1), not sent (2), not logged in (15).
const int kPtzLostToo[] = {2, 15};
bool Is(int got, int want, F fault) {
    if (got == want) return true;
    if (fault != F::Cut) return false;
    for (int c : want == L ? std::vector<int>(std::begin(kLostToo), std::end(kLostToo))
                           : std::vector<int>(std::begin(kPtzLostToo), std::end(kPtzLostToo)))
        if (got == c) return true;
    return false;
}
struct Row {
    simdevice::ReplyFault fault;
    int code[kCols];
};
const Row kRows[] = {
    //                                  read  SysInfo list  write  PTZ  files  map
    {{F::Off},                         {kOk,  kOk,    kOk,  kOk,   kOk, kOk,   kOk}},
    {{F::NotJson},                     {B,    B,      B,    B,     19,  B,     B}},
    {{F::Missing},                     {N,    N,      N,    B,     19,  N,     B}},
    {{F::Null},                        {N,    N,      N,    B,     19,  N,     B}},
    {{F::EmptyObject},                 {N,    N,      N,    B,     19,  N,     B}},
    {{F::EmptyList},                   {N,    N,      N,    B,     19,  N,     B}},
    {{F::EmptyString},                 {N,    N,      N,    B,     19,  N,     B}},
    {{F::WrongType},                   {V,    V,      V,    B,     19,  V,     B}},
    {{F::OutOfRange},                  {V,    V,      V,    B,     19,  V,     B}},
    {{F::NaN},                         {B,    B,      B,    B,     19,  B,     B}},
    {{F::ShortList},                   {kOk,  kOk,    N,    kOk,   kOk, kOk,   B}},
    {{F::Refused, 106},                {R,    R,      R,    R,     17,  R,     R}},
    {{F::Slow, 0, 60000},              {T,    T,      T,    T,     1,   T,     T}},
    {{F::Cut},                         {L,    L,      L,    L,     1,   L,     L}},
};

// How the device writes its numbers: the form, another spelling of every number, its texts in
// GB 18030 (with its name in Chinese).
struct Form {
    simdevice::NumberForm form;
    uint32_t seed;
    std::vector<simdevice::SpellingRule> spellings{};
    bool gb18030 = false;
};
using Sp = simdevice::Spelling;
const Form kForms[] = {{simdevice::NumberForm::AsKept, 1}, {simdevice::NumberForm::Number, 1},
                       {simdevice::NumberForm::Decimal, 1}, {simdevice::NumberForm::Hex, 1},
                       {simdevice::NumberForm::Mix, 7},
                       {simdevice::NumberForm::Number, 1, {{Sp::Plus}}}, {simdevice::NumberForm::Number, 1, {{Sp::BlankBefore}}},
                       {simdevice::NumberForm::Number, 1, {{Sp::BlankAfter}}}, {simdevice::NumberForm::Number, 1, {{Sp::Tail}}},
                       {simdevice::NumberForm::Hex, 1, {{Sp::UpperHex}}}, {simdevice::NumberForm::Number, 1, {{Sp::Boolean}}},
                       {simdevice::NumberForm::AsKept, 1, {}, true}};
// The device's own name in Chinese ("监控一号"), which GB 18030 writes in other bytes than UTF-8.
const char kChineseName[] = "\xe7\x9b\x91\xe6\x8e\xa7\xe4\xb8\x80\xe5\x8f\xb7";
std::string FormName(const Form& f) {
    std::string n = std::string(simdevice::NumberFormName(f.form)) + (f.form == simdevice::NumberForm::Mix ? ":" + std::to_string(f.seed) : "");
    for (const simdevice::SpellingRule& r : f.spellings) n += std::string(" spelled ") + simdevice::SpellingName(r.spelling);
    if (f.gb18030) n += " gb18030";
    return n;
}

std::string Cell(const Row& r, int col) { return std::string(simdevice::FaultName(r.fault.kind)) + " / " + kColumns[col].what; }

// Every rule of a row on the device, for the columns chosen, and the form of its numbers.
void SetFaults(simdevice::Behaviour& b, const Row& r, const std::vector<int>& cols, const Form& form) {
    b.replyFaults.clear();
    for (int c : cols) b.SetReplyFault(kColumns[c].kind, kColumns[c].name, r.fault);
    b.numberForm = form.form;
    b.numberSeed = form.seed;
    b.spellings = form.spellings;
    b.gb18030 = form.gb18030;
}

// Whether bytes are UTF-8 (a text the device wrote in GB 18030 with Chinese in it is not).
bool Utf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = (unsigned char)s[i];
        const int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0 || i + (size_t)more >= s.size() + (more ? 0 : 1)) return false;
        for (int k = 1; k <= more; ++k)
            if (((unsigned char)s[i + (size_t)k] & 0xC0) != 0x80) return false;
        i += (size_t)more + 1;
    }
    return true;
}

// The member `name` of an answer's text, compact; empty when there is none.
std::string Member(const std::string& answer, const char* name) {
    cJSON* root = cJSON_Parse(answer.c_str());
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(root, name);
    char* t = v ? cJSON_PrintUnformatted(v) : nullptr;
    std::string r = t ? t : "";
    cJSON_free(t);
    cJSON_Delete(root);
    return r;
}

// A record's values with every number a JSON number: the same values in whatever form the
// device wrote them. Empty for a text that is no JSON.
std::string Values(const std::string& record) {
    cJSON* v = cJSON_Parse(record.c_str());
    if (!v) return "";
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "Name", "General.General");
    cJSON_AddItemToObject(o, "General.General", v);
    simdevice::WriteNumbers(o, simdevice::NumberForm::Number, 1);
    // Switches as the numbers they are (a device spelling its 0 as false).
    std::function<void(cJSON*)> bools = [&](cJSON* n) {
        for (cJSON* e = n ? n->child : nullptr; e; e = e->next) {
            if (cJSON_IsBool(e)) {
                const bool on = cJSON_IsTrue(e);
                e->type = cJSON_Number;
                e->valueint = on ? 1 : 0;
                e->valuedouble = on ? 1 : 0;
            }
            bools(e);
        }
    };
    bools(o);
    const std::string r = [&] {
        char* t = cJSON_PrintUnformatted(cJSON_GetObjectItemCaseSensitive(o, "General.General"));
        std::string x = t ? t : "";
        cJSON_free(t);
        return x;
    }();
    cJSON_Delete(o);
    return r;
}

// Today from 0:00 to 23:59:59 (the simulated device records today from 10:00).
struct Day {
    H264_DVR_FINDINFO files{};
    std::vector<uint8_t> map = std::vector<uint8_t>(88, 0);
    Day() {
        const time_t now = time(nullptr);
        struct tm lt;
        localtime_r(&now, &lt);
        files.startTime = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 0, 0};
        files.endTime = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 23, 59, 59};
        const int32_t v[22] = {0, 1, 0, lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 0, 0, 0, 0,
                               lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 23, 59, 59, 0, 0, 0, 0};
        std::memcpy(map.data(), v, sizeof v);
    }
};

class ReplyFaultTable : public outsideclient::OutsideClientTest, public ::testing::WithParamInterface<Form> {};

// The C API in virtual time: a slow answer is waited for by jumping the session's clock past
// its command time-out. The write sends back the record the read brought when the SDK took the
// read, else the device's own record unchanged: a spoiled read taken as a read would reach the
// device's store, and so would a write the SDK changed on its way.
TEST_P(ReplyFaultTable, ThroughTheCApi) {
    const Form form = GetParam();
    const Day day;
    int seq = 100;
    for (const Row& r : kRows) {
        SCOPED_TRACE("numbers " + FormName(form));
        StartDevice("pw", [&](simdevice::Behaviour& b) { SetFaults(b, r, {Read, SystemInfo, ChannelList, Write, Ptz, FileQuery, MinuteMap}, form); },
                    2);
        if (form.gb18030) simdevice::NameDevice(*device, kChineseName);
        const std::string stored = device->GetConfig("General.General");
        std::string readBack;
        for (int col = 0; col < kCols; col++) {
            SCOPED_TRACE(Cell(r, col));
            const int want = r.code[col];
            const int s = ++seq;
            const int asked = device->GetCounters().faultsServed;
            const std::string written = readBack.empty() ? stored : readBack;
            int posted = -1, id = 0, key = s;
            switch (col) {
            case Read:
            case SystemInfo:
            case ChannelList:
                posted = TESK_DevGetConfigJson(receiver, devId.c_str(), kColumns[col].name, 0, -1, 4000, s);
                id = 5128;
                break;
            case Write:
                posted = TESK_DevSetConfigJson(receiver, devId.c_str(), "General.General", written.c_str(), (int)written.size(),
                                               -1, 4000, s);
                id = 5129;
                break;
            case Ptz:
                posted = TESK_DevPTZControl(receiver, devId.c_str(), 0, 0, 0, 4, s);
                id = 11017, key = receiver;  // the network layer's reply, to the receiver id
                {
                    std::lock_guard<std::mutex> g(recv.mu);
                    recv.got.clear();
                }
                break;
            case FileQuery:
                posted = TESK_DevFindFileByTime(receiver, devId.c_str(), &day.files, 64, 4000, s);
                id = 5101;
                break;
            case MinuteMap:
                posted = TESK_DevFindFile(receiver, devId.c_str(), day.map.data(), 4000, s);
                id = 5102;
                break;
            }
            ASSERT_EQ(posted, 0);
            if (r.fault.kind == F::Slow && want != kOk) {
                // The request reaches the device, which holds its answer; the session gives up.
                ASSERT_TRUE(PumpUntil([&] { return device->GetCounters().faultsServed > asked; }));
                JumpClock(20000);
            }
            const Got a = AnswerOf(id, key);
            if (col == Read && a.param1 >= 0) readBack = Member(a.data, "General.General");
            if (want == kOk) {
                EXPECT_GE(a.param1, 0);
                if (col == Ptz) EXPECT_EQ(a.param1, 0);
                if (r.fault.kind != F::Off) continue;
                // Without a fault every answer is read, in whatever form the device writes.
                if (col == Read) EXPECT_EQ(Values(readBack), Values(stored)) << a.data;
                if (col == SystemInfo) EXPECT_NE(Member(a.data, "SystemInfo").find("0123456789abcdef"), std::string::npos) << a.data;
                if (col == ChannelList) EXPECT_NE(Member(a.data, "Simplify.Encode"), "") << a.data;
                if (col == FileQuery) EXPECT_EQ(a.param1, 3) << "the day's three recordings";
                if (col == Read && form.gb18030) EXPECT_NE(readBack.find(kChineseName), std::string::npos) << a.data;
                if (col == Write && form.gb18030) {
                    // Written back as the device writes: in GB 18030.
                    const std::vector<simdevice::ReceivedPacket> w = device->Received(1040);
                    ASSERT_FALSE(w.empty());
                    EXPECT_FALSE(Utf8(w.back().body)) << "a write in UTF-8 to a device that writes GB 18030";
                }
                continue;
            }
            if (col == Ptz) {
                EXPECT_TRUE(Is(a.param1, want, r.fault.kind)) << a.param1 << ", not " << want << " (never ok)";
                continue;
            }
            EXPECT_LT(a.param1, 0) << "never ok, never an empty day";
            EXPECT_TRUE(Is(a.param1, want, r.fault.kind)) << a.param1 << ", not " << want;
            EXPECT_NE(TESK_ErrorText(a.param1, "en"), nullptr) << a.param1 << " has words";
            EXPECT_NE(TESK_ErrorText(a.param1, "zh"), nullptr) << a.param1 << " has words";
        }
        // Nothing read from a spoiled answer reached the device's store (it keeps what it is sent).
        EXPECT_EQ(Values(device->GetConfig("General.General")), Values(stored)) << simdevice::FaultName(r.fault.kind);
        EXPECT_FALSE(Values(stored).empty());
    }
}

// A form's name as a test name (no ':').
std::string FormTestName(const ::testing::TestParamInfo<Form>& i) {
    std::string n = FormName(i.param);
    for (char& c : n)
        if (!std::isalnum((unsigned char)c)) c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Forms, ReplyFaultTable, ::testing::ValuesIn(kForms),
                         FormTestName);

// PTZ words as the tour says them.
std::string TourPtzWords(int result) {
    if (result == 19) return ErrorWords(EE_BAD_REPLY);
    return "(result " + std::to_string(result) + ")";
}

// The tour against a device that spoils the answers of one row: once with every request but
// the read spoiled (the read before the write is good, so the write goes out and meets its
// fault; a cut link goes in a run of its own, as an earlier cut can fail the read), once with
// the read spoiled (nothing may be written back). Each spoiled step's line is an error in
// words, none says "ok", and the tour ends 1; without a fault every step is ok in every form.
class ReplyFaultTableTour : public ::testing::TestWithParam<Form> {};

// How long the session and the tour wait for answers in a tour against a device that spoils
// the answers of `fault` (every tour of this file goes through here). The session's command
// time-out runs on the real clock: where the device answers everything it only bounds an answer
// on its way, so it is a generous deadline, or a starved machine turns a spoiled answer into
// "no answer in time". Where the device holds answers (the slow row) it is what they overrun:
// short, and scaled too. The tour waits for each answer past the session's time-out, so every
// step ends with the session's verdict, and a held answer is held past the tour's wait, so none
// comes within the run.
struct TourWaits {
    int commandMs;
    int answerWaitSec;
    int holdMs;
};
TourWaits WaitsFor(F fault) {
    TourWaits w;
    w.commandMs = fault == F::Slow ? xs::DeadlineMs(250) : xs::DeadlineMs(8000);
    w.answerWaitSec = (w.commandMs + xs::DeadlineMs(10000)) / 1000;
    w.holdMs = (w.answerWaitSec + 1) * 1000;
    return w;
}
void UseWaits(const TourWaits& w, MainJobOptions& opt) {
    CDeviceSettings::Instance().Set("CommandTimeoutMs", std::to_string(w.commandMs).c_str());
    opt.requestTimeoutMs = w.commandMs;
    opt.searchTimeoutMs = w.commandMs;
    opt.answerWaitSec = w.answerWaitSec;
    opt.searchWaitSec = w.answerWaitSec;
}

TEST_P(ReplyFaultTableTour, ThroughTheTour) {
    const Form form = GetParam();
    for (const Row& r : kRows) {
        SCOPED_TRACE("numbers " + FormName(form));
        const TourWaits waits = WaitsFor(r.fault.kind);
        Row row = r;
        if (row.fault.kind == F::Slow) row.fault.ms = std::max(row.fault.ms, waits.holdMs);
        const std::vector<std::vector<int>> runs =
            r.fault.kind == F::Off   ? std::vector<std::vector<int>>{{Read, SystemInfo, ChannelList, Ptz, Write, FileQuery, MinuteMap}}
            : r.fault.kind == F::Cut ? std::vector<std::vector<int>>{{SystemInfo, ChannelList, Ptz, FileQuery, MinuteMap}, {Write}, {Read}}
                                     : std::vector<std::vector<int>>{{SystemInfo, ChannelList, Ptz, Write, FileQuery, MinuteMap}, {Read}};
        for (const std::vector<int>& cols : runs) {
            const bool readSpoiled = cols.front() == Read && r.fault.kind != F::Off;
            simdevice::Options o = tour::TourDevice();
            o.channels = 2;
            simdevice::SimDevice dev(o);
            ASSERT_EQ(dev.Start(), 0);
            dev.UpdateBehaviour([&](simdevice::Behaviour& b) { SetFaults(b, row, cols, form); });
            if (form.gb18030) simdevice::NameDevice(dev, kChineseName);
            const std::string stored = dev.GetConfig("General.General");
            int result = -1;
            const std::string out = tour::RunAgainst(dev, "pw", &result, [&](MainJobOptions& opt) { UseWaits(waits, opt); });
            const size_t writes = dev.Received(1040).size();
            dev.Stop();
            for (int col : cols) {
                const char* step = kColumns[col].tourStep;
                if (!step) continue;
                SCOPED_TRACE(Cell(r, col) + (readSpoiled ? " (read spoiled)" : ""));
                const int want = r.code[col];
                if (want == kOk) {
                    EXPECT_NE(out.find(std::string(step) + ": ok"), std::string::npos) << out;
                    continue;
                }
                EXPECT_EQ(out.find(std::string(step) + ": ok"), std::string::npos) << out;
                const size_t at = out.find(std::string(step) + ": ");
                ASSERT_NE(at, std::string::npos) << out;
                const std::string line = out.substr(at, out.find('\n', at) - at);
                bool said = line.find(col == Ptz ? TourPtzWords(want) : ErrorWords(want)) != std::string::npos;
                if (r.fault.kind == F::Cut) {
                    // A cut link met before the PTZ request went out is said as the SDK's own loss.
                    for (int c : kLostToo) said |= line.find(ErrorWords(c)) != std::string::npos;
                    for (int c : kPtzLostToo) said |= col == Ptz && line.find(TourPtzWords(c)) != std::string::npos;
                }
                EXPECT_TRUE(said) << line << "\n" << out;
                EXPECT_EQ(line.find("unknown error"), std::string::npos) << line;
            }
            if (r.fault.kind == F::Off) {
                EXPECT_NE(out.find("Simplify.Encode: 2 channels"), std::string::npos) << out;
                EXPECT_NE(out.find("record search: ok (3)"), std::string::npos) << out;
                if (form.gb18030) {
                    // The name read and shown; written back as the device writes.
                    EXPECT_NE(out.find(std::string("device name: ") + kChineseName), std::string::npos) << out;
                    const std::vector<simdevice::ReceivedPacket> w = dev.Received(1040);
                    ASSERT_FALSE(w.empty()) << out;
                    EXPECT_FALSE(Utf8(w.back().body)) << out;
                }
            }
            const bool anyError = std::any_of(cols.begin(), cols.end(), [&](int c) { return r.code[c] != kOk; });
            EXPECT_EQ(result, anyError ? 1 : 0) << out;
            if (readSpoiled && r.code[Read] != kOk) {
                EXPECT_EQ(writes, 0u) << "nothing read from a spoiled answer is written back\n" << out;
                EXPECT_EQ(out.find("write General.General"), std::string::npos) << out;
            }
            // The device keeps every write it is sent: the record read went back with its values.
            EXPECT_EQ(Values(dev.GetConfig("General.General")), Values(stored)) << out;
        }
    }
    CDeviceSettings::Instance().ResetDefaults();
}

INSTANTIATE_TEST_SUITE_P(Forms, ReplyFaultTableTour, ::testing::ValuesIn(kForms),
                         FormTestName);

// General's AutoLogout in each spelling a device may write it in ("+25", " 25", "25 ", "25ab",
// "0X00000019", true): the tour reads it and writes the record back as the device holds it. Given
// twice (a value the device does not hold first), it is refused with words naming the member and
// nothing is written back.
TEST(ReplyFaultTableTour, GeneralsAutoLogoutInEverySpelling) {
    struct Case {
        Sp spelling;
        int held;  // what the device holds
        const char* shown;  // the member as the device wrote it
    };
    const Case cases[] = {{Sp::Plus, 25, "\"+25\""},       {Sp::BlankBefore, 25, "\" 25\""}, {Sp::BlankAfter, 25, "\"25 \""},
                          {Sp::Tail, 12, "\"12ab\""},      {Sp::UpperHex, 25, "\"0X00000019\""}, {Sp::Boolean, 1, "true"},
                          {Sp::Twice, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(simdevice::SpellingName(c.spelling));
        simdevice::SimDevice dev(tour::TourDevice());
        ASSERT_EQ(dev.Start(), 0);
        dev.SetConfig("General.General", "{\"AutoLogout\":" + std::to_string(c.held) +
                                             ",\"LocalNo\":0,\"MachineName\":\"SimDevice\",\"OverWrite\":\"OverWrite\"}");
        dev.UpdateBehaviour([&](simdevice::Behaviour& b) { b.spellings = {{c.spelling, "General.General", "AutoLogout"}}; });
        const std::string stored = dev.GetConfig("General.General");
        int result = -1;
        const std::string out = tour::RunAgainst(dev, "pw", &result, [](MainJobOptions& opt) { UseWaits(WaitsFor(F::Off), opt); });
        const std::vector<simdevice::ReceivedPacket> writes = dev.Received(1040);
        const std::string after = dev.GetConfig("General.General");
        dev.Stop();
        if (c.shown) {
            EXPECT_NE(out.find("read General.General: ok"), std::string::npos) << out;
            EXPECT_NE(out.find(std::string("\"AutoLogout\":") + c.shown), std::string::npos) << out;
            EXPECT_NE(out.find("write General.General: ok"), std::string::npos) << out;
            EXPECT_EQ(result, 0) << out;
            // Back as the device wrote it, so it holds what it held.
            ASSERT_FALSE(writes.empty());
            EXPECT_NE(Member(writes.back().body, "General.General").find(std::string("\"AutoLogout\":") + c.shown), std::string::npos)
                << writes.back().body;
            EXPECT_EQ(Values(after), Values(stored));
        } else {
            EXPECT_NE(out.find("read General.General: " + ErrorWords(EE_BAD_VALUES) + " (General.General/AutoLogout: given twice)"),
                      std::string::npos)
                << out;
            EXPECT_EQ(writes.size(), 0u) << "no value the device does not hold goes back\n" << out;
            EXPECT_EQ(result, 1) << out;
            EXPECT_EQ(after, stored);
        }
    }
    CDeviceSettings::Instance().ResetDefaults();
}

} // namespace
