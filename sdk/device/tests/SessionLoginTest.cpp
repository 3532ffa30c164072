#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "SessionFixture.h"
#include "device/DevIdUtil.h"

using namespace devtest;

namespace {

SDevSearchInfo Found(const char* mac, const char* sn, int port, unsigned ip) {
    SDevSearchInfo r;
    std::memset(&r, 0, sizeof(r));
    std::strcpy(r.MAC, mac);
    std::strcpy(r.SN, sn);
    r.TCPPort = port;
    r.HostIP = ip;
    return r;
}

} // namespace

TEST(ErrorFromResult, EveryRow) {
    const int rows[][2] = {
        {0, 0},          {100, 0},        {1, -10005},     {2, -99987},     {3, -99988},     {4, -400000},
        {5, -400001},    {6, -400002},    {7, -400003},    {8, -400004},    {9, -11307},     {10, -400005},
        {11, -400006},   {12, -400007},   {13, -99999},    {14, -400013},   {15, -400008},   {16, -400009},
        {17, -11301},    {18, -11302},    {19, -100000},   {20, -400010},   {21, -100000},   {22, -400011},
        {23, -11400},    {24, -11401},    {25, -11402},    {26, -11403},    {27, -11404},    {28, -11406},
        {29, -11405},    {30, -400012},   {31, -11612},    {32, -100000},   {33, -11305},    {34, -11306},
        {35, -11300},    {36, -400014},   {37, -400015},   {38, -400016},   {39, -400100},   {40, -215121},
        {41, -99993},    {42, -215102},   {43, -215103},   {44, -215104},   {45, -215130},   {46, -99985},
        {47, -400101},   {48, -11303},    {49, -11317},    {50, -100000},   {77, -100000},   {99, -100000},
        {-10122, -201117}, {101, -100000}, {-5, -100000},
    };
    for (auto& r : rows) EXPECT_EQ(ErrorFromResult(r[0]), r[1]) << r[0];
    for (int c : {17, 49, -11300, -11301, -11303, -11304, -11305, -11314, -11315, -11316, -11317})
        EXPECT_TRUE(IsLoginRefusedError(c)) << c;
    for (int c : {0, 1, 9, -11302, -10005}) EXPECT_FALSE(IsLoginRefusedError(c)) << c;
    EXPECT_STREQ(ClientKindText(4), "QENTO-Mobile");
    EXPECT_STREQ(ClientKindText(1), "");
    EXPECT_STREQ(ClientKindText(99), "QENTO-Mobile");
}

TEST_F(SessionTest, LinkChoiceFromTheDeviceId) {
    struct Case {
        const char* name;
        const char* id;
        int recordPort;
        int devType;
        int mask;
        bool lan;
        int wantKind;
        const char* wantAddress;
        int wantPort;
        int wantNetType;
        int wantTimeout2;
    } cases[] = {
        {"address with port", "127.0.0.1:8000", 0, 0, 0, false, 0, "127.0.0.1", 8000, 2, 10000},
        {"record port wins", "127.0.0.1:8000", 9000, 0, 0, false, 0, "127.0.0.1", 9000, 2, 10000},
        {"default port", "127.0.0.1", 0, 0, 0, false, 0, "127.0.0.1", 34567, 2, 10000},
        {"host name", "cam.example", 0, 0, 0, false, 0, "cam.example", 34567, 2, 10000},
        {"LAN beats cloud", "0123456789abcdef", 0, 0, 0x04, true, 0, "10.0.0.9", 7777, 2, 10000},
        {"cloud TPS", "0123456789abcdef", 0, 0, 0x04, false, 3, "0123456789abcdef", 0, 1, 10000},
        {"cloud P2P", "0123456789abcdef", 0, 1, 0x01, false, 1, "0123456789abcdef", 0, 0, 10000},
        {"nothing known, relay type", "0123456789abcdef", 0, 1, 0, false, 3, "0123456789abcdef", 0, 1, 8000},
        {"nothing known, P2P type", "0123456789abcdef", 0, 4, 0, false, 1, "0123456789abcdef", 0, 0, 8000},
        {"long id", "ABCDEFGHIJ0123456789", 0, 0, 0, false, 0, "ABCDEFGHIJ0123456789", 0, 6, 10000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        dc->ClearDevList();
        dc->DelAllDevice();
        dc->OnDeleteDevsSearch("0123456789abcdef");
        cloud.masks.clear();
        SDBDeviceInfo r = Record(c.id, "dev", "admin", "pw", c.recordPort);
        r.nType = c.devType;
        dc->AddDevInfo(&r);
        if (c.mask) cloud.masks[c.id] = c.mask;
        if (c.lan) {
            SDevSearchInfo f = Found("aa:bb", c.id, 7777, 0x0900000A);
            dc->UpdateSearchTable(&f, 1);
        }
        CDeviceV2* s = Session(c.id);
        ASSERT_NE(s, nullptr);
        s->LoginDevice(0, 20000);
        const auto& b = s->ConnectInfo();
        EXPECT_EQ(b.connectKind, c.wantKind);
        EXPECT_STREQ(b.address, c.wantAddress);
        EXPECT_EQ(b.port, c.wantPort);
        EXPECT_EQ(s->NetType(), c.wantNetType);
        EXPECT_EQ(s->CommandTimeout(), c.wantTimeout2);
        EXPECT_STREQ(b.user, "admin");
    }
}

TEST_F(SessionTest, SecondTimeoutAndUnchangedBlocks) {
    SDBDeviceInfo r = Record("127.0.0.1:8000", "dev");
    dc->AddDevInfo(&r);
    CDeviceV2* s = Session("127.0.0.1:8000");
    s->LoginDevice(0, 15999);
    EXPECT_EQ(s->CommandTimeout(), 8000);
    s->LoginDevice(0, 40000);
    EXPECT_EQ(s->CommandTimeout(), 20000);
    const int dev = s->NetDeviceHandle();
    ASSERT_GT(dev, 0);
    s->LoginDevice(0, 40000);
    EXPECT_EQ(s->NetDeviceHandle(), dev); // the same block keeps the network device untouched
    SDBDeviceInfo moved = Record("127.0.0.1:8000", "dev", "admin", "", 8001);
    dc->ChangeDevInfo(&moved);
    s->LoginDevice(0, 40000);
    EXPECT_EQ(s->NetDeviceHandle(), dev); // a new block re-targets it
    EXPECT_EQ(s->ConnectInfo().port, 8001);
}

TEST_F(SessionTest, SystemFunctionAttribute) {
    SetConfigPath(dir.path);
    dc->WriteCfgFile("10.0.0.1", "SystemFunction", "{ \"Ret\" : 100, \"Other\" : {} }");
    dc->WriteCfgFile("10.0.0.2", "SystemFunction",
                     "{ \"Name\" : \"SystemFunction\", \"Ret\" : 100, \"SystemFunction\" : "
                     "{ \"OtherFunction\" : { \"SupportRPSVideo\" : true, \"Level\" : 3 } } }");
    char path[] = "OtherFunction/SupportRPSVideo";
    EXPECT_EQ(XBASIC::GetAttr(dc->GetDevice("10.0.0.1"), 100, path), -11306);
    EXPECT_EQ(XBASIC::GetAttr(dc->GetDevice("10.0.0.2"), 100, path), 1);
    char level[] = "OtherFunction/Level";
    EXPECT_EQ(XBASIC::GetAttr(dc->GetDevice("10.0.0.2"), 100, level), 3);
    EXPECT_EQ(XBASIC::GetAttr(dc->GetDevice("10.0.0.3"), 100, path), -11306);
}
