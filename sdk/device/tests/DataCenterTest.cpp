/*
 * Exercises the device manager from outside: its sessions, device list, settings files, stored
 * passwords, LAN search table, login modes and shut-down. Most cases post messages to the
 * manager's handle h or call dc directly, then pump the runtime with RunUntilIdle or RunFor and
 * look at return values, files, session recorders and what reached the UI recorder. Work that is
 * posted has no visible effect before that pump, so the order of post, pump and check matters.
 * Delays are stepped through with RunFor instead of being slept. The last case stands apart: it
 * runs real worker threads and creates and destroys the manager itself.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include "ManagerFixture.h"
#include "base/XClock.h"
#include "device/CJSONDB.h"
#include "device/DevIdUtil.h"
#include "device/LanSearch.h"
#include "device/StoredPwd.h"
#include "XsDeadline.h"

using namespace devtest;

namespace {

SDevSearchInfo Found(const char* mac, const char* sn, int port = 34567, unsigned ip = 0x0100007F) {
    SDevSearchInfo r;
    std::memset(&r, 0, sizeof(r));
    std::strcpy(r.MAC, mac);
    std::strcpy(r.SN, sn);
    r.TCPPort = port;
    r.HostIP = ip;
    return r;
}

} // namespace

TEST_F(ManagerTest, OneSessionPerDeviceId) {
    int a = dc->GetDevice("0123456789abcdef");
    EXPECT_GT(a, 0);
    EXPECT_EQ(dc->GetDevice("0123456789abcdef"), a);
    EXPECT_EQ(dc->GetDevice0("0123456789abcdef"), a);
    EXPECT_EQ(dc->GetDevice(nullptr), 0);
    EXPECT_EQ(dc->GetDevice0(nullptr), 0);
    EXPECT_EQ(dc->GetDevice0("10.0.0.9"), 0);
    int b = dc->GetDevice("10.0.0.9");
    EXPECT_NE(a, b);
    dc->DelDevice("0123456789abcdef");
    XBASIC::RunUntilIdle();
    EXPECT_EQ(dc->GetDevice0("0123456789abcdef"), 0);
    EXPECT_FALSE(XBASIC::IsValidHandle(a));
    dc->DelAllDevice();
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(XBASIC::IsValidHandle(b));
}

TEST_F(ManagerTest, ConfigPathMakesFoldersAndLoadsStores) {
    // Before a config path is set there is no record file, so the text attribute reads as empty.
    SZString before;
    XBASIC::GetStrAttr(h, ETESK_ATTR_RECORD_FILE_TEXT, before);
    EXPECT_STREQ(before.c_str(), "");
    const std::string folder = dir / "x";
    // The folder has to exist before WriteAll opens files in it, because fopen creates no folders.
    // The files must also be in place before SetConfigPath, which is what loads them.
    OS::MakeDirs((folder + "/").c_str());
    WriteAll(folder + "/KEY_VALUES_5.txt", "10.0.0.1=0123456789abcdef\n");
    WriteAll(folder + "/KEY_VALUES_2.txt", "0123456789abcdef=5\n");
    WriteAll(folder + "/ts_keys.txt", "dev=ABCDEFGH\n");
    WriteAll(folder + "/dss_support_history.txt", "dev=1\n");
    WriteAll(folder + "/DeviceDBEx.txt", "{\"0123456789abcdef\":{\"name\":\"cam\",\"version\":\"V1\"}}");
    SetConfigPath(folder); // no trailing slash: one is added
    EXPECT_EQ(dc->ConfigFolder(), folder + "/");
    EXPECT_TRUE(Exists(folder + "/XConfigFiles/"));
    EXPECT_STREQ(dc->GetStrValue(5, "10.0.0.1").c_str(), "0123456789abcdef");
    EXPECT_EQ(dc->GetIntValue(2, "0123456789abcdef", 0), 5);
    SZString ts;
    dc->GetTsKey(&ts, "dev");
    EXPECT_STREQ(ts.c_str(), "ABCDEFGH");
    EXPECT_EQ(dc->GetDssSupportHistory("dev"), 1);
    // An unknown device gives -1, which keeps "no history" apart from a stored value such as the 1
    // above.
    EXPECT_EQ(dc->GetDssSupportHistory("other"), -1);
    SZString text;
    XBASIC::GetStrAttr(h, ETESK_ATTR_RECORD_FILE_TEXT, text);
    EXPECT_NE(std::string(text.c_str()).find("\"cam\""), std::string::npos);
    SDeviceDB rec;
    EXPECT_EQ(dc->GetDeviceDB("0123456789abcdef", &rec), 0);
    // An address device is found through its serial alias.
    EXPECT_EQ(dc->GetDeviceDB("10.0.0.1", &rec), 0);
    EXPECT_STREQ(rec.name.c_str(), "cam");
    dc->SetStrValue(5, "10.0.0.2", "fedcba9876543210", 0);
    EXPECT_EQ(dc->GetDeviceDB("10.0.0.2", &rec), -1);
}

TEST_F(ManagerTest, ConfigPathWithSlashIsKept) {
    SetConfigPath(dir.path + "/");
    EXPECT_EQ(dc->ConfigFolder(), dir.path + "/");
}

// GetLoginInfo fills its outputs in both cases and tells them apart by its result: 1 for a device
// that is not in the list, 0 for a listed one. Callers must not take 1 as "nothing filled in".
TEST_F(ManagerTest, LoginInfoOfUnknownAndListedDevices) {
    struct Case {
        const char* id;
        // A port of -1 means the caller names none. The serial then gets port 0, while an address
        // or host name gets 34567; a port that is given, such as 8000, wins even for a serial.
        int port;
        int wantPort;
    } cases[] = {{"0123456789abcdef", -1, 0}, {"10.1.1.1", -1, 34567}, {"cam.example", -1, 34567},
                 {"0123456789abcdef", 8000, 8000}};
    for (auto& c : cases) {
        SDBDeviceInfo out;
        SZString user, pwd;
        EXPECT_EQ(dc->GetLoginInfo(c.id, &out, &user, &pwd, "", "", c.port), 1) << c.id;
        EXPECT_EQ(out.nPort, c.wantPort) << c.id;
        EXPECT_STREQ(out.Devname, c.id);
        EXPECT_STREQ(user.c_str(), "admin");
        EXPECT_STREQ(pwd.c_str(), "");
    }
    // The record has an empty login name and its own port. The lookup must fill in "admin" for the
    // name yet keep the password and port 9000 from the record.
    SDBDeviceInfo r = Record("10.2.2.2", "nvr", "", "pw", 9000);
    dc->AddDevInfo(&r);
    SDBDeviceInfo out;
    SZString user, pwd;
    EXPECT_EQ(dc->GetLoginInfo("10.2.2.2", &out, &user, &pwd, "", "", -1), 0);
    EXPECT_EQ(out.nPort, 9000);
    EXPECT_STREQ(user.c_str(), "admin");
    EXPECT_STREQ(pwd.c_str(), "pw");
}

TEST_F(ManagerTest, StoredPasswordsAreScrambledAndUsedForLogins) {
    SetConfigPath(dir.path);
    SDBDeviceInfo listed = Record("10.3.3.3", "own", "admin", "ownpw");
    dc->AddDevInfo(&listed);
    const std::string file = dir / "pwd/store.txt";
    // Setting this attribute switches the password store on. The switch is complete after the
    // pump, so SetDevPassword must come later.
    XBASIC::SetStrAttr(h, ETESK_ATTR_USER_PWD_DB, file.c_str());
    XBASIC::RunUntilIdle();
    ASSERT_TRUE(dc->PasswordStoreOn());
    ASSERT_EQ(dc->SetDevPassword("0123456789abcdef", "viewer", "s3cret!"), 0);
    EXPECT_EQ(dc->SetDevPassword(nullptr, "a", "b"), -1);
    const std::string stored = ReadAll(file);
    // The device id stays readable as the key in the file, and the password beside it must not
    // appear as plain text. Mode 0600 leaves the file to its owner alone.
    EXPECT_NE(stored.find("0123456789abcdef="), std::string::npos);
    EXPECT_EQ(stored.find("s3cret!"), std::string::npos);
    EXPECT_EQ(Mode(file), 0600);
    EXPECT_STREQ(dc->GetDevPassword("0123456789abcdef").c_str(), "s3cret!");
    SDBDeviceInfo out;
    SZString user, pwd;
    dc->GetLoginInfo("0123456789abcdef", &out, &user, &pwd, "", "", -1);
    EXPECT_STREQ(user.c_str(), "viewer");
    EXPECT_STREQ(pwd.c_str(), "s3cret!");
    EXPECT_STREQ(out.loginPsw, "s3cret!");
    // Nothing stored: the record's own password stays usable.
    dc->GetLoginInfo("10.3.3.3", &out, &user, &pwd, "", "", -1);
    EXPECT_STREQ(pwd.c_str(), "ownpw");
    // The device list takes stored passwords over the account's records.
    SDBDeviceInfo list[2] = {Record("0123456789abcdef", "a", "", "fromcloud"), Record("10.4.4.4", "b", "", "keep")};
    // SetDevList edits the caller's array in place. Entry 0 has a stored login, so "fromcloud"
    // gives way to it and the name becomes "viewer"; entry 1 has none, so it keeps "keep" and its
    // empty name becomes "admin".
    dc->SetDevList(list, 2);
    EXPECT_STREQ(list[0].loginPsw, "s3cret!");
    EXPECT_STREQ(list[0].loginName, "viewer");
    EXPECT_STREQ(list[1].loginPsw, "keep");
    EXPECT_STREQ(list[1].loginName, "admin");
    EXPECT_EQ(dc->DevListCount(), 2);
    // No test-device passwords without their host setting.
    EXPECT_EQ(stored.find(":34565"), std::string::npos);
}

TEST_F(ManagerTest, TestDevicePasswordsSeededOnlyWithTheirHost) {
    // The host setting goes in before the store is switched on, and the seeded entries are then
    // found under that host with two different ports as part of the key.
    CDeviceSettings::Instance().Set("TestDeviceHost", "testdev.local");
    const std::string file = dir / "store.txt";
    XBASIC::SetStrAttr(h, ETESK_ATTR_USER_PWD_DB, file.c_str());
    XBASIC::RunUntilIdle();
    EXPECT_STREQ(dc->GetDevPassword("testdev.local:34565").c_str(), "374374");
    EXPECT_STREQ(dc->GetDevPassword("testdev.local:34678").c_str(), "396396");
    EXPECT_EQ(ReadAll(file).find("374374"), std::string::npos);
}

// A change may give a device a new id: the record is then found under "newid". A record that
// matches nothing in the list is refused with EE_FAILED instead of being added.
TEST_F(ManagerTest, DeviceListChangeAndRemove) {
    SDBDeviceInfo r = Record("0123456789abcdef", "cam");
    dc->AddDevInfo(&r);
    SDBDeviceInfo n = Record("newid", "0123456789abcdef");
    EXPECT_EQ(dc->ChangeDevInfo(&n), 0); // matched by the new record's Devname
    SDBDeviceInfo out;
    EXPECT_EQ(dc->GetDevInfo("newid", &out), 0);
    SDBDeviceInfo none = Record("x", "y");
    EXPECT_EQ(dc->ChangeDevInfo(&none), EE_FAILED);
    dc->RemoveDevInfo("newid");
    EXPECT_EQ(dc->GetDevInfo("newid", &out), EE_FAILED);
}

TEST_F(ManagerTest, PerDeviceFilesStayInTheirFolder) {
    SetConfigPath(dir.path);
    // The ids hold path separators and parent-folder names on purpose, since an id becomes part of
    // a file name. Such ids must still write and read back like a normal serial.
    for (const char* id : {"../../escape", "a/b", "..", "0123456789abcdef"}) {
        ASSERT_GT(dc->WriteCfgFile(id, "SystemInfo", "{\"Ret\":100}"), 0) << id;
        SZString back;
        // The result is the number of bytes read: {"Ret":100} has 11 characters.
        EXPECT_EQ(dc->ReadCfgFile(id, "SystemInfo", &back), 11) << id;
        EXPECT_STREQ(back.c_str(), "{\"Ret\":100}");
    }
    // Four ids must give four files directly in this folder. Fewer would mean that two ids share a
    // name or that a file landed elsewhere.
    EXPECT_EQ(ListFiles(dir.path + "/XConfigFiles").size(), 4u);
    for (auto& f : ListFiles(dir.path + "/XConfigFiles")) EXPECT_EQ(Mode(dir.path + "/XConfigFiles/" + f), 0600) << f;
    EXPECT_FALSE(Exists(dir.path + "/escape_SystemInfo.txt"));
    SZString none;
    // A file that does not exist reads as 0 bytes and an empty text, not as a negative error.
    EXPECT_EQ(dc->ReadCfgFile("nothing", "SystemInfo", &none), 0);
    EXPECT_STREQ(none.c_str(), "");
    EXPECT_EQ(dc->CfgFilePath("0123456789abcdef", "SystemFunction"),
              dir.path + "/XConfigFiles/.0123456789abcdef_SystemFunction.txt");
}

TEST_F(ManagerTest, DeviceRecordsAreSavedSixSecondsLater) {
    SetConfigPath(dir.path);
    auto* rec = new SDeviceDB();
    rec->name = "cam";
    rec->serial = "0123456789abcdef";
    rec->version = "V2";
    XBASIC::PostNew(h, EMSG_DEVICE_RECORD, 0, 0, 0, "10.0.0.1", rec);
    // This record has a serial but no name or version. Its serial must be missing from the saved
    // file, while the full record posted before it is written.
    auto* bad = new SDeviceDB();
    bad->serial = "fedcba9876543210";
    XBASIC::PostNew(h, EMSG_DEVICE_RECORD, 0, 0, 0, "x", bad);
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(Exists(dir / "DeviceDBEx.txt"));
    // With the 200 ms step below this brackets the delay: at 5900 ms nothing may be on disk, at
    // 6100 ms the 6000 ms have passed and the file is there.
    XBASIC::RunFor(5900);
    EXPECT_FALSE(Exists(dir / "DeviceDBEx.txt"));
    XBASIC::RunFor(200);
    const std::string text = ReadAll(dir / "DeviceDBEx.txt");
    EXPECT_NE(text.find("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(text.find("fedcba9876543210"), std::string::npos);
    // Deletion does not wait for the delayed save: the file is read straight afterwards, with no
    // pump, and the serial must already be gone.
    EXPECT_EQ(dc->DelDeviceDB("0123456789abcdef"), 0);
    SDeviceDB back;
    EXPECT_EQ(dc->GetDeviceDB("0123456789abcdef", &back), -1);
    EXPECT_EQ(ReadAll(dir / "DeviceDBEx.txt").find("0123456789abcdef"), std::string::npos);
}

TEST_F(ManagerTest, DeviceStateAnswersAndPreferredLink) {
    SetConfigPath(dir.path);
    const char* id = "0123456789abcdef";
    // The preferred link starts at 1, so the 5 seen after the first status answer (0x80) is a real
    // change. The second answer, 0x04, must then leave 5 in place.
    dc->SetIntValue(2, id, 1, -1);
    XBASIC::PostNew(h, EMSG_DEV_STATUS_RESULT, 0x80, 0, 0, id, nullptr, 7, 42);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(dc->GetIntValue(2, id, 0), 5);
    XBASIC::PostNew(h, EMSG_DEV_STATUS_RESULT, 0x04, 0, 0, id, nullptr, 8, 42);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(dc->GetIntValue(2, id, 0), 5); // a relay-agent choice is never replaced
    auto answers = UI(EMSG_SYS_GET_DEV_STATE);
    // Each status answer reaches the UI once, with the asker's user 42 and its own sequence
    // number, even when it leaves the stored link alone.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].hUser, 42);
    EXPECT_EQ(answers[0].param1, 0x80);
    EXPECT_EQ(answers[0].str, id);
    EXPECT_EQ(answers[0].seq, 7);
    // GetDevice was not called for this id, and GetDevice0 opens nothing, so a session found here
    // was opened while the status answers were handled.
    int s = dc->GetDevice0(id);
    ASSERT_GT(s, 0);
    Recorder* rec = RecorderOf(s);
    ASSERT_NE(rec, nullptr);
    // Both status answers are passed on to the session, each as one links message and one result
    // message, hence 2 of each.
    EXPECT_EQ(rec->Of(EMSG_DEV_STATUS_LINKS).size(), 2u);
    EXPECT_EQ(rec->Of(EMSG_DEV_STATUS_RESULT).size(), 2u);
    // Saved 5 s later.
    XBASIC::RunFor(5000);
    EXPECT_NE(ReadAll(dir / "KEY_VALUES_2.txt").find(std::string(id) + "=5"), std::string::npos);
}

TEST_F(ManagerTest, DeviceStateQueries) {
    // An empty id list is answered with EE_PARAM rather than dropped, so the asker is not left
    // waiting.
    XBASIC::PostNew(h, EMSG_SYS_GET_DEV_STATE, 0, 0, 0, "", nullptr, 3, 9);
    XBASIC::RunUntilIdle();
    auto a = UI(EMSG_SYS_GET_DEV_STATE);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].param1, EE_PARAM);
    // Cleared so that the count below covers the second request alone.
    UIRecorder::Get().Clear();
    // Without a cloud side every device answers with no status.
    XBASIC::PostNew(h, EMSG_SYS_GET_DEV_STATE, 0, 0, 0, "0123456789abcdef;10.0.0.1", nullptr, 4, 9);
    XBASIC::RunUntilIdle();
    a = UI(EMSG_SYS_GET_DEV_STATE);
    // The ids are split at the semicolon and answered one by one: two ids give two answers, both
    // under the request's sequence number 4.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1].str, "10.0.0.1");
    EXPECT_EQ(a[1].param1, 0);
    EXPECT_EQ(a[1].seq, 4);
}

TEST_F(ManagerTest, LoginModesSwitchAndKeep) {
    EXPECT_EQ(dc->GetLoginMode(), ELOGIN_MODE_LOCAL);
    dc->InitServer("a;b", 15010);
    int cloud = dc->AccountHandle();
    EXPECT_GT(cloud, 0);
    EXPECT_EQ(dc->GetLoginMode(), ELOGIN_MODE_CLOUD);
    // Already in cloud mode, a further InitServer keeps the account object, even with other server
    // values. Handles that were given out stay valid.
    dc->InitServer("other", 1);
    EXPECT_EQ(dc->AccountHandle(), cloud);
    int s = dc->GetDevice("0123456789abcdef");
    SDBDeviceInfo r = Record("0123456789abcdef");
    dc->AddDevInfo(&r);
    // Leaving cloud mode ends the account object and empties the device list before the call
    // returns. The open session ends later, which is why its handle is checked after the pump.
    dc->InitLocalServer((dir / "dev.db").c_str(), 0);
    EXPECT_EQ(dc->GetLoginMode(), ELOGIN_MODE_LOCAL);
    EXPECT_FALSE(XBASIC::IsValidHandle(cloud));
    EXPECT_EQ(dc->DevListCount(), 0);
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(XBASIC::IsValidHandle(s));
    int local = dc->AccountHandle();
    dc->InitLocalServer((dir / "dev.db").c_str(), 0);
    EXPECT_EQ(dc->AccountHandle(), local);
    // The same file with a non-zero last argument is another mode, so a new account object is
    // made; the repeat call above, with equal arguments, kept the old one.
    dc->InitLocalServer((dir / "dev.db").c_str(), 7);
    EXPECT_EQ(dc->GetLoginMode(), ELOGIN_MODE_AP);
    EXPECT_NE(dc->AccountHandle(), local);
    // The cloud account object without a cloud side refuses rather than stays silent.
    dc->InitServer("s", 1);
    XBASIC::PostNew(dc->AccountHandle(), EMSG_SYS_GET_DEV_INFO_BY_USER, 0, 0, 0, nullptr, nullptr, 5, 77);
    XBASIC::RunUntilIdle();
    auto a = UI(EMSG_SYS_GET_DEV_INFO_BY_USER);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].param1, EE_FAILED);
    EXPECT_EQ(a[0].hUser, 77);
}

// The local device list from a damaged file: the caller hears it (to tell the user), the
// damaged file is kept, and the readable devices are in the list.
TEST_F(ManagerTest, DamagedLocalDeviceFileIsReported) {
    const std::string path = dir / "local.db";
    // The length is given explicitly: 13 letters plus the line ending make 15 bytes, and the zero
    // byte added next brings the marker to 16.
    std::string file("StructDB_FILE\r\n", 15);
    file.push_back('\0');
    std::string head(40, '\0');
    // The header promises 3 records, but one whole record and 100 filler bytes follow. The two
    // numbers are copied in the machine's byte order at offsets 4 and 8 of the 40-byte head.
    const int len = 300, count = 3;
    std::memcpy(&head[4], &len, 4);
    std::memcpy(&head[8], &count, 4);
    SDBDeviceInfo r = Record("0123456789abcdef");
    file += head + std::string((const char*)&r, sizeof r) + std::string(100, 'x'); // cut short
    {
        // The inner block closes the file before the manager opens it; until fclose the bytes may
        // still sit in the stream's buffer.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    // The damage code does not mean that start-up failed: the account object exists and answers
    // the list request below with a device count of 1.
    EXPECT_EQ(dc->InitLocalServer(path.c_str(), 0), EE_STORE_DAMAGED);
    FILE* kept = std::fopen((path + ".damaged").c_str(), "rb");
    EXPECT_NE(kept, nullptr);
    if (kept) std::fclose(kept);
    XBASIC::PostNew(dc->AccountHandle(), EMSG_SYS_GET_DEV_INFO_BY_USER, 0, 0, 0, nullptr, nullptr, 6, 78);
    XBASIC::RunUntilIdle();
    auto a = UI(EMSG_SYS_GET_DEV_INFO_BY_USER);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].param1, 1) << "the readable device is kept";
    // A sound file says nothing.
    EXPECT_EQ(dc->InitLocalServer((dir / "dev.db").c_str(), 7), 0);
}

// The first type to be set is a starting value and not a change, so 1 causes no reconnect, nor
// does 1 again. Going from 1 to 2 sends the session exactly one.
TEST_F(ManagerTest, NetTypeChangeReconnectsOnlyOnARealChange) {
    int s = dc->GetDevice("0123456789abcdef");
    XBASIC::SetIntAttr(h, ETESK_ATTR_SET_NET_TYPE, 1);
    XBASIC::RunUntilIdle();
    EXPECT_TRUE(RecorderOf(s)->Of(EMSG_RECONNECT).empty());
    XBASIC::SetIntAttr(h, ETESK_ATTR_SET_NET_TYPE, 1);
    XBASIC::RunUntilIdle();
    EXPECT_TRUE(RecorderOf(s)->Of(EMSG_RECONNECT).empty());
    XBASIC::SetIntAttr(h, ETESK_ATTR_SET_NET_TYPE, 2);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(RecorderOf(s)->Of(EMSG_RECONNECT).size(), 1u);
    EXPECT_EQ(dc->GetNetType(), 2);
}

TEST_F(ManagerTest, SuspendRestartsTheNetworkOnReturn) {
    int s = dc->GetDevice("0123456789abcdef");
    // A first parameter of 1 sends the app to the background and 0 brings it back. The session
    // outlives the first step and ends on the second.
    XBASIC::PostNew(h, EMSG_APP_STATE, 1);
    XBASIC::RunUntilIdle();
    EXPECT_TRUE(XBASIC::IsValidHandle(s));
    XBASIC::PostNew(h, EMSG_APP_STATE, 0);
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(XBASIC::IsValidHandle(s)); // the network restart ends every session
    EXPECT_EQ(dc->GetDevice0("0123456789abcdef"), 0);
}

TEST_F(ManagerTest, SearchTableFreshnessAndRules) {
    const char* sn = "0123456789abcdef";
    SDevSearchInfo out;
    // Before any search the lookup waits (bounded), then later callers do not wait.
    EXPECT_EQ(dc->GetSearchResult(sn, &out), EE_FAILED);
    EXPECT_EQ(dc->GetSearchResult("", &out), EE_FAILED);
    // One of the five records survives. The second has the same MAC and serial as the first and
    // replaces its port with 8000; an empty MAC, a port of 0 and the particular serial of the last
    // record each keep a record out.
    SDevSearchInfo recs[] = {Found("aa:01", sn, 34567, 0x0A00000A), Found("aa:01", sn, 8000, 0x0A00000A),
                             Found("", "1111111111111111"), Found("aa:02", "2222222222222222", 0),
                             Found("aa:03", "1368e9a2601b037d")};
    dc->UpdateSearchTable(recs, 5);
    auto table = dc->SearchTable();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].TCPPort, 8000);
    ASSERT_EQ(dc->GetSearchResult(sn, &out), 0);
    EXPECT_EQ(out.TCPPort, 8000);
    // The buffer works both ways: the serial goes in and the address text comes out over it, so it
    // needs room for the longer of the two. 0x0A00000A reads as 10.0.0.10.
    char host[64];
    std::strcpy(host, sn);
    EXPECT_EQ(XBASIC::GetAttr(h, ETESK_ATTR_SEARCH_HOST, host), 0);
    EXPECT_STREQ(host, "10.0.0.10");
    // An entry counts as fresh for less than 64000 ms: at 63999 it is still found, and one
    // millisecond later the lookup fails.
    rt.clock.Advance(63999);
    EXPECT_EQ(dc->GetSearchResult(sn, &out), 0);
    rt.clock.Advance(1);
    EXPECT_EQ(dc->GetSearchResult(sn, &out), EE_FAILED);
    dc->OnDeleteDevsSearch(sn);
    EXPECT_TRUE(dc->SearchTable().empty());
}

// The device status checker asks whether a device is in the LAN search while it holds the
// checker, which every status question (a logout among them) waits for: that question never
// waits for the first search; the other callers still do.
TEST_F(ManagerTest, SearchLookupWithoutWaitingAnswersAtOnceBeforeTheFirstSearch) {
    // Passes everything to the clock it wraps, so virtual time goes on as before, and counts the
    // sleeps. A lookup that waits shows up as a count above 0.
    struct CountingClock : XBASIC::IClock {
        explicit CountingClock(XBASIC::IClock* c) : inner(c) {}
        uint64_t WallMs() override { return inner->WallMs(); }
        uint64_t MonoMs() override { return inner->MonoMs(); }
        void SleepMs(int ms) override {
            ++sleeps;
            inner->SleepMs(ms);
        }
        bool IsManual() const override { return inner->IsManual(); }
        XBASIC::IClock* inner;
        std::atomic<int> sleeps{0};
    } clock(XBASIC::Clock());
    XBASIC::IClock* before = XBASIC::Clock();
    XBASIC::SetClock(&clock);
    const char* sn = "0123456789abcdef";
    SDevSearchInfo out;
    EXPECT_EQ(dc->GetSearchResult(sn, &out, false), EE_FAILED);
    EXPECT_EQ(clock.sleeps.load(), 0);
    EXPECT_EQ(dc->GetSearchResult(sn, &out), EE_FAILED);
    EXPECT_GT(clock.sleeps.load(), 0);
    SDevSearchInfo rec = Found("aa:01", sn, 8000);
    dc->UpdateSearchTable(&rec, 1);
    ASSERT_EQ(dc->GetSearchResult(sn, &out, false), 0);
    EXPECT_EQ(out.TCPPort, 8000);
    // The counting clock lives in this function's frame, so the runtime must get its former clock
    // back before the frame ends.
    XBASIC::SetClock(before);
}

TEST_F(ManagerTest, SearchResultsByMessage) {
    int s = dc->GetDevice("0123456789abcdef");
    SDevSearchInfo rec = Found("aa:01", "0123456789abcdef");
    // The record travels inside the message's object, and the raw pointer posted with it points
    // into that object. The first parameter is the size in bytes, not a number of records.
    auto* d = new XData(&rec, sizeof(rec), 1);
    XBASIC::PostNew(h, EMSG_LAN_SEARCH_RESULT, sizeof(rec), 0, 0, nullptr, d, 0, 0, -1, d->data);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(dc->SearchTable().size(), 1u);
    // A device that has an open session and turns up in the search also gets a LAN check message
    // on that session.
    EXPECT_EQ(RecorderOf(s)->Of(EMSG_LAN_CHECK).size(), 1u);
    // A byte count beyond the data is cut to the data.
    auto* d2 = new XData(&rec, sizeof(rec), 1);
    // The message claims 100000 bytes, but its object holds one record. Reading on by the claimed
    // size would run past the end of the data.
    XBASIC::PostNew(h, EMSG_LAN_SEARCH_RESULT, 100000, 0, 0, nullptr, d2, 0, 0, -1, d2->data);
    const char* json = "{\"NetWork.NetCommon\":{\"MAC\":\"bb:01\",\"SN\":\"fedcba9876543210\",\"TCPPort\":34567,"
                       "\"HostIP\":\"0x0100007F\"}}";
    XBASIC::PostNew(h, EMSG_LAN_FOUND_JSON, 0, 0, 0, nullptr, new XData(json, (int)std::strlen(json), 1));
    XBASIC::PostNew(h, EMSG_LAN_FOUND_JSON, 0, 0, 0, nullptr, new XData("not json", 8, 1));
    // Read as a search answer is: a port no device has (it would go into the login) is no
    // announcement; the port as a "0x" text is one.
    const char* badPort = "{\"NetWork.NetCommon\":{\"MAC\":\"cc:01\",\"SN\":\"aaaabbbbccccdddd\",\"TCPPort\":99999}}";
    XBASIC::PostNew(h, EMSG_LAN_FOUND_JSON, 0, 0, 0, nullptr, new XData(badPort, (int)std::strlen(badPort), 1));
    XBASIC::RunUntilIdle();
    // Two entries: aa:01 and bb:01. The text that is not JSON and the port 99999, above the
    // highest port 65535, add nothing.
    ASSERT_EQ(dc->SearchTable().size(), 2u);
    const char* hexPort = "{\"NetWork.NetCommon\":{\"MAC\":\"bb:01\",\"SN\":\"fedcba9876543210\",\"TCPPort\":\"0x00008708\","
                          "\"HostIP\":\"0x0100007F\"}}";
    XBASIC::PostNew(h, EMSG_LAN_FOUND_JSON, 0, 0, 0, nullptr, new XData(hexPort, (int)std::strlen(hexPort), 1));
    XBASIC::RunUntilIdle();
    ASSERT_EQ(dc->SearchTable().size(), 2u);
    // 0x8708 is 32768 + 1792 + 8 = 34568. MAC and serial match the earlier announcement, so its
    // entry is updated and the table stays at 2.
    EXPECT_EQ(dc->SearchTable()[1].TCPPort, 34568);
    EXPECT_EQ(dc->SearchTable()[1].HostIP, 0x0100007Fu);
    // The table answers a request with window 0 without searching.
    auto* rcv = new Recorder();
    XBASIC::PostNew(h, EMSG_GET_SEARCH, 0, 0, 0, nullptr, nullptr, 12, 0, rcv->GetHandle());
    XBASIC::RunUntilIdle();
    auto a = rcv->Of(EMSG_GET_SEARCH);
    ASSERT_EQ(a.size(), 1u);
    // The reply gives the size in bytes first and the number of records second.
    EXPECT_EQ(a[0].param1, 2 * (int)sizeof(SDevSearchInfo));
    EXPECT_EQ(a[0].param2, 2);
    EXPECT_EQ(a[0].seq, 12);
    XBASIC::DestroyObject(rcv->GetHandle());
}

// Another program holds the search's answer port (no SO_REUSEADDR): the search says so with
// its own code instead of finding nothing, and works again once the port is free.
TEST_F(ManagerTest, SearchOnATakenPortSaysSo) {
    int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // Binding to port 0 lets the system pick a free port, and getsockname then tells which one. A
    // fixed number could already be in use on the test machine.
    ASSERT_EQ(::bind(holder, (sockaddr*)&a, sizeof a), 0);
    socklen_t al = sizeof a;
    ASSERT_EQ(::getsockname(holder, (sockaddr*)&a, &al), 0);
    LanSearch::SConfig cfg;
    cfg.clientPort = 0;
    // The search is pointed at the port held above, and its broadcast goes to the loopback
    // address, so no real network is involved.
    cfg.devicePort = ntohs(a.sin_port);
    cfg.broadcast = "127.0.0.1";
    LanSearch::SetConfig(cfg);
    std::string buf(4 * sizeof(SDevSearchInfo), '\0');
    // Starting at -1 shows that Search sets the length to 0 itself when it fails.
    int len = -1;
    EXPECT_EQ(LanSearch::Search(&buf[0], (int)buf.size(), &len, 100), EE_SEARCH_PORT_BUSY);
    EXPECT_EQ(len, 0);
    auto* rcv = new Recorder();
    // A window of 100 makes the manager really search, unlike window 0, which is answered from the
    // table. The error code then takes the place of the byte count in the reply.
    XBASIC::PostNew(h, EMSG_GET_SEARCH, 100, 0, 0, nullptr, nullptr, 13, 0, rcv->GetHandle());
    XBASIC::RunUntilIdle();
    auto got = rcv->Of(EMSG_GET_SEARCH);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].param1, EE_SEARCH_PORT_BUSY);
    EXPECT_EQ(got[0].param2, 0);
    ::close(holder);
    EXPECT_EQ(LanSearch::Search(&buf[0], (int)buf.size(), &len, 100), 0);
    EXPECT_EQ(len, 0);
    // The search settings are shared by the whole process, so the defaults go back for the cases
    // that follow.
    LanSearch::SetConfig(LanSearch::SConfig());
    XBASIC::DestroyObject(rcv->GetHandle());
}

TEST_F(ManagerTest, DownloadSessionsAreCountedAndReleasedLater) {
    // Two requests count as two users of one session, which is separate from the normal session of
    // the same device.
    int a = dc->GetDownloadDevice("0123456789abcdef");
    EXPECT_EQ(dc->GetDownloadDevice("0123456789abcdef"), a);
    EXPECT_NE(dc->GetDevice("0123456789abcdef"), a);
    // The first release leaves one user, so the session is still there after 60000 ms. The second
    // starts the wait that counts: alive after 59000 ms, gone at 60000.
    dc->ReleaseDownloadDeviceLater("0123456789abcdef");
    XBASIC::RunFor(60000);
    EXPECT_TRUE(XBASIC::IsValidHandle(a));
    dc->ReleaseDownloadDeviceLater("0123456789abcdef");
    XBASIC::RunFor(59000);
    EXPECT_TRUE(XBASIC::IsValidHandle(a));
    XBASIC::RunFor(1000);
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(XBASIC::IsValidHandle(a));
}

TEST_F(ManagerTest, WiFiConfigurationWithoutLegacyLoginFailsOnItsOwnThread) {
    auto* objs = new XRefObjS(new XData("cfg", 3, 1), new XString("admin", "pw"));
    XBASIC::PostNew(h, EMSG_DEV_SET_WIFI_CFG, 3, 0, 10, nullptr, objs, 6, 55);
    XBASIC::RunUntilIdle();
    // The work runs on its own thread in real time, which the virtual clock cannot move forward.
    // The wait therefore pumps against a real deadline of 10000 ms.
    ASSERT_TRUE(PumpUntil([&] { return !UI(EMSG_DEV_SET_WIFI_CFG).empty(); }, 10000));
    auto a = UI(EMSG_DEV_SET_WIFI_CFG);
    EXPECT_EQ(a[0].param1, -1);
    EXPECT_EQ(a[0].param2, 0);
    EXPECT_EQ(a[0].hUser, 55);
}

TEST_F(ManagerTest, ClientIdAndAttributes) {
    std::string id = GetClientUUID();
    EXPECT_FALSE(id.empty());
    for (char c : id) EXPECT_TRUE(isalnum((unsigned char)c)) << c;
    // The id must be the same on a second call, not drawn anew.
    EXPECT_EQ(id, GetClientUUID());
    char user[128];
    dc->GetLogUser(user);
    EXPECT_STREQ(user, "I_");
    SZString s;
    dc->GetSource(&s);
    EXPECT_STREQ(s.c_str(), "zqshop");
    dc->GetLanguage(&s);
    EXPECT_STREQ(s.c_str(), "zh");
    EXPECT_STREQ(dc->GetLanguageName().c_str(), "Chinese");
    EXPECT_EQ(dc->GetAppType(), 4);
    XBASIC::SetIntAttr(h, ETESK_ATTR_EVENT_LISTENER, 31);
    XBASIC::PostNew(h, EMSG_DEV_ALARM_RECEIVER, 0, 0, 0, nullptr, nullptr, 0, 44);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(dc->GetEventListener(), 31);
    EXPECT_EQ(dc->GetAlarmReceiver(), 44);
    EXPECT_EQ(dc->GetUpgradeHandle(0), -1);
    EXPECT_EQ(dc->GetUpgradeHandle(1), 0);
    // Create again changes nothing.
    EXPECT_EQ(CDataCenter::Create(nullptr, nullptr, 0, "", nullptr, 0), 0);
    EXPECT_EQ(CDataCenter::Instance(), dc);
}

namespace {

// A session that, on message 777, takes the manager, waits a little and then writes through it,
// as a session does when a reply arrives during shut-down.
std::atomic<int> g_slowEntered{0};
// Set as the last step of the slow turn, so a 1 here proves that the turn ran to its end.
std::atomic<int> g_slowDone{0};
class SlowSession : public XBASIC::CMSGObject {
public:
    SlowSession() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        if (m->id != 777) return XBASIC::CMSGObject::OnMsg(m);
        // The pointer is taken before the sleep and used after it. Shut-down must keep the manager
        // alive for that whole span, or the write below would go through a dead object.
        CDataCenter* dc = CDataCenter::Instance();
        // Raised before the sleep so that the test can start the shut-down while this turn is
        // still running.
        g_slowEntered = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (dc) dc->WriteCfgFile("dev", "SystemInfo", "{}");
        g_slowDone = 1;
        return 0;
    }
};
// Sessions are handed over by handle; the object itself is not freed here.
int SlowFactory(const char*, int) { return (new SlowSession())->GetHandle(); }

} // namespace

TEST(ManagerShutdown, WaitsForASessionBusyWithTheManager) {
    XBASIC::XBasicInit(2);  // real workers: the session runs beside the shut-down
    CDeviceSettings::Instance().ResetDefaults();
    CDeviceSettings::Instance().Set("PeriodicLanSearch", "0");
    // With the configured wait at 0, shut-down must still hold on for a session in the middle of
    // its turn.
    CDeviceSettings::Instance().Set("ShutdownWaitMs", "0");
    MNetSDK::SP2PServerSettings p2p;
    p2p.natEnabled = false;
    MNetSDK::SetP2PServerSettings(p2p);
    // The factory has to be in place before GetDevice opens the session, or that session would be
    // of another kind.
    CDataCenter::SetSessionFactory(&SlowFactory);
    ASSERT_EQ(CDataCenter::Create(nullptr, nullptr, 0, "", nullptr, 0), 0);
    const int h = CDataCenter::Instance()->GetDevice("dev");
    ASSERT_GT(h, 0);
    XBASIC::PostNew(h, 777);
    // Once the flag is up, about 1500 ms of the turn remain, so Destroy below meets a busy
    // session.
    xs::WaitUntil([] { return g_slowEntered.load() != 0; }, std::chrono::seconds(2));
    ASSERT_EQ(g_slowEntered.load(), 1);
    CDataCenter::Destroy();
    EXPECT_EQ(g_slowDone.load(), 1);  // the session's turn ended before the manager went
    EXPECT_EQ(CDataCenter::Instance(), nullptr);
    // The factory is a process-wide setting, so it is reset for whatever runs next.
    CDataCenter::SetSessionFactory(nullptr);
    XBASIC::XBasicUnInit();
}
