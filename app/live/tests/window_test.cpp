// The play window over the recording double: what it asks of the SDK, its looks, its
// status, its error texts and its snapshot list.
#include <gtest/gtest.h>
#include <functional>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include "BaseplayViewController.h"
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskRecords.h"
#include "DisplayView.h"
#include "LiveFixture.h"
#include "RealPlayModel.h"
#include "SmallViews.h"
#include "shell/DeviceLoginFields.h"
#include "shell/GUI.h"
#include "shell/NotificationCenter.h"
#include "shell/PlistFile.h"
#include "shell/ScreenRegistry.h"
#include "shell/ZQPaths.h"

namespace {

// Drives one play window through its whole life without a device: a test calls the window, reads
// back the SDK calls the double recorded, and hands scripted messages to the model with deliver().
// The model turns each message into a delegate call on the window, which changes its status, words
// and spinner and passes some reports on to Owner, whose log keeps them in order. Models are
// cached by kind, device and channel, so windows on the same device and channel share one, and its
// state carries over from one window to the next within a test. playStart() comes before any
// delivery, because it makes the window the model's delegate.
class Owner : public QObject, public BasePlayviewControllerDelegate {
public:
    std::vector<std::string> log;
    void mediaPlayerStartResult(MediaPlayerModel*, int n, int d) override {
        log.push_back("start " + std::to_string(n) + " " + std::to_string(d));
    }
    void mediaPlayerStartRecordResult(MediaPlayerModel*, int r, int s, const QString& p) override {
        log.push_back("rec " + std::to_string(r) + " " + std::to_string(s) + " " + p.toStdString());
    }
    void mediaPlayerPauseAndResumeResult(MediaPlayerModel*, int r) override { log.push_back("pause " + std::to_string(r)); }
    void mediaPlayerTimeInfo(MediaPlayerModel*, int t) override { log.push_back("time " + std::to_string(t)); }
};

class WindowTest : public LiveFixture {
protected:
    // The screen is registered before any test starts playing, because playStart() builds it by
    // its id and calls getSystemInfo on it. The window is set up as kind 0, device DEV1, channel
    // 1, the same key that model() looks up.
    void SetUp() override {
        LiveFixture::SetUp();
        // The firmware check a live start makes, as the application registers it.
        ScreenRegistry::provide<ScreenId::SystemInfoConfigViewController>();
        win = std::make_unique<BaseplayViewController>();
        win->setDeviceMac("DEV1");
        win->setChannel(1);
        win->setStream(0);
        win->setDelegate(&owner);
    }
    // The window goes first, while the registry and the fixture it was built on still stand. It
    // also has to go before owner: members are destroyed in reverse order, so without the reset
    // owner would die while the window still pointed at it.
    void TearDown() override {
        win.reset();
        ScreenRegistry::registerScreenWithFields(ScreenId::SystemInfoConfigViewController, nullptr);
        LiveFixture::TearDown();
    }
    // Fetches the model by its key and not through the window, so it still finds the player after
    // stopPlay() has cleared the window's own device id.
    MediaPlayerModel* model() { return MediaPlayerModel::getModel(0, "DEV1", 1); }
    std::unique_ptr<BaseplayViewController> win;
    Owner owner;
};

TEST_F(WindowTest, PlayStartOpensTheLivePlayerAndScriptedAnswersDriveTheLooks) {
    const int h = win->playStart();
    auto call = capidouble::Last("TESK_MediaStartRealPlay");
    ASSERT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 1);
    MediaPlayerModel* m = model();
    ASSERT_NE(dynamic_cast<RealPlayModel*>(m), nullptr);
    EXPECT_EQ(call.arg(0), std::to_string(m->msgHandle()));
    EXPECT_EQ(call.arg(1), "DEV1");
    EXPECT_EQ(call.arg(2), "1");
    EXPECT_EQ(call.arg(3), "0");
    EXPECT_EQ(call.arg(4), "ptr");  // the display view's render view
    EXPECT_EQ(m->renderWnd(), win->playView()->renderView());
    EXPECT_EQ(call.seq, 0);
    // playStart() returns the model's player handle, or 0 when there is no model, so a caller can
    // tell a real start by a value above 0.
    EXPECT_EQ(h, m->player());
    EXPECT_EQ(m->delegate(), win.get());
    DisplayView* v = win->playView();
    EXPECT_TRUE(v->image_View()->isHidden());
    EXPECT_TRUE(v->activityView()->isAnimating());
    EXPECT_EQ(v->imageName(), "play_state.png");
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 1);  // the firmware check of this device

    // A result of 0 skips the whole error branch, and the owner hears of a start only when param3
    // is 3. That is why the log checked further down holds no "start" entry.
    deliver(m, TeskMsg::EMSG_START_PLAY, {.param1 = 0});
    deliver(m, 5516);
    EXPECT_EQ(win->Statues(), 1);
    EXPECT_FALSE(v->label_Disconnected()->isHidden());
    EXPECT_EQ(v->label_Disconnected()->text(), GUI::GUI_TS("Open_channel_s"));
    deliver(m, 5517, {.param1 = 0});
    EXPECT_EQ(win->Statues(), 2);
    EXPECT_TRUE(v->label_Disconnected()->isHidden());
    // The first picture sets the status to 2 and takes the words away but leaves the spinner
    // turning. It is the device time in the next message that stops it.
    EXPECT_TRUE(v->activityView()->isAnimating());
    // One message feeds two reports: param2 goes to the owner as "time 51", and the text before
    // the first semicolon becomes the window's device time.
    deliver(m, 5508, {.param1 = 100, .param2 = 51, .str = "2017-03-05 14:22:10;bits=100;"});
    EXPECT_EQ(win->deviceTime(), "2017-03-05 14:22:10");
    EXPECT_FALSE(v->activityView()->isAnimating());
    deliver(m, 5508, {.param1 = 100, .param2 = 52, .str = "2017-03-05 14:22:11;bits=100;"});
    EXPECT_EQ(win->deviceTime(), "2017-03-05 14:22:11");
    // A plain camera's window lays no time caption over its picture.
    EXPECT_EQ(win->timeLab(), nullptr);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"time 51", "time 52"}));

    // The notice reaches the window as a failed start with the words of -11202. The number in the
    // toast is the index tag plus one, here 0 + 1, and not the channel set on the window, which
    // only happens to be 1 as well.
    deliver(m, TeskMsg::EMSG_ON_MEDIA_NOTICE, {.param3 = 0});
    EXPECT_EQ(win->Statues(), 0);
    EXPECT_EQ(ProgressHUD::instance().text(), "Channel 1\n" + GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR"));
    EXPECT_FALSE(v->image_View()->isHidden());
}

// A cloud stream whose pieces the device's key does not open is refused for good: the player
// stops (it fetches no more pieces it cannot show) and the window says why until the user acts.
// So is a stream the cloud refuses (403 after the device's key changed there).
TEST_F(WindowTest, StreamKeyRefusalStopsThePlayerAndSaysWhy) {
    // The two codes take different paths to their words. EE_CLOUD_REFUSED has a key of its own in
    // the window's switch, while -11301 falls to the default branch and gets the general error
    // text. That holds only for a single window: in a split of several the default branch would
    // choose the shared timeout words.
    struct Case {
        int code;
        QString words;
    } cases[] = {{-11301, GUI::GetErrorStr(-11301)}, {EE_CLOUD_REFUSED, GUI::GUI_TS("Cloud_Media_Refused")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        win = std::make_unique<BaseplayViewController>();
        win->setDeviceMac("DEV1");
        win->setChannel(1);
        win->setDelegate(&owner);
        win->playStart();
        MediaPlayerModel* m = model();
        // Counted after playStart() and compared as a difference, because the calls of the earlier
        // round are still in the record.
        const int stops = capidouble::Count("TESK_MediaStop");
        deliver(m, TeskMsg::EMSG_START_PLAY, {.param1 = 0});
        deliver(m, 5517, {.param1 = 0});
        ASSERT_EQ(capidouble::Count("TESK_MediaStop"), stops);
        // A negative param1 in this message arrives as a start result, so a refusal in the middle
        // of a stream runs through the same code as a failed start. The window then stops the
        // model itself, but only if its status is not already stopped, which is what keeps the
        // repeated report below from stopping it twice.
        deliver(m, 5508, {.param1 = c.code});
        EXPECT_EQ(capidouble::Count("TESK_MediaStop"), stops + 1);
        EXPECT_EQ(capidouble::Last("TESK_MediaStop").arg(0), std::to_string(m->player()));
        EXPECT_EQ(m->status(), MediaPlayerModel::StatusStopped);
        EXPECT_FALSE(win->playView()->label_Disconnected()->isHidden());
        // The property is compared and not the label's text, since the label may break its words
        // over several lines to fit the window.
        EXPECT_EQ(win->playView()->label_Disconnected()->property("fullText").toString(), c.words);
        EXPECT_FALSE(c.words.contains(GUI::GUI_TS("Unknown_Error"))) << "said why, not an unknown error";
        // Said once more (a late report): nothing is stopped twice.
        deliver(m, 5508, {.param1 = c.code});
        EXPECT_EQ(capidouble::Count("TESK_MediaStop"), stops + 1);
    }
}

TEST_F(WindowTest, StartErrorsShowTheirTexts) {
    // Each row gives the index tag, the number of windows in the split, the error code and the
    // expected toast. Row {2, 4, -215121} gives "Channel 3:" because 2 + 1 = 3 and this code uses
    // a colon, where most others put the channel on its own line. The code -12345 has no case of
    // its own: in a split of 1 it shows the plain error text with no channel, in a split of 9 the
    // timeout words for channel 5.
    struct Case {
        int index, split, code;
        QString text;
        QString label;  // the status label, when the error shows it
    } cases[] = {
        {2, 4, -215121, "Channel 3:" + GUI::GUI_TS("NvrNoVideo"), GUI::GUI_TS("No_Video")},
        {0, 1, -11300, "Channel 1\n" + GUI::GUI_TS("Nopower"), {}},
        {1, 4, -11202, "Channel 2\n" + GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR"), {}},
        {0, 1, -11200, "Channel 1\n" + GUI::GUI_TS("Open_failed"), {}},
        {3, 4, -10005, "Channel 4\n" + GUI::GUI_TS("Timeout"), {}},
        {0, 1, -12345, GUI::GetErrorStr(-12345), {}},
        {4, 9, -12345, "Channel 5:" + GUI::GUI_TS("EE_DVR_SDK_TIMEOUT"), {}},
        // A listed login its record could not hold: said with the field's length, never "timed out".
        {0, 1, EE_PASSWORD_TOO_LONG, "Channel 1\n" + DeviceLoginFields::refusalOf(EE_PASSWORD_TOO_LONG), {}},
        {1, 4, EE_USER_TOO_LONG, "Channel 2\n" + DeviceLoginFields::refusalOf(EE_USER_TOO_LONG), {}},
    };
    for (const auto& c : cases) {
        // A fresh window for each row, because the words of a failure last until the window plays
        // again or is stopped and would otherwise carry over into the next row.
        win = std::make_unique<BaseplayViewController>();
        win->setDeviceMac("DEV1");
        win->setChannel(1);
        win->setIndexTag(c.index);
        win->setPlayWindow(c.split);
        win->playStart();
        // Moves the status to 1 first, so that the 0 expected after the failure is a real change
        // and not the starting value.
        deliver(model(), 5516);
        deliver(model(), TeskMsg::EMSG_START_PLAY, {.param1 = c.code});
        EXPECT_EQ(win->Statues(), 0) << c.code;
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error) << c.code;
        EXPECT_EQ(ProgressHUD::instance().text(), c.text) << c.code;
        // A row without a label leaves a null string there. Only -215121 puts No_Video on the
        // label, so the other rows check that those words are absent.
        if (!c.label.isNull()) {
            EXPECT_FALSE(win->playView()->label_Disconnected()->isHidden());
            EXPECT_EQ(win->playView()->label_Disconnected()->text(), c.label);
        } else {
            EXPECT_NE(win->playView()->label_Disconnected()->text(), GUI::GUI_TS("No_Video")) << c.code;
        }
        EXPECT_FALSE(win->playView()->image_View()->isHidden());
        EXPECT_FALSE(win->playView()->activityView()->isAnimating());
        // Clears the toast so that the kind and text seen in the next round can only come from
        // that round's own failure.
        ProgressHUD::instance().dismiss();
    }
}

// The window says what it is doing over the picture; a lost device stays said until the
// window plays again, whatever passes meanwhile.
TEST_F(WindowTest, EveryStateIsShownInWordsOverThePicture) {
    DisplayView* v = win->playView();
    // Asks isVisibleTo(v) and not isVisible(), because the window is never shown here and Qt
    // reports every child of an unshown window as not visible.
    auto shown = [&]() -> QString {
        return v->label_Disconnected()->isVisibleTo(v) ? v->label_Disconnected()->text() : QString();
    };
    win->playStart();
    MediaPlayerModel* m = model();
    // The steps run on one window and build on each other, so their order matters. Once "device
    // lost" has set lasting words, the passing words of buffering, pausing and resuming do not
    // replace them; only a picture or stopPlay() takes them away. Moving or removing a step
    // changes what the later ones should show.
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* key;  // null: nothing shown
    } steps[] = {
        {"start", [] {}, "Open_channel_s"},
        {"buffering", [&] { deliver(m, 5516); }, "Open_channel_s"},
        {"first picture", [&] { deliver(m, 5517, {.param1 = 0}); }, nullptr},
        {"pause", [&] { win->pauseAndResumePlay(1); }, "Play_State_Paused"},
        {"paused answer", [&] { deliver(m, 5503, {.param1 = 0}); }, "Play_State_Paused"},
        {"resume", [&] { win->pauseAndResumePlay(0); }, nullptr},
        {"resumed answer", [&] { deliver(m, 5503, {.param1 = 1}); }, nullptr},
        {"device lost", [&] { deliver(m, TeskMsg::EMSG_ON_MEDIA_NOTICE); }, "EE_DVR_SUB_CONNECT_ERROR"},
        {"reconnecting", [&] { deliver(m, 5516); }, "EE_DVR_SUB_CONNECT_ERROR"},
        {"paused while lost", [&] { win->pauseAndResumePlay(1); }, "EE_DVR_SUB_CONNECT_ERROR"},
        {"resumed while lost", [&] { win->pauseAndResumePlay(0); }, "EE_DVR_SUB_CONNECT_ERROR"},
        {"pictures again", [&] { deliver(m, 5517, {.param1 = 0}); }, nullptr},
        {"stopped", [&] { win->stopPlay(); }, "Play_State_Stopped"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.act();
        EXPECT_EQ(win->playStateKey(), QString::fromLatin1(st.key ? st.key : ""));
        EXPECT_EQ(shown(), st.key ? GUI::GUI_TS(st.key) : QString());
    }
    EXPECT_EQ(GUI::GUI_TS("Play_State_Paused"), "Paused");
    EXPECT_EQ(GUI::GUI_TS("Play_State_Stopped"), "Stopped");
}

// Every channel of a device drops at once: one toast names them all.
TEST_F(WindowTest, ToastOfSeveralChannelsNamesThemAll) {
    std::vector<std::unique_ptr<BaseplayViewController>> wins;
    // The index tag and the channel both run from 0 to 3, so the toast names 1 to 4. Each window
    // gets a picture first, so that the loss hits windows that are playing.
    for (int i = 0; i < 4; i++) {
        auto w = std::make_unique<BaseplayViewController>();
        w->setDeviceMac("DEV2");
        w->setChannel(i);
        w->setIndexTag(i);
        w->setPlayWindow(4);
        w->playStart();
        deliver(MediaPlayerModel::getModel(0, "DEV2", i), 5517, {.param1 = 0});
        // Moving the pointer into the vector leaves the window at its address, so the model's
        // delegate stays valid even when the vector grows.
        wins.push_back(std::move(w));
    }
    for (int i = 0; i < 4; i++) deliver(MediaPlayerModel::getModel(0, "DEV2", i), TeskMsg::EMSG_ON_MEDIA_NOTICE);
    EXPECT_EQ(ProgressHUD::instance().text(), "Channel 1, 2, 3, 4\n" + GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR"));
    for (auto& w : wins) EXPECT_EQ(w->playStateKey(), "EE_DVR_SUB_CONNECT_ERROR");
    // Once that toast has gone, a later failure is told on its own.
    timers.advance(3000);
    // The first toast must be gone before the next failure. That one has the same words, and while
    // the toast still stood the channel would be joined to its list and not told alone.
    ASSERT_FALSE(ProgressHUD::instance().isShown());
    deliver(MediaPlayerModel::getModel(0, "DEV2", 2), TeskMsg::EMSG_START_PLAY, {.param1 = -11202});
    EXPECT_EQ(ProgressHUD::instance().text(), "Channel 3\n" + GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR"));
    // Different texts are not joined.
    deliver(MediaPlayerModel::getModel(0, "DEV2", 1), TeskMsg::EMSG_START_PLAY, {.param1 = -10005});
    EXPECT_EQ(ProgressHUD::instance().text(), "Channel 2\n" + GUI::GUI_TS("Timeout"));
}

TEST_F(WindowTest, ReportsOfAModelOfAnotherKindAreIgnored) {
    win->playStart();
    deliver(model(), 5516);
    // The report is made to fail in both ways at once: -11200 would set the status to 0 and raise
    // an error toast, and the 3 would log "start 1 3" with the owner. The window drops it at its
    // first check because the model is neither live nor playback, so nothing moves from the state
    // the 5516 message left.
    for (int type : {3, 2, -1}) {
        MediaPlayerModel odd;
        odd.setType(type);
        win->mediaPlayerStartResult(&odd, -11200, 3);
        EXPECT_EQ(win->Statues(), 1) << type;
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::None) << type;
        EXPECT_TRUE(win->playView()->image_View()->isHidden()) << type;
        EXPECT_TRUE(win->playView()->activityView()->isAnimating()) << type;
    }
    EXPECT_TRUE(owner.log.empty());
}

TEST_F(WindowTest, StatusFollowsBufferingPauseAndStop) {
    EXPECT_EQ(win->Statues(), 0);
    win->playStart();
    MediaPlayerModel* m = model();
    EXPECT_EQ(win->Statues(), 0);  // a start request alone changes nothing
    deliver(m, 5516);
    EXPECT_EQ(win->Statues(), 1);
    deliver(m, 5517, {.param1 = 0});
    EXPECT_EQ(win->Statues(), 2);
    // Only an answer of 1 means playing; 2 and 0 both end in status 3. The owner is given the raw
    // number before the window sorts it, so its log keeps the difference.
    deliver(m, 5503, {.param1 = 2});
    EXPECT_EQ(win->Statues(), 3);
    deliver(m, 5503, {.param1 = 0});
    EXPECT_EQ(win->Statues(), 3);
    deliver(m, 5503, {.param1 = 1});
    EXPECT_EQ(win->Statues(), 2);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"pause 2", "pause 0", "pause 1"}));
    win->stopPlay();
    EXPECT_EQ(win->Statues(), 0);
    // stopPlay() fetches the model and stops it before it clears the device id, since the id is
    // part of the model's key. Afterwards the window has no device, and setDeviceMac() must be
    // called again before it can play.
    EXPECT_TRUE(win->deviceMac().isNull());
    EXPECT_EQ(win->playView()->imageName(), "addPlayDev.png");
    // The window says it is stopped; the "+" of an empty window does not stand beside it, nor
    // the clock of its last picture.
    EXPECT_EQ(win->playStateKey(), BaseplayViewController::kStateStopped);
    EXPECT_TRUE(win->playView()->image_View()->isHidden());
    EXPECT_TRUE(win->deviceTime().isEmpty());
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 1);
}

// The window number given to the owner here counts from 1, so tag 4 is reported as 5. Record
// results pass the tag unchanged.
TEST_F(WindowTest, DssThreeGoesToTheOwnerWithTheWindowNumber) {
    win->setIndexTag(4);
    win->playStart();
    deliver(model(), TeskMsg::EMSG_START_PLAY, {.param1 = 0, .param3 = 3});
    EXPECT_EQ(owner.log, (std::vector<std::string>{"start 5 3"}));
    EXPECT_EQ(win->playView()->imageName(), "play_state.png");
    EXPECT_TRUE(win->playView()->image_View()->isHidden());
}

// A lost device or a failed start, then a tap: the window tries again and says so, and
// says the failure again when the device still does not answer.
TEST_F(WindowTest, RetryAfterAFailureSaysItTriesThenWhatHappened) {
    DisplayView* v = win->playView();
    auto shown = [&]() -> QString {
        return v->label_Disconnected()->isVisibleTo(v) ? v->label_Disconnected()->text() : QString();
    };
    win->playStart();
    MediaPlayerModel* m = model();
    deliver(m, 5517, {.param1 = 0});
    // Playing: nothing to retry.
    EXPECT_FALSE(win->words().hasLasting());
    // Without lasting words a retry returns 0 and leaves the running player alone, so a tap on a
    // playing window costs no restart.
    EXPECT_EQ(win->retryAfterFailure(), 0);
    const int starts = capidouble::Count("TESK_MediaStartRealPlay");
    EXPECT_EQ(starts, 1);
    // The second round depends on the first: it fails the very start that the first round's retry
    // made. The two message ids serve only to pick which failure to deliver.
    for (int code : {TeskMsg::EMSG_ON_MEDIA_NOTICE, TeskMsg::EMSG_START_PLAY}) {
        SCOPED_TRACE(code);
        if (code == TeskMsg::EMSG_ON_MEDIA_NOTICE) deliver(m, TeskMsg::EMSG_ON_MEDIA_NOTICE);  // the device's link dropped while playing
        else deliver(m, TeskMsg::EMSG_START_PLAY, {.param1 = -11202});  // the new start failed
        ASSERT_TRUE(win->words().hasLasting());
        EXPECT_EQ(shown(), GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR"));
        const int before = capidouble::Count("TESK_MediaStartRealPlay");
        // The retry stops the player, forgets the lasting words and only then starts again. If the
        // words were kept, the connecting text would not replace them and the window would seem to
        // ignore the tap.
        EXPECT_GT(win->retryAfterFailure(), 0);
        EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), before + 1);
        EXPECT_EQ(shown(), GUI::GUI_TS("Open_channel_s"));
        EXPECT_TRUE(win->playView()->activityView()->isAnimating());
        EXPECT_FALSE(win->words().hasLasting());
    }
    deliver(m, TeskMsg::EMSG_START_PLAY, {.param1 = -11202});
    EXPECT_EQ(shown(), GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR"));
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
}

// A lost window paged out of view and back (a split change): it looks as it did, play picture
// and words without a spinner; when its device came back meanwhile (the stream opened again,
// still paused), coming into view resumes that player and its pictures take the words.
TEST_F(WindowTest, ALostWindowKeepsItsLooksOutOfViewAndPlaysWhenBackInView) {
    DisplayView* v = win->playView();
    win->playStart();
    MediaPlayerModel* m = model();
    deliver(m, TeskMsg::EMSG_START_PLAY, {.param1 = 0});
    deliver(m, 5517, {.param1 = 0});
    deliver(m, TeskMsg::EMSG_ON_MEDIA_NOTICE);
    // The full look of a lost window in one place, run after each pause and resume: lasting words,
    // the play picture and no spinner. A spinner would promise a stream that nothing is opening.
    auto lostLooks = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(win->playStateKey(), QString::fromLatin1(BaseplayViewController::kStateDisconnected));
        EXPECT_TRUE(v->label_Disconnected()->isVisibleTo(v));
        EXPECT_TRUE(v->image_View()->isVisibleTo(v));
        EXPECT_EQ(v->imageName(), QLatin1String(DisplayView::kPlayStatePicture));
        EXPECT_FALSE(v->activityView()->isAnimating());
    };
    lostLooks("lost");
    struct Case {
        const char* what;
        bool back;  // the device came back while the window was out of view
    } cases[] = {{"still lost", false}, {"back meanwhile", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win->pauseAndResumePlay(1);
        lostLooks("out of view");
        EXPECT_EQ(m->status(), MediaPlayerModel::StatusPaused);
        if (c.back) {
            // The stream opened again on the new link, paused as the player is.
            deliver(m, TeskMsg::EMSG_START_PLAY, {.param1 = 0});
            // The window ignores a buffering report while the model is paused, so its words and
            // status stay as they are although the stream has opened again.
            deliver(m, 5516);
            EXPECT_EQ(m->status(), MediaPlayerModel::StatusPaused);
        }
        win->pauseAndResumePlay(0);
        lostLooks("in view again");
        // The player is asked to go on.
        const auto pause = capidouble::Last("TESK_MediaPause");
        EXPECT_EQ(pause.arg(0), std::to_string(m->player()));
        EXPECT_EQ(pause.arg(1), "0");
    }
    // The resumed answer alone does not clear the lasting words, since it only sets passing ones.
    // The picture in the next message does.
    deliver(m, 5503, {.param1 = 1});
    deliver(m, 5517, {.param1 = 0});
    EXPECT_EQ(win->Statues(), BaseplayViewController::Playing);
    EXPECT_EQ(win->playStateKey(), QString());
    EXPECT_TRUE(v->image_View()->isHidden());
}

// A lost window's words are read whole at every split of the phone's and a small phone's
// screen: on two lines where one is too narrow, inside the window, under its picture.
TEST_F(WindowTest, LostWordsFitAtEverySplit) {
    DisplayView* v = win->playView();
    QLabel* words = v->label_Disconnected();
    win->playStart();
    deliver(model(), TeskMsg::EMSG_ON_MEDIA_NOTICE);
    const QString said = GUI::GUI_TS(BaseplayViewController::kStateDisconnected);
    // Strips all white space, so words broken over two lines compare equal to the same words on
    // one line.
    auto bare = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
    for (const QSize screen : {QSize(320, 568), QSize(375, 667), QSize(1280, 800)})
        for (int m : {1, 2, 3, 4}) {
            // One window's share of the play area. On a 320 x 568 screen the area is 256 high, so
            // m = 2 gives 160 x 128 and m = 4 gives 80 x 64.
            const QSize size(screen.width() / m, BaseplayViewController::playAreaHeight(screen.width(), screen.height()) / m);
            SCOPED_TRACE(QStringLiteral("%1 windows at %2x%3").arg(m * m).arg(size.width()).arg(size.height()).toStdString());
            win->setPlayWindow(m * m);
            // As the paging places its windows.
            win->resize(size);
            win->setViewTransForm(1);
            v->placeImage((int)(0.3 * screen.width() / m));
            EXPECT_EQ(bare(words->text()).toStdString(), bare(said).toStdString());
            // 0x2026 is the ellipsis character; finding it would mean the words were cut short to
            // fit.
            EXPECT_FALSE(words->text().contains(QChar(0x2026)));
            EXPECT_TRUE(v->rect().contains(words->geometry()));
            const QFontMetrics fm(words->font());
            for (const QString& line : words->text().split(u'\n')) EXPECT_LE(fm.horizontalAdvance(line), words->width());
            // A text with one line break needs one line spacing plus one font height, so the label
            // must be at least that tall or its last line is clipped.
            EXPECT_LE(fm.lineSpacing() * words->text().count(u'\n') + fm.height(), words->height());
            EXPECT_GE(words->y(), v->image_View()->geometry().bottom());
        }
}

// Opening that never brings a whole picture: after a while the window says it waits for one.
TEST_F(WindowTest, ALongOpeningSaysItWaitsForAPicture) {
    DisplayView* v = win->playView();
    win->playStart();
    MediaPlayerModel* m = model();
    deliver(m, 5516);  // data, no picture
    // The wait is counted from the 5516 message: the window was not yet opening, so that message
    // starts a new watch and makes the one from playStart() stale. One millisecond short of the
    // limit the words must still be the connecting ones.
    timers.advance(BaseplayViewController::kSlowOpenMs - 1);
    EXPECT_EQ(win->playStateKey(), QString::fromLatin1(BaseplayViewController::kStateConnecting));
    timers.advance(1);
    EXPECT_EQ(win->playStateKey(), QString::fromLatin1(BaseplayViewController::kStateWaitingPicture));
    EXPECT_EQ(v->label_Disconnected()->text(), QStringLiteral("Waiting for a picture from the device"));
    EXPECT_TRUE(v->label_Disconnected()->isVisibleTo(v));
    deliver(m, 5517, {.param1 = 0});
    EXPECT_EQ(win->playStateKey(), QString());
    // A start that plays in time, or a stopped window, never says it.
    win->stopPlay();
    // Needed because stopPlay() cleared the device id. With the same id and channel the window
    // gets the same cached model back, so m can still be used below.
    win->setDeviceMac("DEV1");
    win->playStart();
    deliver(m, 5517, {.param1 = 0});
    timers.advance(BaseplayViewController::kSlowOpenMs * 2);
    EXPECT_EQ(win->playStateKey(), QString());
    win->playStart();
    win->stopPlay();
    timers.advance(BaseplayViewController::kSlowOpenMs * 2);
    EXPECT_EQ(win->playStateKey(), QString::fromLatin1(BaseplayViewController::kStateStopped));
}

TEST_F(WindowTest, PauseResumeAndRestart) {
    win->playStart();
    MediaPlayerModel* m = model();
    deliver(m, 5517, {.param1 = 0});
    // Mode -1 toggles by the model's status: playing (2) becomes paused (3), and the second call
    // turns it back. Modes 1 and 0 ask for pause and resume outright.
    win->pauseAndResumePlay(-1);
    EXPECT_EQ(m->status(), 3);
    EXPECT_FALSE(win->playView()->image_View()->isHidden());
    win->pauseAndResumePlay(-1);  // paused: resumes
    EXPECT_EQ(m->status(), 2);
    EXPECT_TRUE(win->playView()->activityView()->isAnimating());
    EXPECT_EQ(capidouble::CallsNamed("TESK_MediaPause").size(), 2u);
    const int starts = capidouble::Count("TESK_MediaStartRealPlay");
    EXPECT_EQ(win->checkPlayStatuPlaying(), 0);  // playing: nothing
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), starts);
    // Sets the status by hand, with no message, so that only the model's status can cause the
    // restart.
    m->setStatus(0);
    win->checkPlayStatuPlaying();
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), starts + 1);
    // A refused pause still shows the paused look.
    m->setStatus(1);
    win->pauseAndResumePlay(1);
    EXPECT_FALSE(win->playView()->image_View()->isHidden());
}

TEST_F(WindowTest, RealPlayModelRestartsSharesAndSteers) {
    win->playStart();
    MediaPlayerModel* m = model();
    const int first = m->player();
    m->setStatus(2);
    // Empties the call record so that the restart's stop and start are the first two names.
    // Starting a playing model must close the old handle before it opens a new one.
    capidouble::Reset();
    m->start();
    auto names = capidouble::Names();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "TESK_MediaStop");
    EXPECT_EQ(names[1], "TESK_MediaStartRealPlay");
    EXPECT_EQ(capidouble::Last("TESK_MediaStop").arg(0), std::to_string(first));
    EXPECT_NE(m->player(), first);

    BaseplayViewController second;
    second.setDeviceMac("DEV1");
    second.setChannel(1);
    // Same kind, device and channel, so the second window gets the same model. Its playStart()
    // takes over the delegate and the render view, and from then on reports no longer reach win.
    EXPECT_EQ(second.getRealPlayModel(), m);
    second.playStart();
    EXPECT_EQ(m->delegate(), &second);

    auto* rp = static_cast<RealPlayModel*>(m);
    rp->ptz(3, false);
    auto ptz = capidouble::Last("TESK_DevPTZControl");
    // The caller passes only the command and the flag; the model adds its message handle, device,
    // channel and the closing 4.
    EXPECT_EQ(ptz.args, (std::vector<std::string>{std::to_string(m->msgHandle()), "DEV1", "1", "3", "0", "4"}));
    EXPECT_EQ(ptz.seq, 0);
    auto* blank = static_cast<RealPlayModel*>(MediaPlayerModel::getModel(0, QString(), 0));
    blank->ptz(1, true);
    EXPECT_EQ(capidouble::Last("TESK_DevPTZControl").arg(1), "");
    // Returns the handle the model already has and leaves its status at 0, so nothing is started
    // for a model without a device.
    const int slow = blank->startSlowPlay();
    EXPECT_EQ(slow, blank->player());
    EXPECT_EQ(blank->status(), 0);
    rp->refresh();
    EXPECT_EQ(capidouble::Last("TESK_MediaRefresh").args, (std::vector<std::string>{std::to_string(m->player()), "0"}));
}

TEST_F(WindowTest, SnapshotsGoIntoThePictureList) {
    win->playStart();
    const QString list = ZQPaths::pictureFilePath();
    // The list must not exist yet, or the check after the failed snapshot could not show that a
    // failure creates no file.
    ASSERT_FALSE(QFile::exists(list));
    deliver(model(), 5507, {.param1 = -1, .str = "/p/bad.jpg"});
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Catch_image_failed"));
    EXPECT_FALSE(QFile::exists(list));
    deliver(model(), 5507, {.param1 = 0, .str = "/p/a.jpg"});
    settle();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Catch_image_success_ios"));
    deliver(model(), 5507, {.param1 = 0, .str = "/p/b.jpg"});
    settle();
    EXPECT_EQ(PlistFile::read(list).toList(), (QVariantList{"/p/a.jpg", "/p/b.jpg"}));
    // Keeps the raw bytes and not the parsed list, so the check after the failed snapshot would
    // also notice a file rewritten with the same entries.
    const QByteArray before = [&] { QFile f(list); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    deliver(model(), 5507, {.param1 = -3, .str = "/p/c.jpg"});
    settle();
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// The owner gets the tag as it is, 2 and not 3, unlike the start report, which adds one.
TEST_F(WindowTest, RecordReportsReachTheOwnerWithTheWindowIndex) {
    win->setIndexTag(2);
    win->playStart();
    deliver(model(), 5505, {.param1 = 0, .str = "/v/x.mp4"});
    EXPECT_EQ(owner.log, (std::vector<std::string>{"rec 0 2 /v/x.mp4"}));
}

// Paging is asked for with the resumed flag combined with the fisheye state. This window has no
// fisheye picture, so answers 1 and 2 both end in false and post the same thing. The change from
// true to false in the list therefore comes only from the network name set halfway.
TEST_F(WindowTest, ScrollTypeNotificationCarriesPagingUnlessOnADevicesAccessPoint) {
    std::vector<bool> got;
    QObject ctx;
    NotificationCenter::defaultCenter().addObserver(Notify::PlayViewCheckScrollType, &ctx, [&](const NSMessage* m) {
        got.push_back(m && m->nsObj.toMap() == QVariantMap{{QString(""), QString("")}});
    });
    win->playStart();
    deliver(model(), 5503, {.param1 = 1});
    deliver(model(), 5503, {.param1 = 2});
    net.ssid = "IPC_x";
    deliver(model(), 5503, {.param1 = 1});
    deliver(model(), 5503, {.param1 = 2});
    EXPECT_EQ(got, (std::vector<bool>{true, true, false, false}));
}

TEST_F(WindowTest, LayoutFollowsTheSplit) {
    win->setPlayWindow(9);
    // A factor above 1 gives the window its share of the screen, with fractions cut off; a factor
    // of 1 keeps the size it has.
    win->refreshPlayview(3);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(win->width(), (int)(screen.width() / 3.0));
    win->setPlayWindow(4);
    win->refreshPlayview(2);
    EXPECT_EQ(win->playView()->size(), win->size());
    EXPECT_EQ(win->timeLab(), nullptr);  // a plain window has no time caption to place
    // 375 * 0.8 = 300, which is below the cap of 667 - 312 = 355, so the width decides.
    EXPECT_EQ(BaseplayViewController::playAreaHeight(375, 667), 300);
    // Screens up to 480 high follow a rule of their own, without the cap: 320 * 0.8 - 30 = 226.
    EXPECT_EQ(BaseplayViewController::playAreaHeight(320, 480), 226);
    // A wide window keeps room below the picture for the tool bar and the menu page.
    EXPECT_EQ(BaseplayViewController::playAreaHeight(320, 568), 256);
    // 1280 * 0.8 = 1024 would leave too little room, so the cap of 800 - 312 = 488 wins.
    EXPECT_EQ(BaseplayViewController::playAreaHeight(1280, 800), 800 - 312);
}

// Kind 5 is neither live nor playback, so the window finds no model. playStart() then returns 0
// without asking the SDK for a stream, and stopPlay() skips the player but still resets the
// window's own state.
TEST_F(WindowTest, WindowWithoutAModelStillResets) {
    win->setMeType(5);
    EXPECT_EQ(win->getRealPlayModel(), nullptr);
    EXPECT_EQ(win->playStart(), 0);
    win->stopPlay();
    EXPECT_EQ(win->Statues(), 0);
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 0);
}

} // namespace
