/*
 * Drives the local account server by posting account messages to its handle and checks three
 * places: the answer recorded for the UI, the device list held by dc, and the device file on disk.
 * Additions and changes reach the file two seconds after the last of them, so the tests move time
 * forward before they look at it; a deletion, or the end of the server, writes at once. A restart
 * is played by switching to the cloud server and opening the same file again. The last tests add a
 * keeper that holds the passwords in place of the file.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "ManagerFixture.h"
#include "device/CLocServer.h"

using namespace devtest;

namespace {

class LocServerTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        file = dir / "devices.db";
        Open(0);
    }
    // Mode 0 is the normal local server and mode 1 the access-point one. The handle is fetched
    // anew after each start because Post sends to it.
    void Open(int mode) {
        dc->InitLocalServer(file.c_str(), mode);
        acc = dc->AccountHandle();
        XBASIC::RunUntilIdle();
    }
    // Posts an account request with the packing of the C entry points.
    void Post(int id, const SDBDeviceInfo* rec, const char* text = nullptr, int seq = 1) {
        IReferable* obj = nullptr;
        // A record travels with an account name as a pair, a text alone as a string object, and
        // with neither the object stays null. When both are given, the record wins.
        if (rec) obj = new XRefObjS(new XString("admin", ""), new XData(rec, sizeof(*rec), 1));
        else if (text) obj = new XString(text, "", "");
        XBASIC::PostNew(acc, id, 0, 0, 0, text, obj, seq, 21);
        XBASIC::RunUntilIdle();
    }
    // The answer is a run of records one after another with no separators. They are copied out
    // because raw bytes need not be aligned for the struct, and an empty answer skips the copy.
    std::vector<SDBDeviceInfo> Records(const Got& g) {
        std::vector<SDBDeviceInfo> v(g.data.size() / sizeof(SDBDeviceInfo));
        if (!v.empty()) std::memcpy(v.data(), g.data.data(), v.size() * sizeof(SDBDeviceInfo));
        return v;
    }
    size_t FileRecords() {
        std::string s = ReadAll(file);
        // The file is a 56-byte head followed by 300 bytes a record, so two devices make 656
        // bytes. The size is checked first because the unsigned subtraction would wrap around for
        // a shorter file.
        return s.size() < 56 ? 0 : (s.size() - 56) / 300;
    }

    std::string file;
    int acc = 0;
};

} // namespace

// The second answer reports EE_OBJ_EXIST but still carries the 300-byte record, and the list keeps
// a single entry.
TEST_F(LocServerTest, AddingTheSameDeviceTwice) {
    SDBDeviceInfo r = Record("0123456789abcdef", "cam");
    Post(EMSG_SYS_ADD_DEVICE, &r, nullptr, 1);
    Post(EMSG_SYS_ADD_DEVICE, &r, nullptr, 2);
    auto a = UI(EMSG_SYS_ADD_DEVICE);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].param1, 0);
    EXPECT_EQ(a[0].seq, 1);
    EXPECT_EQ(a[1].param1, EE_OBJ_EXIST);
    EXPECT_EQ(a[1].data.size(), 300u);
    EXPECT_EQ(dc->DevListCount(), 1);
}

// The changes come at 0 and 1500 ms. At 3400 ms there is still no file, though the first change is
// long past its two seconds; at 3500 ms, two seconds after the second, both are saved.
TEST_F(LocServerTest, ABurstOfChangesEndsInOneSaveTwoSecondsAfterTheLast) {
    SDBDeviceInfo a = Record("0123456789abcdef", "cam");
    SDBDeviceInfo b = Record("10.0.0.1", "nvr");
    Post(EMSG_SYS_ADD_DEVICE, &a);
    XBASIC::RunFor(1500);
    Post(EMSG_SYS_ADD_DEVICE, &b);
    XBASIC::RunFor(1900);
    EXPECT_FALSE(Exists(file)); // the first timer found a newer change
    XBASIC::RunFor(100);
    EXPECT_EQ(FileRecords(), 2u);
    EXPECT_EQ(Mode(file), 0600);
}

TEST_F(LocServerTest, ClosingBeforeTheTimerStillSaves) {
    SDBDeviceInfo a = Record("0123456789abcdef", "cam");
    Post(EMSG_SYS_ADD_DEVICE, &a);
    EXPECT_FALSE(Exists(file));
    // No time has passed since the addition, so the file found below was written by the closing
    // server and not by the timer.
    dc->InitServer("cloud", 1); // mode switch destroys the local server
    EXPECT_EQ(FileRecords(), 1u);
}

// The numbers go on counting from one login to the next: the first list has 0 to 2, the second 3
// to 5. An nID therefore belongs to one answer and does not identify a device for good.
TEST_F(LocServerTest, LoginNumbersRecordsAcrossLogins) {
    for (const char* id : {"0123456789abcdef", "10.0.0.1", "10.0.0.2"}) {
        SDBDeviceInfo r = Record(id, id, "", "pw");
        Post(EMSG_SYS_ADD_DEVICE, &r);
    }
    Post(EMSG_SYS_GET_DEV_INFO_BY_USER, nullptr, nullptr, 5);
    Post(EMSG_SYS_GET_DEV_INFO_BY_USER, nullptr, nullptr, 6);
    auto a = UI(EMSG_SYS_GET_DEV_INFO_BY_USER);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].param1, 3);
    EXPECT_EQ(a[0].param2, 1);
    auto first = Records(a[0]);
    auto second = Records(a[1]);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(first[i].nID, i);
        EXPECT_EQ(second[i].nID, 3 + i);
    }
    EXPECT_STREQ(first[1].Devmac, "10.0.0.1");
    EXPECT_STREQ(first[1].loginName, "admin"); // an empty user becomes admin in the list
    EXPECT_EQ(dc->DevListCount(), 3);
}

// A login with no devices succeeds with 0 records, while registering, changing the account
// password, and changing or deleting an unknown device are refused.
TEST_F(LocServerTest, EmptyLoginAndRefusedAccountActions) {
    Post(EMSG_SYS_GET_DEV_INFO_BY_USER, nullptr);
    Post(EMSG_SYS_USER_REGISTER, nullptr);
    Post(EMSG_SYS_PSW_CHANGE, nullptr);
    SDBDeviceInfo ghost = Record("fedcba9876543210", "ghost");
    Post(EMSG_SYS_CHANGEDEVINFO, &ghost);
    Post(EMSG_SYS_DELETE_DEV, nullptr, "fedcba9876543210");
    EXPECT_EQ(UI(EMSG_SYS_GET_DEV_INFO_BY_USER)[0].param1, 0);
    EXPECT_EQ(UI(EMSG_SYS_USER_REGISTER)[0].param1, EE_FAILED);
    EXPECT_EQ(UI(EMSG_SYS_PSW_CHANGE)[0].param1, EE_FAILED);
    EXPECT_EQ(UI(EMSG_SYS_CHANGEDEVINFO)[0].param1, EE_FAILED);
    EXPECT_EQ(UI(EMSG_SYS_DELETE_DEV)[0].param1, EE_FAILED);
}

TEST_F(LocServerTest, ChangeAndDeleteTheLastDevice) {
    SDBDeviceInfo r = Record("0123456789abcdef", "cam", "admin", "old");
    Post(EMSG_SYS_ADD_DEVICE, &r);
    XBASIC::RunFor(2000);
    ASSERT_EQ(FileRecords(), 1u);
    std::strcpy(r.loginPsw, "new");
    Post(EMSG_SYS_CHANGEDEVINFO, &r);
    EXPECT_EQ(UI(EMSG_SYS_CHANGEDEVINFO)[0].param1, 0);
    SDBDeviceInfo listed;
    ASSERT_EQ(dc->GetDevInfo("0123456789abcdef", &listed), 0);
    EXPECT_STREQ(listed.loginPsw, "new");
    XBASIC::RunFor(2000);
    // The handle is taken before the deletion so that the end of the device object can be checked
    // afterwards, once the queue has run.
    int s = dc->GetDevice("0123456789abcdef");
    Post(EMSG_SYS_DELETE_DEV, nullptr, "0123456789abcdef");
    EXPECT_EQ(UI(EMSG_SYS_DELETE_DEV)[0].param1, 0);
    EXPECT_FALSE(Exists(file)); // deletions are saved at once; no records, no file
    EXPECT_EQ(dc->GetDevInfo("0123456789abcdef", &listed), EE_FAILED);
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(XBASIC::IsValidHandle(s));
}

// Adding a known device is no error in this mode: the answer is 0 and carries the stored password
// and address, not the ones just typed.
TEST_F(LocServerTest, AccessPointModeKeepsTheStoredDevice) {
    Open(1);
    SDBDeviceInfo r = Record("0123456789abcdef", "ap-cam", "admin", "stored");
    std::strcpy(r.devIP, "192.168.10.1");
    Post(EMSG_SYS_ADD_DEVICE, &r);
    XBASIC::RunFor(2000);
    ASSERT_EQ(FileRecords(), 1u);
    const std::string before = ReadAll(file);
    SDBDeviceInfo again = Record("0123456789abcdef", "ap-cam", "admin", "typed");
    Post(EMSG_SYS_ADD_DEVICE, &again);
    auto a = UI(EMSG_SYS_ADD_DEVICE);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1].param1, 0);
    SDBDeviceInfo answered;
    std::memcpy(&answered, a[1].data.data(), sizeof(answered));
    EXPECT_STREQ(answered.loginPsw, "stored");
    EXPECT_STREQ(answered.devIP, "192.168.10.1");
    // Three seconds is longer than the save delay, so a change wrongly noted would have reached
    // the file by now.
    XBASIC::RunFor(3000);
    EXPECT_EQ(ReadAll(file), before);
    Post(EMSG_SYS_GET_DEV_INFO_BY_USER, nullptr);
    auto login = Records(UI(EMSG_SYS_GET_DEV_INFO_BY_USER)[0]);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_STREQ(login[0].loginPsw, "stored");
    // The access-point device of the entry point is looked up by name.
    EXPECT_EQ(dc->SetAPDevice(&again), 0);
    SDBDeviceInfo listed;
    ASSERT_EQ(dc->GetDevInfo("0123456789abcdef", &listed), 0);
    EXPECT_STREQ(listed.loginPsw, "stored");
}

TEST_F(LocServerTest, ImportTakesOnlyNewDevices) {
    SDBDeviceInfo mine = Record("0123456789abcdef", "cam");
    Post(EMSG_SYS_ADD_DEVICE, &mine);
    const std::string other = dir / "old.db";
    {
        // The inner block ends the database object before the import opens the same file.
        CStructDB db(other.c_str());
        TESKSDK_LIB::CLocServer::OpenDeviceFile(db);
        SDBDeviceInfo a = Record("0123456789abcdef", "dup");
        SDBDeviceInfo b = Record("10.9.9.9", "new");
        db.Add(&a, sizeof(a));
        db.Add(&b, sizeof(b));
        ASSERT_EQ(db.Save(), 0);
    }
    XBASIC::PostNew(acc, EMSG_SYS_LOCAL_IMPORT, 0, 0, 0, other.c_str(), nullptr, 9, 21);
    XBASIC::PostNew(acc, EMSG_SYS_LOCAL_IMPORT, 0, 0, 0, "x", nullptr, 10, 21);
    XBASIC::PostNew(acc, EMSG_SYS_LOCAL_IMPORT, 0, 0, 0, (dir / "missing.db").c_str(), nullptr, 11, 21);
    XBASIC::RunUntilIdle();
    auto a = UI(EMSG_SYS_LOCAL_IMPORT);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].param1, 1);
    auto recs = Records(a[0]);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_STREQ(recs[0].Devmac, "10.9.9.9");
    EXPECT_EQ(a[1].param1, EE_PARAM);
    EXPECT_EQ(a[2].param1, 0);
    XBASIC::RunFor(2000);
    EXPECT_EQ(FileRecords(), 2u);
}

// With a keeper named, the device file holds no password: each goes to the keeper, comes back
// in the login answer and the device list, a deleted device's is forgotten, and a file an
// earlier run wrote in the clear moves its passwords to the keeper when it is opened.
namespace {
// The callbacks are plain functions without an object of their own, so each gets the keeper back
// through ctx.
struct FakeKeeper {
    std::map<std::string, std::string> kept;
    std::vector<std::string> forgotten;
    static int Keep(void* ctx, const char* kind, const char* id, const char* secret) {
        if (std::string(kind) != "device") return -1;
        static_cast<FakeKeeper*>(ctx)->kept[id] = secret;
        return 0;
    }
    // Returns the length of the password, or -1 when none is kept for that id, so nothing kept can
    // be told from an empty text. The copy is cut to the caller's buffer and ends with a NUL.
    static int Open(void* ctx, const char* kind, const char* id, char* out, int size) {
        auto* k = static_cast<FakeKeeper*>(ctx);
        auto it = k->kept.find(id);
        if (std::string(kind) != "device" || it == k->kept.end()) return -1;
        std::snprintf(out, (size_t)size, "%s", it->second.c_str());
        return (int)std::strlen(out);
    }
    static void Forget(void* ctx, const char*, const char* id) {
        auto* k = static_cast<FakeKeeper*>(ctx);
        k->kept.erase(id);
        k->forgotten.push_back(id);
    }
    void Install() {
        TESKSDK_LIB::SLocalSecretKeeper s;
        s.keep = &Keep;
        s.open = &Open;
        s.forget = &Forget;
        s.ctx = this;
        TESKSDK_LIB::SetLocalSecretKeeper(s);
    }
    // The keeper is a local of the test body and is gone before TearDown runs; without this reset,
    // the server would be left with a ctx pointing to a dead object.
    ~FakeKeeper() { TESKSDK_LIB::SetLocalSecretKeeper(TESKSDK_LIB::SLocalSecretKeeper()); }
};
} // namespace

TEST_F(LocServerTest, AKeeperHoldsThePasswordsAndTheFileNone) {
    FakeKeeper keeper;
    keeper.Install();
    struct Case {
        const char* id;
        const char* pwd;
    } cases[] = {{"10.0.0.1:34567", "Zz9-secret-one"}, {"0123456789abcdef", "Zz9-secret-two"}, {"10.0.0.2", ""}};
    for (const Case& c : cases) {
        SDBDeviceInfo r = Record(c.id, c.id, "admin", c.pwd);
        Post(EMSG_SYS_ADD_DEVICE, &r);
    }
    XBASIC::RunFor(2000);
    ASSERT_EQ(FileRecords(), 3u);
    const std::string bytes = ReadAll(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        if (*c.pwd) {
            EXPECT_EQ(bytes.find(c.pwd), std::string::npos) << "no password in the device file";
            EXPECT_EQ(keeper.kept[c.id], c.pwd);
        }
        SDBDeviceInfo listed;
        ASSERT_EQ(dc->GetDevInfo(c.id, &listed), 0);
        EXPECT_STREQ(listed.loginPsw, c.pwd) << "the device list logs in with it";
    }
    EXPECT_EQ(keeper.kept.count("10.0.0.2"), 0u);

    // A new start reads the file back: the login answer carries the kept passwords.
    dc->InitServer("cloud", 1); // a mode switch ends the local server
    Open(0);
    Post(EMSG_SYS_GET_DEV_INFO_BY_USER, nullptr, nullptr, 7);
    auto got = Records(UI(EMSG_SYS_GET_DEV_INFO_BY_USER).back());
    ASSERT_EQ(got.size(), 3u);
    // The records come back in the order they were added, which is why they can be compared with
    // cases by index.
    for (size_t i = 0; i < 3; i++) EXPECT_STREQ(got[i].loginPsw, cases[i].pwd) << cases[i].id;

    // A changed password goes to the keeper too; a deleted device's is forgotten.
    SDBDeviceInfo r = Record(cases[0].id, cases[0].id, "admin", "Zz9-changed");
    Post(EMSG_SYS_CHANGEDEVINFO, &r);
    // Waits for the delayed save, so that the search of the file below looks at what was written
    // after the change.
    XBASIC::RunFor(2000);
    EXPECT_EQ(keeper.kept[cases[0].id], "Zz9-changed");
    EXPECT_EQ(ReadAll(file).find("Zz9-changed"), std::string::npos);
    Post(EMSG_SYS_DELETE_DEV, nullptr, cases[1].id);
    EXPECT_EQ(keeper.kept.count(cases[1].id), 0u);
    EXPECT_EQ(keeper.forgotten.back(), cases[1].id);
}

TEST_F(LocServerTest, ADeviceFileWrittenInTheClearMovesItsPasswordsToTheKeeper) {
    // An earlier run, without a keeper: the password lands in the file.
    SDBDeviceInfo r = Record("10.0.0.9:34567", "old", "admin", "Zz9-clear-old");
    Post(EMSG_SYS_ADD_DEVICE, &r);
    XBASIC::RunFor(2000);
    ASSERT_NE(ReadAll(file).find("Zz9-clear-old"), std::string::npos) << "the earlier form";
    // Installed after the save and before the restart, so the password is already in the file and
    // opening it is what has to move it.
    FakeKeeper keeper;
    keeper.Install();
    dc->InitServer("cloud", 1); // a mode switch ends the local server; the next start reads the file
    Open(0);
    // No time is moved forward before this check: the rewrite belongs to opening the file and does
    // not wait for the two-second timer.
    EXPECT_EQ(ReadAll(file).find("Zz9-clear-old"), std::string::npos) << "rewritten at once";
    EXPECT_EQ(FileRecords(), 1u);
    EXPECT_EQ(keeper.kept["10.0.0.9:34567"], "Zz9-clear-old");
    Post(EMSG_SYS_GET_DEV_INFO_BY_USER, nullptr, nullptr, 8);
    auto got = Records(UI(EMSG_SYS_GET_DEV_INFO_BY_USER).back());
    ASSERT_EQ(got.size(), 1u);
    // The move is invisible to the user: the login answer still carries the password, now fetched
    // from the keeper.
    EXPECT_STREQ(got[0].loginPsw, "Zz9-clear-old");
}
