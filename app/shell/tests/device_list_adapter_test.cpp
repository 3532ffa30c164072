// The device list's adapter: answers posted to its receiver come out as typed signals with the
// records copied out; errors, missing and short blocks give a clear result, never a read past
// the block.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <cstring>
#include <string>
#include <vector>

#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/XMainLoop.h"
#include "AnswerPump.h"
#include "shell/DeviceListAdapter.h"

namespace {

// Posts one answer to the adapter's receiver. An empty data string is turned into a null pointer
// with size 0, so {} stands for an answer without a block. The signals are collected later, while
// PumpAnswersUntil runs the loop.
void Post(const DeviceListAdapter& a, int id, int p1, int p2, int p3, const char* text, const std::string& data,
          int seq = 0) {
    IOS_PostMsgWithData(a.receiver(), id, p1, p2, p3, text, data.empty() ? nullptr : data.data(), (int)data.size(),
                        seq);
}

// Zeroing the struct first matters: strncpy gets one byte less than the field, so the last byte
// stays zero and an over-long text is cut but still ends inside its field.
SDBDeviceInfo Record(const char* id, const char* name, int port) {
    SDBDeviceInfo r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.Devmac, id, sizeof r.Devmac - 1);
    std::strncpy(r.Devname, name, sizeof r.Devname - 1);
    std::strncpy(r.loginName, "admin", sizeof r.loginName - 1);
    r.nPort = port;
    r.nType = 3;
    return r;
}

std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// Builds the raw bytes of one LAN search record. The address is stored with its first part in the
// low byte: 0x0A01A8C0 is C0, A8, 01, 0A from the low end, so 192.168.1.10.
std::string SearchRecord(const char* serial, const char* mac, uint32_t ip, int port) {
    SDevSearchInfo r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.SN, serial, sizeof r.SN - 1);
    std::strncpy(r.MAC, mac, sizeof r.MAC - 1);
    std::strncpy(r.HostName, "cam", sizeof r.HostName - 1);
    r.HostIP = ip;
    r.TCPPort = port;
    r.ChannelNum = 4;
    return Bytes(&r, sizeof r);
}

TEST(DeviceListAdapter, StateAnswersSayOnlineOrOffline) {
    DeviceListAdapter a;
    std::vector<std::pair<QString, DeviceOnline>> got;
    QObject::connect(&a, &DeviceListAdapter::stateAnswered, [&](SdkResult, const QString& id, DeviceOnline s) {
        got.emplace_back(id, s);
    });
    // The first number decides the state: 5 is above zero and means online, 0 means offline, and
    // the negative error -11301 is offline too. The text becomes the device id, whether it is a
    // serial or an address with a port.
    Post(a, TeskMsg::EMSG_SYS_GET_DEV_STATE, 5, 0, 0, "a1b2c3d4e5f60001", {});
    Post(a, TeskMsg::EMSG_SYS_GET_DEV_STATE, 0, 0, 0, "192.168.1.10:34567", {});
    Post(a, TeskMsg::EMSG_SYS_GET_DEV_STATE, -11301, 0, 0, nullptr, {});
    // Asserting the count first keeps the indexing below inside the vector when an answer does not
    // arrive; the checks by index also rely on answers coming in the order they were posted.
    ASSERT_TRUE(PumpAnswersUntil([&] { return got.size() == 3; }));
    EXPECT_EQ(got[0], std::make_pair(QStringLiteral("a1b2c3d4e5f60001"), DeviceOnline::Online));
    EXPECT_EQ(got[1], std::make_pair(QStringLiteral("192.168.1.10:34567"), DeviceOnline::Offline));
    // An error answer without a text: no device, offline, no crash.
    EXPECT_EQ(got[2], std::make_pair(QString(), DeviceOnline::Offline));
}

TEST(DeviceListAdapter, AddChangeAndDeleteCarryTheRecordCopiedOut) {
    DeviceListAdapter a;
    std::vector<std::pair<SdkResult, DeviceRecord>> added, changed;
    std::vector<std::pair<SdkResult, int>> deleted;
    QObject::connect(&a, &DeviceListAdapter::deviceAdded,
                     [&](SdkResult r, const DeviceRecord& d) { added.emplace_back(r, d); });
    QObject::connect(&a, &DeviceListAdapter::deviceChanged,
                     [&](SdkResult r, int, const DeviceRecord& d) { changed.emplace_back(r, d); });
    QObject::connect(&a, &DeviceListAdapter::deviceDeleted, [&](SdkResult r, int seq) { deleted.emplace_back(r, seq); });

    const SDBDeviceInfo rec = Record("a1b2c3d4e5f60001", "Garden", 34567);
    Post(a, TeskMsg::EMSG_SYS_ADD_DEVICE, 0, 0, 0, nullptr, Bytes(&rec, sizeof rec));
    Post(a, TeskMsg::EMSG_SYS_ADD_DEVICE, -99992, 0, 0, nullptr, {});
    // Success but no record: an invalid one, not a read of nothing.
    Post(a, TeskMsg::EMSG_SYS_ADD_DEVICE, 0, 0, 0, nullptr, {});
    Post(a, TeskMsg::EMSG_SYS_CHANGEDEVINFO, 0, 0, 0, nullptr, Bytes(&rec, sizeof rec), 4);
    // A delete answer has no record, so the sequence number 7 is what lets the receiver of the
    // signal tell which request the failure -1 belongs to.
    Post(a, TeskMsg::EMSG_SYS_DELETE_DEV, -1, 0, 0, nullptr, {}, 7);
    ASSERT_TRUE(PumpAnswersUntil([&] { return added.size() == 3 && changed.size() == 1 && deleted.size() == 1; }));

    EXPECT_TRUE(added[0].first.ok());
    ASSERT_TRUE(added[0].second.valid);
    EXPECT_EQ(added[0].second.id, QStringLiteral("a1b2c3d4e5f60001"));
    EXPECT_EQ(added[0].second.name, QStringLiteral("Garden"));
    EXPECT_EQ(added[0].second.loginName, QStringLiteral("admin"));
    EXPECT_EQ(added[0].second.port, 34567);
    EXPECT_EQ(added[0].second.type, 3);
    // Comparing all bytes of the struct shows that the fields not checked one by one above are
    // kept as well.
    EXPECT_EQ(0, std::memcmp(&added[0].second.record, &rec, sizeof rec));
    EXPECT_EQ(added[1].first.code, -99992);
    EXPECT_FALSE(added[1].second.valid);
    EXPECT_TRUE(added[2].first.ok());
    EXPECT_FALSE(added[2].second.valid);
    EXPECT_TRUE(changed[0].second.valid);
    EXPECT_EQ(deleted[0].first.code, -1);
    EXPECT_EQ(deleted[0].second, 7);
}

TEST(DeviceRecord, ListFromNeverReadsPastTheBlock) {
    SDBDeviceInfo two[2] = {Record("a", "A", 1), Record("b", "B", 2)};
    // The expected size is the smaller of the stated count and the whole records that fit, and 0
    // for a count of zero or less. One byte short of two records leaves room for one, so {sizeof
    // two - 1, 2} gives 1, while a count of 5 over two records gives 2.
    struct Case {
        size_t size;
        int count;
        int want;
    } cases[] = {{sizeof two, 2, 2}, {sizeof two, 5, 2}, {sizeof two - 1, 2, 1}, {sizeof two, 0, 0}, {sizeof two, -3, 0}};
    for (const Case& c : cases) EXPECT_EQ(DeviceRecord::listFrom(two, c.size, c.count).size(), c.want) << c.size;
    EXPECT_TRUE(DeviceRecord::listFrom(nullptr, 600, 2).isEmpty());
    // A name that fills its field without a NUL ends at the field's width.
    SDBDeviceInfo full = Record("c", "", 3);
    std::memset(full.Devname, 'x', sizeof full.Devname);
    EXPECT_EQ(DeviceRecord::from(&full).name.size(), (qsizetype)sizeof full.Devname);
}

TEST(DeviceListAdapter, ChannelNamesAreBoundedByTheChannelCount) {
    DeviceListAdapter a;
    std::vector<ChannelNamesAnswer> got;
    QObject::connect(&a, &DeviceListAdapter::channelNamesAnswered, [&](const ChannelNamesAnswer& n) { got.push_back(n); });
    // The block has one fixed size however many names it holds. Each title sits in a slot of 64
    // bytes, the third one starting at byte 128, and the slots not written stay zero.
    std::string block(ChannelNamesAnswer::kBlockBytes, '\0');
    for (int i = 0; i < 6; ++i) std::snprintf(&block[(size_t)i * 64], 64, "Cam%d", i + 1);
    // Three channels but six titles: three names.
    Post(a, TeskMsg::EMSG_DEV_GET_CHN_NAME, 3, 2, 6, "a1b2c3d4e5f60001", block);
    // The failed answer is posted with sequence number -1 and must come out as quiet, while the
    // first one, posted with the default 0, must not. Its names are empty because there is no
    // block to read.
    Post(a, TeskMsg::EMSG_DEV_GET_CHN_NAME, -10005, 0, 0, "a1b2c3d4e5f60001", {}, -1);
    ASSERT_TRUE(PumpAnswersUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[0].names, (QStringList{"Cam1", "Cam2", "Cam3"}));
    EXPECT_EQ(got[0].route, ChannelNamesAnswer::Route::Direct);
    EXPECT_FALSE(got[0].quiet);
    EXPECT_EQ(got[0].devId, QStringLiteral("a1b2c3d4e5f60001"));
    EXPECT_FALSE(got[1].result.ok());
    EXPECT_TRUE(got[1].names.isEmpty());
    EXPECT_TRUE(got[1].quiet);
}

TEST(DeviceListAdapter, LanSearchReadsOnlyWholeRecordsOfTheStatedSize) {
    DeviceListAdapter a;
    std::vector<std::pair<SdkResult, QList<FoundDevice>>> got;
    QObject::connect(&a, &DeviceListAdapter::lanSearchAnswered,
                     [&](SdkResult r, const QList<FoundDevice>& f) { got.emplace_back(r, f); });
    const std::string two = SearchRecord("a1b2c3d4e5f60001", "00:11:22:33:44:55", 0x0A01A8C0, 34567) +
                            SearchRecord("a1b2c3d4e5f60002", "00:11:22:33:44:56", 0x0B01A8C0, 34568);
    // The first number is the size of the block in bytes and the second the count of records: 488
    // is two records of 244. In the next answer 366 bytes hold one whole record and 122 bytes
    // over, which must not become a second device.
    Post(a, TeskMsg::EMSG_DEV_SEARCH_DEVICES, 488, 2, 0, nullptr, two);
    // Two said, one and a half sent: one.
    Post(a, TeskMsg::EMSG_DEV_SEARCH_DEVICES, 366, 2, 0, nullptr, two.substr(0, 366));
    Post(a, TeskMsg::EMSG_DEV_SEARCH_DEVICES, EE_SEARCH_PORT_BUSY, 0, 0, nullptr, {});
    // A size but no block.
    Post(a, TeskMsg::EMSG_DEV_SEARCH_DEVICES, 244, 1, 0, nullptr, {});
    ASSERT_TRUE(PumpAnswersUntil([&] { return got.size() == 4; }));
    ASSERT_EQ(got[0].second.size(), 2);
    EXPECT_EQ(got[0].second[0].ip, QStringLiteral("192.168.1.10"));
    EXPECT_EQ(got[0].second[0].tcpPort, 34567);
    EXPECT_EQ(got[0].second[1].serial, QStringLiteral("a1b2c3d4e5f60002"));
    EXPECT_EQ(got[0].second[1].mac, QStringLiteral("00:11:22:33:44:56"));
    EXPECT_EQ(got[0].second[0].channels, 4);
    EXPECT_EQ(got[1].second.size(), 1);
    EXPECT_EQ(got[2].first.code, EE_SEARCH_PORT_BUSY);
    EXPECT_TRUE(got[2].second.isEmpty());
    EXPECT_TRUE(got[3].second.isEmpty());
}

TEST(FoundDevice, UnterminatedFieldsAreNullAndShortRecordsInvalid) {
    std::string r = SearchRecord("a1b2c3d4e5f60001", "00:11:22:33:44:55", 1, 1);
    EXPECT_TRUE(FoundDevice::from(r.data(), r.size()).valid);
    EXPECT_FALSE(FoundDevice::from(r.data(), r.size() - 1).valid);
    EXPECT_FALSE(FoundDevice::from(nullptr, r.size()).valid);
    SDevSearchInfo rec;
    std::memcpy(&rec, r.data(), sizeof rec);
    // All bytes of SN are filled, so no terminator is left in the field. The record as a whole
    // stays valid and the damage is confined to the serial, which becomes null here, unlike a full
    // Devname, which is taken at the field's width.
    std::memset(rec.SN, 'a', sizeof rec.SN);
    const FoundDevice d = FoundDevice::from(&rec, sizeof rec);
    EXPECT_TRUE(d.valid);
    EXPECT_TRUE(d.serial.isNull());
    EXPECT_EQ(d.mac, QStringLiteral("00:11:22:33:44:55"));
}

TEST(DeviceListAdapter, WifiAnswersByStage) {
    DeviceListAdapter a;
    std::vector<FoundDevice> quick;
    std::vector<WifiSetAnswer> set;
    QObject::connect(&a, &DeviceListAdapter::quickConfigAnswered, [&](SdkResult, const FoundDevice& d) { quick.push_back(d); });
    QObject::connect(&a, &DeviceListAdapter::wifiSetAnswered, [&](const WifiSetAnswer& w) { set.push_back(w); });
    const std::string rec = SearchRecord("a1b2c3d4e5f60001", "00:11:22:33:44:55", 1, 1);
    Post(a, TeskMsg::EMSG_APCONFIG_RESULT, 244, 0, 0, nullptr, rec);
    Post(a, TeskMsg::EMSG_APCONFIG_RESULT, 100, 0, 0, nullptr, rec.substr(0, 100));
    Post(a, TeskMsg::EMSG_APCONFIG_RESULT, -99991, 0, 0, nullptr, {});
    // The three stages are told apart by the result and the block: 1 without a block is
    // Restarting, 244 with a full record is Answered, and a negative result is Failed.
    Post(a, TeskMsg::EMSG_DEV_SET_WIFI_CFG, 1, 0, 0, nullptr, {});
    Post(a, TeskMsg::EMSG_DEV_SET_WIFI_CFG, 244, 0, 0, nullptr, rec);
    Post(a, TeskMsg::EMSG_DEV_SET_WIFI_CFG, -1, 0, 0, nullptr, {});
    ASSERT_TRUE(PumpAnswersUntil([&] { return quick.size() == 3 && set.size() == 3; }));
    EXPECT_TRUE(quick[0].valid);
    EXPECT_EQ(quick[0].serial, QStringLiteral("a1b2c3d4e5f60001"));
    EXPECT_FALSE(quick[1].valid);
    EXPECT_FALSE(quick[2].valid);
    EXPECT_EQ(set[0].stage, WifiSetAnswer::Stage::Restarting);
    EXPECT_EQ(set[1].stage, WifiSetAnswer::Stage::Answered);
    EXPECT_TRUE(set[1].device.valid);
    EXPECT_EQ(set[2].stage, WifiSetAnswer::Stage::Failed);
}

TEST(DeviceListAdapter, OtherMessagesAreNotRead) {
    // Deriving from the adapter lets the test call onResult directly, without posting or pumping.
    // The return value says whether the id is one the adapter handles, so a play message gives
    // false and a delete answer true.
    struct Probe : DeviceListAdapter {
        bool read(int id) {
            MsgContent m{0, id, 0, 0, 0, nullptr, nullptr, 0, nullptr};
            return onResult(m);
        }
    } p;
    EXPECT_FALSE(p.read(TeskMsg::EMSG_START_PLAY));
    EXPECT_TRUE(p.read(TeskMsg::EMSG_SYS_DELETE_DEV));
}

}  // namespace
