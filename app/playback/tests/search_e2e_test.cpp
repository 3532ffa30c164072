// The day search end to end: the real SDK (through the C API) against the simulated device,
// whose recordings start at 10:00 today on channel 0.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <functional>
#include <string>
#include <vector>
#include "playback/SearchModel.h"
#include "testing/LiveDevice.h"

namespace {

class Recorder : public SearchModelDelegate {
public:
    std::vector<int> times;
    int results = 0;
    int errors = 0;
    void addTimeDelegate(int32_t second) override { times.push_back(second); }
    void searchResultDelegate(const QList<VIDEO_CONTENT>&) override { ++results; }
    void searchFileErrorDelegate() override { ++errors; }
};

class SearchE2ETest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dev.Start()); }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
        dev.Stop();
    }
    // Searches today on channel and waits for the answer.
    void Search(SearchModel& m, int channel) {
        m.setDeviceMac(QString::fromStdString(dev.devId));
        m.setChannel(channel);
        m.setDelegate(&rec);
        ASSERT_EQ(m.searchByTime(QDateTime::currentDateTime()), 0);
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return m.searchMode() != SearchModel::Searching; }, 15000));
    }
    testing_e2e::LiveDevice dev;
    Recorder rec;
};

TEST_F(SearchE2ETest, FindsTodaysRecordingsFromTen) {
    const auto recs = dev.device->Recordings();
    ASSERT_FALSE(recs.empty());
    SearchModel m;
    Search(m, 0);
    ASSERT_EQ(m.searchMode(), SearchModel::Found);
    const QList<VIDEO_CONTENT>& v = m.array_Video();
    ASSERT_EQ(v.size(), 1440);
    int first = -1, last = -1;
    for (int k = 0; k < v.size(); ++k) {
        if (v[k].type == 0) continue;
        if (first < 0) first = k;
        last = k;
    }
    EXPECT_EQ(first, 600);
    time_t lastEnd = recs.back().end;
    struct tm e {};
    localtime_r(&lastEnd, &e);
    EXPECT_EQ(last, e.tm_hour * 60 + e.tm_min);
    ASSERT_EQ(rec.times.size(), 1u);
    EXPECT_GE(rec.times[0], 600 * 60);
    EXPECT_LE(rec.times[0], 60 * last);
    EXPECT_EQ(rec.results, 1);
    EXPECT_EQ(rec.errors, 0);
}

// The device reads the channel field as a mask: channel 1 asks for bit 1, where nothing is
// recorded, so the day comes back empty.
TEST_F(SearchE2ETest, AnotherChannelHasNothing) {
    SearchModel m;
    Search(m, 1);
    EXPECT_EQ(m.searchMode(), SearchModel::Idle);
    EXPECT_EQ(rec.errors, 1);
    EXPECT_EQ(rec.results, 0);
    ASSERT_EQ(m.array_Video().size(), 1440);
    for (const VIDEO_CONTENT& e : m.array_Video()) ASSERT_EQ(e.type, 0);
}

// A search that fails says why, never that the day is empty: a device that refuses the login
// (a wrong password), and one whose answer holds no minute map.
TEST(SearchE2EFailures, SayWhyNotAnEmptyDay) {
    const struct {
        const char* what;
        std::function<void(simdevice::Behaviour&)> behaviour;
        int code;
        const char* words;
    } cases[] = {
        {"login refused", [](simdevice::Behaviour& b) { b.loginRefuseRet = 203; }, -11301, "Wrong password"},
        {"no map in the answer", [](simdevice::Behaviour& b) { b.minuteMapBytes = 0; }, -99974,
         "The device's reply could not be read"},
        {"a cut map", [](simdevice::Behaviour& b) { b.minuteMapBytes = 100; }, -99974,
         "The device's reply could not be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_e2e::LiveDevice dev;
        ASSERT_TRUE(dev.Start(c.behaviour));
        Recorder rec;
        SearchModel m;
        m.setDeviceMac(QString::fromStdString(dev.devId));
        m.setChannel(0);
        m.setDelegate(&rec);
        ASSERT_EQ(m.searchByTime(QDateTime::currentDateTime()), 0);
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return m.searchMode() != SearchModel::Searching; }, 30000));
        EXPECT_EQ(m.searchMode(), SearchModel::Idle);
        EXPECT_EQ(rec.errors, 1);
        EXPECT_EQ(m.lastError(), c.code);
        EXPECT_EQ(m.failureText(), QString::fromUtf8(c.words));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) EXPECT_FALSE(box->isVisible()) << "an empty day said";
        dev.Stop();
    }
}

// A device id the device manager cannot reach: the SDK's failure arrives as an error.
TEST_F(SearchE2ETest, UnknownDeviceFails) {
    SearchModel m;
    m.setDeviceMac("127.0.0.1:1");
    m.setDelegate(&rec);
    const int r = m.searchByTime(QDateTime::currentDateTime());
    if (r != 0) {
        EXPECT_EQ(r, -1);
        return;
    }
    ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return m.searchMode() != SearchModel::Searching; }, 30000));
    EXPECT_EQ(m.searchMode(), SearchModel::Idle);
    EXPECT_EQ(rec.errors, 1);
}

}  // namespace
