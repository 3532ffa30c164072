// Snapshot, recording, image flip, sound and talk of the live view over the recording double.
#include <gtest/gtest.h>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>
#include "DisplayViewController.h"
#include "LiveSound.h"
#include "LiveWindowList.h"
#include "LiveCapture.h"
#include "LiveToolBars.h"
#include "LiveDeviceRecords.h"
#include "LiveTalk.h"
#include "LiveFixture.h"
#include "Microphone.h"
#include "Recode.h"
#include "SmallViews.h"
#include "TalkView.h"
#include "VoiceHelper.h"
#include "TeskSDK/XMainLoop.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/PlistFile.h"
#include "shell/ZQPaths.h"
#include "testing/ScreenshotCompare.h"
#include "XsDeadline.h"

namespace {

// Spreads n channels over devices of four channels each: with n = 5 the first four items are DEV0
// channels 0 to 3 and the fifth is DEV1 channel 0.
void SetChannels(int n) {
    PlayItemList items;
    for (int i = 0; i < n; i++) items.append(std::make_shared<PlayItem>(QStringLiteral("DEV%1").arg(i / 4), i % 4));
    DevPlayInfo::getInstance()->setPlayMode(0);
    DevPlayInfo::getInstance()->setPlayArray(items);
}

// Counts the microphones made and the buffers they delivered.
struct MicCounter {
    // The counters are atomic because buffers arrive on another thread while the test's own thread
    // sleeps. made minus stopped is the number of microphones still running.
    std::atomic<int> made{0};
    std::atomic<int> stopped{0};  // gone or stopped
    std::atomic<int> buffers{0};
};

// Passes everything on to a FakeMicrophone and counts on the way. The counter belongs to the
// fixture, so it can still be read after the microphone itself is destroyed.
class CountingMic : public IMicrophone {
public:
    explicit CountingMic(MicCounter* c) : m_c(c) { m_c->made++; }
    ~CountingMic() override {
        // Together with the flag set in stop() this counts each microphone at most once, whether
        // it is stopped, stopped twice, or destroyed without a stop.
        if (!m_stopped) m_c->stopped++;
    }
    bool start(int bytes, Sink sink) override {
        // The wrapper counts the buffer before passing it on, and it holds this, so no buffer may
        // be delivered once the object is gone.
        return m_fake.start(bytes, [this, sink](const char* d, int n) {
            m_c->buffers++;
            sink(d, n);
        });
    }
    void stop() override {
        m_fake.stop();
        if (!m_stopped) m_c->stopped++;
        m_stopped = true;
    }

private:
    MicCounter* m_c;
    bool m_stopped = false;
    // Declared last and therefore destroyed first, while the counter pointer that its sink uses is
    // still in place.
    FakeMicrophone m_fake;
};

class CaptureTest : public LiveFixture {
protected:
    void SetUp() override {
        LiveFixture::SetUp();
        // The factory holds this and hands out pointers to mic, which is why TearDown takes it
        // away again before the fixture ends.
        SetMicrophoneFactory([this] { return std::make_unique<CountingMic>(&mic); });
    }
    void TearDown() override {
        // The screen goes first, while the factory, the counters and the fake network it may use
        // are still there; background work it started is then waited for before the base fixture
        // tears down the rest.
        screen.reset();
        SetMicrophoneFactory(nullptr);
        BackgroundWork::WaitForIdle();
        LiveFixture::TearDown();
    }
    // The play list is filled before the controller is built. The fixed size of 375x667 is what
    // the talk panel's geometry and screenshot checks count on.
    DisplayViewController* open(int channels) {
        SetChannels(channels);
        screen = std::make_unique<DisplayViewController>();
        screen->resize(375, 667);
        screen->loadViewIfNeeded();
        screen->show();
        return screen.get();
    }
    // Gives window i's player a good 5517 answer. The tests do this before they expect a snapshot
    // or a recording to go through.
    void playing(int i) { deliver(screen->windowList()->windows()[i]->getRealPlayModel(), 5517, {.param1 = 0}); }
    // Goes to the screen's shared receiver, not to a player. seq has to match the request: the
    // 5128 answers use the number taken from the recorded call, while 5129 and 5111 use 0.
    void answer(int id, int seq, capidouble::Answer a) {
        capidouble::Deliver(screen->answers()->receiver(), id, seq, a);
        XMainLoop::RunPending();
    }
    // Reads the virtual clock at the moment of the call, so a name made before timers.advance()
    // has to be compared, or its text kept, before the clock moves.
    QString timeText() const {
        return QDateTime::fromMSecsSinceEpoch(const_cast<ManualTimerHost&>(timers).wallMs()).toString("yyyy-MM-dd HH:mm:ss");
    }
    // Reads the file on disk. Its index is written in the background, so call settle() first or
    // the newest entry may not be there.
    static QStringList listed(const QString& plist) {
        QStringList r;
        for (const QVariant& v : PlistFile::read(plist).toList()) r << v.toString();
        return r;
    }
    MicCounter mic;
    std::unique_ptr<DisplayViewController> screen;
};

TEST_F(CaptureTest, SnapshotNamesCountAndNeverRepeat) {
    // The number is filled up on the right with 1 to six characters, and a longer one is left
    // whole. So 1, 11 and 111 all give "111111", which is why a further check for a taken name is
    // needed.
    EXPECT_EQ(LiveCapture::counterText(7), "711111");
    EXPECT_EQ(LiveCapture::counterText(12), "121111");
    EXPECT_EQ(LiveCapture::counterText(1), "111111");
    EXPECT_EQ(LiveCapture::counterText(1234567), "1234567");

    DisplayViewController* s = open(1);
    playing(0);
    capidouble::Reset();
    const QString dir = ZQPaths::getPhotoPath();
    // The virtual clock stands still through the loop, so all eleven names share one time and
    // differ only by their counter text.
    for (int i = 0; i < 11; i++) s->btnCaptureClicked();
    auto calls = capidouble::CallsNamed("TESK_MediaSnapImage");
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[0].arg(0), std::to_string(s->windowList()->handle(0)));
    EXPECT_EQ(QString::fromStdString(calls[0].arg(1)), dir + "/" + timeText() + "111111.jpg");
    EXPECT_EQ(QString::fromStdString(calls[6].arg(1)), dir + "/" + timeText() + "711111.jpg");
    // The eleventh in the same second would take the first one's name.
    EXPECT_EQ(QString::fromStdString(calls[10].arg(1)), dir + "/" + timeText() + "111111_2.jpg");
    // A file already there keeps its name too.
    timers.advance(1000);
    // The next snapshot is the twelfth, and the counter goes on into the new second, so its text
    // is "121111". Creating that file by hand forces the "_2" ending, this time because of the
    // disk and not because of an earlier snapshot.
    QFile f(dir + "/" + timeText() + "121111.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    s->btnCaptureClicked();
    EXPECT_EQ(QString::fromStdString(capidouble::Last("TESK_MediaSnapImage").arg(1)), dir + "/" + timeText() + "121111_2.jpg");

    // A paused or stopped window takes no snapshot.
    deliver(s->windowList()->windows()[0]->getRealPlayModel(), 5503, {.param1 = 0});
    capidouble::Reset();
    s->btnCaptureClicked();
    EXPECT_EQ(capidouble::Count("TESK_MediaSnapImage"), 0);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("capture_failure_pause"));
    deliver(s->windowList()->windows()[0]->getRealPlayModel(), 5501, {.param1 = -1});
    s->btnCaptureClicked();
    EXPECT_EQ(capidouble::Count("TESK_MediaSnapImage"), 0);

    // The window's snapshot answer lists the picture.
    const QString shot = QString::fromStdString(calls[0].arg(1));
    deliver(s->windowList()->windows()[0]->getRealPlayModel(), 5507, {.param1 = 0, .str = shot.toStdString()});
    // The list entry is written in the background after the answer, so it has to be waited for
    // before the file is read.
    settle();
    EXPECT_EQ(listed(ZQPaths::pictureFilePath()), QStringList{shot});
}

TEST_F(CaptureTest, RecordingRollsOnlyTheRecordingWindowAndListsEverySegment) {
    // Five channels give more than one device, and four windows are set playing, so a command sent
    // to the wrong window would show in the recorded handle.
    DisplayViewController* s = open(5);
    for (int i = 0; i < 4; i++) playing(i);
    MediaPlayerModel* m0 = s->windowList()->windows()[0]->getRealPlayModel();
    capidouble::Reset();
    s->btnRecordClicked();
    ASSERT_EQ(capidouble::Count("TESK_MediaStartRecord"), 1);
    const QString first = QString::fromStdString(capidouble::Last("TESK_MediaStartRecord").arg(1));
    EXPECT_EQ(first, ZQPaths::getVideoPath() + "/" + timeText() + ".mp4");
    EXPECT_TRUE(s->capture()->timerRunning());
    // The button only asks. The window entry and both record buttons are checked after the
    // player's answer, which is what confirms the recording.
    deliver(m0, 5505, {.param1 = 0, .str = first.toStdString()});
    EXPECT_EQ(s->windowList()->entries()[0].value("IFRecording").toString(), "YES");
    EXPECT_EQ(Images::shownName(s->toolBars()->btnRecord()), "btn_recording.png");
    EXPECT_EQ(Images::shownName(s->toolBars()->btnTRecord()), "btn_tool_recording.png");

    // Another window selected: the roll still restarts only window 0.
    s->windowList()->select(2);
    capidouble::Reset();
    // A segment lasts 60000 ms. The clock has moved on by then, so the second file gets another
    // time in its name and cannot overwrite the first.
    timers.advance(60000);
    auto starts = capidouble::CallsNamed("TESK_MediaStartRecord");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].arg(0), std::to_string(s->windowList()->handle(0)));
    const QString second = QString::fromStdString(starts[0].arg(1));
    EXPECT_NE(second, first);
    // Once the second start is answered the list holds the first file only, as the second one is
    // still being written.
    deliver(m0, 5505, {.param1 = 0, .str = second.toStdString()});
    settle();
    EXPECT_EQ(listed(ZQPaths::movieFilePath()), QStringList{first});

    // The record button on window 0 stops it; the answer lists the last segment.
    s->windowList()->select(0);
    capidouble::Reset();
    s->btnRecordClicked();
    EXPECT_EQ(capidouble::Count("TESK_MediaStopRecord"), 1);
    EXPECT_FALSE(s->capture()->timerRunning());
    // The stop answer carries the path to be listed, and it is added behind the first segment, so
    // the list keeps the order of recording.
    deliver(m0, 5506, {.param1 = 0, .str = second.toStdString()});
    settle();
    EXPECT_EQ(listed(ZQPaths::movieFilePath()), (QStringList{first, second}));
    EXPECT_EQ(s->windowList()->entries()[0].value("IFRecording").toString(), "NO");
    EXPECT_EQ(Images::shownName(s->toolBars()->btnRecord()), "btn_record.png");

    // Opening windows and paused ones record nothing.
    deliver(s->windowList()->windows()[1]->getRealPlayModel(), 5516);
    s->windowList()->select(1);
    capidouble::Reset();
    s->btnRecordClicked();
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRecord"), 0);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("record_failure_pause"));
}

// A full disk: a refused start says so and leaves nothing recording; a recording the full
// disk ended by itself (an unasked stop answer) says so and lists nothing.
TEST_F(CaptureTest, FullDiskSaysNoSpaceAndNothingWasSaved) {
    DisplayViewController* s = open(5);
    playing(0);
    MediaPlayerModel* m0 = s->windowList()->windows()[0]->getRealPlayModel();
    s->windowList()->select(0);
    s->btnRecordClicked();
    deliver(m0, 5505, {.param1 = EE_NO_SPACE});
    EXPECT_EQ(ProgressHUD::instance().text(), QStringLiteral("Recording not saved: no space left on the disk"));
    EXPECT_EQ(s->windowList()->entries()[0].value("IFRecording").toString(), "NO");
    EXPECT_FALSE(s->capture()->timerRunning());
    // The capture object and the player model each have a timer of their own, and both have to be
    // off. One left running would try to roll a recording that never began.
    EXPECT_FALSE(m0->recordTimerValid());
    EXPECT_EQ(s->capture()->lastResult(), EE_NO_SPACE);
    EXPECT_EQ(s->capture()->lastFailure(), QStringLiteral("Recording not saved: no space left on the disk"));

    s->btnCaptureClicked();
    deliver(m0, 5507, {.param1 = EE_NO_SPACE});
    settle();
    EXPECT_EQ(ProgressHUD::instance().text(), QStringLiteral("Snapshot not saved: no space left on the disk"));
    // The result is kept with the window as well as shown, so it can be asked for after the
    // message has gone.
    EXPECT_EQ(s->windowList()->windows()[0]->lastSnapResult(), EE_NO_SPACE);
    EXPECT_TRUE(listed(ZQPaths::pictureFilePath()).isEmpty());

    ProgressHUD::instance().dismiss();
    s->btnRecordClicked();
    const QString path = QString::fromStdString(capidouble::Last("TESK_MediaStartRecord").arg(1));
    deliver(m0, 5505, {.param1 = 0, .str = path.toStdString()});
    ASSERT_EQ(s->windowList()->entries()[0].value("IFRecording").toString(), "YES");
    // This answer names a file just as a good one does, but its error result keeps the path off
    // the list, which stays empty below.
    deliver(m0, 5506, {.param1 = EE_NO_SPACE, .str = path.toStdString()});
    EXPECT_EQ(ProgressHUD::instance().text(), QStringLiteral("Recording not saved: no space left on the disk"));
    EXPECT_EQ(s->windowList()->entries()[0].value("IFRecording").toString(), "NO");
    EXPECT_EQ(Images::shownName(s->toolBars()->btnRecord()), "btn_record.png");
    EXPECT_FALSE(s->capture()->timerRunning());
    EXPECT_FALSE(m0->recordTimerValid());
    settle();
    EXPECT_TRUE(listed(ZQPaths::movieFilePath()).isEmpty());
}

TEST_F(CaptureTest, FisheyeWindowsRecordFvideoUntilTheyGetAnotherDevice) {
    DisplayViewController* s = open(1);
    playing(0);
    BaseplayViewController* w = s->windowList()->windows()[0];
    // The mark has to be set before record() is called, because the file ending is chosen when the
    // start is sent.
    w->setFeyeYuv(true);
    capidouble::Reset();
    s->capture()->record(0);
    EXPECT_TRUE(QString::fromStdString(capidouble::Last("TESK_MediaStartRecord").arg(1)).endsWith(".fvideo"));
    s->btnReversalClicked();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("No_Support_Fish"));
    w->setDeviceMac(QStringLiteral("OTHER"));
    EXPECT_FALSE(w->isFeyeYuv());
    // Set once more so that the next check proves stopPlay() clears it by its own effect, and not
    // because the change of device already had.
    w->setFeyeYuv(true);
    w->stopPlay();
    EXPECT_FALSE(w->isFeyeYuv());
}

TEST_F(CaptureTest, LeavingStopsEveryRecordingAndListsTheAnswersThatFollow) {
    DisplayViewController* s = open(5);
    for (int i = 0; i < 4; i++) playing(i);
    MediaPlayerModel* m1 = s->windowList()->windows()[1]->getRealPlayModel();
    MediaPlayerModel* m3 = s->windowList()->windows()[3]->getRealPlayModel();
    // The start results are handed straight to the screen for windows 1 and 3. Of the four playing
    // windows just these two count as recording, so leaving has to send exactly two stops.
    s->mediaPlayerStartRecordResult(m1, 0, 1, "/tmp/a.mp4");
    s->mediaPlayerStartRecordResult(m3, 0, 3, "/tmp/b.mp4");
    capidouble::Reset();
    s->backAction();
    EXPECT_EQ(capidouble::Count("TESK_MediaStopRecord"), 2);
    // These answers come after backAction(), so the screen still has to take stop results while it
    // is being left, or the last segments would not be listed.
    s->mediaPlayerStopRecordResult(m1, 0, 1, "/tmp/a.mp4");
    s->mediaPlayerStopRecordResult(m3, 0, 3, "/tmp/b.mp4");
    settle();
    EXPECT_EQ(listed(ZQPaths::movieFilePath()), (QStringList{"/tmp/a.mp4", "/tmp/b.mp4"}));
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Catch_Video_success"));
}

// A record that mixes the forms the parser has to take: numbers as hex text, plain numbers, and
// Night_nfLevel as the text "7". It has no GainParam group. Flip is 0 and mirror is 1, so turning
// both gives a result that differs from the start in each of them.
const char* kCamera = R"({"Name":"Camera.Param.[0]","Camera.Param.[0]":{
  "WhiteBalance":"0x00000002","DayNightColor":"0x00000000","ElecLevel":50,"ApertureMode":"0x00000001",
  "BLCMode":"0x00000000","ExposureParam":{"Level":0,"LeastTime":"0x00000100","MostTime":"0x00010000"},
  "PictureFlip":"0x00000000","PictureMirror":"0x00000001","RejectFlicker":"0x00000000","EsShutter":"0x00000002",
  "IRCUTMode":1,"DncThr":30,"AeSensitivity":5,"Day_nfLevel":3,"Night_nfLevel":"7","IrcutSwap":0}})";

TEST_F(CaptureTest, CameraParamIsReadWithHexFieldsAndMissingGroupsAsZero) {
    SDK_CameraParam p{};
    ASSERT_TRUE(LiveDeviceRecords::parseCameraParam(kCamera, &p));
    EXPECT_EQ(p.whiteBalance, 2u);
    EXPECT_EQ(p.elecLevel, 50);
    EXPECT_EQ(p.exposureConfig.leastTime, 0x100u);
    EXPECT_EQ(p.exposureConfig.mostTime, 0x10000u);
    // The record holds no gain group, and parsing still succeeds with its values at zero.
    EXPECT_EQ(p.gainConfig.gain, 0);
    EXPECT_EQ(p.gainConfig.autoGain, 0);
    EXPECT_EQ(p.PictureMirror, 1u);
    EXPECT_EQ(p.EsShutter, 2u);
    EXPECT_EQ(p.Night_nfLevel, 7);
    EXPECT_EQ(p.Day_nfLevel, 0);  // never exchanged
    // Four ways to be refused: empty text, text that is no JSON, a record under another name, and
    // the right name with a number where an object is expected.
    const char* bad[] = {"", "not json", R"({"Name":"Other","Other":{}})", R"({"Name":"Camera.Param","Camera.Param":3})"};
    for (const char* b : bad) EXPECT_FALSE(LiveDeviceRecords::parseCameraParam(b, &p)) << b;
}

// Follows one flip through all its states: no record yet, an unreadable answer, a record held, a
// change refused and a change accepted. The local record is the base for the next flip, so it may
// move only when the device has accepted.
TEST_F(CaptureTest, FlipFetchesFirstThenSendsTheInvertedValuesAndKeepsThemOnlyWhenTaken) {
    DisplayViewController* s = open(1);
    playing(0);
    capidouble::Reset();
    s->btnReversalClicked();
    ASSERT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 1);
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
    auto get = capidouble::Last("TESK_DevGetConfigJson");
    EXPECT_EQ(get.arg(1), "DEV0");
    EXPECT_EQ(get.arg(2), "Camera.Param");
    // An answer that cannot be read: the next press asks again.
    answer(5128, get.seq, {.param1 = 0, .data = std::string("{}\0", 3)});
    s->btnReversalClicked();
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 2);
    // The second request has a sequence number of its own, so it is read again before the answer
    // is delivered.
    get = capidouble::Last("TESK_DevGetConfigJson");
    // The text goes out with its closing NUL counted in the size, which a std::string would
    // otherwise leave out.
    answer(5128, get.seq, {.param1 = 0, .data = std::string(kCamera) + '\0'});
    ASSERT_NE(s->records()->getDevCameraParamInfo("DEV0"), nullptr);

    capidouble::Reset();
    s->btnReversalClicked();
    ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    auto set = capidouble::Last("TESK_DevSetConfigJson");
    EXPECT_EQ(set.arg(0), std::to_string(s->answers()->receiver()));
    EXPECT_EQ(set.arg(1), "DEV0");
    EXPECT_EQ(set.arg(2), "Camera.Param");
    const std::string json = set.arg(3);
    // The length sent covers the closing NUL too, hence the 1 added to strlen.
    EXPECT_EQ(set.arg(4), std::to_string(std::strlen(json.c_str()) + 1));
    EXPECT_EQ(set.arg(5), "0");
    EXPECT_EQ(set.arg(6), "15000");
    // The set request is sent with sequence 0, which is why the 5129 answers below are delivered
    // with 0.
    EXPECT_EQ(set.seq, 0);
    // The device's own record with flip and mirror turned: its members as it sent them (a
    // text number stays text), none it did not send (no gain group), none dropped.
    const QJsonObject o = QJsonDocument::fromJson(QByteArray(json.c_str())).object();
    QJsonObject want = QJsonDocument::fromJson(QByteArray(kCamera)).object().value("Camera.Param.[0]").toObject();
    // Starting from flip 0 and mirror 1, both are turned, written as eight-digit hex text like the
    // device's own. The rest of the expected object stays as in kCamera, so one comparison catches
    // a dropped, added or changed member.
    want["PictureFlip"] = "0x00000001";
    want["PictureMirror"] = "0x00000000";
    EXPECT_EQ(o, want) << json;
    EXPECT_FALSE(o.contains("GainParam"));
    EXPECT_EQ(o.value("Night_nfLevel").toString(), "7");
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Set_image_cfg"));
    // Refused by the device: the local values stay.
    answer(5129, 0, {.param1 = -1});
    EXPECT_EQ(s->records()->getDevCameraParamInfo("DEV0")->PictureFlip, 0u);
    // The refusal left flip at 0, so this press sends 1 again. After the good answer the local
    // record reads flip 1 and mirror 0.
    s->btnReversalClicked();
    answer(5129, 0, {.param1 = 0});
    EXPECT_EQ(s->records()->getDevCameraParamInfo("DEV0")->PictureFlip, 1u);
    EXPECT_EQ(s->records()->getDevCameraParamInfo("DEV0")->PictureMirror, 0u);
    // Two accepted flips restore the first orientation: the second goes over the record the
    // device took, so it sends the device's first record again.
    s->btnReversalClicked();
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray(capidouble::Last("TESK_DevSetConfigJson").arg(3).c_str())).object(),
              QJsonDocument::fromJson(QByteArray(kCamera)).object().value("Camera.Param.[0]").toObject());
    answer(5129, 0, {.param1 = 0});
    EXPECT_EQ(s->records()->getDevCameraParamInfo("DEV0")->PictureFlip, 0u);

    // A device the screen does not show has no record and no flip.
    EXPECT_EQ(s->records()->getWndAttrEx("NOPE"), -1);
    EXPECT_EQ(s->records()->getDevCameraParamInfo("NOPE"), nullptr);
}

TEST_F(CaptureTest, SoundButtonsToggleTogether) {
    DisplayViewController* s = open(1);
    const int h = s->windowList()->handle(0);
    capidouble::Reset();
    // The first change comes through the button and the second through the sound object, and the
    // two buttons have to show the same state after either.
    QTest::mouseClick(s->toolBars()->btnVoice(), Qt::LeftButton);
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").arg(0), std::to_string(h));
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").arg(1), "100");
    EXPECT_TRUE(s->toolBars()->btnVoice()->isChecked());
    EXPECT_TRUE(s->toolBars()->btnTVoice()->isChecked());
    s->sound()->toggle();
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").arg(1), "0");
    EXPECT_FALSE(s->toolBars()->btnVoice()->isChecked());
    EXPECT_FALSE(s->toolBars()->btnTVoice()->isChecked());
}

TEST_F(CaptureTest, PressToTalkSendsTheMicrophoneAndReleasingResumesTheDevice) {
    DisplayViewController* s = open(1);
    playing(0);
    const int h = s->windowList()->handle(0);
    s->sound()->toggle();  // sound on before the panel
    QTest::mouseClick(s->toolBars()->btnTalk(), Qt::LeftButton);
    ASSERT_NE(s->talk()->talkView(), nullptr);
    // The panel slides in on virtual time and counts as open only once the slide has ended.
    timers.advance(TalkView::kSlideMs);
    EXPECT_FALSE(s->talk()->isCloseTalkView());
    EXPECT_FALSE(s->sound()->on());
    EXPECT_FALSE(s->toolBars()->btnVoice()->isEnabled());
    EXPECT_EQ(mic.made, 0);  // no capture before the first press

    capidouble::Reset();
    QPushButton* talk = s->talk()->talkView()->talkButton();
    const auto pressed = std::chrono::steady_clock::now();
    QTest::mousePress(talk, Qt::LeftButton);
    EXPECT_EQ(mic.made, 1);
    ASSERT_EQ(capidouble::Count("TESK_DevStartTalk"), 1);
    EXPECT_EQ(capidouble::Last("TESK_DevStartTalk").arg(1), "DEV0");
    auto cmd = capidouble::Last("TESK_DevCmdGeneral");
    EXPECT_EQ(cmd.arg(1), "DEV0");
    EXPECT_EQ(cmd.arg(2), "1430");
    EXPECT_EQ(cmd.arg(3), "PauseUpload");
    EXPECT_EQ(cmd.arg(4), "0");
    EXPECT_EQ(cmd.arg(5), "0");
    EXPECT_EQ(cmd.arg(6), R"({"Name":"OPTalk","OPTalk":{"Action":"PauseUpload"},"SessionID":"0x00000002"})");
    EXPECT_EQ(cmd.arg(7), "0");
    EXPECT_EQ(cmd.arg(8), "0");
    EXPECT_EQ(cmd.seq, 0);
    // The window's own sound is muted while the key is held, so the microphone does not pick up
    // the device's audio.
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").arg(1), "0");
    ASSERT_NE(s->talk()->hTalk(), 0);

    // Buffers of 640 bytes (40 ms of sound) to the selected device: never more than the time
    // since the press holds. How many come in a given second is up to the machine's load, so
    // the test waits for a second's worth (a generous deadline) instead of counting after one.
    const auto deadline = pressed + xs::Deadline(std::chrono::seconds(20));
    // The fake microphone runs on real time, so advancing the virtual timers would bring no
    // buffers; the thread has to sleep instead.
    while (capidouble::Count("TESK_DevSendTalkData") < 18 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto sent = capidouble::CallsNamed("TESK_DevSendTalkData");
    // Measured after the calls were copied, so the upper bound below can only be too generous. For
    // 720 ms it allows 720 / 40 + 2 = 20 buffers, and the 18 waited for are 720 ms of sound.
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
    EXPECT_GE(sent.size(), 18u);
    EXPECT_LE(sent.size(), (size_t)(held.count() / 40 + 2));
    for (auto& c : sent) {
        EXPECT_EQ(c.arg(0), "DEV0");
        EXPECT_EQ(c.arg(2), "640");
    }

    // Released, then pressed again within half a second: the sending goes on.
    QTest::mouseRelease(talk, Qt::LeftButton);
    // The sound state is back as soon as the key is let go, before the delayed release step has
    // run.
    EXPECT_TRUE(s->sound()->on());
    timers.advance(300);
    QTest::mousePress(talk, Qt::LeftButton);
    // 600 ms have now passed since the release, more than the 500 ms delay. The microphone still
    // captures, so the second press must have cancelled the pending step.
    timers.advance(300);
    ASSERT_NE(s->talk()->audioRecode(), nullptr);
    EXPECT_TRUE(s->talk()->audioRecode()->capturing());
    EXPECT_EQ(capidouble::Count("TESK_DevStartTalk"), 1);  // the channel is reused

    // The last release: 0.5 s later the microphone stops and the device sends again.
    QTest::mouseRelease(talk, Qt::LeftButton);
    capidouble::Reset();
    // Stops one millisecond short of the delay, so the two checks around the next advance pin the
    // step to exactly 500 ms.
    timers.advance(499);
    EXPECT_EQ(capidouble::Count("TESK_DevCmdGeneral"), 0);
    timers.advance(1);
    EXPECT_EQ(s->talk()->audioRecode(), nullptr);
    EXPECT_EQ(capidouble::Last("TESK_DevCmdGeneral").arg(3), "ResumeUpload");
    EXPECT_EQ(capidouble::Last("TESK_DevCmdGeneral").arg(6),
              R"({"Name":"OPTalk","OPTalk":{"Action":"ResumeUpload"},"SessionID":"0x00000002"})");
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").arg(0), std::to_string(h));
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").arg(1), "100");
    const int after = capidouble::Count("TESK_DevSendTalkData");
    // In 120 ms of real time three more buffers of 40 ms would have arrived if the microphone were
    // still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(capidouble::Count("TESK_DevSendTalkData"), after);  // nothing once stopped

    // Closing the panel closes the talk channel and leaves the sound off.
    const int talkHandle = s->talk()->hTalk();
    capidouble::Reset();
    QTest::mouseClick(s->talk()->talkView()->cannelButton(), Qt::LeftButton);
    timers.advance(TalkView::kSlideMs);
    EXPECT_EQ(capidouble::Last("TESK_DevStopTalk").arg(0), std::to_string(talkHandle));
    EXPECT_EQ(s->talk()->hTalk(), 0);
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").arg(1), "0");
    EXPECT_FALSE(s->sound()->on());
    EXPECT_TRUE(s->talk()->isCloseTalkView());
    EXPECT_TRUE(s->toolBars()->btnVoice()->isEnabled());
}

TEST_F(CaptureTest, TheTalkPanelCoversTheMenuArea) {
    DisplayViewController* s = open(1);
    s->talk()->btnTalkClicked();
    timers.advance(TalkView::kSlideMs);
    ASSERT_NE(s->talk()->talkView(), nullptr);
    const QRect menu = s->toolBars()->menuView()->geometry();
    EXPECT_EQ(s->talk()->talkView()->geometry(), QRect(0, 667 - menu.height(), 375, menu.height()));
    // The talk key is a square, 10 less than the shorter side of the panel: a panel 300 high would
    // give a key of 290x290.
    const int side = std::min(375, menu.height()) - 10;
    EXPECT_EQ(s->talk()->talkView()->talkButton()->size(), QSize(side, side));
    EXPECT_EQ(s->talk()->talkView()->cannelButton()->geometry(), QRect(375 - 50, 0, 50, 50));
    EXPECT_TRUE(screenshot::MatchesReference(s, QStringLiteral(XS_LIVE_SCREENSHOTS "/live_talk_375x667.png")));
}

TEST_F(CaptureTest, TalkAnswersAndStopTalk) {
    DisplayViewController* s = open(1);
    s->talk()->btnTalkClicked();
    timers.advance(TalkView::kSlideMs);
    s->talk()->openTalk();
    const int h = s->talk()->hTalk();
    ASSERT_NE(h, 0);
    capidouble::Reset();
    // The refusal has to close the channel that was opened for the request. Otherwise its handle
    // would stay set and the next press would take it for a usable channel.
    answer(5111, 0, {.param1 = -400012});
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("TALK_ALAREADY_START"));
    EXPECT_EQ(capidouble::Last("TESK_DevStopTalk").arg(0), std::to_string(h));
    EXPECT_EQ(s->talk()->hTalk(), 0);
    // The next press asks for a new talk player; a good answer selects the talk button.
    s->talk()->closeTalk();
    // Lets the release step run, so the next press starts afresh and does not continue the old
    // one.
    timers.advance(500);
    s->talk()->openTalk();
    EXPECT_NE(s->talk()->hTalk(), 0);
    answer(5111, 0, {.param1 = 0});
    EXPECT_TRUE(s->toolBars()->btnTalk()->isChecked());
    // A failure that follows a good answer closes the channel as well, so the earlier success
    // gives no protection.
    answer(5111, 0, {.param1 = -11200});
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Start_Talk_Failed"));
    EXPECT_EQ(s->talk()->hTalk(), 0);

    // stopTalk with no channel (and the device's sound given back) does nothing; with one it
    // closes channel and microphone.
    s->talk()->closeTalk();
    // After this step the device has its sound back. Without it stopTalk() would still have a
    // resume command to send, and the empty call list expected below would fail.
    timers.advance(500);
    capidouble::Reset();
    s->talk()->stopTalk();
    EXPECT_TRUE(capidouble::Calls().empty());
    s->talk()->openTalk();
    s->talk()->stopTalk();
    EXPECT_EQ(capidouble::Count("TESK_DevStopTalk"), 1);
    EXPECT_EQ(s->talk()->audioRecode(), nullptr);
    EXPECT_FALSE(s->toolBars()->btnTalk()->isChecked());
}

TEST_F(CaptureTest, TheDefaultMicrophoneStartsAndStopsWhateverTheMachineHas) {
    SetMicrophoneFactory(nullptr);
    auto m = CreateMicrophone();
    std::atomic<int> n{0};
    std::atomic<int> bad{0};
    // Asks only that the start succeeds, not that a buffer arrives, so the test also holds where
    // there is nothing to record from. Each buffer that does come must have the full 640 bytes.
    EXPECT_TRUE(m->start(640, [&](const char*, int len) {
        if (len != 640) bad++;
        n++;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The sink refers to n and bad, which were declared after m and so are destroyed before it.
    // Stopping here keeps a late buffer from writing to locals that are gone.
    m->stop();
    const int after = n;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(n, after);  // nothing once stopped
    EXPECT_EQ(bad, 0);
}

TEST_F(CaptureTest, VoiceHelperSetsOnlyChangedVolumes) {
    VoiceHelper v;
    v.devSN = QStringLiteral("DEV0");
    v.uiHandle = 9;
    v.handle = 33;
    v.isSupportTalk = true;
    capidouble::Reset();
    // Both values differ from the initial -1, so both are sent, and this first call also starts
    // the talk channel. The same pair sent again below makes no call at all.
    v.setSoundVolume({50, 60});
    EXPECT_TRUE(v.isInitStartRecode);
    EXPECT_EQ(capidouble::Count("TESK_DevStartTalk"), 1);
    EXPECT_EQ(capidouble::Count("TESK_MediaSetSound"), 2);
    capidouble::Reset();
    v.setSoundVolume({50, 60});
    EXPECT_TRUE(capidouble::Calls().empty());
    v.onlyPlayRecodeSoundVolume(40);
    EXPECT_EQ(capidouble::Count("TESK_MediaSetSound"), 2);  // -1 differs from 60 as well
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").arg(1), "-1");
    // Stopping clears the talk handle and the started flag together, so a later volume call finds
    // the helper in its first state.
    v.stop();
    EXPECT_EQ(v.talkHandle, 0u);
    EXPECT_FALSE(v.isInitStartRecode);
}

} // namespace

// Press-to-talk without the screen: what it asks of its host and how it reads the device's
// answer to the talk channel.
class LiveTalkTest : public LiveFixture {
protected:
    void SetUp() override {
        LiveFixture::SetUp();
        SetMicrophoneFactory([this] { return std::make_unique<CountingMic>(&mic); });
        // Both keys are children of parent, which deletes them; the plain pointers here own
        // nothing.
        talkKey = new QPushButton(&parent);
        talkKey->setCheckable(true);
        soundKey = new QPushButton(&parent);
        // The host's numbers come back in the recorded calls: 42 as the first argument of
        // TESK_MediaSetSound and 9 as that of TESK_DevStartTalk. The null in the button list is
        // deliberate: switching the sound buttons on and off has to pass over it.
        talk = std::make_unique<LiveTalk>(LiveTalk::Host{
            &parent, [] { return QRect(0, 400, 375, 200); }, [this] { return device; }, [] { return 42; },
            [] { return 9; }, [this](bool on) { sound.push_back(on); }, [] { return true; },
            [this] { return talkKey; }, [this] { return QList<QPushButton*>{soundKey, nullptr}; }});
    }
    void TearDown() override {
        // Talk ends while the widget, the keys and the counters that its host functions refer to
        // still exist.
        talk.reset();
        SetMicrophoneFactory(nullptr);
        LiveFixture::TearDown();
    }
    MicCounter mic;
    QWidget parent;
    QPushButton* talkKey = nullptr;
    QPushButton* soundKey = nullptr;
    std::vector<bool> sound;
    QString device = QStringLiteral("DEV7");
    std::unique_ptr<LiveTalk> talk;
};

TEST_F(LiveTalkTest, HoldingTalksOnTheHostsDeviceAndReleasingGivesTheSoundBack) {
    talk->btnTalkClicked();
    ASSERT_NE(talk->talkView(), nullptr);
    EXPECT_EQ(talk->talkView()->parentWidget(), &parent);
    // The panel says when it is up.
    timers.advance(TalkView::kSlideMs);
    EXPECT_FALSE(talk->isCloseTalkView());
    EXPECT_FALSE(soundKey->isEnabled());
    talk->openTalk();
    EXPECT_EQ(capidouble::Last("TESK_DevStartTalk").arg(0), "9");
    EXPECT_EQ(capidouble::Last("TESK_DevStartTalk").arg(1), "DEV7");
    // The window is muted for the press and set back to 100 by the release step, 500 ms after the
    // key is let go.
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").args, (std::vector<std::string>{"42", "0"}));
    EXPECT_NE(talk->hTalk(), 0);
    talk->talkStarted(SdkResult::of(0));
    EXPECT_TRUE(talkKey->isChecked());
    talk->closeTalk();
    timers.advance(500);
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").args, (std::vector<std::string>{"42", "100"}));
    // Read before the panel closes, so it shows what the host was told up to the release: the last
    // word is on.
    EXPECT_EQ(sound, (std::vector<bool>{false, false, true}));
    talk->closeTalkView();
    EXPECT_TRUE(soundKey->isEnabled());
    EXPECT_EQ(talk->hTalk(), 0);
    EXPECT_EQ(capidouble::Count("TESK_DevStopTalk"), 1);
}

TEST_F(LiveTalkTest, ARefusedChannelIsClosedAndSaidOnce) {
    const struct {
        int code;
        const char* words;
    } cases[] = {{-400012, "TALK_ALAREADY_START"}, {-11200, "Start_Talk_Failed"}};
    // Both codes run on the same talk object, so the second round also shows that a refusal does
    // not block the next press.
    for (const auto& c : cases) {
        capidouble::Reset();
        talk->openTalk();
        ASSERT_NE(talk->hTalk(), 0);
        talk->talkStarted(SdkResult::of(c.code));
        EXPECT_EQ(talk->hTalk(), 0) << c.code;
        EXPECT_EQ(capidouble::Count("TESK_DevStopTalk"), 1) << c.code;
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS(c.words)) << c.code;
        EXPECT_FALSE(talkKey->isChecked());
        talk->stopTalk();
        EXPECT_EQ(capidouble::Count("TESK_DevStopTalk"), 1) << c.code;  // nothing left to stop
        talk->closeTalkView();
    }
}

// However talk ends, a device told to pause its sound is told once to send it again: on the
// release step, or at once when the panel closes, talk is stopped or the screen goes before
// that step runs (it never runs then), with the channel open or refused.
TEST_F(LiveTalkTest, EveryEndOfTalkGivesThePausedDeviceItsSoundBack) {
    enum class End { ClosePanel, StopTalk, Destroy };
    enum class When { Held, JustReleased, ReleaseStepRan };
    const struct {
        const char* name;
        End end;
    } ends[] = {{"panel closed", End::ClosePanel}, {"talk stopped", End::StopTalk}, {"talk gone", End::Destroy}};
    const struct {
        const char* name;
        When when;
    } moments[] = {{"key held", When::Held}, {"0.1 s after the release", When::JustReleased}, {"after the release step", When::ReleaseStepRan}};
    // Counts the resume commands and checks the receiver, the device and the full text of each
    // one, so a resume sent to another device fails even if the count is right.
    auto resumes = [](const char* dev) {
        int n = 0;
        for (const auto& c : capidouble::CallsNamed("TESK_DevCmdGeneral"))
            if (c.arg(3) == "ResumeUpload") {
                EXPECT_EQ(c.arg(0), "9");
                EXPECT_EQ(c.arg(1), dev);
                EXPECT_EQ(c.arg(6), R"({"Name":"OPTalk","OPTalk":{"Action":"ResumeUpload"},"SessionID":"0x00000002"})");
                n++;
            }
        return n;
    };
    // Two channel states, three endings and three moments make 18 rounds, each with its own talk
    // object and a trace naming the combination.
    for (const bool refused : {false, true})
        for (const auto& e : ends)
            for (const auto& m : moments) {
                SCOPED_TRACE(std::string(e.name) + ", " + m.name + (refused ? ", channel refused" : ""));
                capidouble::Reset();
                // The new object is built before the one it replaces is destroyed. Only the first
                // round has one to replace, the fixture's own, which was never used; later rounds
                // have already reset theirs.
                talk = std::make_unique<LiveTalk>(LiveTalk::Host{
                    &parent, [] { return QRect(0, 400, 375, 200); }, [this] { return device; }, [] { return 42; },
                    [] { return 9; }, [](bool) {}, [] { return true; }, [this] { return talkKey; },
                    [this] { return QList<QPushButton*>{soundKey}; }});
                talk->btnTalkClicked();
                timers.advance(TalkView::kSlideMs);
                talk->openTalk();
                ASSERT_EQ(capidouble::Last("TESK_DevCmdGeneral").arg(3), "PauseUpload");
                if (refused) talk->talkStarted(SdkResult::of(-400012));
                if (m.when != When::Held) talk->closeTalk();
                // 100 ms stays inside the 500 ms delay, so the step is still pending when talk
                // ends; 500 ms lets it run first.
                timers.advance(m.when == When::ReleaseStepRan ? 500 : 100);
                switch (e.end) {
                case End::ClosePanel: talk->closeTalkView(); break;
                case End::StopTalk: talk->stopTalk(); break;
                case End::Destroy: talk.reset(); break;
                }
                EXPECT_EQ(resumes("DEV7"), 1);
                if (talk) EXPECT_TRUE(talk->uploadPausedOn().isEmpty());
                // The counter goes on through all the rounds, so the difference is compared and
                // not the totals: it has to be back at 0 after each one.
                EXPECT_EQ(mic.made - mic.stopped, 0) << "the microphone still runs";
                // Nothing later sends it a second time.
                timers.advance(1000);
                EXPECT_EQ(resumes("DEV7"), 1);
                talk.reset();
                EXPECT_EQ(resumes("DEV7"), 1);
            }
}

// A press on another device (the selection moved while the panel was open) gives the first one
// its sound back before the second is paused; the release resumes the second.
TEST_F(LiveTalkTest, APressOnAnotherDeviceResumesTheFirst) {
    talk->btnTalkClicked();
    timers.advance(TalkView::kSlideMs);
    talk->openTalk();
    talk->closeTalk();
    // The host function returns this field whenever it is asked, so changing it acts like moving
    // the selection to another window's device.
    device = QStringLiteral("DEV8");
    // Still within the 500 ms after the release, so DEV7 is paused when the next press comes. The
    // order checked below matters: its resume goes out before the new pause.
    timers.advance(100);
    capidouble::Reset();
    talk->openTalk();
    std::vector<std::string> said;
    for (const auto& c : capidouble::CallsNamed("TESK_DevCmdGeneral")) said.push_back(c.arg(3) + " " + c.arg(1));
    EXPECT_EQ(said, (std::vector<std::string>{"ResumeUpload DEV7", "PauseUpload DEV8"}));
    talk->closeTalk();
    timers.advance(500);
    EXPECT_EQ(capidouble::Last("TESK_DevCmdGeneral").arg(3), "ResumeUpload");
    EXPECT_EQ(capidouble::Last("TESK_DevCmdGeneral").arg(1), "DEV8");
    EXPECT_TRUE(talk->uploadPausedOn().isEmpty());
}

// The device records without the screen: records by device, asked once, and the flip that
// changes the local copy only once the device took it.
TEST_F(LiveTalkTest, DeviceRecordsAskOnceAndFlipWhenTheDeviceTookIt) {
    PlayerAdapter answers;
    LiveDeviceRecords records(&answers);
    records.setCount(2);
    records.setDevice(0, "DEV0", 0);
    records.setDevice(1, "DEV1", 3);
    // The result is the position given to setDevice(), not its last argument: DEV1 sits at 1
    // although 3 was passed with it. An unknown or empty name gives -1.
    EXPECT_EQ(records.getWndAttrEx("DEV1"), 1);
    EXPECT_EQ(records.getWndAttrEx("OTHER"), -1);
    EXPECT_EQ(records.getWndAttrEx(""), -1);
    EXPECT_EQ(records.flip("OTHER"), LiveDeviceRecords::Flip::NoRecord);

    // Hides the fixture's deliver(), which answers a player model; these answers go to the adapter
    // the records listen on.
    auto deliver = [&](int id, int seq, capidouble::Answer a) {
        capidouble::Deliver(answers.receiver(), id, seq, a);
        XMainLoop::RunPending();
    };
    EXPECT_EQ(records.flip("DEV1"), LiveDeviceRecords::Flip::Asked);
    // While the first request is open a second flip reports Asked again but sends nothing, as the
    // count of 1 shows.
    EXPECT_EQ(records.flip("DEV1"), LiveDeviceRecords::Flip::Asked);
    ASSERT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 1);  // asked once
    const auto get = capidouble::Last("TESK_DevGetConfigJson");
    EXPECT_EQ(get.arg(0), std::to_string(answers.receiver()));
    deliver(5128, get.seq, {.param1 = 0, .data = std::string(kCamera) + '\0'});
    ASSERT_NE(records.getDevCameraParamInfo("DEV1"), nullptr);
    // Copied as a number, because the record it comes from is what the accepted flip changes.
    const uint32_t before = records.getDevCameraParamInfo("DEV1")->PictureFlip;

    EXPECT_EQ(records.flip("DEV1"), LiveDeviceRecords::Flip::Sent);
    deliver(5129, 0, {.param1 = -1});
    EXPECT_EQ(records.getDevCameraParamInfo("DEV1")->PictureFlip, before);  // refused: unchanged
    EXPECT_EQ(records.flip("DEV1"), LiveDeviceRecords::Flip::Sent);
    deliver(5129, 0, {.param1 = 0});
    EXPECT_NE(records.getDevCameraParamInfo("DEV1")->PictureFlip, before);
    // The answer reached DEV1 by its request's sequence number, so DEV0, which never asked, still
    // has no record.
    EXPECT_EQ(records.getDevCameraParamInfo("DEV0"), nullptr);
}
