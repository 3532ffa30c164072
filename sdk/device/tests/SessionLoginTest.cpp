/*
 * Checks how a login chooses its link and what it keeps between logins; the assertions look at the
 * choice, so no device has to answer. The link tests store a device record, set up the LAN search
 * table, the cloud masks or the relay binder, and then call LoginDevice. The choice is made inside
 * that call, so these inputs have to be in place first and ConnectInfo can be read straight
 * afterwards without pumping. The other tests cover the error tables and attributes read from kept
 * configuration files.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <mutex>
#include <vector>
#include <string>
#include "SessionFixture.h"
#include "device/DevIdUtil.h"
#include "device/IAgentBinder.h"

using namespace devtest;

namespace {

// Builds a LAN search answer with every field not given here zeroed. Both strings are copied
// without a length check, so they must fit the record's arrays with their terminators.
SDevSearchInfo Found(const char* mac, const char* sn, int port, unsigned ip) {
    SDevSearchInfo r;
    std::memset(&r, 0, sizeof(r));
    std::strcpy(r.MAC, mac);
    std::strcpy(r.SN, sn);
    r.TCPPort = port;
    // The first octet sits in the lowest byte: 0x0900000A is expected back as 10.0.0.9.
    r.HostIP = ip;
    return r;
}

} // namespace

TEST(ErrorFromResult, EveryRow) {
    // Pairs of raw result and expected error. Both 0 and 100 mean success, and a code with no
    // error of its own, such as 77, 101 or -5, falls to -100000.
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
    // The check accepts both forms of a refusal: raw 17 and 49 as well as -11301 and -11317, which
    // the table above maps them to. A failure such as -11302 is not a refusal.
    for (int c : {17, 49, -11300, -11301, -11303, -11304, -11305, -11314, -11315, -11316, -11317})
        EXPECT_TRUE(IsLoginRefusedError(c)) << c;
    for (int c : {0, 1, 9, -11302, -10005}) EXPECT_FALSE(IsLoginRefusedError(c)) << c;
    // An unlisted kind such as 99 gets the same text as kind 4, while kind 1 yields an empty
    // string.
    EXPECT_STREQ(ClientKindText(4), "QENTO-Mobile");
    EXPECT_STREQ(ClientKindText(1), "");
    EXPECT_STREQ(ClientKindText(99), "QENTO-Mobile");
}

TEST_F(SessionTest, LinkChoiceFromTheDeviceId) {
    struct Case {
        const char* name;
        const char* id;
        // Zero means the record has no port: the one in the id is used, or 34567 if the id has
        // none.
        int recordPort;
        // Matters for a serial only when neither LAN nor cloud knows it: type 1 then gives kind 3
        // and type 4 gives kind 1. With mask 0x01 set, type 1 still goes by kind 1.
        int devType;
        int mask;
        bool lan;
        int wantKind;
        const char* wantAddress;
        int wantPort;
        int wantNetType;
        // Half of the 20000 passed to LoginDevice, except that a serial nobody knows gets 8000.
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
        // Several cases share one serial, so the records, sessions, search entry and masks of the
        // previous case must go first. Otherwise the LAN answer of "LAN beats cloud" could decide
        // the "cloud TPS" case after it.
        dc->ClearDevList();
        dc->DelAllDevice();
        dc->OnDeleteDevsSearch("0123456789abcdef");
        cloud.masks.clear();
        SDBDeviceInfo r = Record(c.id, "dev", "admin", "pw", c.recordPort);
        r.nType = c.devType;
        dc->AddDevInfo(&r);
        // A serial left out of the map reads as mask 0, the same as a device the cloud does not
        // know.
        if (c.mask) cloud.masks[c.id] = c.mask;
        if (c.lan) {
            SDevSearchInfo f = Found("aa:bb", c.id, 7777, 0x0900000A);
            dc->UpdateSearchTable(&f, 1);
        }
        CDeviceV2* s = Session(c.id);
        // A failed assertion here leaves the whole test, so the remaining cases do not run.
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
    // Half of 15999 is 7999 in whole numbers, yet 8000 is expected, the lower limit; 40000 below
    // gives a plain half, 20000.
    s->LoginDevice(0, 15999);
    EXPECT_EQ(s->CommandTimeout(), 8000);
    s->LoginDevice(0, 40000);
    EXPECT_EQ(s->CommandTimeout(), 20000);
    const int dev = s->NetDeviceHandle();
    ASSERT_GT(dev, 0);
    s->LoginDevice(0, 40000);
    EXPECT_EQ(s->NetDeviceHandle(), dev); // the same block keeps the network device untouched
    // The id still says 8000, but the record's port 8001 takes precedence, so the next login
    // builds a different block.
    SDBDeviceInfo moved = Record("127.0.0.1:8000", "dev", "admin", "", 8001);
    dc->ChangeDevInfo(&moved);
    s->LoginDevice(0, 40000);
    EXPECT_EQ(s->NetDeviceHandle(), dev); // a new block re-targets it
    EXPECT_EQ(s->ConnectInfo().port, 8001);
}

TEST_F(SessionTest, SystemFunctionAttribute) {
    SetConfigPath(dir.path);
    // This text reports success with Ret 100 but has no SystemFunction member, so it must count as
    // no attribute at all, like the device without any file that is queried last.
    dc->WriteCfgFile("10.0.0.1", "SystemFunction", "{ \"Ret\" : 100, \"Other\" : {} }");
    dc->WriteCfgFile("10.0.0.2", "SystemFunction",
                     "{ \"Name\" : \"SystemFunction\", \"Ret\" : 100, \"SystemFunction\" : "
                     "{ \"OtherFunction\" : { \"SupportRPSVideo\" : true, \"Level\" : 3 } } }");
    char path[] = "OtherFunction/SupportRPSVideo";
    EXPECT_EQ(XBASIC::GetAttr(dc->GetDevice("10.0.0.1"), 100, path), -11306);
    // A JSON true is returned as the number 1, and the path starts below the SystemFunction
    // member, not at the root.
    EXPECT_EQ(XBASIC::GetAttr(dc->GetDevice("10.0.0.2"), 100, path), 1);
    char level[] = "OtherFunction/Level";
    EXPECT_EQ(XBASIC::GetAttr(dc->GetDevice("10.0.0.2"), 100, level), 3);
    EXPECT_EQ(XBASIC::GetAttr(dc->GetDevice("10.0.0.3"), 100, path), -11306);
}

namespace {

// Binds as the relay agent hands them out: a new local port each, every call recorded.
class RecordingBinder : public IAgentBinder {
public:
    struct Call {
        std::string serial;
        int devicePort;
        std::string service;
    };
    // The call is recorded before the failure check, so a refused bind also appears in created. A
    // refusal leaves localPort unwritten and uses up no port number.
    int CreateBind(const char* serial, int devicePort, const char*, int, const char*, const char* service,
                   int* localPort) override {
        std::lock_guard<std::mutex> g(lock);
        created.push_back({serial, devicePort, service});
        if (failService == service) return -1;
        *localPort = nextPort++;
        return 0;
    }
    void DestroyBind(const char* serial, int devicePort, const char* service) override {
        std::lock_guard<std::mutex> g(lock);
        destroyed.push_back({serial, devicePort, service});
    }
    // Returns a copy made under the lock, so a caller can walk it while further releases are being
    // recorded.
    std::vector<Call> Destroyed() {
        std::lock_guard<std::mutex> g(lock);
        return destroyed;
    }
    std::mutex lock;
    std::vector<Call> created, destroyed;
    std::string failService;
    int nextPort = 24001;
};

} // namespace

// The binds of a relay-agent login are the session's own: released before the next login
// binds again and when the session goes, always by the device port they were made for.
TEST_F(SessionTest, RelayAgentBindsAreReleasedByTheirDevicePort) {
    RecordingBinder binder;
    SetAgentBinder(&binder);
    // Declared after the binder and therefore destroyed before it: even when an assertion leaves
    // the test early, the global pointer is cleared before the binder it points to goes away.
    struct Restore {
        ~Restore() { SetAgentBinder(nullptr); }
    } restore;
    const char* sn = "0123456789abcdef";
    SDBDeviceInfo r = Record(sn, "dev", "admin", "pw");
    dc->AddDevInfo(&r);
    // Bit 7 matches kind 7, the one kind for which the fake cloud hands out its relay server.
    cloud.masks[sn] = 0x80;  // online through the relay only
    cloud.rpsServer = "10.1.1.1";
    cloud.rpsServerPort = 6000;
    cloud.rpsDevicePort = 34599;
    const int handle = dc->GetDevice(sn);
    CDeviceV2* s = ObjectOf<CDeviceV2>(handle);
    ASSERT_NE(s, nullptr);

    s->LoginDevice(0, 20000);
    EXPECT_EQ(s->ConnectInfo().connectKind, 4);
    EXPECT_EQ(s->NetType(), 5);
    EXPECT_STREQ(s->ConnectInfo().address2, "127.0.0.1");
    // Ports are handed out in call order from 24001, so these three values also prove the order
    // command, AV, VoIP.
    EXPECT_EQ(s->ConnectInfo().rpsCmdPort, 24001);
    EXPECT_EQ(s->ConnectInfo().rpsAVPort, 24002);
    EXPECT_EQ(s->ConnectInfo().rpsVoIPPort, 24003);
    ASSERT_EQ(binder.created.size(), 3u);
    EXPECT_EQ(binder.created[1].service, "RpsAV");
    EXPECT_EQ(binder.created[2].devicePort, 34599);
    EXPECT_TRUE(binder.Destroyed().empty());

    // The device moved behind the relay: the old binds go by their own port, new ones come.
    cloud.rpsDevicePort = 34600;
    s->LoginDevice(0, 20000);
    // The cloud already reports 34600 here, so a release that asked it for the port again would
    // name the wrong bind. The session has to remember 34599 from the earlier login.
    auto gone = binder.Destroyed();
    ASSERT_EQ(gone.size(), 3u);
    for (auto& c : gone) {
        EXPECT_EQ(c.serial, sn);
        EXPECT_EQ(c.devicePort, 34599);
    }
    EXPECT_EQ(gone[0].service, "RpsCmd");
    EXPECT_EQ(gone[2].service, "RpsVoIP");
    // The first login used 24001 to 24003, so 24004 shows a fresh bind instead of a reused port.
    EXPECT_EQ(s->ConnectInfo().rpsCmdPort, 24004);
    EXPECT_EQ(s->AgentDevicePort(), 34600);

    // A bind that fails leaves the relay agent: the login goes by the cloud status instead.
    binder.failService = "RpsAV";
    s->LoginDevice(0, 20000);
    EXPECT_EQ(binder.Destroyed().size(), 6u);
    // Zero means the session holds no relay-agent login; the same mask 0x80 now leads to kind 1
    // with net type 0.
    EXPECT_EQ(s->AgentDevicePort(), 0);
    EXPECT_EQ(s->ConnectInfo().connectKind, 1);
    EXPECT_EQ(s->NetType(), 0);

    // With the fault removed, the next login returns to the relay agent, so one failed bind does
    // not rule it out for the session.
    binder.failService.clear();
    s->LoginDevice(0, 20000);
    EXPECT_EQ(s->ConnectInfo().connectKind, 4);
    dc->DelAllDevice();
    XBASIC::RunUntilIdle();
    // The releases may come after DelAllDevice returns, so the test pumps until they are recorded,
    // while the binder still exists. The size check also guards the indexes 6 to 8 read below.
    ASSERT_TRUE(PumpUntil([&] { return binder.Destroyed().size() == 9u; }));
    for (size_t i = 6; i < 9; i++) EXPECT_EQ(binder.Destroyed()[i].devicePort, 34600);
}
