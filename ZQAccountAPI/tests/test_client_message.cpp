// Start-up advertisement: "LogInfo.txt" from the simulated client-message server, change
// messages, picture choice and download into the cache folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "ZQAccountAPI/CClientMessage.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "cloudsim/FileServices.h"
#include "cloud_wait.h"
#include "sim_env.h"

namespace {

// Runs the CM_ calls and CClientMessage against a simulated server inside the test process. SetUp
// fills p for that server and a fresh temporary folder, but the tests call CM_Init themselves,
// after any change to p. A test then publishes files with SetFile, calls Refresh to fetch the text
// and what it names, and compares three records: the server's request counters, the change
// messages UiHook puts in g_changes, and the files in the cache folder. The server outlives a
// single test, so SetUp clears its files, faults and counters first.
std::mutex g_lock;
std::vector<std::string> g_changes;

// Keeps messages for user 9, the number SetUp puts in p.hUser. The text is copied into a
// std::string, so an entry stays valid after the message is gone.
void UiHook(int hUser, XMSG* m) {
    if (m->id != EMSG_CM_CHANGED || hUser != 9) return;
    std::lock_guard<std::mutex> g(g_lock);
    g_changes.push_back(m->str);
}

// The lambda runs on the first call and sets p as it adds the listener, so p is read after svc is
// initialised. Later calls return the same service and port.
std::shared_ptr<cloudsim::ClientMessageService> Server(int* port = nullptr) {
    static int p = 0;
    static std::shared_ptr<cloudsim::ClientMessageService> svc = [] {
        auto s = std::make_shared<cloudsim::ClientMessageService>(Sim());
        Sim().AddService(s);
        p = Sim().AddListener("cm");
        return s;
    }();
    if (port) *port = p;
    return svc;
}

// Repeatable contents: from seed 'a' (97) the bytes run 97, 110, 123 and so on, wrapping at a
// byte, so a cut or altered download does not compare equal.
std::string Bytes(size_t n, char seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++) s[i] = (char)(seed + i * 13);
    return s;
}

// A path that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Serves two checks: 0 means stat found no such file, and an unchanged number is taken to mean
// that the file was not replaced by a new one.
ino_t Inode(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

class ClientMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server(&port)->Clear();
        Sim().ClearFaults();
        Sim().ResetCounters();
        // The clock is a member of the fixture, so it is installed before the runtime starts and
        // taken out in TearDown after the runtime has stopped.
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        XBASIC::SetUIResultHook(&UiHook);
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_changes.clear();
        }
        // mkdtemp writes the chosen name into its argument, which therefore has to be a writable
        // array and not a literal.
        char tmpl[] = "/tmp/zq_cm_XXXXXX";
        dir = mkdtemp(tmpl);
        CM_InitDefaultParam(&p);
        p.hUser = 9;
        std::snprintf(p.host, sizeof p.host, "127.0.0.1");
        p.port = port;
        std::snprintf(p.url, sizeof p.url, "ads");
        p.imageAD = 1;
        p.videoAD = 1;
        std::snprintf(p.cacheFolder, sizeof p.cacheFolder, "%s/cache", dir.c_str());
        p.viewWidth = 750;
        p.viewHeight = 1334;
        std::snprintf(p.language, sizeof p.language, "en");
    }
    void TearDown() override {
        // Gives late results about 30 ms of real time to arrive and be handled while the instance
        // still exists.
        for (int i = 0; i < 30; i++) XBASIC::RunUntilIdle(), usleep(1000);
        CClientMessage::ReleaseInstance();
        XBASIC::SetUIResultHook(nullptr);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
        std::system(("rm -rf " + dir).c_str());
    }
    std::string Folder() const { return dir + "/cache/"; }
    // Runs one refresh until the server saw `requests` more requests and every fetch it
    // started (the text, then the files it names) has had its result handled.
    void Refresh(int requests) {
        // Taken before CM_Update, because the server's total also counts earlier refreshes of the
        // same test.
        int before = Sim().Total();
        CM_Update();
        const auto budget = std::chrono::seconds(10);
        // The request count can be reached while the last reply is still on its way, so the wait
        // also needs no fetch to be running; after that the files and the store can be read.
        bool settled = cloudwait::Pump(
            [&] { return Sim().Total() >= before + requests && CClientMessage::Fetches() == 0; }, budget);
        EXPECT_TRUE(settled) << "refresh did not settle " << xs::Within(budget) << ": the server saw "
                             << Sim().Total() - before << " of " << requests << " requests, fetches running "
                             << CClientMessage::Fetches();
    }
    std::vector<std::string> Changes() {
        std::lock_guard<std::mutex> g(g_lock);
        return g_changes;
    }
    XBASIC::XManualClock clock;
    SCMInitParam p{};
    std::string dir;
    int port = 0;
};

TEST_F(ClientMessageTest, DefaultsAndNormalisation) {
    SCMInitParam d;
    // With every byte set to 0x5a first, a field that reads as zero or as its default must have
    // been written by the call.
    std::memset(&d, 0x5a, sizeof d);
    d.hUser = 77;
    CM_InitDefaultParam(&d);
    EXPECT_EQ(d.hUser, 77);  // untouched
    EXPECT_EQ(d.port, 80);
    EXPECT_STREQ(d.url, "/rizodede/");
    EXPECT_EQ(d.videoAD, 0);
    EXPECT_EQ(d.cacheFolder[0], 0);
    EXPECT_EQ(d.language[31], 0);
    // Port 0 becomes 80, "ads" gains a slash at both ends, and the cache folder gains the closing
    // slash that Folder() adds.
    p.port = 0;
    CM_Init(&p);
    auto cm = CClientMessage::Instance();
    EXPECT_EQ(cm->Param().port, 80);
    EXPECT_STREQ(cm->Param().url, "/ads/");
    EXPECT_EQ(std::string(cm->Param().cacheFolder), Folder());
    EXPECT_EQ(cm->GetADImage().c_str(), std::string());  // empty store: ShowAD is "0"
}

TEST_F(ClientMessageTest, PictureKeyOrder) {
    // The most specific key comes first: the size 750-1334 with its prefixes, then "default" with
    // the same prefixes.
    CM_Init(&p);
    EXPECT_EQ(CClientMessage::Instance()->PictureKeys(),
              (std::vector<std::string>{"ios_en_750-1334", "en_750-1334", "750-1334", "ios_en_default", "en_default",
                                        "default"}));
    // Without a language the keys that contain one drop out, which leaves four of the six.
    p.language[0] = 0;
    CM_Init(&p);
    EXPECT_EQ(CClientMessage::Instance()->PictureKeys(),
              (std::vector<std::string>{"ios_750-1334", "750-1334", "ios_default", "default"}));
}

TEST_F(ClientMessageTest, RefreshDownloadsThePictureAndReportsChanges) {
    CM_Init(&p);
    std::string pic = Bytes(5000, 'a');
    // Two picture keys match, and en_750-1334 stands before default in the key order, so big.jpg
    // is fetched. CM_ImageFileName is a name the store writes itself; a served line with that name
    // must reach neither the change messages nor the store.
    Server()->SetFile("/ads/LogInfo.txt",
                      "ShowAD=1\nAD_Version=3\nAD_Url=http://example.invalid/promo\nen_750-1334=big.jpg\n"
                      "default=small.jpg\nCM_ImageFileName=../../victim\n");
    Server()->SetFile("/ads/big.jpg", pic);
    Refresh(2);
    EXPECT_EQ(Sim().Count("cm:LogInfo.txt"), 1);
    EXPECT_EQ(Sim().Count("cm:big.jpg"), 1);
    EXPECT_EQ(Sim().Count("cm:small.jpg"), 0);
    auto changes = Changes();
    // The changes come sorted by key in byte order, capitals before small letters, not in the
    // order of the text.
    EXPECT_EQ(changes, (std::vector<std::string>{"AD_Url=http://example.invalid/promo", "AD_Version=3", "ShowAD=1",
                                                 "default=small.jpg", "en_750-1334=big.jpg"}));
    EXPECT_EQ(std::string(CM_GetADImage()), Folder() + "big.jpg");
    EXPECT_EQ(ReadAll(Folder() + "big.jpg"), pic);
    EXPECT_EQ(std::string(CM_GetADUrl()), "http://example.invalid/promo");
    std::string store = ReadAll(Folder() + "ClientMessage.txt");
    EXPECT_NE(store.find("CM_ImageVersion=3"), std::string::npos);
    EXPECT_NE(store.find("CM_ImageFileName=big.jpg"), std::string::npos);
    EXPECT_EQ(store.find("victim"), std::string::npos);

    // The same text again: no change message, no store write, no new download.
    ino_t before = Inode(Folder() + "ClientMessage.txt");
    Refresh(1);
    EXPECT_EQ(Changes().size(), changes.size());
    EXPECT_EQ(Inode(Folder() + "ClientMessage.txt"), before);
    EXPECT_EQ(Sim().Count("cm:big.jpg"), 1);

    // A new version fetches the picture again although the text did not otherwise change.
    Server()->SetFile("/ads/LogInfo.txt", "ShowAD=1\nAD_Version=4\nAD_Url=http://example.invalid/promo\n"
                                          "en_750-1334=big.jpg\ndefault=small.jpg\n");
    Refresh(2);
    EXPECT_EQ(Sim().Count("cm:big.jpg"), 2);
    EXPECT_EQ(Changes().back(), "AD_Version=4");
}

TEST_F(ClientMessageTest, FallsBackAndDiscardsSmallFiles) {
    CM_Init(&p);
    Server()->SetFile("/ads/LogInfo.txt", "ShowAD=1\nAD_Version=1\n");
    // One byte less than the 4000 that are kept further down, so the two cases together fix the
    // size limit. The text names no picture, which is why 720-1080.jpg is asked for.
    Server()->SetFile("/ads/720-1080.jpg", Bytes(3999, 'x'));
    Refresh(2);
    EXPECT_EQ(Sim().Count("cm:720-1080.jpg"), 1);
    EXPECT_EQ(std::string(CM_GetADImage()), "");
    EXPECT_EQ(Inode(Folder() + "720-1080.jpg"), 0u);
    EXPECT_EQ(Inode(Folder() + "720-1080.jpg.temp"), 0u);
    EXPECT_EQ(ReadAll(Folder() + "ClientMessage.txt").find("CM_ImageFileName"), std::string::npos);

    // An absolute address is used as given, with its own port; names stay in the folder.
    Server()->SetFile("/ads/LogInfo.txt", "ShowAD=1\nAD_Version=2\nios_en_750-1334=http://127.0.0.1:" +
                                              std::to_string(port) + "/other/..%2F..%2Fx.jpg\n");
    Server()->SetFile("/other/..%2F..%2Fx.jpg", Bytes(4000, 'y'));
    Refresh(2);
    EXPECT_EQ(Sim().Count("cm:..%2F..%2Fx.jpg"), 1);
    // The saved name has lost the percent signs, the leading dots and the double dot, so the file
    // lies directly in the cache folder.
    EXPECT_EQ(std::string(CM_GetADImage()), Folder() + "2F.2Fx.jpg");
}

TEST_F(ClientMessageTest, VideoAndFailedFetches) {
    CM_Init(&p);
    // ShowAD=0 hides the picture but does not stop the video. Of clips/intro.mp4 the last part
    // alone is used, both for the request under /ads/ and for the saved file.
    Server()->SetFile("/ads/LogInfo.txt", "ShowAD=0\nVideoFile=clips/intro.mp4\n");
    Server()->SetFile("/ads/intro.mp4", Bytes(6000, 'v'));
    Refresh(2);
    EXPECT_EQ(ReadAll(Folder() + "intro.mp4").size(), 6000u);
    EXPECT_NE(ReadAll(Folder() + "ClientMessage.txt").find("CM_VideoFileName=intro.mp4"), std::string::npos);
    EXPECT_EQ(std::string(CM_GetADImage()), "");  // ShowAD 0

    // A missing text changes nothing and downloads nothing.
    Server()->Clear();
    std::string store = ReadAll(Folder() + "ClientMessage.txt");
    size_t n = Changes().size();
    // The request for the missing text still counts as one, so the refresh can settle.
    Refresh(1);
    EXPECT_EQ(ReadAll(Folder() + "ClientMessage.txt"), store);
    EXPECT_EQ(Changes().size(), n);
    EXPECT_EQ(Sim().Count("cm:intro.mp4"), 1);
}
