// The account object's readers of square-site texts, its upload folder check and the
// transport start block, without a server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ZQAccountAPI/CServer.h"
#include "ZQAccountAPI/SquareSite.h"
#include "cloud/CCookieStore.h"

using namespace ZQAccountAPI;

namespace {

// The position of a prefix is the number of the slot its link goes to, so the expected lists below
// depend on this order.
const std::vector<std::string> kPrefixes = {"http://forum.cloud.test", "http://m.cloud.test",
                                            "http://square.cloud.test", "http://www.cloud.test"};

// Reads a slot as a C string. A link that filled its slot without a NUL would run on into the next
// one and fail the comparison.
std::string Slot(const unsigned char* buf, int i) { return (const char*)buf + i * SITE_LINK_SLOT; }

TEST(SiteLinks, SlotsFromTheReply) {
    struct Case {
        const char* name;
        std::string reply;
        // One text for each prefix, in slot order; an empty one means the prefix does not occur in
        // the reply.
        std::vector<std::string> want;
    } cases[] = {
        {"escaped slashes", R"({"a":"http:\/\/forum.cloud.test\/x","b":"http:\/\/www.cloud.test\/"})",
         {"http://forum.cloud.test/x", "", "", "http://www.cloud.test/"}},
        {"escaped quote ends the link", R"(<a href=\"http://m.cloud.test/app\">)", {"", "http://m.cloud.test/app", "", ""}},
        {"first occurrence wins", R"("http://square.cloud.test/1" "http://square.cloud.test/2")",
         {"", "", "http://square.cloud.test/1", ""}},
        {"no closing quote: to the end", "see http://forum.cloud.test/tail", {"http://forum.cloud.test/tail", "", "", ""}},
        {"nothing", "{}", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        unsigned char buf[SITE_LINK_BUFFER];
        // Filling the buffer with non-zero bytes first proves that empty slots and the zero tail
        // are written by the call and were not there by chance.
        std::memset(buf, 0xee, sizeof buf);
        ExtractSiteLinks(c.reply.c_str(), kPrefixes, buf);
        for (int i = 0; i < SITE_LINK_COUNT; i++) EXPECT_EQ(Slot(buf, i), c.want[(size_t)i]) << c.name << " slot " << i;
        // Four slots of 512 bytes end at 2048; what follows them in the buffer has to be cleared
        // as well.
        for (int i = 2048; i < SITE_LINK_BUFFER; i++) ASSERT_EQ(buf[i], 0) << c.name;
    }
}

TEST(SiteLinks, LongLinkIsCutToItsSlotAndEmptyPrefixMatchesNothing) {
    // The link is 22 + 900 = 922 characters long, more than a slot holds; 511 of them stay,
    // followed by the NUL.
    const std::string reply = "\"http://www.cloud.test/" + std::string(900, 'a') + "\"";
    unsigned char buf[SITE_LINK_BUFFER];
    // An empty text is found at the start of any string, so without a special case the three empty
    // prefixes would all match. The result 1 stands for the one link found.
    EXPECT_EQ(ExtractSiteLinks(reply.c_str(), {"", "", "", "http://www.cloud.test"}, buf), 1);
    EXPECT_EQ(Slot(buf, 3).size(), 511u);
    EXPECT_EQ(Slot(buf, 0), "");
    EXPECT_EQ(ExtractSiteLinks(nullptr, kPrefixes, buf), 0);
}

TEST(Cookies, PiecesGoIntoTheSharedStore) {
    struct Case {
        const char* cookie;
        const char* url;
        int entered;
        std::string header; // what the store gives back for the URL's host
        const char* host;
        const char* path;
    } cases[] = {
        {"JSESSIONID=s1;acct=v1", "https://127.0.0.1", 2, "JSESSIONID=s1; acct=v1", "127.0.0.1", "/"},
        {"a=1; noequals; =empty;b=x=y==", "https://video.test:8443/site/", 2, "a=1; b=x=y==", "video.test", "/site/"},
        {"", "https://video.test", 0, "", "video.test", "/"},
        {"a=1", "https://", 0, "", "", "/"},
    };
    for (const Case& c : cases) {
        // The store is shared by the whole process, so cookies of the previous row would otherwise
        // turn up in this row's header.
        CCookieStore::Instance().Clear();
        // Pieces without "=" or without a name are passed over and not counted. The split is at
        // the first "=", so b=x=y== keeps the value x=y==. A URL without a host enters nothing.
        EXPECT_EQ(EnterCookies(c.cookie, c.url), c.entered) << c.cookie;
        // The host is given without the port: a cookie entered for video.test:8443 belongs to
        // video.test.
        EXPECT_EQ(CCookieStore::Instance().CookieHeader(c.host, c.path), c.header) << c.cookie;
    }
    CCookieStore::Instance().Clear();
}

TEST(Cookies, StoreReplacesByNameAndMatchesDomainAndPath) {
    CCookieStore& s = CCookieStore::Instance();
    s.Clear();
    s.SetCookie({"sid", "old", "Video.Test", "/a"});
    // Same name and path, and a domain that differs only in case: this replaces the old value,
    // which is why two cookies remain and not three.
    s.SetCookie({"sid", "new", "video.test", "/a"});
    s.SetCookie({"other", "1", "elsewhere.test", "/"});
    EXPECT_EQ(s.Count(), 2u);
    // The path /a covers itself and what lies below it, such as /a/b, but not /ab, which only
    // begins with the same letters.
    EXPECT_EQ(s.CookieHeader("VIDEO.test", "/a/b"), "sid=new");
    EXPECT_EQ(s.CookieHeader("video.test", "/a"), "sid=new");
    EXPECT_EQ(s.CookieHeader("video.test", "/ab"), "");
    EXPECT_EQ(s.CookieHeader("video.test", "/"), "");
    s.Clear();
    EXPECT_EQ(s.Count(), 0u);
}

TEST(UploadFolders, OnlyRegularFilesInsideTheFolders) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char t[] = "/tmp/zq_upload_XXXXXX";
    ASSERT_TRUE(mkdtemp(t));
    const std::string root = t, media = root + "/media", other = root + "/media2";
    mkdir(media.c_str(), 0700);
    mkdir(other.c_str(), 0700);
    mkdir((media + "/sub").c_str(), 0700);
    std::ofstream(media + "/a.jpg") << "x";
    std::ofstream(other + "/b.jpg") << "y";
    // One link leads out of the media folder and the next leads into it. Both are judged by the
    // file they point to, not by where the link lies.
    symlink((other + "/b.jpg").c_str(), (media + "/out.jpg").c_str());
    symlink((media + "/a.jpg").c_str(), (root + "/in.jpg").c_str());
    struct Case {
        std::string path;
        std::string want;
    } cases[] = {
        {media + "/a.jpg", media + "/a.jpg"},
        {media + "/sub/../a.jpg", media + "/a.jpg"},
        {root + "/in.jpg", media + "/a.jpg"},  // a link from outside to a file inside: the file is sent
        {other + "/b.jpg", ""},                 // a folder whose name starts with the media folder's
        {media + "/out.jpg", ""},
        {media + "/../media2/b.jpg", ""},
        {media + "/sub", ""},
        {media + "/none.jpg", ""},
        {"", ""},
    };
    char real[PATH_MAX];
    ASSERT_TRUE(realpath(root.c_str(), real));
    // The function returns resolved paths. Where /tmp is itself a link, root and its real path
    // differ, so the expected paths get the resolved root in place of the plain one.
    const std::string prefix = real;
    for (const Case& c : cases) {
        std::string want = c.want.empty() ? "" : prefix + c.want.substr(root.size());
        // The missing folder comes first in the list, so one that cannot be resolved must be
        // skipped and not end the search.
        EXPECT_EQ(FileInsideFolders(c.path.c_str(), {"/nonexistent", media}), want) << c.path;
    }
    // With no folders given nothing may be sent, not even an existing regular file.
    EXPECT_EQ(FileInsideFolders((media + "/a.jpg").c_str(), {}), "");
    EXPECT_EQ(FileInsideFolders((media + "/a.jpg").c_str(), {media + "/"}), prefix + "/media/a.jpg");
    std::system(("rm -rf '" + root + "'").c_str());
}

// The block that starts the transport server, byte by byte.
TEST(TransportStart, BlockLayout) {
    const std::vector<unsigned char> b =
        TESKSDK_LIB::CServer::TransportStartBlock("alice@example.com", "secret-1", "uid-77", "127.0.0.9");
    // Starting from zeros means that each byte not set below, gaps and text endings included, is
    // expected to be 0.
    std::vector<unsigned char> want(396, 0);
    want[0] = 1;
    // Copies the text without its NUL; the zero fill supplies that.
    auto put = [&](size_t at, const char* s) { std::memcpy(&want[at], s, std::strlen(s)); };
    put(4, "alice@example.com");
    put(68, "secret-1");
    put(196, "uid-77");
    put(260, "127.0.0.9");
    // 6604 is 0x19CC, so byte 324 holds 0xCC and byte 325 holds 0x19.
    want[324] = 6604 & 0xff; // little-endian 6604
    want[325] = 6604 >> 8;
    EXPECT_EQ(b, want);

    // Texts longer than their fields are cut and stay terminated.
    const std::string longText(80, 'u');
    // The text fields are 64 bytes long, so 63 of the 80 characters fit in front of the NUL.
    const std::vector<unsigned char> c = TESKSDK_LIB::CServer::TransportStartBlock(longText, longText, longText, longText);
    ASSERT_EQ(c.size(), 396u);
    for (size_t field : {4u, 68u, 196u, 260u}) {
        EXPECT_EQ(std::string((const char*)&c[field]), std::string(63, 'u')) << field;
    }
    // The 64 bytes between the second and the third text belong to no argument and must stay zero
    // even when the text before them is too long.
    for (size_t i = 132; i < 196; i++) ASSERT_EQ(c[i], 0) << i;
    for (size_t i = 328; i < 396; i++) ASSERT_EQ(c[i], 0) << i;
}

TEST(AddItem, FromTheDeviceRecord) {
    SDBDeviceInfo r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.Devmac, "0123456789abcdef");
    // The last byte keeps the zero from the memset above and ends the name.
    std::memset(r.Devname, 'n', sizeof r.Devname - 1); // 127 bytes: whole, as the list keeps it
    std::strcpy(r.loginName, "admin");
    std::strcpy(r.loginPsw, "pw");
    // The numbers become decimal text in the item, and a negative type keeps its sign.
    r.nPort = 34567;
    r.nType = -3;
    ZQAccountAPI::SDevAddItem it = TESKSDK_LIB::CServer::AddItemFromRecord(r);
    EXPECT_STREQ(it.serial, "0123456789abcdef");
    EXPECT_EQ(std::string(it.name), std::string(127, 'n'));
    EXPECT_STREQ(it.host, "0.0.0.0"); // no address in the record
    EXPECT_STREQ(it.port, "34567");
    EXPECT_STREQ(it.type, "-3");
    EXPECT_STREQ(it.user, "admin");
    EXPECT_STREQ(it.password, "pw");
    // A user and password of 16 bytes fill the record's fields without a NUL and go whole.
    std::memcpy(r.loginName, "sixteen-chars-xx", 16);
    std::memcpy(r.loginPsw, "0123456789abcdef", 16);
    // These four bytes are the letter A, so a read that ran past the password would show them at
    // its end.
    r.nPort = 0x41414141;  // what follows the password field is not read with it
    it = TESKSDK_LIB::CServer::AddItemFromRecord(r);
    EXPECT_STREQ(it.user, "sixteen-chars-xx");
    EXPECT_STREQ(it.password, "0123456789abcdef");
    std::strcpy(r.devIP, "10.0.0.5");
    EXPECT_STREQ(TESKSDK_LIB::CServer::AddItemFromRecord(r).host, "10.0.0.5");
}

}  // namespace
