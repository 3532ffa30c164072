// The shared media-player model over the recording double of the C API: its cache, its
// commands and how it turns player answers into delegate calls.
#include <gtest/gtest.h>
#include <QDir>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "TestHome.h"
#include "TeskSDK/XMainLoop.h"
#include "shell/AppPaths.h"
#include "shell/Config.h"
#include "shell/FisheyeStore.h"
#include "shell/MediaPlayerModel.h"
#include "shell/ThumbnailCache.h"
#include "testing/CApiDouble.h"

namespace {

// Turns each delegate call into one line of text, so a test compares which calls came, with what
// values and in what order, in a single step. It is a QObject too, and the last test deletes one
// to see that the model notices.
class Recorder : public QObject, public MediaPlayerModelDelegate {
public:
    std::vector<std::string> log;
    void add(const QString& s) { log.push_back(s.toStdString()); }
    void mediaPlayerStartResult(MediaPlayerModel*, int r, int d) override { add(QString("start %1 %2").arg(r).arg(d)); }
    void mediaPlayerStopResult(MediaPlayerModel*, int r) override { add(QString("stop %1").arg(r)); }
    void mediaPlayerPauseOrResumeResult(MediaPlayerModel*, int r) override { add(QString("pause %1").arg(r)); }
    void mediaPlayerStartRecordResult(MediaPlayerModel*, int r) override { add(QString("recstart %1").arg(r)); }
    void mediaPlayerStartRecordResultPath(MediaPlayerModel*, int r, const QString& p) override {
        add(QString("recstartpath %1 %2").arg(r).arg(p));
    }
    void mediaPlayerStopRecordResultPath(MediaPlayerModel*, int r, const QString& p) override {
        add(QString("recstoppath %1 %2").arg(r).arg(p));
    }
    // Path first and result second, as in the delegate call; the lines for recordings have them
    // the other way round.
    void mediaPlayerSnapImagePath(MediaPlayerModel*, const QString& p, int r) override {
        add(QString("snap %1 %2").arg(p).arg(r));
    }
    void mediaPlayerThumbnailImagePath(MediaPlayerModel*, const QString& p, int r) override {
        add(QString("thumb %1 %2").arg(p).arg(r));
    }
    void mediaPlayerTimeInfo(MediaPlayerModel*, int t) override { add(QString("time %1").arg(t)); }
    void mediaPlayerInfo(MediaPlayerModel*, int v, const QString& t) override { add(QString("info %1 %2").arg(v).arg(t)); }
    // Null and empty texts get different lines, because a null device time is how the model says
    // that the report held no readable one.
    void mediaPlayerDevTime(MediaPlayerModel*, const QString& t) override {
        add(t.isNull() ? QString("devtime nil") : QString("devtime %1").arg(t));
    }
    void mediaPlayerBuffering(MediaPlayerModel*, bool b) override { add(QString("buffering %1").arg(b ? "YES" : "NO")); }
    void mediaPlayerRefreshPlayResult(MediaPlayerModel*, int r) override { add(QString("refresh %1").arg(r)); }
    void mediaPlayerPlayEnd(MediaPlayerModel*, int r) override { add(QString("end %1").arg(r)); }
    void mediaPlayerSeekResult(MediaPlayerModel*, int r) override { add(QString("seek %1").arg(r)); }
    // Logs only the first byte of the picture, or -1 for a null pointer. That is enough to see
    // that the delegate got the delivered bytes.
    void mediaPlayerYuv(MediaPlayerModel*, int w, int h, const uint8_t* p) override {
        add(QString("yuv %1x%2 %3").arg(w).arg(h).arg(p ? p[0] : -1));
    }
    void centerOffSet(MediaPlayerModel*, int16_t x, int16_t y, int16_t r, int16_t w, int16_t h) override {
        add(QString("centre %1 %2 %3 %4 %5").arg(x).arg(y).arg(r).arg(w).arg(h));
    }
    void mediaPlayerHardandsoft(MediaPlayerModel*, int k, int m) override { add(QString("hs %1 %2").arg(k).arg(m)); }
    void mediaPlayerAnalyzel(MediaPlayerModel*, int l, int s, const uint8_t*) override {
        add(QString("analyzel %1 %2").arg(l).arg(s));
    }
};

// Gives each test a model for kind 0, device "A", channel 2, with `rec` as its delegate and the
// recording double in place of the player API. Answers go in through deliver(); what comes out is
// read from rec.log, from the model's state and from the calls the double has noted.
class PlayerModelTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        model = MediaPlayerModel::getModel(0, "A", 2);
        ASSERT_NE(model, nullptr);
        model->setDelegate(&rec);
        // An arbitrary handle, with no player behind it. It comes back as the first argument,
        // "77", in the calls the tests expect.
        model->setPlayer(77);
    }
    void TearDown() override {
        // The cache is shared by all tests of the process. Without this the next getModel(0, "A",
        // 2) would return this test's model, with its old state and a delegate pointing at a
        // recorder that is gone. The loop is run afterwards, while `rec` still exists.
        MediaPlayerModel::resetCacheForTests();
        XMainLoop::RunPending();
        ShellFixture::TearDown();
    }
    // Sends an answer to the fixture's model and runs the loop, so the model has dealt with it
    // when this returns. Another model needs its own handle, as in the test with the hostile id.
    void deliver(int id, capidouble::Answer a) {
        capidouble::Deliver(model->msgHandle(), id, 0, a);
        XMainLoop::RunPending();
    }
    // Writes each attribute call as "handle attribute=value", for example "77 10015=0", so that a
    // whole switch can be compared at once.
    std::vector<std::string> attrs() {
        std::vector<std::string> r;
        for (auto& c : capidouble::CallsNamed("TESK_SetIntAttr"))
            r.push_back(c.arg(0) + " " + c.arg(1) + "=" + c.arg(2));
        return r;
    }
    Recorder rec;
    // Belongs to the shared cache and not to the fixture. After a cache reset it has to be fetched
    // again before use.
    MediaPlayerModel* model = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(PlayerModelTest, OneModelPerKindDeviceAndChannel) {
    // Asking again with the same three values must give the same object, since its state and
    // delegate are shared by all who ask.
    EXPECT_EQ(MediaPlayerModel::getModel(0, "A", 2), model);
    EXPECT_EQ(model->mediaId(), "type:0;devid:A;channel:2");
    EXPECT_EQ(model->devID(), "A");
    EXPECT_EQ(model->channel(), 2);
    EXPECT_EQ(model->type(), 0);
    EXPECT_EQ(model->stream(), 1);
    EXPECT_GT(model->msgHandle(), 0);
    // Kinds outside the known ones give null and not a default model, so a caller has to check the
    // result. Kinds 0 and 1 are the ones that give a model here.
    EXPECT_EQ(MediaPlayerModel::getModel(2, "A", 2), nullptr);
    EXPECT_EQ(MediaPlayerModel::getModel(-1, "A", 2), nullptr);
    MediaPlayerModel* other = MediaPlayerModel::getModel(1, "A", 2);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, model);
    EXPECT_EQ(other->type(), 1);
    EXPECT_NE(MediaPlayerModel::getModel(0, "A", 3), model);
}

TEST_F(PlayerModelTest, RegisteredMakerMakesTheKindsModel) {
    struct Live : MediaPlayerModel {};
    int made = 0;
    MediaPlayerModel::registerKind(0, [&] { ++made; return new Live(); });
    MediaPlayerModel* m = MediaPlayerModel::getModel(0, "B", 0);
    EXPECT_NE(dynamic_cast<Live*>(m), nullptr);
    // The second request is served from the cache, which is why the maker has run only once.
    MediaPlayerModel::getModel(0, "B", 0);
    EXPECT_EQ(made, 1);
    // The maker holds a reference to the local `made`, so it has to be taken out before this test
    // returns; later tests would also get Live models.
    MediaPlayerModel::registerKind(0, nullptr);
}

TEST_F(PlayerModelTest, PlayInformationGivesTimeInfoAndDeviceTime) {
    // p1 is the information value, p2 the time and `text` the report. The third row is one
    // character short of a full date and time and gives no device time. The last row has a
    // negative p1, so the report becomes a failed start with p3 as detail.
    struct Case {
        int p1, p2, p3;
        std::string text;
        Log want;
    } cases[] = {
        {1234, 55, 0, "2017-03-05 14:22:10;bits=1234;",
         {"time 55", "info 1234 2017-03-05 14:22:10;bits=1234;", "devtime 2017-03-05 14:22:10"}},
        {0, 1, 0, "2017-03-05", {"time 1", "info 0 2017-03-05", "devtime nil"}},
        {0, 1, 0, "2017-03-05 14:22:1", {"time 1", "info 0 2017-03-05 14:22:1", "devtime nil"}},
        {-11200, 0, 3, "", {"start -11200 3"}},
    };
    for (const auto& c : cases) {
        rec.log.clear();
        deliver(5508, {.param1 = c.p1, .param2 = c.p2, .param3 = c.p3, .str = c.text});
        EXPECT_EQ(rec.log, c.want) << c.text;
    }
}

TEST_F(PlayerModelTest, ResultsChangeStatusAndReachTheDelegate) {
    // Statuses are 0 stopped, 1 starting, 2 playing, 3 paused. A start answer never takes a
    // playing model back to starting, and a failed pause leaves the status alone. The stop answer
    // (5502) does not change it either, as stop() has already done so. Ids with an empty `want`
    // are ignored.
    struct Case {
        int id, p1, p3, before, after;
        Log want;
    } cases[] = {
        {5501, 0, 0, 0, 1, {"start 0 0"}},
        {5501, 0, 0, 2, 2, {"start 0 0"}},  // answered after the first picture: still playing
        {5501, -215121, 3, 2, 0, {"start -215121 3"}},
        {5502, 0, 0, 2, 2, {"stop 0"}},
        {5503, 0, 0, 2, 3, {"pause 0"}},
        {5503, 1, 0, 3, 2, {"pause 1"}},
        {5503, 2, 0, 3, 3, {"pause 2"}},
        {5503, 2, 0, 1, 3, {"pause 2"}},  // a player paused while its model was starting
        {5503, -11301, 0, 2, 2, {"pause -11301"}},
        {5503, -11301, 0, 3, 3, {"pause -11301"}},
        {5513, 0, 7, 2, 2, {"start -11202 7"}},
        {5516, 0, 0, 1, 1, {"buffering YES"}},
        {5517, -1, 0, 1, 1, {"buffering NO"}},
        {5520, 0, 0, 2, 2, {"refresh 0"}},
        {5504, 0, 0, 2, 2, {}},
        {5509, 0, 0, 2, 2, {"end 0"}},
        {5509, -99995, 0, 2, 2, {"end -99995"}},
        {5511, -99999, 0, 2, 2, {"seek -99999"}},
        {5510, 0, 0, 2, 2, {}},
        {5600, 0, 0, 2, 2, {}},
    };
    for (const auto& c : cases) {
        rec.log.clear();
        // Sets the starting point directly, so no row depends on what the row before it left
        // behind.
        model->setStatus(c.before);
        deliver(c.id, {.param1 = c.p1, .param3 = c.p3});
        EXPECT_EQ(model->status(), c.after) << c.id;
        EXPECT_EQ(rec.log, c.want) << c.id;
    }
}

// The start answer's line in the log, whichever way it went.
TEST_F(PlayerModelTest, StartAnswerIsLogged) {
    // A Qt message handler is a plain function pointer, so the lambda may not capture anything; it
    // reaches the test's vector through this static pointer.
    static std::vector<QString>* lines = nullptr;
    std::vector<QString> got;
    lines = &got;
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (lines) lines->push_back(m);
    });
    deliver(5501, {.param1 = 0});
    deliver(5501, {.param1 = -11301});
    // The handler is process-wide. It is put back before `got` goes out of scope, or later
    // messages would be written into a dead vector.
    qInstallMessageHandler(before);
    lines = nullptr;
    // Compares all messages logged in between, so a second line for the same answer would fail as
    // well.
    EXPECT_EQ(got, (std::vector<QString>{QStringLiteral("四画面播放成功～～"), QStringLiteral("四画面播放失败～～")}));
}

TEST_F(PlayerModelTest, FirstPictureAsksForTheChannelThumbnail) {
    model->setStatus(1);
    // Result 0 is what makes the model playing. The same id with -1, in the table above, ends the
    // buffering but leaves the status at starting and so counts as no picture.
    deliver(5517, {.param1 = 0});
    EXPECT_EQ(model->status(), 2);
    EXPECT_EQ(rec.log, Log{"buffering NO"});
    auto call = capidouble::Last("TESK_MediaGetThumbnail");
    EXPECT_EQ(call.arg(0), "77");
    // The file is named after device and channel: "A" and 2 give A_2.jpg.
    EXPECT_EQ(call.arg(1), (Config::devThumbnailPath() + "/A_2.jpg").toStdString());
    EXPECT_EQ(call.seq, 1);
}

TEST_F(PlayerModelTest, ThumbnailPathOfAHostileDeviceIdStaysInItsFolder) {
    MediaPlayerModel* m = MediaPlayerModel::getModel(0, "../../etc/x", 0);
    // This is a second model with a handle of its own; the fixture's 77 belongs to the one for
    // device "A".
    m->setPlayer(5);
    capidouble::Deliver(m->msgHandle(), 5517, 0, {.param1 = 0});
    XMainLoop::RunPending();
    const QString path = QString::fromStdString(capidouble::Last("TESK_MediaGetThumbnail").arg(1));
    EXPECT_TRUE(path.startsWith(Config::devThumbnailPath() + "/")) << path.toStdString();
    // The prefix alone proves little: folder/../../etc/x_0.jpg also starts with the folder. The
    // file's direct parent must be the thumbnail folder itself.
    EXPECT_EQ(QFileInfo(path).dir().absolutePath(), QDir(Config::devThumbnailPath()).absolutePath());
}

TEST_F(PlayerModelTest, InfoFramesSwitchTheDecoderAndAnnounceTheKind) {
    // Builds a frame with the code in byte 8, the lens kind in byte 9 and five 16-bit numbers from
    // byte 10. The subtype is not part of the bytes; it travels as param2 of the answer.
    auto frame = [](int subtype, int length, int lens, int code) {
        std::string f((size_t)length, '\0');
        if (length > 8) f[8] = (char)code;
        if (length > 9) f[9] = (char)lens;
        const int16_t v[5] = {-12, 34, 500, 1280, 960};
        // The five numbers take 10 bytes from offset 10, so a frame needs at least 20 to hold
        // them. The 16-byte frames stay zero there.
        if (length >= 20) std::memcpy(&f[10], v, sizeof v);
        (void)subtype;
        return f;
    };
    // The table is written with this model's handle, but each case below works on a new model, so
    // the expected text is adapted to that one's handle, rid2.
    const std::string rid = std::to_string(model->msgHandle());
    // Two switches exist: attribute 10014 set to the model's handle with 10015 at 0, or 10014 at 0
    // with 10015 at 1. Lens frames and display code 12 ask for the first, code 10 for the second.
    // A lens frame of 20 bytes holds all five numbers and is still not acted on: it gives "hs 0 0"
    // and no switch.
    struct Case {
        const char* name;
        int subtype, length, lens, code;
        std::vector<std::string> attrs;
        Log want;
        bool yuv;
    } cases[] = {
        {"lens kind 2", 4, 32, 2, 0, {"77 10014=" + rid, "77 10015=0"}, {"centre -12 34 500 1280 960", "hs 4 0"}, true},
        {"lens kind 1", 4, 40, 1, 0, {"77 10014=" + rid, "77 10015=0"}, {"centre -12 34 500 1280 960", "hs 4 0"}, true},
        {"lens kind 0", 4, 32, 0, 0, {"77 10014=" + rid, "77 10015=0"}, {"centre -12 34 500 1280 960", "hs 4 1"}, true},
        {"short lens record", 4, 20, 2, 0, {}, {"hs 0 0"}, false},
        {"display code 10", 3, 16, 0, 10, {"77 10014=0", "77 10015=1"}, {"hs 3 10"}, false},
        {"display code 12", 3, 16, 0, 12, {"77 10014=" + rid, "77 10015=0"}, {"hs 3 12"}, true},
        {"display code 11", 3, 16, 0, 11, {}, {"hs 0 0"}, false},
        {"analysis", 8, 24, 0, 0, {}, {"analyzel 24 0"}, false},
        {"correction, no verdict", 5, 16, 0, 0, {"77 10014=" + rid, "77 10015=0"}, {"hs 5 0"}, false},
        {"other", 9, 16, 0, 0, {}, {"hs 0 0"}, false},
    };
    for (const auto& c : cases) {
        // A fresh model for each case, because IsYuv stays set once a frame has turned it on and
        // would colour the cases after it. The double is reset too, so attrs() holds this case's
        // calls only.
        MediaPlayerModel::resetCacheForTests();
        capidouble::Reset();
        model = MediaPlayerModel::getModel(0, "A", 2);
        model->setDelegate(&rec);
        model->setPlayer(77);
        const std::string rid2 = std::to_string(model->msgHandle());
        rec.log.clear();
        deliver(5526, {.param1 = c.length, .param2 = c.subtype, .data = frame(c.subtype, c.length, c.lens, c.code)});
        std::vector<std::string> want;
        for (auto a : c.attrs) {
            auto at = a.find(rid);
            if (at != std::string::npos && a.size() - at == rid.size()) a.replace(at, rid.size(), rid2);
            want.push_back(a);
        }
        EXPECT_EQ(attrs(), want) << c.name;
        EXPECT_EQ(rec.log, c.want) << c.name;
        // Not the same as the attributes: the correction frame makes the same two calls as a lens
        // frame, yet leaves this flag false.
        EXPECT_EQ(model->IsYuv(), c.yuv) << c.name;
    }
}

TEST_F(PlayerModelTest, CorrectionMarkerHonouredUnlessTheDeviceIsListed) {
    // Stores the verdict "0" for device "A". The same 16-byte frame without a stored verdict, in
    // the table above, gives "hs 5 0" and two attribute calls; with it, neither may happen.
    FisheyeStore::saveCorrect("0", "A");
    deliver(5526, {.param1 = 16, .param2 = 5, .data = std::string(16, '\0')});
    EXPECT_EQ(rec.log, Log{"hs 0 0"});
    EXPECT_TRUE(attrs().empty());
}

TEST_F(PlayerModelTest, PictureAndThumbnailAndSnapshotReports) {
    // A 2x2 picture has 4 brightness bytes and one byte for each of two colour planes, 6 in all.
    // The first byte, 5, is what the log shows.
    deliver(5524, {.param1 = 6, .param2 = 2, .param3 = 2, .data = std::string("\x05\1\2\3\4\5", 6)});
    deliver(5527, {.param1 = 0, .str = "/t/A_2.jpg"});
    deliver(5507, {.param1 = -1, .str = "/p/x.jpg"});
    EXPECT_EQ(rec.log, (Log{"yuv 2x2 5", "thumb /t/A_2.jpg 0", "snap /p/x.jpg -1"}));
}

TEST_F(PlayerModelTest, CommandsFollowTheStatus) {
    // A model that is still starting refuses both commands with -1 and does not pass them on to
    // the player, as the call count of 0 shows.
    model->setStatus(1);
    EXPECT_EQ(model->pause(), -1);
    EXPECT_EQ(model->resumue(), -1);
    EXPECT_EQ(capidouble::Count("TESK_MediaPause"), 0);

    model->setStatus(2);
    EXPECT_EQ(model->pause(), 0);
    // The status changes with the command itself; no answer from the player has been delivered
    // yet.
    EXPECT_EQ(model->status(), 3);
    auto p = capidouble::Last("TESK_MediaPause");
    EXPECT_EQ(p.args, (std::vector<std::string>{"77", "1", "0"}));

    // start on a paused model resumes it first
    EXPECT_EQ(model->start(), 0);
    EXPECT_EQ(model->status(), 1);
    // The second argument is 1 to pause and 0 to resume. Resuming is only a step on the way here:
    // the status after start() is starting, not playing.
    EXPECT_EQ(capidouble::Last("TESK_MediaPause").args, (std::vector<std::string>{"77", "0", "0"}));

    model->openSound(80);
    EXPECT_TRUE(model->bSound());
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").args, (std::vector<std::string>{"77", "80"}));
    model->closeSound();
    EXPECT_FALSE(model->bSound());
    // Closing the sound is the same call with volume 0; there is no separate one for it.
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").args, (std::vector<std::string>{"77", "0"}));

    // The sound is turned on again so that the check after stop() can show that stopping clears
    // the flag.
    model->openSound(50);
    capidouble::SetReturn("TESK_MediaStop", -99999);
    // The model counts as stopped and silent even though the call failed, so a player that is
    // already gone cannot leave it stuck as playing.
    EXPECT_EQ(model->stop(), -99999);  // a gone player: the result as the entry point gave it
    EXPECT_EQ(model->status(), 0);
    EXPECT_FALSE(model->bSound());
    EXPECT_EQ(capidouble::Last("TESK_MediaStop").args, (std::vector<std::string>{"77", "0"}));
    EXPECT_EQ(model->player(), 77);  // kept after a stop

    model->fisheyeYUV();
    EXPECT_TRUE(model->IsYuv());
    const std::string rid = std::to_string(model->msgHandle());
    // The same pair of calls that a lens frame causes, here made on request and without any frame.
    EXPECT_EQ(attrs(), (std::vector<std::string>{"77 10014=" + rid, "77 10015=0"}));
}

TEST_F(PlayerModelTest, RecordingClockRunsOnlyForAStartedRecording) {
    // A failed start still reaches the delegate through both record calls, but it must not set the
    // flag or leave a timer pending.
    deliver(5505, {.param1 = -1, .str = "/v/a.mp4"});
    EXPECT_EQ(rec.log, (Log{"recstart -1", "recstartpath -1 /v/a.mp4"}));
    EXPECT_FALSE(model->bRecord());
    EXPECT_FALSE(model->recordTimerValid());
    EXPECT_EQ(timers.pending(), 0u);

    deliver(5505, {.param1 = 0, .str = "/v/a.mp4"});
    EXPECT_TRUE(model->bRecord());
    // The clock ticks once as soon as it starts, so it shows 1 before any time has passed.
    EXPECT_EQ(model->recordTime(), 1);  // fired at once
    deliver(5505, {.param1 = 0, .str = "/v/a.mp4"});
    EXPECT_EQ(model->recordTime(), 1);  // the second report starts no second clock
    EXPECT_EQ(timers.pending(), 1u);
    timers.advance(3000);
    // Three more ticks of one second on top of the first: 1 + 3 = 4. A second clock from the
    // repeated report would have given more.
    EXPECT_EQ(model->recordTime(), 4);

    rec.log.clear();
    // Stopping clears flag, time and timer at once, without waiting for the player's report.
    EXPECT_EQ(model->stopRecord(), 0);
    EXPECT_FALSE(model->bRecord());
    EXPECT_EQ(model->recordTime(), 0);
    EXPECT_FALSE(model->recordTimerValid());
    EXPECT_EQ(capidouble::Last("TESK_MediaStopRecord").args, (std::vector<std::string>{"77"}));
    timers.advance(3000);
    EXPECT_EQ(model->recordTime(), 0);
    // The report that comes later still goes to the delegate, although the clock has long been
    // stopped.
    deliver(5506, {.param1 = 0, .str = "/v/a.mp4"});
    EXPECT_EQ(rec.log, (Log{"recstoppath 0 /v/a.mp4"}));
}

// The live view stops a recording through the player handle, and a stopped player ends its
// file: either way the clock must not tick on.
TEST_F(PlayerModelTest, RecordingClockStopsWithThePlayersReportOrAStop) {
    // Three ways a recording ends without stopRecord(). A failed stop report counts as an end too.
    struct Case {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"stop report", [&] { deliver(5506, {.param1 = 0, .str = "/v/a.mp4"}); }},
        {"failed stop report", [&] { deliver(5506, {.param1 = -1, .str = "/v/a.mp4"}); }},
        {"player stopped", [&] { model->stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deliver(5505, {.param1 = 0, .str = "/v/a.mp4"});
        timers.advance(2000);
        // The first tick plus two seconds. Seeing 3 in every case also shows that each recording
        // counts from the beginning and not from where the last one stopped.
        EXPECT_EQ(model->recordTime(), 3);
        c.end();
        EXPECT_FALSE(model->bRecord());
        EXPECT_FALSE(model->recordTimerValid());
        timers.advance(5000);
        // Five seconds later the time is still 0, so no timer was left running unseen behind the
        // cleared fields.
        EXPECT_EQ(model->recordTime(), 0);
    }
}

TEST_F(PlayerModelTest, ThumbnailSnapshotGoesIntoTheUsersCacheFolder) {
    // Names that would leave the cache folder or blur its layout if used as they are: parent
    // steps, an absolute path, an empty user and single dots. The first row is the plain case.
    struct Case {
        QString user, device;
    } cases[] = {{"alice", "Front door"}, {"../../x", "../evil/dev"}, {"", "/abs"}, {".", ".."}};
    for (const auto& c : cases) {
        // Clears the noted calls, so the count of 1 below is for this row alone.
        capidouble::Reset();
        // Returns the placeholder's name at once; the picture itself is only asked for and would
        // be reported later.
        EXPECT_EQ(model->checkImgFromLocal(c.user, c.device, 3), "dev_thumbnail.png");
        ASSERT_EQ(capidouble::Count("TESK_MediaSnapImage"), 1) << c.user.toStdString();
        auto call = capidouble::Last("TESK_MediaSnapImage");
        const QString path = QString::fromStdString(call.arg(1));
        const QString root = QDir::cleanPath(ThumbnailCache::root());
        // Both sides are cleaned first, so parent steps inside the path are resolved before the
        // comparison and cannot pass as a matching prefix.
        EXPECT_TRUE(QDir::cleanPath(path).startsWith(root + "/")) << path.toStdString();
        EXPECT_TRUE(path.endsWith("_3.jpg"));
        // The file must lie exactly one folder below the root, as in root/alice/file. An empty
        // user or "." must therefore still get a folder of its own level and not put files into
        // the root.
        EXPECT_EQ(QFileInfo(QFileInfo(path).dir().absolutePath()).dir().absolutePath(), QDir(root).absolutePath())
            << path.toStdString();
        // The folder has to be there by the time of the call, as the player is given only the
        // file's path.
        EXPECT_TRUE(QFileInfo(path).dir().exists());
        EXPECT_EQ(call.seq, 1);
    }
    EXPECT_TRUE(QFileInfo(ThumbnailCache::root() + "/alice/Front door_3.jpg").dir().exists());
}

TEST_F(PlayerModelTest, AGoneDelegateHearsNothing) {
    // Made on the heap so that it can be deleted while still set as delegate; `rec` lives as long
    // as the fixture.
    auto* gone = new Recorder();
    model->setDelegate(gone);
    delete gone;
    // This answer and the next would both call the delegate. The model has to find out that it is
    // gone before each call, or it would use a deleted object.
    deliver(5516, {});
    deliver(5501, {.param1 = -1});
    EXPECT_EQ(model->status(), 0);
    // Null and not the old address, so other code that asks for the delegate cannot get a deleted
    // one either.
    EXPECT_EQ(model->delegate(), nullptr);
}

} // namespace
