// The cloud day reader and recording source end to end against the simulated cloud, with a
// stand-in decoder as the source's parent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <mutex>

#include "ZQAccountAPI/CCSSDateFile.h"
#include "ZQAccountAPI/CMyCloudMediaFile.h"
#include "ZQAccountAPI/CNetDirectory.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XConnectsUnderWay.h"
#include "base/XTestDriver.h"
#include "base/XValues.h"
#include "cloud_wait.h"
#include "sim_env.h"

namespace {
// Plays one stored cloud day through CMyCloudMediaFile into FakeDecoder, and drives the day reader
// CCSSDateFile directly. SetUp signs in, starts the runtime on a manual clock and has
// CNetDirectory learn the sections of the day; this has to come first, since opening is checked
// against the device and day the directory holds. Tests post messages to the source, and its
// blocks, flow questions and answers collect in FakeDecoder under its lock. Pump moves both sides
// along until a condition on those records holds.
const char* kDev2 = "1111222233334444";

// Local midnight of 22 May 2017: tm_mon counts from 0, and tm_isdst -1 lets mktime work out
// daylight saving. The result matches the stored day "2017-05-22".
int64_t Midnight22() {
    struct tm t {};
    t.tm_year = 2017 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 22;
    t.tm_isdst = -1;
    return (int64_t)mktime(&t);
}

// Objects differ in text and in length, so a lost, repeated or swapped one shows in the joined
// data. Object 0 is "object-0" and 50 times 'a', 58 bytes; object 1 has 59.
std::string ObjBytes(int i) { return "object-" + std::to_string(i) + std::string(50 + i, (char)('a' + i)); }

// The whole day as the simulated cloud holds it.
std::string DayBytes() {
    // Twelve objects of the first section followed by the single one of the second, in order of
    // time.
    std::string all;
    for (int i = 0; i < 13; i++) all += ObjBytes(i);
    return all;
}

// The static makes the stored day go in once per process, however many tests call this. A storage
// address or object store that is already set up is used as it is, not replaced.
void Storage2() {
    static bool done = [] {
        if (CCloudSettings::Instance().Get("Server.CSS_SERVER").empty())
            CCloudSettings::Instance().Set("Server.CSS_SERVER", "127.0.0.1:" + std::to_string(Sim().AddListener("css")));
        if (Sim().ObjectStorePort() == 0) Sim().AddListener("kss");
        cloudsim::StoredSegment s1{"1", "09-00-00", "09-12-00", {}};
        for (int i = 0; i < 12; i++) {
            char name[16];
            // One object a minute, from 09-00-00 to 09-11-00.
            std::snprintf(name, sizeof name, "09-%02d-00", i);
            s1.objects.emplace_back(name, ObjBytes(i));
        }
        // Nothing is stored between 09:12 and 10:00, so playing the whole day has to cross a gap
        // between sections.
        cloudsim::StoredSegment s2{"2", "10-00-00", "10-01-00", {{"10-00-00", ObjBytes(12)}}};
        Sim().AddStoredSegment(kDev2, "ch01mainNormal", "n", "2017-05-22", s1);
        Sim().AddStoredSegment(kDev2, "ch01mainNormal", "n", "2017-05-22", s2);
        return true;
    }();
    (void)done;
}

// Stands in for the decoder: keeps the blocks, answers flow questions when told to.
class FakeDecoder : public XBASIC::CMSGObject {
public:
    FakeDecoder() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        // The tests read the same fields, in Pump's conditions and directly, so each message is
        // recorded under the lock.
        std::lock_guard<std::mutex> g(lock);
        if (m->id == EMSG_DS_DATA && m->pData) {
            data.append((const char*)m->pData, (size_t)m->param1);
            blocks++;
        } else if (m->id == EMSG_DS_FLOW) {
            questions++;
            // With autoAnswer off the question stays open, which lets a test hold the source at
            // its flow limit. The 1 asks for more data.
            if (autoAnswer) XBASIC::PostNew(m->sender, EMSG_DS_FLOW, 1);
        } else if (m->id == EMSG_DS_END) {
            ends++;
        } else if (m->id >= 4000) {
            // Other answers go into three lists that grow together, so one index gives the code,
            // the text and the times of the same answer. A null text is kept as an empty one.
            others.push_back({m->id, m->param1});
            texts.push_back(m->str ? m->str : "");
            times.push_back({m->param2, m->param3});
        }
        return XBASIC::CMSGObject::OnMsg(m);
    }
    std::mutex lock;
    std::string data;
    int blocks = 0, questions = 0, ends = 0;
    bool autoAnswer = false;
    std::vector<std::pair<int, int>> others;
    std::vector<std::string> texts;
    std::vector<std::pair<int, int>> times;  // param2, param3 of those answers
};

// Records the id of each message given to the UI hook. The list is static and outlives a test, so
// TearDown empties it; otherwise Answered() would be true at once in the next SetUp.
struct UiCapture {
    static void Hook(int, XMSG* m) {
        std::lock_guard<std::mutex> g(Lock());
        Ids().push_back(m->id);
    }
    static std::mutex& Lock() {
        static std::mutex m;
        return m;
    }
    static std::vector<int>& Ids() {
        static std::vector<int> v;
        return v;
    }
};
}  // namespace

class CloudSource : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        Storage2();
        Sim().EditAccount("alice@example.com", [](cloudsim::Account& a) { a.devices[1].codes["css"] = "css-code-0002"; });
        auto acc = ZQAccountAPI::IZQAccount::Instance();
        acc->ClearAuthCodes();
        acc->SetUserInfo("alice%40example.com", "secret-1", "u1", "127.0.0.1", Sim().HttpsPort());
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        XBASIC::SetUIResultHook(&UiCapture::Hook);
        // Created after XBasicInit, because its constructor asks the runtime for the run driver.
        dec = new FakeDecoder();
        // The directory learns the day's sections first, as the play screen's request does.
        XBASIC::PostNew(CNetDirectory::Handle(), EMSG_CD_Media_TimeSect, 0, 0, (int)Midnight22(), kDev2, nullptr, 1, 3);
        ASSERT_TRUE(cloudwait::Pump([&] { return Answered(); }))
            << "no day's sections " << xs::Within(cloudwait::kExchange) << "; answers seen: " << xs::Tally(UiCapture::Ids());
    }
    void TearDown() override {
        // Queries run beside the test, so they are waited for and their results handled before the
        // directory is released; the runtime and the clock go last.
        cloudwait::Await([] { return CNetDirectory::RunningQueries() == 0; });
        XBASIC::RunUntilIdle();
        CNetDirectory::ReleaseInstance();
        XBASIC::SetUIResultHook(nullptr);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
        std::lock_guard<std::mutex> g(UiCapture::Lock());
        UiCapture::Ids().clear();
    }
    bool Answered() {
        std::lock_guard<std::mutex> g(UiCapture::Lock());
        for (int id : UiCapture::Ids())
            if (id == EMSG_CD_Media_TimeSect) return true;
        return false;
    }
    // Ticks the source's timer until cond holds, the clock moving only while no exchange with
    // the cloud is under way (cloud_wait.h); a miss names what the decoder got.
    template <class F>
    testing::AssertionResult Pump(F cond) {
        // The condition runs with the decoder's lock held, so a condition passed to Pump must not
        // take that lock itself: std::mutex cannot be locked twice by one thread.
        auto holds = [&] {
            std::lock_guard<std::mutex> g(dec->lock);
            return cond();
        };
        // Checks the directory, open connects and the three simulated services. If virtual time
        // ran on during a real exchange, a timeout could pass before the reply had a chance to
        // arrive.
        auto quiet = [] {
            return CNetDirectory::RunningQueries() == 0 && XBASIC::ConnectsUnderWay() == 0 && Sim().Quiet() &&
                   Sim().Quiet("css") && Sim().Quiet("kss");
        };
        auto tick = [&] {
            // Runs in every tick, quiet or not, so that results of an exchange still get delivered
            // while the clock stands still.
            XBASIC::RunUntilIdle();
            if (quiet()) XBASIC::RunFor(20);
        };
        if (xs::WaitUntil(holds, cloudwait::kExchange, tick)) return testing::AssertionSuccess();
        std::lock_guard<std::mutex> g(dec->lock);
        std::vector<int> ids;
        for (auto& o : dec->others) ids.push_back(o.first);
        return testing::AssertionFailure() << "not reached " << xs::Within(cloudwait::kExchange) << "; the decoder got "
                                           << dec->data.size() << " bytes in " << dec->blocks << " blocks, "
                                           << dec->questions << " flow questions, " << dec->ends << " ends, answers "
                                           << xs::Tally(ids);
    }
    // Noon of the recorded day, in milliseconds, so the morning's recordings lie in the past.
    XBASIC::XManualClock clock{(uint64_t)(Midnight22() + 12 * 3600) * 1000};
    FakeDecoder* dec = nullptr;
};

TEST_F(CloudSource, StreamsTheDayWithFlowControl) {
    auto* src = new CMyCloudMediaFile(dec->GetHandle(), kDev2, 0, (time_t)(Midnight22() + 9 * 3600));
    XBASIC::PostNew(src->GetHandle(), EMSG_DS_OPEN, 0, 0, 0, nullptr, nullptr, 1, 0, dec->GetHandle());
    ASSERT_TRUE(Pump([&] { return !dec->others.empty(); }));
    EXPECT_EQ(dec->others[0].first, EMSG_DS_OPEN);
    EXPECT_EQ(dec->others[0].second, 0);
    // The begin is the start asked for; the end is the time value 0, in the text and param3.
    const std::string zero = [] {
        // Built with localtime_r because the expected text depends on the time zone; in UTC it is
        // 1970-01-01_00:00.
        time_t t = 0;
        struct tm l;
        localtime_r(&t, &l);
        char b[64];
        std::snprintf(b, sizeof b, "%04d-%02d-%02d_%02d:%02d", l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour,
                      l.tm_min);
        return std::string(b);
    }();
    EXPECT_EQ(dec->texts[0], "length=0;beginTime=2017-05-22_09:00;endTime=" + zero + ";TotalTimes=0");
    EXPECT_EQ(dec->times[0].first, (int)(Midnight22() + 9 * 3600));
    EXPECT_EQ(dec->times[0].second, 0);
    // Eight blocks go out before the first question; the ninth waits for a "more" answer.
    ASSERT_TRUE(Pump([&] { return dec->questions >= 1; }));
    EXPECT_EQ(dec->blocks, 8);
    // Nobody answers during these 500 ms. One question is out already, and repeats 200 ms apart
    // add about two, which the range of 2 to 4 allows for.
    XBASIC::RunFor(500);
    {
        std::lock_guard<std::mutex> g(dec->lock);
        EXPECT_EQ(dec->blocks, 8);
        EXPECT_GE(dec->questions, 2);  // asked again, at most every 200 ms
        EXPECT_LE(dec->questions, 4);
        dec->autoAnswer = true;
    }
    // The questions asked so far were dropped while autoAnswer was off, so one answer is sent by
    // hand to get the source going; FakeDecoder answers the later ones.
    XBASIC::PostNew(src->GetHandle(), EMSG_DS_FLOW, 1);
    ASSERT_TRUE(Pump([&] { return dec->ends == 1; }));
    // One block per object: 12 from the first section and 1 from the second.
    EXPECT_EQ(dec->blocks, 13);
    EXPECT_EQ(dec->data, DayBytes());
    // Time goes on after the end to show that it is told once and not repeated.
    XBASIC::RunFor(200);
    EXPECT_EQ(dec->ends, 1);
    // A stream-type change clears the decoder, which then forgets the end it heard; nothing more
    // is read until a seek, so the end is told again.
    XBASIC::PostNew(src->GetHandle(), EMSG_DS_STREAM_TYPE, 0, 0, 0, nullptr, nullptr, 4, 0, dec->GetHandle());
    ASSERT_TRUE(Pump([&] { return dec->ends == 2; }));
    EXPECT_EQ(dec->blocks, 13);

    // A seek into an object starts at the next object; a position seek is refused.
    {
        std::lock_guard<std::mutex> g(dec->lock);
        dec->data.clear();
        dec->others.clear();
    }
    // The value counts seconds from midnight: 32430 is 09:00:30, inside the object of 09:00:00, so
    // data resumes with the one of 09:01:00.
    XBASIC::PostNew(src->GetHandle(), EMSG_DS_SEEK_SECOND, 9 * 3600 + 30, 0, 0, nullptr, nullptr, 2, 0, dec->GetHandle());
    XBASIC::PostNew(src->GetHandle(), EMSG_DS_SEEK_POS, 5, 0, 0, nullptr, nullptr, 3, 0, dec->GetHandle());
    ASSERT_TRUE(Pump([&] { return dec->data.size() >= ObjBytes(1).size(); }));
    // Further objects may have followed by now, so the comparison covers the first 59 bytes alone.
    EXPECT_EQ(dec->data.substr(0, ObjBytes(1).size()), ObjBytes(1));
    std::lock_guard<std::mutex> g(dec->lock);
    ASSERT_GE(dec->others.size(), 2u);
    EXPECT_EQ(dec->others[0], std::make_pair((int)EMSG_DS_SEEK_RESULT, 0));
    EXPECT_EQ(dec->others[1], std::make_pair((int)EMSG_DS_SEEK_POS, -99994));
    XBASIC::DestroyObject(src->GetHandle());
}

TEST_F(CloudSource, OpenChecksTheDeviceAndDay) {
    auto* other = new CMyCloudMediaFile(dec->GetHandle(), "0123456789abcdef", 0, (time_t)(Midnight22() + 9 * 3600));
    XBASIC::PostNew(other->GetHandle(), EMSG_DS_OPEN, 0, 0, 0, nullptr, nullptr, 1, 0, dec->GetHandle());
    // An hour before midnight is 23:00 on 21 May, a day the directory was not asked for. The first
    // source fails on its device instead; both give the same code.
    auto* wrongDay = new CMyCloudMediaFile(dec->GetHandle(), kDev2, 0, (time_t)(Midnight22() - 3600));
    XBASIC::PostNew(wrongDay->GetHandle(), EMSG_DS_OPEN, 0, 0, 0, nullptr, nullptr, 2, 0, dec->GetHandle());
    ASSERT_TRUE(Pump([&] { return dec->others.size() >= 2; }));
    EXPECT_EQ(dec->others[0], std::make_pair((int)EMSG_DS_OPEN, -99997));
    EXPECT_EQ(dec->others[1], std::make_pair((int)EMSG_DS_OPEN, -99997));
    XBASIC::DestroyObject(other->GetHandle());
    XBASIC::DestroyObject(wrongDay->GetHandle());
}

TEST_F(CloudSource, ReaderSkipsAFailedIndexAndReusesSignatures) {
    CCSSDateFile reader(0);
    ASSERT_EQ(reader.Open(kDev2), 0);
    cloudsim::Faults f;
    f.refuseStatus = 500;
    // The fault is set on the object store alone, where the indexes are read; the signature
    // service keeps working.
    Sim().SetFaults("kss", f);
    // Both indexes fail: nothing at or after the position.
    EXPECT_EQ(reader.SeekTo(9 * 3600), -1);
    Sim().ClearFaults();
    // 32460 is 09:01:00, exactly where object 1 begins, so that object itself is read and not the
    // next one.
    EXPECT_EQ(reader.SeekTo(9 * 3600 + 60), 0);  // a seek into the failed section retries it
    char buf[1000];
    int n = 0;
    // Read returns 0 as long as nothing is ready, so the wait ends on data or on an error code,
    // and the check after it tells the two apart.
    cloudwait::Await([&] { return (n = reader.Read(buf, sizeof buf)) != 0; });
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, (size_t)n), ObjBytes(1));
    // Counted after the first read has finished, so a signature asked for by the second one would
    // show as a difference.
    int sigs = Sim().Count("css:css_sig_get");
    EXPECT_EQ(reader.SeekTo(9 * 3600 + 60), 0);  // same object within 12 s: no new signature
    cloudwait::Await([&] { return (n = reader.Read(buf, sizeof buf)) != 0; });
    EXPECT_EQ(std::string(buf, (size_t)n), ObjBytes(1));
    EXPECT_EQ(Sim().Count("css:css_sig_get"), sigs);
    EXPECT_EQ(reader.SetStreamType(3), -99999);
}
