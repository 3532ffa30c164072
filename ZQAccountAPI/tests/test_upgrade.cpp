// Firmware check and download against the simulated upgrade server; the runtime is pumped
// on the test thread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "ZQAccountAPI/CDevUpgradeFileV2.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XMD5.h"
#include "base/XTestDriver.h"
#include "base/XValues.h"
#include "cloudsim/FileServices.h"
#include "device/DeviceDefs.h"
#include "cloud_wait.h"
#include "sim_env.h"

namespace {

const char* kVersion = "V4.02.R11.A1B2C3D4.10001.130.00000";
// The last four parts of kVersion joined without their dots: A1B2C3D4, 10001, 130 and 00000. The
// two constants must change together, because the simulated firmware is filed under this id while
// the object under test derives it from the version.
const char* kFwId = "A1B2C3D41000113000000";

// A copy of the message fields the tests look at, so an entry stays valid after its message is
// gone.
struct Seen {
    int hUser, id, param1, seq;
    std::string str;
};
// Guards g_seen, which the hook and the session fill while the tests count and wait on it.
std::mutex g_lock;
std::vector<Seen> g_seen;

// Records what is sent to the user interface; hUser tells which receiver it was meant for.
void UiHook(int hUser, XMSG* m) {
    std::lock_guard<std::mutex> g(g_lock);
    g_seen.push_back({hUser, m->id, m->param1, m->seq, m->str});
}

// Stands in for a device session: keeps what it is answered.
class Session : public XBASIC::CMSGObject {
public:
    Session() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    // File answers are stored with hUser -2, which marks them as having come through a session and
    // not through UiHook. Everything else goes to the base class.
    int OnMsg(XMSG* m) override {
        if (m->id == EMSG_UPGRADE_FILE) {
            std::lock_guard<std::mutex> g(g_lock);
            g_seen.push_back({-2, m->id, m->param1, m->seq, m->str});
            return 0;
        }
        return XBASIC::CMSGObject::OnMsg(m);
    }
};

// Uses noon local time so that an hour of daylight saving, which mktime settles itself because of
// the -1, cannot move the date. Day(2019, 3, 7) fills in year 119, month 2 and day 7.
time_t Day(int y, int m, int d) {
    struct tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return mktime(&t);
}

// A missing file reads as an empty string, so a test that needs the file must compare its content
// or call Exists().
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool Exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// The first call registers the service, opens its listener and points the server setting at it;
// later calls return the same object. Because the setting is written just once here, a test that
// changes it has to put it back itself.
std::shared_ptr<cloudsim::UpgradeService> Server() {
    static std::shared_ptr<cloudsim::UpgradeService> svc = [] {
        auto s = std::make_shared<cloudsim::UpgradeService>(Sim());
        Sim().AddService(s);
        CCloudSettings::Instance().Set("Server.UPGRADE_SERVER", "127.0.0.1:" + std::to_string(Sim().AddListener("upgrade")));
        return s;
    }();
    return svc;
}

cloudsim::Firmware Fw(const std::string& date, size_t size) {
    cloudsim::Firmware f;
    f.devId = kFwId;
    f.fileName = "General_IPC.bin";
    f.date = date;
    f.content.resize(size);
    // Since 31 is odd, the pattern runs through all 256 byte values before it repeats (7, 38, 69
    // and so on), so lost or shifted blocks are likely to show when the file is compared.
    for (size_t i = 0; i < size; i++) f.content[i] = (char)(i * 31 + 7);
    return f;
}

}  // namespace

TEST(UpgradeText, CheckBodyIsByteExact) {
    time_t t = Day(2019, 3, 7);
    // The type index 2 becomes "IPC" and the time becomes a zero-padded date. The line breaks and
    // the odd spelling of the UUID are part of the expected bytes.
    EXPECT_EQ(BuildUpgradeCheckBody("ABC123", 2, t, "English"),
              "{\r\n\"UUID\":\"MoblieAPP\",\r\n\"DevID\":\"ABC123\",\r\n\"DevType\":\"IPC\",\r\n\"CurVersion\":\"2019-03-07\","
              "\r\n\"Expect\":\"Latest\",\r\n\"Language\":\"English\",\r\n\"Manual\":\"True\"\r\n}");
    // The date is passed through as text here, so "2020-1-2" is not padded.
    EXPECT_EQ(BuildUpgradeDownloadBody("ABC", "f.bin", "2020-1-2"),
              "{\r\n\"UUID\":\"MoblieAPP\",\r\n\"DevID\":\"ABC\",\r\n\"FileName\":\"f.bin\",\r\n\"Date\":\"2020-1-2\",\r\n"
              "\"Manual\":\"True\"\r\n}");
    // Unknown type indexes are DVRs; a quote in a value cannot end the string.
    EXPECT_NE(BuildUpgradeCheckBody("A\"B", 9, t, "Chinese").find("\"DevID\":\"A\\\"B\",\r\n\"DevType\":\"DVR\""),
              std::string::npos);
}

// Slashes and white space are dropped, runs of dots shrink to one and leading dots go. "a/../b"
// first loses its slashes to become "a..b" and then ends as "a.b", so no parent step survives.
TEST(UpgradeText, SafeFileNames) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"General_IPC.bin", "General_IPC.bin"}, {"../../etc/passwd", "etcpasswd"}, {"a/../b", "a.b"},
        {"..", ""}, {"2020-01-02", "2020-01-02"}, {"x y\tz", "xyz"}, {".hidden", "hidden"}, {"a....b", "a.b"},
    };
    for (auto& c : cases) EXPECT_EQ(SafeFileName(c.in), c.out) << c.in;
}

class UpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The service and the simulator outlive each test, so firmware, faults and counters of the
        // previous one are wiped first.
        Server()->Clear();
        Sim().ClearFaults();
        Sim().ResetCounters();
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        XBASIC::SetUIResultHook(&UiHook);
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_seen.clear();
        }
        // mkdtemp writes the final name into its argument, which therefore has to be a writable
        // array and not a literal.
        char tmpl[] = "/tmp/zq_upgrade_XXXXXX";
        dir = mkdtemp(tmpl);
        folder = dir + "/fw/";
        CDevUpgradeFileV2::SetHooks(
            [this](const char* id, SDeviceDB* out) {
                // dev1 is the one device with stored information; any other id fails, which
                // StartErrorsComeBackUnchanged uses.
                if (std::string(id) != "dev1") return -1;
                out->SoftWareVersion = softwareVersion.c_str();
                out->buildTime = "2019-01-01 00:00:00";
                return 0;
            },
            [this] { return loginMode; }, [] { return std::string("English"); });
    }
    // The order matters: the objects go first, then the runtime is pumped for about 50 ms so that
    // pending work can drain, and only then are the hooks removed, since they capture this
    // fixture. The clock is a member as well and is detached last.
    void TearDown() override {
        for (int h : objects) XBASIC::DestroyObject(h);
        for (int i = 0; i < 50; i++) XBASIC::RunUntilIdle(), usleep(1000);
        CDevUpgradeFileV2::SetHooks(nullptr, nullptr, nullptr);
        XBASIC::SetUIResultHook(nullptr);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
        std::system(("rm -rf " + dir).c_str());
    }
    // Only the handle is kept, and TearDown destroys the object through it.
    int Make(const std::string& f) {
        int h = (new CDevUpgradeFileV2(f.c_str()))->GetHandle();
        objects.push_back(h);
        return h;
    }
    int MakeSession() {
        int h = (new Session())->GetHandle();
        objects.push_back(h);
        return h;
    }
    // Waits for the entry number nth, counted from 0, among those with this id. The fallback has
    // param1 -424242, which no test expects, so a timeout shows up as a failed comparison and also
    // ends RunUpgrade, where negative values stop the loop.
    Seen Wait(int id, size_t nth = 0) {
        return cloudwait::WaitNth(g_lock, g_seen, id, nth, Seen{0, 0, -424242, 0, ""}, std::chrono::seconds(5));
    }
    // The build date travels as an int, 2 is the device type index that becomes "IPC" in the
    // request, and 7 is the user the answer must come back to.
    void Check(int h, const char* version, time_t build, int seq) {
        XBASIC::PostNew(h, EMSG_DEV_CHECK_UPGRADE, 0, (int)build, 2, version, nullptr, seq, 7);
    }
    // The attached string is the device id that the hook looks up; the answer goes to the session
    // handle.
    void AskFile(int h, int session, const char* text, int seq) {
        XBASIC::PostNew(h, EMSG_UPGRADE_FILE, 0, 0, 0, text, new XString("dev1"), seq, 0, session);
    }
    // The result doubles as the index of the next answer: with two seen so far, Wait(id, 2) waits
    // for the third.
    size_t Count(int id) {
        std::lock_guard<std::mutex> g(g_lock);
        size_t n = 0;
        for (auto& x : g_seen) n += x.id == id;
        return n;
    }
    // Runs the 4041 loop of a session until it stops getting percentages.
    Seen RunUpgrade(int h, int session) {
        const auto budget = std::chrono::seconds(10);
        const auto end = std::chrono::steady_clock::now() + xs::Deadline(budget);
        // Starting at the number of answers already seen pairs each request with its own reply,
        // which holds as long as each request gets exactly one.
        for (size_t n = Count(EMSG_UPGRADE_FILE);; n++) {
            AskFile(h, session, kVersion, (int)n);
            Seen s = Wait(EMSG_UPGRADE_FILE, n);
            // 0 to 99 is progress, 100 means the file is there and a negative value is an error.
            // This is checked before the time limit, so a download that ends late still counts.
            if (s.param1 < 0 || s.param1 >= 100) return s;
            if (std::chrono::steady_clock::now() >= end) {
                ADD_FAILURE() << "the download did not end " << xs::Within(budget) << "; last percentage " << s.param1;
                return s;
            }
            usleep(2000);
        }
    }
    XBASIC::XManualClock clock;
    std::string dir, folder;
    // The hook reads this and loginMode at the time of the call, so a test can change them after
    // the object was made.
    std::string softwareVersion = kVersion;
    int loginMode = ELOGIN_MODE_CLOUD;
    std::vector<int> objects;
};

TEST_F(UpgradeTest, CheckStatusesMapToCodes) {
    // 418 and 202 have no code of their own and share -100000; a success status other than the
    // expected one is not taken as an offer.
    struct {
        int status;
        int code;
    } cases[] = {{204, -213801}, {400, -213802}, {404, -213803}, {500, -213804},
                 {503, -213805}, {418, -100000}, {202, -100000}};
    std::string body = BuildUpgradeCheckBody(kFwId, 2, Day(2019, 1, 1), "English");
    for (auto& c : cases) {
        cloudsim::Faults f;
        f.refuseStatus = c.status;
        Sim().SetFaults("upgrade:list", f);
        SZString out;
        EXPECT_EQ(CloudUpgradeCheck(body.c_str(), out), c.code) << c.status;
    }
    Sim().ClearFaults();
    Server()->SetFirmware(Fw("2020-05-06", 5000));
    SZString out;
    // This code means that an offer was found and out holds it: the firmware of 2020-05-06 is
    // newer than the 2019-01-01 build in the body.
    EXPECT_EQ(CloudUpgradeCheck(body.c_str(), out), -213800);
    EXPECT_NE(std::string(out.c_str()).find("\"Date\":\"2020-05-06\""), std::string::npos);
    EXPECT_EQ(Sim().Last("upgrade:list").body, body);
    EXPECT_EQ(Sim().Last("upgrade:list").method, "POST");
    // Not newer than the build date: nothing to offer.
    body = BuildUpgradeCheckBody(kFwId, 2, Day(2021, 1, 1), "English");
    EXPECT_EQ(CloudUpgradeCheck(body.c_str(), out), -213801);
    // No server listening.
    CCloudSettings::Instance().Set("Server.UPGRADE_SERVER", "127.0.0.1:1");
    EXPECT_EQ(CloudUpgradeCheck(body.c_str(), out), -99993);
    // Server() will not write the setting again, so it is pointed at a new listener here;
    // otherwise later tests would still ask port 1.
    CCloudSettings::Instance().Set("Server.UPGRADE_SERVER", "127.0.0.1:" + std::to_string(Sim().AddListener("upgrade")));
}

TEST_F(UpgradeTest, CheckAnswersTheReceiver) {
    int h = Make(folder);
    Server()->SetFirmware(Fw("2020-05-06", 5000));
    Check(h, kVersion, Day(2019, 1, 1), 11);
    Seen s = Wait(EMSG_DEV_CHECK_UPGRADE);
    EXPECT_EQ(s.hUser, 7);
    EXPECT_EQ(s.seq, 11);
    // 2 means that the server offers a newer file, 0 that there is nothing to offer.
    EXPECT_EQ(s.param1, 2);
    EXPECT_NE(s.str.find("General_IPC.bin"), std::string::npos);
    EXPECT_NE(Sim().Last("upgrade:list").body.find("\"DevType\":\"IPC\""), std::string::npos);
    // Build date not older than the offer, a version without a firmware line, access-point mode.
    Check(h, kVersion, Day(2021, 1, 1), 12);
    EXPECT_EQ(Wait(EMSG_DEV_CHECK_UPGRADE, 1).param1, 0);
    // Counted after the two checks that do reach the server. The next two must be answered without
    // a request, so the number has to stay the same.
    int asked = Sim().Count("upgrade:list");
    Check(h, "V4.02.R11", Day(2019, 1, 1), 13);
    EXPECT_EQ(Wait(EMSG_DEV_CHECK_UPGRADE, 2).param1, 0);
    loginMode = ELOGIN_MODE_AP;
    Check(h, kVersion, Day(2019, 1, 1), 14);
    EXPECT_EQ(Wait(EMSG_DEV_CHECK_UPGRADE, 3).param1, 0);
    EXPECT_EQ(Sim().Count("upgrade:list"), asked);
}

// The asking session is gone when the answer is ready: the answer is dropped without being
// released twice, and the next session is answered as usual.
TEST_F(UpgradeTest, AnswerToAGoneSessionIsDropped) {
    int h = Make(folder);
    int session = MakeSession();
    int gone = MakeSession();
    XBASIC::DestroyObject(gone);
    // Lets the destruction finish, so that the handle is really dead before it is used as the
    // sender below.
    XBASIC::RunUntilIdle();
    AskFile(h, gone, "/var/tmp/fw.bin", 3);
    AskFile(h, session, "/var/tmp/fw.bin", 4);
    Seen s = Wait(EMSG_UPGRADE_FILE);
    EXPECT_EQ(s.seq, 4);
    EXPECT_EQ(s.param1, 100);
    // Both requests would give the same text, so the sequence number and this count show that only
    // the living session was answered.
    EXPECT_EQ(Count(EMSG_UPGRADE_FILE), 1u);
}

TEST_F(UpgradeTest, FilePathIsAnsweredAtOnce) {
    int h = Make(folder);
    int session = MakeSession();
    AskFile(h, session, "/var/tmp/fw.bin", 3);
    Seen s = Wait(EMSG_UPGRADE_FILE);
    EXPECT_EQ(s.param1, 100);
    EXPECT_EQ(s.str, "/var/tmp/fw.bin");
    EXPECT_EQ(s.seq, 3);
    // A path in place of a version is handed back as it came, with no request of any kind; SetUp
    // has reset the counters.
    EXPECT_EQ(Sim().Total(), 0);
}

TEST_F(UpgradeTest, DownloadThenServeLocallyAndCheckState3) {
    int h = Make(folder);
    int session = MakeSession();
    cloudsim::Firmware fw = Fw("2020-05-06", 300000);
    // 32 hex digits and the terminator.
    char hex[33];
    MD5_HexBytes(hex, fw.content.data(), (unsigned)fw.content.size());
    fw.md5 = hex;
    Server()->SetFirmware(fw);
    Seen s = RunUpgrade(h, session);
    ASSERT_EQ(s.param1, 100) << s.str;
    // The local name is made of the firmware id, "_0_", the date and the file name, so files of
    // different dates do not collide.
    std::string path = folder + kFwId + "_0_2020-05-06_General_IPC.bin";
    EXPECT_EQ(s.str, path);
    EXPECT_EQ(ReadAll(path), fw.content);
    EXPECT_NE(ReadAll(folder + "update_info_v2.txt").find("General_IPC.bin"), std::string::npos);
    // The session asked many times while the percentage rose, but all of that belongs to one
    // download.
    EXPECT_EQ(Sim().Count("upgrade:download"), 1);
    EXPECT_NE(Sim().Last("upgrade:download").body.find("\"FileName\":\"General_IPC.bin\""), std::string::npos);

    // Already here: the check answers state 3 without the server, the file request 100.
    int asked = Sim().Count("upgrade:list");
    Check(h, kVersion, Day(2019, 1, 1), 21);
    Seen c = Wait(EMSG_DEV_CHECK_UPGRADE);
    EXPECT_EQ(c.param1, 3);
    EXPECT_NE(c.str.find("\"FileSize\":300000"), std::string::npos);
    EXPECT_EQ(Sim().Count("upgrade:list"), asked);

    // A new object on the same folder reads the record file back.
    int h2 = Make(folder);
    size_t before = Count(EMSG_UPGRADE_FILE);
    AskFile(h2, session, kVersion, 99);
    Seen again = Wait(EMSG_UPGRADE_FILE, before);
    EXPECT_EQ(again.param1, 100);
    EXPECT_EQ(again.str, path);
    EXPECT_EQ(Sim().Count("upgrade:list"), asked);

    // Once the local file is gone, a newer offer is downloaded and replaces the record.
    Server()->SetFirmware(Fw("2021-02-03", 7000));
    int h3 = Make(folder);
    // Only the file is removed; the record still names it. The new object has to notice that the
    // file is missing and ask the server instead of answering 100.
    std::system(("rm -f " + path).c_str());
    Seen s3 = RunUpgrade(h3, session);
    ASSERT_EQ(s3.param1, 100);
    EXPECT_EQ(s3.str, folder + kFwId + "_0_2021-02-03_General_IPC.bin");
}

TEST_F(UpgradeTest, ShortOrWrongDownloadKeepsTheOldRecord) {
    int h = Make(folder);
    int session = MakeSession();
    Server()->SetFirmware(Fw("2020-05-06", 6000));
    // A good download comes first, so that there is a record that the failing ones could spoil.
    ASSERT_EQ(RunUpgrade(h, session).param1, 100);
    std::string record = ReadAll(folder + "update_info_v2.txt");
    std::string oldPath = folder + kFwId + "_0_2020-05-06_General_IPC.bin";
    // Without this the old file would answer the next request and no download would start.
    std::system(("rm -f " + oldPath).c_str());

    // The first row delivers 4000 of 6000 bytes; the second delivers them all (-1 is no cut) but
    // announces a digest that does not match.
    struct {
        const char* what;
        int cut;
        const char* md5;
    } cases[] = {{"short", 4000, ""}, {"digest", -1, "00000000000000000000000000000000"}};
    for (auto& c : cases) {
        cloudsim::Firmware fw = Fw("2021-02-03", 6000);
        fw.md5 = c.md5;
        Server()->SetFirmware(fw);
        Server()->SetDownloadCut(c.cut);
        int hx = Make(folder);
        // The loop below ends at the second download, so downloads of the first part or the
        // previous row must not count.
        Sim().ResetCounters();
        int best = -1;
        const auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(5));
        for (size_t n = Count(EMSG_UPGRADE_FILE);
             std::chrono::steady_clock::now() < end && Sim().Count("upgrade:download") < 2; n++) {
            AskFile(hx, session, kVersion, (int)n);
            // Keeps the highest value seen, so a single 100 in between would still fail the check
            // below.
            best = std::max(best, Wait(EMSG_UPGRADE_FILE, n).param1);
            usleep(2000);
        }
        // Each try ends without a file and the session's next ask starts another: never
        // 100 with a bad file.
        EXPECT_LT(best, 100) << c.what;
        EXPECT_GE(Sim().Count("upgrade:download"), 2)
            << c.what << ": a second download not started " << xs::Within(std::chrono::seconds(5)) << "; best percentage "
            << best;
        EXPECT_EQ(ReadAll(folder + "update_info_v2.txt"), record) << c.what;
        // Ends this row's object before the next row changes the firmware and the cut.
        XBASIC::DestroyObject(hx);
    }
}

TEST_F(UpgradeTest, ServerNamesStayInTheFolder) {
    std::string bare = dir + "/b";  // no trailing slash: still inside
    int h = Make(bare);
    int session = MakeSession();
    cloudsim::Firmware fw = Fw("2020-05-06", 5000);
    // The three fields are file name, id and date, as the expected path shows: "../../../evil.bin"
    // is reduced to "evil.bin" and "../x" to "x" before they are joined.
    fw.rawNames = "../../../evil.bin|../x|2020-05-06";
    Server()->SetFirmware(fw);
    Seen s = RunUpgrade(h, session);
    ASSERT_EQ(s.param1, 100) << s.str;
    EXPECT_EQ(s.str, bare + "/x_0_2020-05-06_evil.bin");
    EXPECT_TRUE(Exists(bare + "/update_info_v2.txt"));
    // This is where the record would land if folder and name were joined without adding the slash.
    EXPECT_FALSE(Exists(dir + "/bupdate_info_v2.txt"));
    EXPECT_FALSE(Exists(dir + "/evil.bin"));
}

TEST_F(UpgradeTest, StartErrorsComeBackUnchanged) {
    int h = Make(folder);
    int session = MakeSession();
    // No newer firmware.
    EXPECT_EQ(RunUpgrade(h, session).param1, -213801);
    // The request still carries kVersion, so the error shows that the version stored for the
    // device is the one that counts.
    softwareVersion = "V1.2";
    EXPECT_EQ(RunUpgrade(h, session).param1, -99999);
    size_t n = Count(EMSG_UPGRADE_FILE);
    // A device without stored system information.
    XBASIC::PostNew(h, EMSG_UPGRADE_FILE, 0, 0, 0, kVersion, new XString("other"), 1, 0, session);
    EXPECT_EQ(Wait(EMSG_UPGRADE_FILE, n).param1, -99990);
}
