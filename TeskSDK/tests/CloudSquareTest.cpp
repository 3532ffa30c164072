// The account object's square-site, genuineness and video-square requests through its
// handle, against the simulated cloud over HTTPS with its test CA.
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include "CloudFixture.h"
#include "TeskApiCore.h"
#include "ZQAccountAPI/ZQUtil.h"
#include "base/XLogClient.h"
#include "cloud/CCookieStore.h"

namespace {

using namespace cloudtest;

// The checks spell these sixteen characters out again in URL paths and JSON, so a new id here
// means changing those literals too.
const char kDev[] = "0123456789abcdef";

// Each test logs in during SetUp, posts requests by number through the account handle and waits
// for the answer with the same id and seq. The simulator's state is then compared with what was
// sent. A seq is used once within a test, so one request's answer cannot be taken for another's.
class SquareTest : public CloudLoginTest {
protected:
    // The order matters: addresses and login cookies are set first, then the base fixture starts,
    // then the media folder is made under its dir and the login runs. An ASSERT that fails here
    // makes gtest skip the test body.
    void SetUp() override {
        // The account object reads the square's address when it is made.
        CCloudSettings& c = CCloudSettings::Instance();
        const std::string tls = "127.0.0.1:" + std::to_string(Sim().HttpsPort());
        c.Set("Scheme.SQUARE", "https");
        c.Set("Server.SQUARE", tls);
        c.Set("Scheme.VIDEO_SQUARE", "https");
        c.Set("Server.VIDEO_SQUARE", tls);
        // The genuineness lookup goes to the plain HTTP port, while both squares use the HTTPS
        // one.
        c.Set("Server.GENUINE_CHECK", "127.0.0.1:" + std::to_string(Sim().HttpPort()));
        Sim().ResetSquare();
        Sim().SetLoginCookies({"JSESSIONID=CKSECRETA;path=/", "acct=CKSECRETB;path=/"});
        // The store is one object for the whole process, so cookies of an earlier test would spoil
        // the checks on its size and contents.
        CCookieStore::Instance().Clear();
        CloudLoginTest::SetUp();
        media = dir + "/media";
        mkdir(media.c_str(), 0700);
        // The list is split at the semicolon. The first folder does not exist, and uploads from
        // the second must work all the same.
        c.Set("Upload.MediaFolders", "/nonexistent-folder;" + media);
        Account({});
        Got g;
        ASSERT_TRUE(Login(&g)); // stores the account's credentials in the account object
        ASSERT_EQ(g.param1, 0);
    }
    // The settings outlive the test, so its folder list is replaced before the base fixture ends.
    void TearDown() override {
        CCloudSettings::Instance().Set("Upload.MediaFolders", "");
        CloudLoginTest::TearDown();
    }
    // A square request as another SDK user packs it: text, data in an XData first in an
    // XRefObjS, set texts second.
    int Post(int id, int seq, const char* text, const char* data = nullptr, XString* set = nullptr, int param1 = 0) {
        XData* d = data ? new XData(data, (int)std::strlen(data), 1) : nullptr;
        // The wrapper is made when either part is given, and the missing one stays null, so data
        // keeps the first place and the texts the second. With neither, the request carries no
        // object at all.
        IReferable* obj = (d || set) ? new XRefObjS(d, set) : nullptr;
        // Nothing here releases obj or what it wraps. The last argument passes the data a second
        // time as a plain pointer read from d.
        return TeskApi::Post(TeskApi::AccountHandle(), id, receiver, seq, param1, 0, 0, text, obj,
                             d ? d->data : nullptr);
    }
    // Here the texts are the request's object themselves, not wrapped in an XRefObjS as in Post.
    // The login, sign-in and sign-out requests take them this way.
    int PostTexts(int id, int seq, XString* texts) {
        return TeskApi::Post(TeskApi::AccountHandle(), id, receiver, seq, 0, 0, 0, nullptr, texts);
    }
    // ASSERT needs a function that returns void, so a missing answer is recorded with EXPECT and
    // the caller goes on with g.
    Got Answer(int id, int seq) {
        Got g{0, 0, 0, 0, "", ""};
        EXPECT_TRUE(Wait(id, seq, &g)) << id << "/" << seq;
        return g;
    }
    // The last 5030 of seq: upload progress comes first with percentages above 0.
    Got UploadAnswer(int seq, std::vector<int>* progress) {
        // Starting param1 at 1 lets the loop run at least once. It ends at the first value that is
        // not positive: answers of 40, 100 and 0 give progress {40, 100} and return the 0, and a
        // negative error ends it too.
        Got g{0, 0, 1, 0, "", ""};
        while (g.param1 > 0) {
            if (!Wait(5030, seq, &g)) {
                ADD_FAILURE() << "no upload answer";
                break;
            }
            if (g.param1 > 0 && progress) progress->push_back(g.param1);
        }
        return g;
    }
    std::string WriteFile(const std::string& path, const std::string& bytes) {
        // The temporary stream is destroyed at the end of this statement, so the bytes are on file
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string media;
};

TEST_F(SquareTest, SiteLinksComeFromTheLoginReplyIntoFourSlots) {
    // The links are added after SetUp has logged in, so they can only come from the login that
    // request 5012 makes itself.
    Sim().EditAccount("alice@example.com", [](cloudsim::Account& a) {
        a.loginData = R"({"forum":"http:\/\/forum.cloud.test\/bbs?id=1",)"
                      R"("html":"<a href=\"http:\/\/m.cloud.test\/app\">go<\/a>","main":"http:\/\/www.cloud.test\/"})";
    });
    ASSERT_EQ(PostTexts(5012, 40, new XString("alice@example.com", "secret-1")), 0);
    Got g = Answer(5012, 40);
    EXPECT_EQ(g.param1, 0);
    // The answer is six times 512 bytes. A link starts at each of 0, 512, 1024 and 1536 and ends
    // at its first zero byte; everything from 2048 on must be zero.
    ASSERT_EQ(g.data.size(), 3072u);
    const char* slots = g.data.data();
    EXPECT_STREQ(slots, "http://forum.cloud.test/bbs?id=1");
    EXPECT_STREQ(slots + 512, "http://m.cloud.test/app"); // cut at the quote that ended the link
    EXPECT_STREQ(slots + 1024, "");                        // the square site is not in the reply
    EXPECT_STREQ(slots + 1536, "http://www.cloud.test/");
    EXPECT_EQ(g.data.find_first_not_of('\0', 2048), std::string::npos);

    ASSERT_EQ(PostTexts(5012, 41, new XString("alice@example.com", "wrong")), 0);
    g = Answer(5012, 41);
    EXPECT_LT(g.param1, 0);
    // A refused login gives no data at all, rather than a block of empty slots.
    EXPECT_TRUE(g.data.empty());
}

// Publishing is a chain of calls: v939 looks the device up, v931 registers it if the square does
// not know it, and v927 publishes. The result tells the cases apart: 1 for registered on the way,
// 0 for done directly, 2 for already there.
TEST_F(SquareTest, PublishingAndSharingRegisterAnUnknownDeviceFirst) {
    Sim().EditSquare([](cloudsim::SquareState& s) { s.unregistered.insert(kDev); });
    ASSERT_EQ(Post(5019, 50, kDev, "Front door & more"), 0);
    Got g = Answer(5019, 50);
    EXPECT_EQ(g.param1, 1); // registered now and published
    EXPECT_EQ(g.str, std::string("http://share.cloud.test/") + kDev);
    EXPECT_EQ(Sim().Count("v939"), 1);
    EXPECT_EQ(Sim().Count("v931"), 1);
    EXPECT_EQ(Sim().Count("v927"), 1);
    // Finding the text exactly at the prefix's length proves that the path starts with the prefix
    // and goes straight on with account, device and title. The title's own & must travel as %26,
    // since a bare & separates the fields; the simulator gets the plain title back.
    EXPECT_EQ(Sim().Last("v927").path.find("alice@example.com&0123456789abcdef&Front%20door%20%26%20more&"),
              std::string("/webservice/v927/").size())
        << Sim().Last("v927").path;
    EXPECT_EQ(Sim().Square().published.at(kDev), "Front door & more");

    struct Case {
        int id;
        const char* data;
        int want;
    } cases[] = {
        {5019, "again", 2}, // already published
        {5020, "clip", 0},  // known to the square now: shared without a registration
        {5020, "clip", 2},
    };
    // The three cases run as 51, 52 and 53, and their order counts: each result depends on what
    // the requests before it left in the square.
    int seq = 51;
    for (const Case& c : cases) {
        ASSERT_EQ(Post(c.id, seq, kDev, c.data), 0);
        EXPECT_EQ(Answer(c.id, seq).param1, c.want) << c.id << " " << c.data;
        seq++;
    }
    // Still the one registration from the first request, so none of the three cases registered the
    // device again.
    EXPECT_EQ(Sim().Count("v931"), 1);
    EXPECT_EQ(Sim().Square().shared.at(kDev), "clip");

    ASSERT_EQ(Post(5017, 60, nullptr), 0);
    g = Answer(5017, 60);
    EXPECT_EQ(g.param1, 0);
    EXPECT_NE(g.str.find("\"devId\":\"0123456789abcdef\",\"title\":\"Front door & more\""), std::string::npos);
    ASSERT_EQ(Post(5018, 61, nullptr), 0);
    EXPECT_NE(Answer(5018, 61).str.find("\"title\":\"clip\""), std::string::npos);
    ASSERT_EQ(Post(5021, 62, kDev), 0);
    EXPECT_EQ(Answer(5021, 62).param1, 0);
    ASSERT_EQ(Post(5022, 63, kDev), 0);
    EXPECT_EQ(Answer(5022, 63).param1, 0);
    // The two withdrawals, 5021 and 5022, together leave neither the publication nor the share
    // behind.
    EXPECT_TRUE(Sim().Square().published.empty());
    EXPECT_TRUE(Sim().Square().shared.empty());

    // A selection that fails otherwise ends the request: no registration, no publication.
    cloudsim::Faults f;
    f.hasCode = true;
    f.code = 10005;
    Sim().SetFaults("v939", f);
    // Counting restarts here, so the sum below covers this one request; it is zero only if neither
    // call was made.
    Sim().ResetCounters();
    ASSERT_EQ(Post(5019, 64, kDev, "t"), 0);
    EXPECT_EQ(Answer(5019, 64).param1, -212105);
    EXPECT_EQ(Sim().Count("v931") + Sim().Count("v927"), 0);
}

// Every refused path must fail before anything is sent, and an accepted one must arrive byte for
// byte with its texts.
TEST_F(SquareTest, PhotoUploadSendsOnlyFilesInsideTheMediaFolders) {
    const std::string photo = WriteFile(media + "/c.jpg", std::string(5000, '\x5a'));
    // This file exists and can be read, so its refusal is due to where it lies. The link below has
    // a path inside the folder and a target outside, so the path text alone cannot decide.
    const std::string outside = WriteFile(dir + "/secret.txt", "not for upload");
    symlink(outside.c_str(), (media + "/link.jpg").c_str());
    mkdir((media + "/sub").c_str(), 0700);
    // Missing or empty data gives -100000, and a path that is given but not acceptable gives
    // EZQ_FILE_NOT_ALLOWED. The last row begins with the media folder's text yet names a sibling
    // folder, "mediax".
    struct Case {
        const char* name;
        std::string path; // "-": no data at all
        int want;
    } refused[] = {
        {"no data", "-", -100000},
        {"empty path", "", -100000},
        {"outside", outside, ZQAccountAPI::EZQ_FILE_NOT_ALLOWED},
        {"dot-dot out of the folder", media + "/../secret.txt", ZQAccountAPI::EZQ_FILE_NOT_ALLOWED},
        {"link to outside", media + "/link.jpg", ZQAccountAPI::EZQ_FILE_NOT_ALLOWED},
        {"a folder", media + "/sub", ZQAccountAPI::EZQ_FILE_NOT_ALLOWED},
        {"missing", media + "/none.jpg", ZQAccountAPI::EZQ_FILE_NOT_ALLOWED},
        {"folder name as prefix", media + "x/c.jpg", ZQAccountAPI::EZQ_FILE_NOT_ALLOWED},
    };
    int seq = 70;
    for (const Case& c : refused) {
        ASSERT_EQ(Post(5030, seq, "set1", c.path == "-" ? nullptr : c.path.c_str(),
                       new XString("T", "L", "D"), 1), 0);
        EXPECT_EQ(UploadAnswer(seq, nullptr).param1, c.want) << c.name;
        seq++;
    }
    // No refused case got as far as the upload call.
    EXPECT_EQ(Sim().Count("p827"), 0);

    std::vector<int> progress;
    // A dot-dot that stays inside the folder is accepted. The folder sub was made above so that
    // this path resolves, and the cloud gets only the last part, c.jpg, as file name.
    ASSERT_EQ(Post(5030, 90, "set1", (media + "/sub/../c.jpg").c_str(), new XString("Title", "Place", "About"), 1),
              0);
    Got g = UploadAnswer(90, &progress);
    EXPECT_EQ(g.param1, 0);
    EXPECT_NE(g.str.find("photo"), std::string::npos);
    EXPECT_FALSE(progress.empty());
    const cloudsim::SquareState sq = Sim().Square();
    ASSERT_EQ(sq.photoSets.size(), 1u);
    ASSERT_EQ(sq.photoSets[0].photos.size(), 1u);
    const cloudsim::SquarePhoto& p = sq.photoSets[0].photos[0];
    EXPECT_EQ(sq.photoSets[0].id, "set1");
    EXPECT_EQ(p.bytes, std::string(5000, '\x5a'));
    EXPECT_EQ(p.fileName, "c.jpg");
    EXPECT_EQ(p.title, "Title");
    EXPECT_EQ(p.location, "Place");
    EXPECT_EQ(p.description, "About");
    // The cover mark follows param1: 1 here, and 0 in the next test, where the photo is no cover.
    EXPECT_TRUE(p.cover);
    (void)photo;
}

TEST_F(SquareTest, PhotoSetsCommentsAndShortVideos) {
    ASSERT_EQ(Post(5029, 100, nullptr, "Holiday", new XString("Coast", "Two weeks", "warm")), 0);
    Got g = Answer(5029, 100);
    ASSERT_EQ(g.param1, 0);
    ASSERT_EQ(Sim().Square().photoSets.size(), 1u);
    // The simulator chose this id. Passed as the fourth text of request 8500, it makes that
    // request change the existing set.
    const std::string set = Sim().Square().photoSets[0].id;
    EXPECT_NE(g.str.find(set), std::string::npos);
    EXPECT_EQ(Sim().Square().photoSets[0].description, "Two weeks");

    ASSERT_EQ(Post(8500, 101, nullptr, "Holiday 2", new XString("Hills", "Three weeks", "cold", set.c_str())), 0);
    EXPECT_EQ(Answer(8500, 101).param1, 0);
    EXPECT_EQ(Sim().Square().photoSets[0].name, "Holiday 2");
    EXPECT_EQ(Sim().Square().photoSets[0].style, "cold");
    ASSERT_EQ(Post(5028, 102, nullptr, nullptr, nullptr, 20), 0);
    g = Answer(5028, 102);
    EXPECT_NE(g.str.find("\"name\":\"Holiday 2\""), std::string::npos);
    // The param1 of 20 appears in the path right after the account name.
    EXPECT_EQ(Sim().Last("p825").path.find("alice@example.com&20&"), std::string("/webservice/p825/").size());

    const std::string pic = WriteFile(media + "/p.jpg", "jpegbytes");
    ASSERT_EQ(Post(5030, 103, set.c_str(), pic.c_str(), new XString("Pic", "Here", "Nice")), 0);
    ASSERT_EQ(UploadAnswer(103, nullptr).param1, 0);
    const std::string photo = Sim().Square().photoSets[0].photos.at(0).id;
    EXPECT_FALSE(Sim().Square().photoSets[0].photos[0].cover);
    // 5031: photo-set id in the text, photo id in the data; moves the photo to a new set.
    ASSERT_EQ(Post(5031, 104, "set-other", photo.c_str(), new XString("Pic 2", "There", "Nicer")), 0);
    EXPECT_EQ(Answer(5031, 104).param1, 0);
    {
        const cloudsim::SquareState sq = Sim().Square();
        // The move created "set-other" as the second set and left the first one in place, now
        // empty.
        ASSERT_EQ(sq.photoSets.size(), 2u);
        EXPECT_TRUE(sq.photoSets[0].photos.empty());
        ASSERT_EQ(sq.photoSets[1].photos.size(), 1u);
        EXPECT_EQ(sq.photoSets[1].photos[0].title, "Pic 2");
        EXPECT_EQ(sq.photoSets[1].photos[0].location, "There");
    }
    ASSERT_EQ(Post(5034, 105, "set-other", nullptr, nullptr, 10), 0);
    EXPECT_NE(Answer(5034, 105).str.find("\"title\":\"Pic 2\""), std::string::npos);
    ASSERT_EQ(Post(5036, 106, photo.c_str()), 0);
    EXPECT_EQ(Answer(5036, 106).param1, 0);
    ASSERT_EQ(Post(5037, 107, set.c_str()), 0);
    EXPECT_EQ(Answer(5037, 107).param1, 0);
    // The set that remains is "set-other", now at index 0: 5037 removed the first set and 5036 the
    // photo.
    EXPECT_EQ(Sim().Square().photoSets.size(), 1u);
    EXPECT_TRUE(Sim().Square().photoSets[0].photos.empty());

    // Comments: the device in the text, the comment in the data, the author as the plain name.
    ASSERT_EQ(Post(5024, 108, kDev, "nice view"), 0);
    EXPECT_EQ(Answer(5024, 108).param1, 0);
    EXPECT_EQ(Sim().Square().comments.at(0).user, "alice@example.com");
    ASSERT_EQ(Post(5025, 109, kDev, nullptr, nullptr, 5), 0);
    EXPECT_NE(Answer(5025, 109).str.find("\"body\":\"nice view\""), std::string::npos);
    ASSERT_EQ(Post(5026, 110, kDev), 0);
    EXPECT_NE(Answer(5026, 110).str.find("\"devId\":\"0123456789abcdef\""), std::string::npos);

    // Short videos: the video id is the first set text, the title the data.
    ASSERT_EQ(Post(5032, 111, nullptr), 0);
    EXPECT_EQ(Answer(5032, 111).param1, 0);
    ASSERT_EQ(Post(5033, 112, nullptr, "Clip title", new XString("v-9", "About", "fun")), 0);
    EXPECT_EQ(Answer(5033, 112).param1, 0);
    EXPECT_EQ(Sim().Last("v937").Form("po.id"), "v-9");
    EXPECT_EQ(Sim().Last("v937").Form("po.title"), "Clip title");  // form values go as given
    EXPECT_EQ(Sim().Last("v937").Form("po.style"), "fun");
    ASSERT_EQ(Post(5035, 113, "v-9"), 0);
    EXPECT_EQ(Answer(5035, 113).param1, 0);
}

// Both services drop the connection and both requests end in -99988. The counters show the
// difference: one call to the square, two to the lookup.
TEST_F(SquareTest, SquareRequestsAreNotRepeatedButTheGenuinenessLookupIs) {
    cloudsim::Faults broken;
    broken.closeEarly = true;
    Sim().SetFaults("v925", broken);
    Sim().SetFaults("genuine", broken);
    ASSERT_EQ(Post(5017, 120, nullptr), 0);
    EXPECT_EQ(Answer(5017, 120).param1, -99988);
    EXPECT_EQ(Sim().Count("v925"), 1);
    ASSERT_EQ(Post(5040, 121, "AB12"), 0);
    EXPECT_EQ(Answer(5040, 121).param1, -99988);
    EXPECT_EQ(Sim().Count("genuine"), 2);
    Sim().ClearFaults();
    ASSERT_EQ(Post(5040, 122, "AB12"), 0);
    Got g = Answer(5040, 122);
    EXPECT_EQ(g.param1, 0);
    EXPECT_EQ(g.str, "{\"code\":\"AB12\",\"real\":true}");
}

TEST_F(SquareTest, VideoSquareSignInKeepsItsCookieAndSignsOutWithIt) {
    const int flags = XBASIC::GetLogFlags();
    // Log printing is switched on and stdout captured before the sign-in, so that the search for
    // secrets at the end covers whatever these requests print.
    XBASIC::SetLogFlags(flags | XBASIC::ELOG_FLAG_PRINT);
    testing::internal::CaptureStdout();
    ASSERT_EQ(PostTexts(8601, 130, new XString("alice@example.com", "secret-1")), 0);
    Got g = Answer(8601, 130);
    EXPECT_EQ(g.param1, 0);
    const auto cookies = CCookieStore::Instance().CookiesFor("127.0.0.1");
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].name, "JSESSIONID");
    EXPECT_EQ(cookies[0].value, "CKSECRETA");
    EXPECT_EQ(cookies[1].name, "acct");
    EXPECT_EQ(cookies[1].value, "CKSECRETB");
    EXPECT_EQ(cookies[0].path, "/");

    ASSERT_EQ(PostTexts(8602, 131, new XString()), 0);
    EXPECT_EQ(Answer(8602, 131).param1, 0);
    // The cookies go back in stored order, joined by a semicolon without a space.
    EXPECT_EQ(Sim().Last("logOut").Header("Cookie"), "JSESSIONID=CKSECRETA;acct=CKSECRETB");

    // A refused sign-in is not repeated and leaves the session cookie as it was.
    Sim().ResetCounters();
    ASSERT_EQ(PostTexts(8601, 132, new XString("alice@example.com", "wrong")), 0);
    EXPECT_EQ(Answer(8601, 132).param1, ZQAccountAPI::EZQ_NO_COOKIE);
    EXPECT_EQ(Sim().Count("logInByAccount"), 1);
    ASSERT_EQ(PostTexts(8602, 133, new XString()), 0);
    EXPECT_EQ(Answer(8602, 133).param1, 0);
    // The same cookies again: neither the earlier sign-out nor the refused sign-in removed them
    // from the store.
    EXPECT_EQ(Sim().Last("logOut").Header("Cookie"), "JSESSIONID=CKSECRETA;acct=CKSECRETB");
    const std::string out = testing::internal::GetCapturedStdout();
    XBASIC::SetLogFlags(flags);
    // Both cookie values and the password must be absent from everything printed since the capture
    // began.
    for (const char* secret : {"CKSECRETA", "CKSECRETB", "secret-1"})
        EXPECT_EQ(out.find(secret), std::string::npos) << secret;
}

TEST_F(SquareTest, VideoSquareSignInChecksTheServerCertificate) {
    // A CA bundle that does not hold the simulated cloud's CA: the handshake must fail.
    const char* other = "/etc/ssl/certs/ca-certificates.crt";
    CCloudSettings::Instance().Set("CaFile", access(other, R_OK) == 0 ? other : "");
    ASSERT_EQ(PostTexts(8601, 140, new XString("alice@example.com", "secret-1")), 0);
    Got g = Answer(8601, 140);
    // The right CA goes back as soon as the answer is in, ahead of the checks.
    CCloudSettings::Instance().Set("CaFile", Sim().CaFile());
    EXPECT_EQ(g.param1, -99993);
    // The failed handshake came before any request, so the account and password never reached the
    // server.
    EXPECT_EQ(Sim().Count("logInByAccount"), 0);
    EXPECT_EQ(CCookieStore::Instance().Count(), 0u);
}

} // namespace
