#include <gtest/gtest.h>
#include <cstring>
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
    void Open(int mode) {
        dc->InitLocalServer(file.c_str(), mode);
        acc = dc->AccountHandle();
        XBASIC::RunUntilIdle();
    }
    // Posts an account request with the packing of the C entry points.
    void Post(int id, const SDBDeviceInfo* rec, const char* text = nullptr, int seq = 1) {
        IReferable* obj = nullptr;
        if (rec) obj = new XRefObjS(new XString("admin", ""), new XData(rec, sizeof(*rec), 1));
        else if (text) obj = new XString(text, "", "");
        XBASIC::PostNew(acc, id, 0, 0, 0, text, obj, seq, 21);
        XBASIC::RunUntilIdle();
    }
    std::vector<SDBDeviceInfo> Records(const Got& g) {
        std::vector<SDBDeviceInfo> v(g.data.size() / sizeof(SDBDeviceInfo));
        if (!v.empty()) std::memcpy(v.data(), g.data.data(), v.size() * sizeof(SDBDeviceInfo));
        return v;
    }
    size_t FileRecords() {
        std::string s = ReadAll(file);
        return s.size() < 56 ? 0 : (s.size() - 56) / 300;
    }

    std::string file;
    int acc = 0;
};

} // namespace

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
    dc->InitServer("cloud", 1); // mode switch destroys the local server
    EXPECT_EQ(FileRecords(), 1u);
}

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
    int s = dc->GetDevice("0123456789abcdef");
    Post(EMSG_SYS_DELETE_DEV, nullptr, "0123456789abcdef");
    EXPECT_EQ(UI(EMSG_SYS_DELETE_DEV)[0].param1, 0);
    EXPECT_FALSE(Exists(file)); // deletions are saved at once; no records, no file
    EXPECT_EQ(dc->GetDevInfo("0123456789abcdef", &listed), EE_FAILED);
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(XBASIC::IsValidHandle(s));
}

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
