/*
 * Tests the small text helpers and the two file-backed stores behind the device list. The helper
 * tests are plain calls on fixed inputs: password texts, URL escapes, device ids, addresses and
 * file names. The store tests work in a TempDir, write or save a file, open a store on it and
 * compare the records or the file's bytes and mode. For the fixed-record store, Head, Put and
 * PutInt build the input bytes by hand, CLocServer::OpenDeviceFile then loads, converts or sets
 * aside the file, and the test looks at both the list in memory and what is left on disk.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "DeviceTestUtil.h"
#include "device/CDataCenter.h"
#include "device/CJSONDB.h"
#include "device/CLocServer.h"
#include "device/CStructDB.h"
#include "device/DevIdUtil.h"
#include "device/DeviceUtil.h"
#include "device/StoredPwd.h"

using namespace devtest;

TEST(StoredPwd, RoundTripsEveryKindOfPassword) {
    // The samples include the empty password, two of 16 characters, and one with bytes above 0x7f,
    // which are negative where char is signed and would upset arithmetic done on a plain char.
    const std::vector<std::string> passwords = {
        "", "a", "123456", "pw", "P@ss w0rd!#%&*()", "abcdefghijklmnop",
        std::string("\x80\xfe\xff\x7f\x01~\"'`\\/=;:,.", 16),
    };
    for (const auto& p : passwords) {
        SCOPED_TRACE(p);
        char enc[128];
        ASSERT_NE(StoredPwdEncode(enc, p.c_str()), nullptr);
        const std::string e = enc;
        EXPECT_NE(e, p);
        // Even the empty password gives a non-empty text.
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.back(), 'z');
        // The text is letters and digits only, whatever bytes the password held, and it closes
        // with the 'z' checked above.
        for (char c : e) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << c;
        char dec[128];
        EXPECT_EQ(std::string(StoredPwdDecode(dec, enc)), p);
    }
}

TEST(StoredPwd, EveryKeyNumberDecodes) {
    // Steps of 37 reach 740 (20 * 37), then one step of 4 lands on 744, the highest key number
    // accepted, so the loop ends exactly on the limit.
    for (int b = 0; b <= 744; b += (b == 740 ? 4 : 37)) {
        char enc[128];
        ASSERT_GT(StoredPwdNumEncode(enc, sizeof(enc), "secret!", b), 0);
        char dec[128];
        EXPECT_STREQ(StoredPwdDecode(dec, enc), "secret!") << b;
    }
    // A key number whose sums no longer fit three digits would give a text that no key
    // decodes: refused, and nothing written.
    for (int b : {745, 999, 1000, 100000000, -1, -100000000}) {
        // The password is the single byte 255, the worst case for the sum: 255 + 744 is 999 and
        // still has three digits, 255 + 745 is 1000. The filled buffer shows that a refusal leaves
        // the output as it was.
        char enc[128] = "untouched";
        EXPECT_EQ(StoredPwdNumEncode(enc, sizeof(enc), "\xff", b), -1) << b;
        EXPECT_STREQ(enc, "untouched") << b;
    }
}

TEST(StoredPwd, ShortTextsAreClearAndMalformedTextsDecodeEmpty) {
    char out[128];
    // Two characters are too short to be an encoded text and come back unchanged, while the longer
    // text below, which ends in 'z' but is no valid encoding, gives an empty result.
    EXPECT_STREQ(StoredPwdDecode(out, "ab"), "ab");
    EXPECT_STREQ(StoredPwdDecode(out, ""), "");
    EXPECT_STREQ(StoredPwdDecode(out, "!!!!!!z"), "");
    EXPECT_EQ(StoredPwdEncode(nullptr, "x"), nullptr);
    EXPECT_EQ(StoredPwdEncode(out, nullptr), nullptr);
    // A long text never writes past a small buffer.
    std::string longText(255, 'A');
    char small[8];
    StoredPwdDecode(small, longText.c_str(), sizeof(small));
    // small starts uninitialised, so a length below 8 also needs the decoder to have put its
    // terminator inside the buffer.
    EXPECT_LT(std::strlen(small), sizeof(small));
}

TEST(StoredPwd, CodeValuesRoundTrip) {
    for (int v = 0; v < 100; v++) {
        // Zeroed, with room for two characters and a terminator, so the code is a terminated
        // string whichever length the encoder returns.
        char c[3] = {0};
        int n = StoredPwdValueToCode(c, v);
        ASSERT_GT(n, 0);
        int back = -1;
        // The decoder returns how many characters it used; it must equal what the encoder wrote,
        // or codes placed one after another could not be told apart.
        EXPECT_EQ(StoredPwdCodeToValue(c, &back), n);
        EXPECT_EQ(back, v);
    }
    char c[3];
    EXPECT_EQ(StoredPwdValueToCode(c, 100), -1);
}

TEST(UrlText, EncodesAndDecodes) {
    EXPECT_STREQ(UrlEncode("a b~/x").c_str(), "a%20b%7E/x");
    EXPECT_STREQ(UrlEncode("!()*-._").c_str(), "!()*-._");
    EXPECT_STREQ(UrlEncode(nullptr).c_str(), "");
    // A literal '%' and a literal '+' are among the samples: both must survive the round trip, so
    // '+' is not read as a blank.
    const char* samples[] = {"a b~/x", "100%", "\xe4\xb8\xad=&?", "+plus+"};
    for (const char* s : samples) EXPECT_STREQ(UrlDecode(UrlEncode(s)).c_str(), s);
    // Escapes that are cut short or not hexadecimal stay as they stand, and decoding goes on
    // behind them: "%zz" is kept and "%41" still becomes 'A'.
    EXPECT_STREQ(UrlDecode("a+b%2").c_str(), "a+b%2");
    EXPECT_STREQ(UrlDecode("%zz%41").c_str(), "%zzA");
    EXPECT_EQ(HexDigitValue('f'), 15);
    EXPECT_EQ(HexDigitValue('G'), -1);
}

TEST(Helpers, VersionToDevIdAndDate) {
    char out[64];
    // The last three of the six dotted parts are joined with their leading zeros: 00000520, 10001
    // and 131900. With five parts, or a null version, the result is empty.
    EXPECT_STREQ(VersionToDevID("V4.02.R11.00000520.10001.131900", out), "0000052010001131900");
    EXPECT_STREQ(VersionToDevID("1.2.3.4.5", out), "");
    EXPECT_STREQ(VersionToDevID(nullptr, out), "");
}

TEST(DevIds, KindsAndHelpers) {
    struct Case {
        const char* id;
        int kind;
    } cases[] = {
        {"0123456789abcdef", EDEVID_SERIAL}, {"0123456789ABCDEF", EDEVID_ADDRESS}, {"192.168.1.10", EDEVID_ADDRESS},
        {"cam.example", EDEVID_ADDRESS},     {"ABCDEFGHIJ0123456789", EDEVID_LONG}, {"", EDEVID_ADDRESS},
    };
    // Case decides here: the 16 hex digits count as a serial number in lower case, but as an
    // address in upper case.
    for (auto& c : cases) EXPECT_EQ(GetDevIdKind(c.id), c.kind) << c.id;
    struct {
        const char* id;
        const char* host;
        int port;
    } splits[] = {{"10.0.0.1:8000", "10.0.0.1", 8000}, {"cam.example", "cam.example", 0},
                  {"[::1]:34567", "::1", 34567},     {"[fe80::1]", "fe80::1", 0},
                  {"fe80::1", "fe80::1", 0},         {"[::1", "[::1", 0}};
    for (auto& c : splits) {
        // SplitDevAddress cuts the port and the brackets off in place, so it needs a writable
        // copy. It returns 0 when there is no port; a bare "fe80::1" keeps its colons, and an
        // unclosed bracket leaves the text untouched.
        char a[64];
        std::snprintf(a, sizeof a, "%s", c.id);
        EXPECT_EQ(SplitDevAddress(a), c.port) << c.id;
        EXPECT_STREQ(a, c.host) << c.id;
    }
    // Blanks around the address are accepted, but a leading zero in a part, a part above 255 or a
    // missing part is not.
    EXPECT_TRUE(IsIPv4Address(" 10.0.0.1 "));
    EXPECT_FALSE(IsIPv4Address("10.0.0.01"));
    EXPECT_FALSE(IsIPv4Address("10.0.0.256"));
    EXPECT_FALSE(IsIPv4Address("10.0.1"));
    EXPECT_TRUE(IsDomainName("a.b"));
    EXPECT_FALSE(IsDomainName(".ab"));
    EXPECT_FALSE(IsDomainName("ab."));
    EXPECT_EQ(DefaultNetType(1, EDEVID_SERIAL), 1);
    EXPECT_EQ(DefaultNetType(4, EDEVID_SERIAL), 0);
    EXPECT_EQ(DefaultNetType(25, EDEVID_SERIAL), 1);
    // The kind of id takes part in the choice: the same first argument, 4, gives 0 for a serial
    // number and 6 for a long id.
    EXPECT_EQ(DefaultNetType(4, EDEVID_LONG), 6);
    EXPECT_EQ(DevTypeFromName("IPC", 0), 2);
    // The second argument is the fallback, returned for a name that is not known.
    EXPECT_EQ(DevTypeFromName("XYZ", 7), 7);
}

TEST(SafeFileText, KeepsNamesInsideTheirFolder) {
    for (const char* bad : {"../../etc/passwd", "a/b", "..", "x\\y", "\x01\n"}) {
        std::string s = SafeFileText(bad);
        EXPECT_EQ(s.find('/'), std::string::npos) << bad;
        EXPECT_EQ(s.find('\\'), std::string::npos) << bad;
        EXPECT_EQ(s.find('\n'), std::string::npos) << bad;
    }
    // The colon is kept, so an address with its port passes through unchanged.
    EXPECT_EQ(SafeFileText("192.168.1.2:34567"), "192.168.1.2:34567");
}

// ---- JSON record file ----

TEST(JSONDB, KeysMatchWithoutCaseAndRecordsRoundTrip) {
    TempDir dir;
    const std::string path = dir / "DeviceDBEx.txt";
    {
        // This store goes out of scope before the file is read again, so the values checked below
        // come from disk and not from memory.
        CJSONDB db(path.c_str());
        SDeviceDB rec;
        rec.name = "Front door";
        rec.buildTime = "2020-01-02 03:04:05";
        rec.version = "V1.2";
        rec.type = 3;
        rec.ChnCount = 4;
        rec.LoginEncType = 1;
        rec.HardWare = "HW";
        rec.SoftWareVersion = "SW";
        ASSERT_EQ(db.SetItem("0123456789ABCDEF", &rec), 0);
        ASSERT_EQ(db.Save(), 0);
    }
    EXPECT_EQ(Mode(path), 0600);
    CJSONDB db(path.c_str());
    SDeviceDB back;
    ASSERT_EQ(db.GetItem("0123456789abcdef", &back), 0);
    // The record was set under the upper-case key, yet its serial comes back in lower case.
    EXPECT_STREQ(back.serial.c_str(), "0123456789abcdef");
    EXPECT_STREQ(back.name.c_str(), "Front door");
    EXPECT_EQ(back.ChnCount, 4);
    EXPECT_EQ(back.LoginEncType, 1);
    EXPECT_NE(back.GetBuildTime(), 0);
    // A null record means delete: -1 when the key does not exist, 0 when the entry was removed.
    EXPECT_EQ(db.SetItem("nothing", nullptr), -1);
    EXPECT_EQ(db.SetItem("0123456789abcdef", nullptr), 0);
    EXPECT_EQ(db.GetItem("0123456789ABCDEF", &back), -1);
}

TEST(JSONDB, TextThatIsNotJsonSavesAsEmptyObject) {
    TempDir dir;
    const std::string path = dir / "db.txt";
    WriteAll(path, "this is { not json");
    CJSONDB db(path.c_str());
    ASSERT_EQ(db.Save(), 0);
    // Saving replaces the unreadable text with an empty object; a file that does not exist gives
    // the same empty object.
    EXPECT_EQ(ReadAll(path), "{\n}");
    CJSONDB missing((dir / "none.txt").c_str());
    EXPECT_STREQ(missing.ToString(), "{\n}");
}

TEST(JSONDB, UpgradeEntries) {
    TempDir dir;
    SUpgradeInfo u("k");
    u.DevID = "dev";
    u.Date = "2021-3-4";
    u.FileName = "fw.bin";
    u.FileSize = 0;
    // The folder is put in front of the name as given, so the caller supplies the trailing slash.
    const std::string file = u.GetFilePath((dir.path + "/").c_str()).c_str();
    EXPECT_EQ(file, dir.path + "/dev_0_2021-3-4_fw.bin");
    WriteAll(file, "abcd");
    // The file exists with 4 bytes, but a FileSize of 0 never counts as downloaded. Otherwise the
    // size on disk must match exactly: 4 does, 5 does not.
    EXPECT_FALSE(u.IsDownloaded((dir.path + "/").c_str()));
    u.FileSize = 4;
    EXPECT_TRUE(u.IsDownloaded((dir.path + "/").c_str()));
    u.FileSize = 5;
    EXPECT_FALSE(u.IsDownloaded((dir.path + "/").c_str()));
    EXPECT_NE(u.GetDate(), 0);
    u.Date = "soon";
    // A date that cannot be parsed gives 0.
    EXPECT_EQ(u.GetDate(), 0);
    cJSON* j = u.ToJson();
    SUpgradeInfo back;
    EXPECT_EQ(back.FromJsonKey("key", j), 0);
    EXPECT_STREQ(back.FileName.c_str(), "fw.bin");
    // The key is the one passed to FromJsonKey, not the "k" that the source entry was made with.
    EXPECT_STREQ(back.key.c_str(), "key");
    // The tree from ToJson belongs to the caller, who has to free it.
    cJSON_Delete(j);
    EXPECT_EQ(back.FromJsonKey("key", nullptr), -1);
}

// ---- fixed-record device file ----

namespace {

// Builds the 56-byte file head: 15 characters of magic and a zero make 16 bytes, then 40 more hold
// the record length at file offset 20 and the record count at 24, both in the machine's byte
// order.
std::string Head(int recLen, int count) {
    std::string h("StructDB_FILE\r\n", 15);
    h.push_back('\0');
    std::string rest(40, '\0');
    std::memcpy(&rest[4], &recLen, 4);
    std::memcpy(&rest[8], &count, 4);
    return h + rest;
}

// Copies without a terminator, so the record must be zero-filled beforehand, and the text must fit
// between off and the record's end.
void Put(std::string& rec, int off, const char* text) { std::memcpy(&rec[(size_t)off], text, std::strlen(text)); }
void PutInt(std::string& rec, int off, int v) { std::memcpy(&rec[(size_t)off], &v, 4); }

} // namespace

TEST(StructDB, OldLayoutsConvertInOrderAndAreRewritten) {
    struct Case {
        int len;
        // Makes the record numbered i in this layout; the number goes into id, name and port, so a
        // record that is swapped or mixed with another shows up.
        std::function<std::string(int)> make;
    };
    const Case cases[] = {
        {204, [](int i) {
             // 204 bytes: id at 0, name at 32, login at 160, password at 176, port at 192. The
             // id's 15 characters plus one digit give a 16-digit serial.
             std::string r(204, '\0');
             Put(r, 0, ("0123456789abcde" + std::to_string(i)).c_str());
             Put(r, 32, ("cam" + std::to_string(i)).c_str());
             Put(r, 160, "admin");
             Put(r, 176, "pw");
             PutInt(r, 192, 34567 + i);
             return r;
         }},
        {236, [](int i) {
             // 236 bytes: the name moves to 64, and login, password and port each lie 32 bytes
             // further on than in the 204-byte layout.
             std::string r(236, '\0');
             Put(r, 0, ("0123456789abcde" + std::to_string(i)).c_str());
             Put(r, 64, ("cam" + std::to_string(i)).c_str());
             Put(r, 192, "admin");
             Put(r, 208, "pw");
             PutInt(r, 224, 34567 + i);
             return r;
         }},
        {268, [](int i) {
             // 268 bytes: the name is back at 32, while login, password and port lie 64 bytes
             // further on than in the 204-byte layout.
             std::string r(268, '\0');
             Put(r, 0, ("0123456789abcde" + std::to_string(i)).c_str());
             Put(r, 32, ("cam" + std::to_string(i)).c_str());
             Put(r, 224, "admin");
             Put(r, 240, "pw");
             PutInt(r, 256, 34567 + i);
             return r;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        TempDir dir;
        const std::string path = dir / "dev.db";
        std::string file = Head(c.len, 3);
        for (int i = 0; i < 3; i++) file += c.make(i);
        WriteAll(path, file);
        CStructDB db(path.c_str());
        TESKSDK_LIB::CLocServer::OpenDeviceFile(db);
        ASSERT_EQ(db.Records().size(), 3u);
        int i = 0;
        for (const auto& d : db.Records()) {
            // Whatever the old length, the list holds records of 300 bytes that can be read as
            // SDBDeviceInfo.
            ASSERT_EQ(d->len, 300);
            auto* r = (SDBDeviceInfo*)d->data;
            EXPECT_EQ(std::string(r->Devmac), "0123456789abcde" + std::to_string(i));
            EXPECT_EQ(std::string(r->Devname), "cam" + std::to_string(i));
            EXPECT_STREQ(r->loginName, "admin");
            EXPECT_STREQ(r->loginPsw, "pw");
            EXPECT_EQ(r->nPort, 34567 + i);
            i++;
        }
        // Rewritten at once in the current layout.
        const std::string now = ReadAll(path);
        // The 56-byte head and three records of 300 bytes make 956.
        ASSERT_EQ(now.size(), 56u + 3 * 300);
        EXPECT_EQ(now.substr(0, 56), Head(300, 3));
        EXPECT_EQ(Mode(path), 0600);
    }
}

TEST(StructDB, AddressRecordsOf268BytesTakeTheSecondIdAndTextPort) {
    TempDir dir;
    const std::string path = dir / "dev.db";
    std::string r(268, '\0');
    // The first id is no serial number, so the address at 160 becomes the id and the text "8000"
    // at 192 the port; the integer 1 at 256, where a serial record keeps its port, is not used.
    Put(r, 0, "not-a-serial");
    Put(r, 32, "nvr");
    Put(r, 160, "10.1.2.3");
    Put(r, 192, "8000");
    PutInt(r, 256, 1);
    WriteAll(path, Head(268, 1) + r);
    CStructDB db(path.c_str());
    TESKSDK_LIB::CLocServer::OpenDeviceFile(db);
    ASSERT_EQ(db.Records().size(), 1u);
    auto* rec = (SDBDeviceInfo*)db.Records().front()->data;
    EXPECT_STREQ(rec->Devmac, "10.1.2.3");
    EXPECT_EQ(rec->nPort, 8000);
}

TEST(StructDB, UnknownRecordLengthIsSetAsideNotRead) {
    TempDir dir;
    const std::string path = dir / "dev.db";
    // The file is complete, two records of 100 bytes as its head says, so the unknown length alone
    // is what sets it aside.
    WriteAll(path, Head(100, 2) + std::string(200, 'x'));
    CStructDB db(path.c_str());
    TESKSDK_LIB::CLocServer::OpenDeviceFile(db);
    EXPECT_TRUE(db.Records().empty());
    // The store is back at the current record length, not left at the file's 100.
    EXPECT_EQ(db.RecordLength(), 300);
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(path + ".unknown"));
}

// A damaged device file is kept as ".damaged" before anything is lost, the whole records it
// still holds stay in the list, and the caller is told; a sound file is not copied.
TEST(StructDB, DamagedFilesAreKeptAsideWithTheirReadableRecords) {
    auto rec = [](const char* id) {
        std::string r(300, '\0');
        Put(r, 0, id);
        return r;
    };
    struct Case {
        const char* name;
        std::string file;
        size_t kept;
        // This is also the value that OpenDeviceFile must return.
        bool damaged;
    } cases[] = {
        {"sound", Head(300, 2) + rec("a1") + rec("a2"), 2, false},
        {"cut inside the third record", Head(300, 3) + rec("a1") + rec("a2") + rec("a3").substr(0, 120), 2, true},
        {"records missing that the head counts", Head(300, 5) + rec("a1"), 1, true},
        {"another magic", std::string(80, 'Q'), 0, true},
        {"shorter than the head", std::string("short"), 0, true},
        {"impossible record length", Head(-4, 1) + rec("a1"), 0, true},
        {"empty file", std::string(), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "dev.db";
        WriteAll(path, c.file);
        CStructDB db(path.c_str());
        // For the cut file the head counts three records, but 300 + 300 + 120 bytes follow it: two
        // are kept and the result is true. An empty file has lost nothing and gives false.
        EXPECT_EQ(TESKSDK_LIB::CLocServer::OpenDeviceFile(db), c.damaged);
        EXPECT_EQ(db.Records().size(), c.kept);
        EXPECT_EQ(Exists(path + ".damaged"), c.damaged);
        if (c.damaged) {
            // The copy is byte for byte, with the cut tail that could not be loaded.
            EXPECT_EQ(ReadAll(path + ".damaged"), c.file);
            EXPECT_EQ(Mode(path + ".damaged"), 0600);
        }
        if (c.kept) {
            EXPECT_STREQ(((SDBDeviceInfo*)db.Records().front()->data)->Devmac, "a1");
        }
    }
    // An unknown layout is set aside too, and the caller is told the list is gone.
    TempDir dir;
    const std::string path = dir / "dev.db";
    WriteAll(path, Head(100, 2) + std::string(200, 'x'));
    CStructDB db(path.c_str());
    EXPECT_TRUE(TESKSDK_LIB::CLocServer::OpenDeviceFile(db));
}

TEST(StructDB, BadFilesAreEmptyAndAnEmptyStoreHasNoFile) {
    TempDir dir;
    const std::string path = dir / "dev.db";
    // The last one has a valid head that counts one record but only 7 bytes behind it, so there is
    // no whole record to keep.
    for (const std::string& junk : {std::string("short"), std::string(80, 'Q'), Head(300, 1) + "partial"}) {
        WriteAll(path, junk);
        CStructDB db(path.c_str());
        TESKSDK_LIB::CLocServer::OpenDeviceFile(db);
        EXPECT_TRUE(db.Records().empty());
    }
    CStructDB db(path.c_str());
    TESKSDK_LIB::CLocServer::OpenDeviceFile(db);
    SDBDeviceInfo r{};
    std::strcpy(r.Devmac, "0123456789abcdef");
    // Add returns the stored entry, which Delete takes below to find what to remove.
    XData* d = db.Add(&r, sizeof(r));
    ASSERT_EQ(db.Save(), 0);
    // One head and one record: 56 + 300.
    EXPECT_EQ(ReadAll(path).size(), 356u);
    db.Delete(d);
    ASSERT_EQ(db.Save(), 0);
    // Saving a store without records removes the file instead of writing a head that counts 0.
    EXPECT_FALSE(Exists(path));
}
