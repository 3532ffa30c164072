// The players' adapter: each answer a player or device sends comes out as its typed signal
// with copied values; answers it cannot read give an error result, never a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AnswerPump.h"
#include "TeskSDK/TeskMessages.h"
#include "shell/PlayerAdapter.h"

namespace {

// Every test has the same shape: connect handlers to the signals of `a`, call post(), then look at
// what the handlers stored. post() returns only after the marker has come through (or the wait has
// failed), so a test can compare at once, and can also state that an answer gave no signal at all.
class PlayerAdapterTest : public ::testing::Test {
protected:
    // An id the players' adapter does not read, posted after each answer: once it arrived,
    // so has the answer (a receiver's answers arrive in order).
    static constexpr int kMarker = TeskMsg::EMSG_MC_LinkDev;
    // Sits in front of the class under test: the marker is counted and taken here, and all other
    // ids go on unchanged to PlayerAdapter::onResult, so the tests see the real reading of each
    // answer.
    class Adapter : public PlayerAdapter {
    public:
        // Has to point at the fixture's counter before the first marker arrives, since onResult
        // writes through it without a check. SetUp does this before a test body can post.
        int* marks = nullptr;
    protected:
        bool onResult(const MsgContent& msg) override {
            if (msg.id == kMarker) {
                ++*marks;
                return true;
            }
            return PlayerAdapter::onResult(msg);
        }
    };
    void SetUp() override { a.marks = &markers; }
    // Declared before `a`, so it is destroyed after it: the adapter's pointer to this counter
    // stays valid for the adapter's whole life.
    int markers = 0;
    Adapter a;
    // Signals written as text in the order they arrive, for tests that compare many kinds of
    // signal in one way.
    std::vector<std::string> log;

    void add(const QString& s) { log.push_back(s.toStdString()); }
    void post(int id, int p1, int p2 = 0, int p3 = 0, const char* text = nullptr, const std::string& data = {},
              int seq = 0) {
        // Taken before anything is posted, so the wait below ends on a marker that came after this
        // call, whatever earlier posts had counted.
        const int marks = markers;
        // Empty data is sent as a null pointer with size 0. The cases about missing pictures,
        // frames or text depend on this: their p1 may still announce a length.
        IOS_PostMsgWithData(a.receiver(), id, p1, p2, p3, text, data.empty() ? nullptr : data.data(), int(data.size()),
                            seq);
        IOS_PostSimpleMsg(a.receiver(), kMarker, 0, 0, 0, 0);
        // An EXPECT, so a marker that never comes is reported with the answer's id and the test
        // goes on to its own checks.
        EXPECT_TRUE(PumpAnswersUntil([&] { return markers > marks; })) << id;

    }
};

// All handlers write to one log, so an answer that comes out as the wrong one of these signals, or
// as two of them, shows up as a different log and not only as a missing line.
TEST_F(PlayerAdapterTest, PlayerAnswersBecomeTypedSignals) {
    // The second number is the answer's p3: the row with p1 0 and p3 3 gives "start 0 3". For
    // speedAnswered further down it is p2 instead: p2 2 gives "speed 0 2".
    QObject::connect(&a, &PlayerAdapter::startAnswered, [&](SdkResult r, int k) { add(QString("start %1 %2").arg(r.code).arg(k)); });
    QObject::connect(&a, &PlayerAdapter::stopAnswered, [&](SdkResult r) { add(QString("stop %1").arg(r.code)); });
    QObject::connect(&a, &PlayerAdapter::recordStarted, [&](SdkResult r, const QString& p) { add(QString("rec %1 %2").arg(r.code).arg(p)); });
    QObject::connect(&a, &PlayerAdapter::recordStopped, [&](SdkResult r, const QString& p) { add(QString("recend %1 %2").arg(r.code).arg(p)); });
    QObject::connect(&a, &PlayerAdapter::snapshotTaken, [&](SdkResult r, const QString& p) { add(QString("snap %1 %2").arg(r.code).arg(p)); });
    QObject::connect(&a, &PlayerAdapter::thumbnailTaken, [&](SdkResult r, const QString& p) { add(QString("thumb %1 %2").arg(r.code).arg(p)); });
    QObject::connect(&a, &PlayerAdapter::speedAnswered, [&](SdkResult r, int l) { add(QString("speed %1 %2").arg(r.code).arg(l)); });
    QObject::connect(&a, &PlayerAdapter::linkLost, [&](int k) { add(QString("lost %1").arg(k)); });
    QObject::connect(&a, &PlayerAdapter::bufferingBegan, [&] { add("buffering"); });
    QObject::connect(&a, &PlayerAdapter::bufferingEnded, [&](SdkResult r) { add(QString("pictures %1").arg(r.code)); });
    QObject::connect(&a, &PlayerAdapter::refreshAnswered, [&](SdkResult r) { add(QString("refresh %1").arg(r.code)); });
    QObject::connect(&a, &PlayerAdapter::playEnded, [&](SdkResult r) { add(QString("end %1").arg(r.code)); });
    QObject::connect(&a, &PlayerAdapter::seekAnswered, [&](SdkResult r) { add(QString("seek %1").arg(r.code)); });
    QObject::connect(&a, &PlayerAdapter::ptzAnswered, [&](SdkResult r) { add(QString("ptz %1").arg(r.code)); });
    QObject::connect(&a, &PlayerAdapter::talkStarted, [&](SdkResult r) { add(QString("talk %1").arg(r.code)); });
    QObject::connect(&a, &PlayerAdapter::deviceDisconnected, [&](const QString& d) { add(QString("gone %1").arg(d)); });
    QObject::connect(&a, &PlayerAdapter::deviceInfoChanged, [&](SdkResult r, int seq) { add(QString("changed %1 %2").arg(r.code).arg(seq)); });
    QObject::connect(&a, &PlayerAdapter::configWritten, [&](SdkResult r, const QString& n, int seq) {
        add(QString("written %1 %2 %3").arg(r.code).arg(n).arg(seq));
    });
    // One answer and the single log line it should give; a null `want` means that no connected
    // signal may fire. A null text must come out as an empty string, as in "recend -1 " with
    // nothing after the blank.
    struct Case {
        int id, p1, p2, p3;
        const char* text;
        int seq;
        const char* want;
    } cases[] = {
        {TeskMsg::EMSG_START_PLAY, 0, 0, 3, nullptr, 0, "start 0 3"},
        {TeskMsg::EMSG_START_PLAY, -11301, 0, 0, nullptr, 0, "start -11301 0"},
        {TeskMsg::EMSG_CLOSE_SOURCE, 0, 0, 0, nullptr, 0, "stop 0"},
        {TeskMsg::EMSG_START_RECORD, 0, 0, 0, "/r/a.mp4", 0, "rec 0 /r/a.mp4"},
        {TeskMsg::EMSG_STOP_RECORD, -1, 0, 0, nullptr, 0, "recend -1 "},
        {TeskMsg::EMSG_SNAP_IMAGE, 0, 0, 0, "/p/x.jpg", 0, "snap 0 /p/x.jpg"},
        {TeskMsg::EMSG_GET_THUMBNAIL, 0, 0, 0, "/t/y.jpg", 0, "thumb 0 /t/y.jpg"},
        {TeskMsg::EMSG_SET_PLAY_SPEED, 0, 2, 0, nullptr, 0, "speed 0 2"},
        {TeskMsg::EMSG_ON_MEDIA_NOTICE, 0, 0, 7, nullptr, 0, "lost 7"},
        {TeskMsg::EMSG_BUFFER_BEGIN, 0, 0, 0, nullptr, 0, "buffering"},
        {TeskMsg::EMSG_BUFFER_END, 0, 0, 0, nullptr, 0, "pictures 0"},
        {TeskMsg::EMSG_REFRESH_PLAY, -5, 0, 0, nullptr, 0, "refresh -5"},
        {TeskMsg::EMSG_ON_PLAY_END, -99995, 0, 0, nullptr, 0, "end -99995"},
        {TeskMsg::EMSG_SEEK_TIME_ANSWER, -99999, 0, 0, nullptr, 0, "seek -99999"},
        {TeskMsg::EMSG_DEV_PTZ_CONTROL, 0, 0, 0, nullptr, 0, "ptz 0"},
        {TeskMsg::EMSG_DEV_START_TALK, -400012, 0, 0, nullptr, 0, "talk -400012"},
        {TeskMsg::EMSG_DEV_DISCONNECT, 0, 0, 0, "DEV1", 0, "gone DEV1"},
        {TeskMsg::EMSG_SYS_CHANGEDEVINFO, 0, 0, 0, nullptr, 4, "changed 0 4"},
        {TeskMsg::EMSG_DEV_SET_CONFIG_JSON, -1, 0, 0, "Camera.Param", 2, "written -1 Camera.Param 2"},
        // Not a players' answer: no signal.
        {TeskMsg::EMSG_SYS_ADD_DEVICE, 0, 0, 0, nullptr, 0, nullptr},
    };
    for (const auto& c : cases) {
        // Each row is compared with the whole log, so the lines of the row before must go first.
        log.clear();
        post(c.id, c.p1, c.p2, c.p3, c.text, {}, c.seq);
        // The null check has to come first, because a std::string cannot be built from a null
        // pointer. Comparing the whole vector also catches a signal that was sent twice.
        if (c.want) EXPECT_EQ(log, std::vector<std::string>{c.want}) << c.id;
        else EXPECT_TRUE(log.empty()) << c.id;
    }
}

// The start answer carries the span in p2 and p3: 5 and 64 come out as fileSpan(5, 64). The failed
// start repeats the same two numbers, so only its negative p1 can be what holds the signal back.
TEST_F(PlayerAdapterTest, AFileStartSaysTheFilesSpan) {
    std::vector<std::pair<int, int>> spans;
    QObject::connect(&a, &PlayerAdapter::fileSpan, [&](int first, int last) { spans.emplace_back(first, last); });
    post(TeskMsg::EMSG_START_PLAY, 0, 5, 64);
    post(TeskMsg::EMSG_START_PLAY, -11301, 5, 64);  // a failed start has no span
    EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{5, 64}}));
}

TEST_F(PlayerAdapterTest, PauseAnswerSaysTheState) {
    std::vector<std::pair<int, PlayState>> got;
    QObject::connect(&a, &PlayerAdapter::pauseAnswered, [&](SdkResult r, PlayState s) { got.emplace_back(r.code, s); });
    // The answer's p1 is both result and state: 1 means playing, while 2 and 0 both mean paused.
    // None of the three is an error.
    for (int p1 : {1, 2, 0}) post(TeskMsg::EMSG_PAUSE_PLAY, p1);
    // An ASSERT, since the lines below index into the vector and would read past its end if an
    // answer were lost.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].second, PlayState::Playing);
    EXPECT_EQ(got[1].second, PlayState::Paused);
    EXPECT_EQ(got[2].second, PlayState::Paused);
    // A negative p1 is an error code and not a state. Only the result is checked here; the state
    // that comes with it is left open.
    post(TeskMsg::EMSG_PAUSE_PLAY, -11301);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_FALSE(SdkResult::of(got[3].first).ok());
}

TEST_F(PlayerAdapterTest, PlayReportGivesTimeAndDeviceClockOrAFailure) {
    std::vector<PlayInfo> infos;
    std::vector<std::pair<int, int>> failures;
    QObject::connect(&a, &PlayerAdapter::playInfo, [&](const PlayInfo& i) { infos.push_back(i); });
    QObject::connect(&a, &PlayerAdapter::playFailed, [&](SdkResult r, int k) { failures.emplace_back(r.code, k); });
    // p1 becomes `info`, p2 becomes `seconds`, and of the text only the leading date and time
    // become `deviceTime`; the part from the first semicolon on is not in it.
    post(TeskMsg::EMSG_ON_PLAY_INFO, 1234, 55, 0, "2017-03-05 14:22:10;bits=1234;");
    // A date without a time of day is no device time, but the report itself still counts and is
    // sent.
    post(TeskMsg::EMSG_ON_PLAY_INFO, 0, 1, 0, "2017-03-05");
    post(TeskMsg::EMSG_ON_PLAY_INFO, 0, 2, 0, nullptr);
    // A negative p1 turns the report into playFailed with the code and p3, here (-11200, 3). No
    // PlayInfo is sent for it, so four posts give three infos.
    post(TeskMsg::EMSG_ON_PLAY_INFO, -11200, 0, 3, nullptr);
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].info, 1234);
    EXPECT_EQ(infos[0].seconds, 55);
    EXPECT_EQ(infos[0].deviceTime, "2017-03-05 14:22:10");
    // isNull is stricter than isEmpty: a receiver can tell "no readable time" from a text that is
    // merely empty.
    EXPECT_TRUE(infos[1].deviceTime.isNull());
    EXPECT_TRUE(infos[2].text.isEmpty());
    EXPECT_EQ(failures, (std::vector<std::pair<int, int>>{{-11200, 3}}));
}

TEST_F(PlayerAdapterTest, PicturesAndFramesAreCopiedAsFarAsAnnounced) {
    std::vector<YuvPicture> pictures;
    std::vector<InfoFrame> frames;
    QObject::connect(&a, &PlayerAdapter::yuvPicture, [&](const YuvPicture& p) { pictures.push_back(p); });
    QObject::connect(&a, &PlayerAdapter::infoFrame, [&](const InfoFrame& f) { frames.push_back(f); });
    // 3x3 I420: 9 + 2 * 4 bytes.
    const std::string i420(17, '\x07');
    // p1 announces the length, p2 and p3 are width and height. With odd sizes the two colour
    // planes round up: a 3x3 picture has 2x2 bytes in each, hence 17 bytes in all.
    post(TeskMsg::EMSG_ON_YUV_PICTURE, 17, 3, 3, nullptr, i420);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].width, 3);
    EXPECT_EQ(pictures[0].i420, QByteArray(i420.data(), 17));
    // No picture data, a picture shorter than its sizes, no or absurd sizes: dropped.
    post(TeskMsg::EMSG_ON_YUV_PICTURE, 17, 3, 3, nullptr, {});
    // The announced length and the data agree at 16 bytes, but 3x3 needs 17, so the length must be
    // checked against the sizes and not only against the data.
    post(TeskMsg::EMSG_ON_YUV_PICTURE, 16, 3, 3, nullptr, i420.substr(0, 16));
    post(TeskMsg::EMSG_ON_YUV_PICTURE, 17, 0, 3, nullptr, i420);
    post(TeskMsg::EMSG_ON_YUV_PICTURE, 17, 3, -1, nullptr, i420);
    // The product is 2^40, which wraps to 0 in 32 bits. A size check done in plain int could
    // therefore take 17 bytes as enough for this picture.
    post(TeskMsg::EMSG_ON_YUV_PICTURE, 17, 1 << 20, 1 << 20, nullptr, i420);
    EXPECT_EQ(pictures.size(), 1u);

    // 32 bytes are handed over but only 8 are announced below, so the copy has to stop at
    // "abcdefgh" and leave the zero bytes out.
    const std::string frame = std::string("abcdefgh") + std::string(24, '\0');
    post(TeskMsg::EMSG_ON_INFO_FRAME, 8, 4, 9, nullptr, frame);
    // Announces 16 bytes and brings none. Unlike a picture, the frame is still reported, with its
    // kind and with empty data, so nothing may be read from the missing block.
    post(TeskMsg::EMSG_ON_INFO_FRAME, 16, 5, 0, nullptr, {});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].kind, 4);
    EXPECT_EQ(frames[0].site, 9);
    EXPECT_EQ(frames[0].data, QByteArray("abcdefgh"));
    EXPECT_EQ(frames[1].kind, 5);
    EXPECT_TRUE(frames[1].data.isEmpty());
}

TEST_F(PlayerAdapterTest, DeviceAttributeBlockIsCopiedOnSuccessOnly) {
    std::vector<std::pair<int, DeviceAttr>> got;
    QObject::connect(&a, &PlayerAdapter::deviceAttr, [&](SdkResult r, const DeviceAttr& d) { got.emplace_back(r.code, d); });
    const std::string block(300, 'x');
    // On success p1 is the length of the block, 300; p2 is the state, p3 the attribute, and the
    // sequence number comes through unchanged.
    post(TeskMsg::EMSG_DEV_GET_ATTR, 300, 2, 4, "DEV0", block, 5);
    // The failed answer carries the same 300 bytes on purpose: the signal must still come, with
    // the error, but without a copied block.
    post(TeskMsg::EMSG_DEV_GET_ATTR, -11301, 0, 4, "DEV0", block, 6);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].second.attr, 4);
    EXPECT_EQ(got[0].second.state, 2);
    EXPECT_EQ(got[0].second.devId, "DEV0");
    EXPECT_EQ(got[0].second.seq, 5);
    EXPECT_EQ(got[0].second.block.size(), 300);
    EXPECT_FALSE(SdkResult::of(got[1].first).ok());
    EXPECT_TRUE(got[1].second.block.isEmpty());
}

TEST_F(PlayerAdapterTest, ConfigurationReadsAndSystemInformation) {
    std::vector<std::string> reads;
    std::vector<std::pair<int, SystemInfoAnswer>> infos;
    QObject::connect(&a, &PlayerAdapter::configRead, [&](SdkResult r, const QString& n, const QByteArray& j, int seq) {
        reads.push_back(QString("%1 %2 %3 %4").arg(r.code).arg(n).arg(QString::fromUtf8(j)).arg(seq).toStdString());
    });
    QObject::connect(&a, &PlayerAdapter::systemInfo, [&](SdkResult r, const SystemInfoAnswer& i) { infos.emplace_back(r.code, i); });
    // The text is posted with its closing zero byte counted in the size; the line expected in
    // `reads` shows the JSON without it.
    const std::string camera = std::string("{\"Camera.Param\":{}}") + '\0';
    post(TeskMsg::EMSG_DEV_GET_CONFIG_JSON, 1, 0, 0, "Camera.Param", camera, 3);
    EXPECT_EQ(reads, std::vector<std::string>{"1 Camera.Param {\"Camera.Param\":{}} 3"});

    const std::string good =
        std::string(R"({"Name":"SystemInfo","SystemInfo":{"HardWare":"FECAM360_70L10R","BuildTime":"2017-03-20"}})") + '\0';
    // Answers named "SystemInfo" are parsed and come out as systemInfo. All rows but the first
    // must end as an error result, whether the code is negative or the text is damaged, lacks the
    // object or is absent.
    const struct {
        int p1;
        std::string data;
        bool ok;
    } cases[] = {
        {1, good, true},
        {-11301, good, false},                          // an error answer
        {1, std::string("{not json") + '\0', false},    // damaged text
        {1, std::string("{\"Other\":{}}") + '\0', false}, // no SystemInfo object
        {1, {}, false},                                 // no text at all
    };
    for (const auto& c : cases) {
        infos.clear();
        post(TeskMsg::EMSG_DEV_GET_CONFIG_JSON, c.p1, 0, 0, "SystemInfo", c.data);
        // Even unreadable text must give exactly one signal, so a caller waiting for the answer is
        // not left without one.
        ASSERT_EQ(infos.size(), 1u) << c.data;
        EXPECT_EQ(SdkResult::of(infos[0].first).ok(), c.ok) << c.data;
        if (c.ok) {
            EXPECT_EQ(infos[0].second.hardware, "FECAM360_70L10R");
            EXPECT_EQ(infos[0].second.buildTime, "2017-03-20");
        }
    }
    // Still the one read from "Camera.Param": none of the SystemInfo answers may come out as
    // configRead as well.
    EXPECT_EQ(reads.size(), 1u);
}

} // namespace
