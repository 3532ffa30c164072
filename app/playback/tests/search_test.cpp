// The day search over the recording double: the request record, reading the minute map,
// the centring second, and what a failed or empty search shows.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "TeskSDK/XMainLoop.h"
#include "playback/RecordMap.h"
#include "playback/SearchModel.h"
#include "shell/RecordingsAdapter.h"
#include "shell/ProgressHUD.h"
#include "testing/CApiDouble.h"

namespace {

// Drives SearchModel without a device: a test scripts a raw answer for message 5102, calls
// searchByTime, and pumps XMainLoop so that the answer reaches the model. What comes out is
// checked in three places: the delegate calls logged here, the model's own state (mode, minute
// list, last error), and the overlay or message box on screen. The double, the overlay and open
// message boxes are shared by the tests in the process, so the fixture clears them around each
// test. Script before searching and pump afterwards; until the pump runs the model stays in
// Searching.
class Recorder : public SearchModelDelegate {
public:
    // One entry per callback, in call order, so comparing the whole log also catches a missing,
    // repeated or misplaced call.
    std::vector<std::string> log;
    QList<VIDEO_CONTENT> last;
    void addTimeDelegate(int32_t second) override { log.push_back("time " + std::to_string(second)); }
    void searchResultDelegate(const QList<VIDEO_CONTENT>& list) override {
        last = list;
        log.push_back("result " + std::to_string(list.size()));
    }
    void searchFileErrorDelegate() override { log.push_back("error"); }
};

// Builds an answer that is zero, meaning no recording, except for the given map bytes. The first
// channel's map starts at offset 8, and byte i holds two minutes: the low nibble is minute 2i, the
// high nibble minute 2i + 1. So {100, 0x50} sets minute 201 to code 5 and leaves minute 200 empty.
// The index must stay within 0..719, as it is not checked here.
std::string MapAnswer(const std::vector<std::pair<int, uint8_t>>& bytes) {
    std::string data(sizeof(RECORD_MAP_RESULT), '\0');
    for (auto& [i, b] : bytes) data[8 + i] = char(b);
    return data;
}

// Tests for visibility because a closed box that has not been deleted yet is still listed among
// the top-level widgets.
QMessageBox* OpenAlert() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

void CloseAlerts() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    QApplication::processEvents();
}

class SearchModelTest : public ::testing::Test {
protected:
    // Runs before each test on a fresh fixture, so rec starts empty. The model is created only
    // after the double has been reset, and keeps index 0 and its default channel unless a test
    // sets them.
    void SetUp() override {
        capidouble::Reset();
        ProgressHUD::instance().dismiss();
        CloseAlerts();
        model = std::make_unique<SearchModel>();
        model->setDeviceMac("SN0001");
        model->setDelegate(&rec);
    }
    // The model goes first, while its delegate rec still exists. Resetting is harmless when a test
    // has already destroyed it, since the pointer is then null.
    void TearDown() override {
        model.reset();
        CloseAlerts();
        ProgressHUD::instance().dismiss();
    }
    // Searches 2017-03-05 and delivers answer a to it.
    void SearchAndAnswer(const capidouble::Answer& a) {
        // The search succeeds and is still under way after the call returns; only RunPending hands
        // over the answer. The model is not touched after that line, which lets a delegate destroy
        // it during delivery. A failed ASSERT here leaves only this helper, not the calling test.
        capidouble::Script(5102, a);
        ASSERT_EQ(model->searchByTime(QDateTime(QDate(2017, 3, 5), QTime(14, 30))), 0);
        EXPECT_EQ(model->searchMode(), SearchModel::Searching);
        XMainLoop::RunPending();
    }
    Recorder rec;
    std::unique_ptr<SearchModel> model;
};

TEST_F(SearchModelTest, RequestRecordOfChannel33) {
    model->setChannel(33);
    model->searchByTime(QDateTime(QDate(2017, 3, 5), QTime(9, 0)));
    const capidouble::Call c = capidouble::Last("TESK_DevFindFile");
    EXPECT_EQ(c.arg(0), std::to_string(model->recordings()->receiver()));
    EXPECT_EQ(c.arg(1), "SN0001");
    // The 88-byte request as hex, in little-endian 32-bit fields. Channel 33 is bit 1 of the high
    // mask, hence 2 first and 0 for the low mask. e1070000 is 0x7e1, the year 2017; the two time
    // blocks run from 00:00:00 to 23:59:59 (17 and 3b hex) of 5 March, although the search was
    // asked for at 09:00.
    EXPECT_EQ(c.arg(2),
              "02000000" "00000000" "00000000"
              "e1070000" "03000000" "05000000" "00000000" "00000000" "00000000" "00000000" "00000000"
              "e1070000" "03000000" "05000000" "00000000" "17000000" "3b000000" "3b000000" "00000000"
              "00000000" "00000000" "00000000");
    EXPECT_EQ(c.arg(3), "2000");
    EXPECT_EQ(c.seq, 0);
    EXPECT_EQ(model->searchMode(), SearchModel::Searching);
}

// Both channel fields are one-bit masks (the low field bit channel, the high field bit
// channel - 32); a channel outside 0..63 asks for none.
TEST(RecordMapTest, ChannelFieldsAreMasks) {
    // Channels 31 and 63 land on the sign bit, so the expected values are written as unsigned and
    // cast to int32_t. Channels -1 and 64 guard the edges, where a plain shift would be undefined.
    struct Case {
        int channel;
        int32_t high, low;
    } cases[] = {{0, 0, 1},  {1, 0, 2},           {5, 0, 32}, {31, 0, int32_t(0x80000000u)},
                 {32, 1, 0}, {33, 2, 0},          {63, int32_t(0x80000000u), 0},
                 {-1, 0, 0}, {64, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        RECORD_MAP_QUERY q = RecordMap::DayQuery(c.channel, 0, 2024, 1, 2);
        EXPECT_EQ(q.highChannel, c.high);
        EXPECT_EQ(q.lowChannel, c.low);
    }
    RECORD_MAP_QUERY q = RecordMap::DayQuery(0, 7, 2024, 1, 2);
    EXPECT_EQ(q.fileType, 7);
    EXPECT_EQ(q.sync, 0);
    EXPECT_EQ(q.highStreamType, 0);
    EXPECT_EQ(q.lowStreamType, 0);
}

TEST_F(SearchModelTest, FileTypeAndDayComeFromTheModelAndDate) {
    model->setChannel(5);
    model->setFileType(3);
    // Late evening: the local calendar day counts, whatever the hour.
    model->searchByTime(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
    std::string hex = capidouble::Last("TESK_DevFindFile").arg(2);
    // Two hex digits per byte, so 88 bytes. Checked first because the loop below cuts the string
    // by the size of the record.
    ASSERT_EQ(hex.size(), 176u);
    RECORD_MAP_QUERY q;
    for (size_t i = 0; i < sizeof q; ++i) reinterpret_cast<uint8_t*>(&q)[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    EXPECT_EQ(q.lowChannel, 32);
    EXPECT_EQ(q.highChannel, 0);
    EXPECT_EQ(q.fileType, 3);
    EXPECT_EQ(q.startTime.year, 2024);
    EXPECT_EQ(q.startTime.month, 12);
    EXPECT_EQ(q.startTime.day, 31);
    // The end stays on the same day at hour 23, so a search on 31 December does not run over into
    // the next year.
    EXPECT_EQ(q.endTime.day, 31);
    EXPECT_EQ(q.endTime.hour, 23);
}

TEST(SearchModelTypes, CodeToType) {
    // Codes 0 to 3 map to themselves and 5 becomes 4. Any other code tested, even one outside a
    // nibble, counts as type 1, so an unknown kind of recording still shows as recorded.
    const int expect[] = {0, 1, 2, 3, 1, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (int code = 0; code < 16; ++code) EXPECT_EQ(SearchModel::getType(code), expect[code]) << code;
    EXPECT_EQ(SearchModel::getType(-1), 1);
    EXPECT_EQ(SearchModel::getType(255), 1);
}

TEST_F(SearchModelTest, MapBytesBecomeMinutes) {
    // 0x51 gives minute 0 code 1 and minute 1 code 5, which is type 4. Byte 3 covers minutes 6 and
    // 7, byte 360 minutes 720 and 721: 0x23 puts 3 in the first and 2 in the second.
    SearchAndAnswer({.param1 = 0, .data = MapAnswer({{0, 0x51}, {3, 0x07}, {360, 0x23}})});
    const QList<VIDEO_CONTENT>& v = model->array_Video();
    ASSERT_EQ(v.size(), 1440);
    auto eq = [](const VIDEO_CONTENT& e, int t, int s, int en) { return e.type == t && e.start == s && e.end == en; };
    EXPECT_TRUE(eq(v[0], 1, 0, 60));
    EXPECT_TRUE(eq(v[1], 4, 60, 120));
    EXPECT_TRUE(eq(v[6], 1, 360, 420));  // nibble 7
    EXPECT_TRUE(eq(v[7], 0, 420, 480));
    EXPECT_TRUE(eq(v[720], 3, 43200, 43260));
    EXPECT_TRUE(eq(v[721], 2, 43260, 43320));
    EXPECT_TRUE(eq(v[1439], 0, 86340, 86400));
    // Minutes without a recording keep their entry too, so the list covers the day without gaps
    // and the index is the minute of the day.
    for (int m = 0; m < 1440; ++m) {
        ASSERT_EQ(v[m].start, 60 * m);
        ASSERT_EQ(v[m].end, 60 * m + 60);
    }
    EXPECT_EQ(model->searchMode(), SearchModel::Found);
    // Centred on the last recorded minute's start, then the list.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"time " + std::to_string(60 * 721), "result 1440"}));
    EXPECT_EQ(rec.last.size(), 1440);
    EXPECT_EQ(rec.last[1].type, 4);
}

// Only the last minute of the day: the ruler is centred on 23:59:00 (the minute's start, not
// half of it).
TEST_F(SearchModelTest, LastMinuteOnly) {
    // Byte 719 is minutes 1438 and 1439; the high nibble 3 marks the later one, and 1439 * 60 is
    // 86340.
    SearchAndAnswer({.param1 = 0, .data = MapAnswer({{719, 0x30}})});
    EXPECT_EQ(model->array_Video()[1439].type, 3);
    EXPECT_EQ(model->array_Video()[1438].type, 0);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"time 86340", "result 1440"}));
    EXPECT_EQ(model->searchMode(), SearchModel::Found);
    EXPECT_EQ(OpenAlert(), nullptr);
}

// Second 0 is a valid centring time, not a sign that nothing was found.
TEST_F(SearchModelTest, FirstMinuteOnly) {
    SearchAndAnswer({.param1 = 0, .data = MapAnswer({{0, 0x01}})});
    EXPECT_EQ(rec.log, (std::vector<std::string>{"time 0", "result 1440"}));
}

// The second channel block of the answer is another channel's: it is not read.
TEST_F(SearchModelTest, ReadsTheFirstChannelBlockOnly) {
    std::string data = MapAnswer({});
    // Skips the 4 bytes ahead of the blocks, the whole first block (4 + 720 bytes) and the second
    // block's own 4 leading bytes, then marks its byte 10.
    data[4 + 724 + 4 + 10] = char(0x11);
    SearchAndAnswer({.param1 = 0, .data = data});
    EXPECT_EQ(rec.log, (std::vector<std::string>{"error"}));
}

// A readable map without recordings reaches the delegate as an error, just as a failure does. What
// sets it apart is the message box in place of the overlay, and a last error of 0.
TEST_F(SearchModelTest, EmptyDayShowsAnAlert) {
    SearchAndAnswer({.param1 = 0, .data = MapAnswer({})});
    EXPECT_EQ(model->searchMode(), SearchModel::Idle);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"error"}));
    ASSERT_EQ(model->array_Video().size(), 1440);
    for (const VIDEO_CONTENT& e : model->array_Video()) ASSERT_EQ(e.type, 0);
    QMessageBox* box = OpenAlert();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->windowTitle().isEmpty());
    EXPECT_EQ(box->informativeText(), QString("Channel 1 has no recordings on this day"));
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons()[0]->text(), QString("OK"));
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    // Closing it does nothing more.
    box->buttons()[0]->click();
    QApplication::processEvents();
    EXPECT_EQ(rec.log.size(), 1u);
}

// A failed search says why (the texts name the play window, index + 1, not the channel); only
// an answer that lists no recording says the day is empty.
TEST_F(SearchModelTest, FailureShowsTheOverlayError) {
    model->setIndex(2);
    model->setChannel(9);
    SearchAndAnswer({.param1 = 0, .data = MapAnswer({{0, 0x01}})});
    ASSERT_EQ(model->searchMode(), SearchModel::Found);
    // A copy of the list, which keeps the first day's entries when the failed search replaces
    // those in the model.
    const QList<VIDEO_CONTENT> before = model->array_Video();
    rec.log.clear();
    SearchAndAnswer({.param1 = -10005});
    EXPECT_EQ(model->searchMode(), SearchModel::Idle);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"error"}));
    EXPECT_EQ(model->lastError(), -10005);
    EXPECT_EQ(model->failureText(), QString("No answer in time"));
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), QString("Channel 3:No answer in time"));
    EXPECT_EQ(OpenAlert(), nullptr);
    // A failed search leaves nothing of the earlier day for the ruler: a day without entries.
    ASSERT_EQ(model->array_Video().size(), 1440);
    EXPECT_EQ(before[0].type, 1);
    for (const VIDEO_CONTENT& m : model->array_Video()) EXPECT_EQ(m.type, 0);
}

// An answer without its map cannot be read; it fails like an SDK error instead of crashing.
TEST_F(SearchModelTest, AnswerWithoutMapFails) {
    // The code reports success but no data comes with it, so the model has to notice the missing
    // map itself.
    SearchAndAnswer({.param1 = 0});
    EXPECT_EQ(model->searchMode(), SearchModel::Idle);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"error"}));
    EXPECT_EQ(model->lastError(), RecordingsAdapter::kBadAnswer);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_FALSE(ProgressHUD::instance().text().contains(QString("has no recordings")));
    EXPECT_EQ(OpenAlert(), nullptr);
}

// The words of each failure, never those of an empty day; an empty day after a failure is one
// again (no failure left over).
TEST_F(SearchModelTest, EachFailureSaysWhy) {
    // The last code has no text of its own and falls back to a general one that shows the number.
    const struct {
        int code;
        const char* words;
    } cases[] = {{-11301, "Wrong password"},
                 {-11302, "Unknown user"},
                 {-10005, "No answer in time"},
                 {-99974, "The device's reply could not be read"},
                 {-12345, "Unknown error(-12345)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        SearchAndAnswer({.param1 = c.code});
        EXPECT_EQ(model->lastError(), c.code);
        EXPECT_EQ(ProgressHUD::instance().text(), QString("Channel 1:") + c.words);
        EXPECT_EQ(OpenAlert(), nullptr);
        ProgressHUD::instance().dismiss();
    }
    // Same model, straight after a failure: the earlier code and its text must be cleared.
    SearchAndAnswer({.param1 = 0, .data = MapAnswer({})});
    EXPECT_EQ(model->lastError(), 0);
    EXPECT_TRUE(model->failureText().isEmpty());
    ASSERT_NE(OpenAlert(), nullptr);
    EXPECT_EQ(OpenAlert()->informativeText(), QString("Channel 1 has no recordings on this day"));
}

TEST_F(SearchModelTest, OtherAnswersChangeNothing) {
    model->searchByTime(QDateTime(QDate(2017, 3, 5), QTime(0, 0)));
    for (int id : {5101, 5103, 5128, 5501}) {
        // These go to the model's own receiver and carry both an error code and a filled map, so
        // acting on either would show in the checks below.
        capidouble::Deliver(model->recordings()->receiver(), id, 0, {.param1 = -1, .data = MapAnswer({{0, 0x11}})});
    }
    XMainLoop::RunPending();
    EXPECT_EQ(model->searchMode(), SearchModel::Searching);
    EXPECT_TRUE(model->array_Video().isEmpty());
    EXPECT_TRUE(rec.log.empty());
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    EXPECT_EQ(OpenAlert(), nullptr);
}

// Two searches under way: each answer is handled as it comes, the last one wins.
TEST_F(SearchModelTest, LastAnswerWins) {
    // Scripted answers are used in order, one per search. The second marks minute 201, hence
    // second 12060, and minute 0 from the first answer is gone afterwards.
    capidouble::Script(5102, {.param1 = 0, .data = MapAnswer({{0, 0x01}})});
    capidouble::Script(5102, {.param1 = 0, .data = MapAnswer({{100, 0x50}})});
    model->searchByTime(QDateTime(QDate(2017, 3, 5), QTime(0, 0)));
    model->searchByTime(QDateTime(QDate(2017, 3, 6), QTime(0, 0)));
    EXPECT_EQ(capidouble::Count("TESK_DevFindFile"), 2);
    XMainLoop::RunPending();
    EXPECT_EQ(rec.log, (std::vector<std::string>{"time 0", "result 1440", "time 12060", "result 1440"}));
    EXPECT_EQ(model->array_Video()[0].type, 0);
    EXPECT_EQ(model->array_Video()[201].type, 4);
}

// A delegate that closes its window (and the model) when told the time gets no second call.
TEST_F(SearchModelTest, DelegateMayDeleteTheModel) {
    // The owner pointer lets the callback destroy the model while it is still delivering its
    // answer. The model must therefore notice its own deletion before it goes on to
    // searchResultDelegate.
    struct Closer : SearchModelDelegate {
        std::unique_ptr<SearchModel>* owner = nullptr;
        int results = 0;
        void addTimeDelegate(int32_t) override { owner->reset(); }
        void searchResultDelegate(const QList<VIDEO_CONTENT>&) override { ++results; }
    } closer;
    closer.owner = &model;
    model->setDelegate(&closer);
    SearchAndAnswer({.param1 = 0, .data = MapAnswer({{1, 0x01}})});
    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(closer.results, 0);
}

// Covers the success path and the failure path, as each would otherwise call the delegate.
TEST_F(SearchModelTest, NoDelegateIsFine) {
    model->setDelegate(nullptr);
    SearchAndAnswer({.param1 = 0, .data = MapAnswer({{1, 0x01}})});
    EXPECT_EQ(model->searchMode(), SearchModel::Found);
    SearchAndAnswer({.param1 = -1});
    EXPECT_EQ(model->searchMode(), SearchModel::Idle);
}

// The SDK's refusal is passed back to the caller directly, with no answer to wait for.
TEST_F(SearchModelTest, DeadSessionReturnsMinusOne) {
    capidouble::SetReturn("TESK_DevFindFile", -1);
    EXPECT_EQ(model->searchByTime(QDateTime(QDate(2017, 3, 5), QTime(0, 0))), -1);
}

TEST_F(SearchModelTest, UnregistersWhenDestroyed) {
    // Counted while the model is alive, so exactly one receiver must disappear with it.
    const int before = capidouble::Receivers();
    model.reset();
    EXPECT_EQ(capidouble::Receivers(), before - 1);
}

}  // namespace
