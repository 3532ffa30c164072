// Cloud-storage commands, object fetches and the directory against the simulated cloud.
#include <gtest/gtest.h>
#include <cjson/cJSON.h>
#include <unistd.h>

#include <ctime>
#include <mutex>

#include "ZQAccountAPI/CNetDirectory.h"
#include "ZQAccountAPI/CssRequests.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XValues.h"
#include "cloud/CSMPHttp.h"
#include "cloud_wait.h"
#include "sim_env.h"

using namespace ZQAccountAPI;

namespace {
// Tests cloud storage at two levels. CloudStorage tests call the AS_ functions directly: a signed
// command yields the host, bucket, date and signature that the following object fetch has to
// present. CloudDirectory tests add the runtime on a manual clock, post requests to CNetDirectory
// and read the answers that Hook collects in g_got. The stored recordings are put in once and
// shared, while the sign-in and the device's code are renewed for each test.
const char* kDev = "0123456789abcdef";
const char* kCode = "css-code-0001";

// A copy of one message, kept so that it can be examined after the message itself is gone. data
// stays empty when the message carried no XData.
struct Got {
    int id, param1, param2, seq;
    std::string data;
};
std::mutex g_lock;
std::vector<Got> g_got;
// The dynamic_cast gives null both for a missing object and for one of another type, so such
// messages are recorded without data.
void Hook(int, XMSG* m) {
    std::lock_guard<std::mutex> g(g_lock);
    std::string d;
    XData* x = dynamic_cast<XData*>(m->pObject);
    if (x) d.assign((const char*)x->data, (size_t)x->len);
    g_got.push_back({m->id, m->param1, m->param2, m->seq, d});
}

// The name is part of the contents, so fetching the wrong object shows in the comparison.
std::string Bytes(const std::string& name) { return "media-object-" + name + std::string(100, 'x'); }

// Takes the calendar's year and month: (2017, 5, 20) becomes tm_year 117 and tm_mon 4. The result
// is midnight in local time.
int64_t Midnight(int y, int m, int d) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_isdst = -1;
    return (int64_t)mktime(&t);
}

// The recordings differ in channel, stream, mark and day so that each filter has something to
// leave out: on 2017-05-20 channel 0 has three main-stream sections, one of them marked, and one
// sub-stream section; 2017-05-21 belongs to channel 1.
void StorageServers() {
    static bool done = [] {
        CCloudSettings::Instance().Set("Server.CSS_SERVER", "127.0.0.1:" + std::to_string(Sim().AddListener("css")));
        Sim().AddListener("kss");
        cloudsim::StoredSegment s3{"3", "08-00-00", "08-30-00", {{"08-00-00", Bytes("a")}, {"08-15-30", Bytes("b")}}};
        cloudsim::StoredSegment s4{"4", "08-00-00", "08-05-00", {{"08-00-00", Bytes("m")}}};
        cloudsim::StoredSegment s5{"5", "07-00-00", "07-10-00", {{"07-00-00", Bytes("c")}}};
        cloudsim::StoredSegment sub{"6", "06-00-00", "06-10-00", {{"06-00-00", Bytes("s")}}};
        cloudsim::StoredSegment other{"1", "01-00-00", "01-10-00", {{"01-00-00", Bytes("o")}}};
        // The 08:00 section goes in before the 07:00 one, so the ascending order that
        // SectionsOfADay expects cannot come from the order of storing.
        Sim().AddStoredSegment(kDev, "ch01mainNormal", "n", "2017-05-20", s3);
        Sim().AddStoredSegment(kDev, "ch01mainNormal", "n", "2017-05-20", s5);
        Sim().AddStoredSegment(kDev, "ch01mainMark", "m", "2017-05-20", s4);
        Sim().AddStoredSegment(kDev, "ch01subNormal", "n", "2017-05-20", sub);
        Sim().AddStoredSegment(kDev, "ch02mainNormal", "n", "2017-05-21", other);
        return true;
    }();
    (void)done;
}
}  // namespace

class CloudStorage : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        StorageServers();
        // Set again before each test, because NoCodeAndAbandonedResults empties this code along
        // the way.
        Sim().EditAccount("alice@example.com", [](cloudsim::Account& a) { a.devices[0].codes["css"] = kCode; });
        auto acc = IZQAccount::Instance();
        acc->ClearAuthCodes();
        acc->SetUserInfo("alice%40example.com", "secret-1", "u1", "127.0.0.1", Sim().HttpsPort());
    }
};

TEST_F(CloudStorage, CommandsAreSignedAndRouted) {
    std::string reply;
    EXPECT_EQ(AS_CssAPICommand(kDev, kCode, "css_list_stream", "{}", reply), 0);
    EXPECT_NE(reply.find("ch01mainNormal"), std::string::npos);
    // The command picks the path: listing goes to /list, signatures to /sig.
    EXPECT_EQ(Sim().Last("css:css_list_stream").path, "/list");
    EXPECT_EQ(AS_CssAPICommand(kDev, kCode, "css_sig_location", "{}", reply), 0);
    EXPECT_EQ(Sim().Last("css:css_sig_location").path, "/sig");
    EXPECT_EQ(Sim().Last("css:css_sig_location").method, "GET");
    // A wrong code is refused by the service: -1, the body still handed back.
    EXPECT_EQ(AS_CssAPICommand(kDev, "wrong-code", "css_list_stream", "{}", reply), -1);
    EXPECT_NE(reply.find("auth"), std::string::npos);
    // Parameter text that is not JSON is refused before sending; values are escaped.
    EXPECT_EQ(AS_CssAPICommand(kDev, kCode, "css_list_seg", "{\"stream\":", reply), -1);
    // Pasted in unescaped, this serial would end its string early and add a second cmd field. The
    // request does reach the service, which refuses the unknown device; the body parsed below
    // shows the serial arriving whole as uuid.
    EXPECT_EQ(AS_CssAPICommand("01234\",\"cmd\":\"x", kCode, "css_list_stream", "{}", reply), -1);
    cJSON* body = cJSON_Parse(Sim().Last("css:css_list_stream").body.c_str());
    EXPECT_STREQ(cJSON_GetObjectItem(body, "uuid")->valuestring, "01234\",\"cmd\":\"x");
    cJSON_Delete(body);
    // An unreachable service gives the exchange's code.
    EXPECT_EQ(AS_CssAPICommand(kDev, kCode, "css_list_stream", "{}", reply, "127.0.0.1", 1), EHTTP_CONNECT);
}

TEST_F(CloudStorage, ObjectsAndIndexes) {
    std::string reply;
    // First step of a fetch: the location command tells which host, port and bucket hold the
    // objects.
    ASSERT_EQ(AS_CssAPICommand(kDev, kCode, "css_sig_location", "{}", reply), 0);
    cJSON* locDoc = cJSON_Parse(reply.c_str());
    cJSON* loc = cJSON_GetObjectItem(locDoc, "sig");
    // Copied into a std::string, since cJSON_Delete frees the text that valuestring points to.
    std::string host = cJSON_GetObjectItem(loc, "host")->valuestring;
    int port = cJSON_GetObjectItem(loc, "port")->valueint;
    std::string bucket = cJSON_GetObjectItem(loc, "bucket")->valuestring;
    cJSON_Delete(locDoc);

    // Second step: a signature for one named object of section 3. The reply holds one time for the
    // whole request and an auth for each object.
    ASSERT_EQ(AS_CssAPICommand(kDev, kCode, "css_sig_get",
                               "{\"stream\":{\"name\":\"ch01mainNormal\",\"mark\":\"n\"},\"date\":\"2017-05-20\","
                               "\"seg\":\"3\",\"objs\":[\"08-15-30\"]}",
                               reply),
              0);
    cJSON* doc = cJSON_Parse(reply.c_str());
    cJSON* sig = cJSON_GetObjectItem(doc, "sig");
    std::string date = cJSON_GetObjectItem(sig, "time")->valuestring;
    std::string auth = cJSON_GetObjectItem(cJSON_GetArrayItem(cJSON_GetObjectItem(sig, "objs"), 0), "auth")->valuestring;
    cJSON_Delete(doc);
    XData* data = nullptr;
    // The date has to be the one returned with the signature, so both are passed on unchanged.
    ASSERT_EQ(AS_KssAPICommand(host.c_str(), port, kDev, "ch01mainNormal", "n", "2017-05-20", "3", "08-15-30",
                               bucket.c_str(), auth.c_str(), date.c_str(), &data, 8000),
              0);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string((const char*)data->data, (size_t)data->len), Bytes("b"));
    // The fetch hands the data over to the caller, who gives it up with Release.
    data->Release();
    // The object's name is split in the key: 08-15-30 turns into 08-15 and sec=30.
    EXPECT_EQ(Sim().Last("kss").path, "/0123456789abcdef_css_ch01mainNormal_n_2017-05-20_seg=3_08-15_sec=30.dat");
    // The bucket is named in the Host header, in front of the host the reply gave.
    EXPECT_EQ(Sim().Last("kss").Header("Host"), bucket + "." + host);
    // A name without seconds cannot be turned into a key. The unchanged count shows that the call
    // fails before anything is sent.
    int before = Sim().Count("kss");
    EXPECT_EQ(AS_KssAPICommand(host.c_str(), port, kDev, "ch01mainNormal", "n", "2017-05-20", "3", "08-15",
                               bucket.c_str(), auth.c_str(), date.c_str(), &data, 8000),
              -1);
    EXPECT_EQ(Sim().Count("kss"), before);
    // Here the request is sent and the store turns it down, which gives a code of its own instead
    // of -1.
    EXPECT_EQ(AS_KssAPICommand(host.c_str(), port, kDev, "ch01mainNormal", "n", "2017-05-20", "3", "08-00-00",
                               bucket.c_str(), "KSS wrong", date.c_str(), &data, 8000),
              ECSS_OBJECT_FAILED);

    // A section's index is signed through the general signature command. The key to be signed
    // leaves out the device serial, while the fetch below puts it in front.
    std::string key = CssIndexKey("ch01mainNormal", "n", "2017-05-20", "3");
    std::string param = "{\"verb\":\"GET\",\"bucket\":\"" + bucket +
                        "\",\"sig\":[{\"md5\":\"\",\"contenttype\":\"\",\"date\":\"" + date +
                        "\",\"xkss\":\"\",\"objectkey\":\"" + key + "\",\"subresource\":\"\"}]}";
    ASSERT_EQ(AS_CssAPICommand(kDev, kCode, "css_sig_common", param.c_str(), reply), 0);
    doc = cJSON_Parse(reply.c_str());
    std::string iauth = cJSON_GetArrayItem(cJSON_GetObjectItem(doc, "sig"), 0)->valuestring;
    cJSON_Delete(doc);
    std::string text;
    EXPECT_EQ(AS_KssGetObjectText(host.c_str(), port, (kDev + key).c_str(), bucket.c_str(), iauth.c_str(), date.c_str(),
                                  text),
              0);
    // The index is a JSON list of the object names in section 3.
    EXPECT_EQ(text, "[\"08-00-00\",\"08-15-30\"]");
}

// Adds the runtime, the manual clock and the message hook to the signed-in CloudStorage. Answers
// arrive as messages, so a test posts a request and then waits for the matching entry in g_got.
class CloudDirectory : public CloudStorage {
protected:
    void SetUp() override {
        CloudStorage::SetUp();
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        XBASIC::SetUIResultHook(&Hook);
        std::lock_guard<std::mutex> g(g_lock);
        g_got.clear();
    }
    void TearDown() override {
        // A query may still be running when a test ends. Its result has to be handled while the
        // directory and the runtime exist, hence the wait before anything is released.
        cloudwait::Await([] { return CNetDirectory::RunningQueries() == 0; });
        XBASIC::RunUntilIdle();
        CNetDirectory::ReleaseInstance();
        XBASIC::SetUIResultHook(nullptr);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
    }
    // nth counts from 0 among the answers with this id, so a second request of the same kind waits
    // for 1. The entry passed for a miss has param1 1, which differs from the 0 and 2092 that the
    // tests expect.
    Got Wait(int id, size_t nth) { return cloudwait::WaitNth(g_lock, g_got, id, nth, Got{0, 1, 0, 0, ""}); }
    void QueriesEnd() {
        EXPECT_TRUE(cloudwait::Await([] { return CNetDirectory::RunningQueries() == 0; }))
            << "directory queries still running " << xs::Within(cloudwait::kExchange) << ": "
            << CNetDirectory::RunningQueries();
    }
    // p1 is the channel, counted from 0, and p3 the day as seconds. The cast to int holds for the
    // 2017 dates used here, which are about 1.5 billion.
    void Post(int id, int p1, int p2, int64_t p3, int seq) {
        XBASIC::PostNew(CNetDirectory::Handle(), id, p1, p2, (int)p3, kDev, nullptr, seq, 9);
    }
    // Noon on 20 May 2017, which makes that day "today" for the request with day 0.
    XBASIC::XManualClock clock{(uint64_t)Midnight(2017, 5, 20) * 1000 + 12 * 3600 * 1000ULL};
};

TEST_F(CloudDirectory, DaysOfTheChannel) {
    Post(EMSG_CD_Media_Dates, 0, 0, 0, 1);
    Got a = Wait(EMSG_CD_Media_Dates, 0);
    ASSERT_EQ(a.param1, 2092);
    ASSERT_EQ(a.data.size(), sizeof(SCloudMediaDates));
    // Points into a.data, so it is valid until a is assigned again; the second answer needs a new
    // pointer.
    const SCloudMediaDates* d = reinterpret_cast<const SCloudMediaDates*>(a.data.data());
    EXPECT_STREQ(d->serial, kDev);
    EXPECT_EQ(d->count, a.param2);
    // Channel 1's day (2017-05-21) is not listed; 2017-05-20 once per kind.
    ASSERT_EQ(d->count, 2);
    EXPECT_STREQ(d->days[0].day, "2017-05-20");
    EXPECT_STREQ(d->days[1].day, "2017-05-20");
    EXPECT_NE(d->days[0].mark, d->days[1].mark);
    EXPECT_EQ(Sim().Count("css:css_list_stream"), 1);
    Post(EMSG_CD_Media_Dates, 1, 0, 0, 2);
    a = Wait(EMSG_CD_Media_Dates, 1);
    d = reinterpret_cast<const SCloudMediaDates*>(a.data.data());
    ASSERT_EQ(d->count, 1);
    EXPECT_STREQ(d->days[0].day, "2017-05-21");
    EXPECT_EQ(Sim().Count("css:css_list_stream"), 1);  // the stream list is reused
}

TEST_F(CloudDirectory, SectionsOfADay) {
    int64_t day = Midnight(2017, 5, 20);
    // The second number selects the stream: 0 is main, 1 is sub, and 2, used in the last test,
    // takes both.
    Post(EMSG_CD_Media_TimeSect, 0, 0, day, 5);
    Got a = Wait(EMSG_CD_Media_TimeSect, 0);
    EXPECT_EQ(a.param1, 0);
    ASSERT_EQ(a.param2, 3);
    const SCloudTimeSect* t = reinterpret_cast<const SCloudTimeSect*>(a.data.data());
    EXPECT_EQ(t[0].begin, day + 7 * 3600);  // ascending begin
    for (int i = 0; i < 3; i++) EXPECT_EQ(t[i].stream, 0);
    // The two sections at 08:00 begin together, so their order is left open and the sum of their
    // kinds is checked instead.
    int kinds = t[1].kind + t[2].kind;
    EXPECT_EQ(kinds, 1);  // one event section among the two at 08:00
    std::vector<SCloudSection> secs;
    std::string serial, dayText;
    int channel = -1;
    // Returns what the directory holds after the request: the sections with the serial, channel
    // and day they belong to.
    CNetDirectory::Instance()->InitSectList(secs, serial, channel, dayText);
    EXPECT_EQ(serial, kDev);
    EXPECT_EQ(channel, 0);
    EXPECT_EQ(dayText, "2017-05-20");

    // Repeated within 600 s after the queries finished: no exchange.
    QueriesEnd();
    XBASIC::RunUntilIdle();
    // Read after the queries have ended, because one still under way would raise the count and
    // look like a new exchange.
    int queries = Sim().Count("css:css_list_seg");
    Post(EMSG_CD_Media_TimeSect, 0, 0, day, 6);
    a = Wait(EMSG_CD_Media_TimeSect, 1);
    EXPECT_EQ(a.param2, 3);
    EXPECT_EQ(Sim().Count("css:css_list_seg"), queries);

    // Day 0 is today (the clock's day) and reported from today's midnight.
    Post(EMSG_CD_Media_TimeSect, 0, 1, 0, 7);
    a = Wait(EMSG_CD_Media_TimeSect, 2);
    ASSERT_EQ(a.param2, 1);
    t = reinterpret_cast<const SCloudTimeSect*>(a.data.data());
    // The sub-stream section at 06:00, measured from the same midnight as before because the clock
    // stands on that day.
    EXPECT_EQ(t[0].begin, day + 6 * 3600);
    EXPECT_EQ(t[0].stream, 1);
}

TEST_F(CloudDirectory, NoCodeAndAbandonedResults) {
    Sim().EditAccount("alice@example.com", [](cloudsim::Account& a) { a.devices[0].codes["css"] = ""; });
    Post(EMSG_CD_Media_Dates, 0, 0, 0, 1);
    EXPECT_EQ(Wait(EMSG_CD_Media_Dates, 0).param1, ECD_NO_CSS_CODE);
    // The next request works with no call to ClearAuthCodes in between, so the earlier lack of a
    // code is not remembered.
    Sim().EditAccount("alice@example.com", [](cloudsim::Account& a) { a.devices[0].codes["css"] = kCode; });
    // A slow first request is overtaken by a second one; only the second is answered.
    cloudsim::Faults slow;
    slow.delayMs = 300;
    Sim().SetFaults("css:css_list_seg", slow);
    int64_t day = Midnight(2017, 5, 20);
    Post(EMSG_CD_Media_TimeSect, 0, 0, day, 1);
    // Makes sure the first request's section lists have reached the server, so that the second one
    // overtakes work that is really under way.
    EXPECT_TRUE(cloudwait::Pump([] { return Sim().Count("css:css_list_seg") >= 4; }))
        << "section lists asked " << xs::Within(cloudwait::kExchange) << ": " << Sim().Count("css:css_list_seg") << " of 4";
    // Cleared before the second request, so its own lists are not slowed down.
    Sim().ClearFaults();
    Post(EMSG_CD_Media_TimeSect, 0, 2, day, 2);
    Got a = Wait(EMSG_CD_Media_TimeSect, 0);
    EXPECT_EQ(a.seq, 2);
    // Both streams together: three main sections and one sub section.
    EXPECT_EQ(a.param2, 4);
    // The overtaken queries finish late. Without waiting for them and handling their results, a
    // single answer in the list would prove nothing.
    QueriesEnd();
    XBASIC::RunUntilIdle();
    std::lock_guard<std::mutex> g(g_lock);
    int answers = 0;
    for (auto& x : g_got) answers += x.id == EMSG_CD_Media_TimeSect;
    EXPECT_EQ(answers, 1);
}
