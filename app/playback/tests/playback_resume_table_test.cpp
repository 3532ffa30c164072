// One table: every way a playing window's stream stops (the device's links drop, media link
// first or command link first; the media link closes alone and the command link stays; the
// stream hangs with its link open; the device refuses the stream again after a drop; the
// recording played to its end and then the links drop) crossed with what the user does (nothing,
// a seek, a pause, a speed, a seek then a pause, two taps) at a moment of it (before it, between
// the closing of the two links, during the re-login or while the stream stays away, after the
// return). Each cell plays a window of the playback screen (its control, window and model) on the
// real SDK against the simulated device, and asserts where the playback went on from (the second
// the device is asked for, the seconds the window is told), whether it is paused (the window, and
// the device held), the speed its decoder plays at, and the window's words. The SDK runs on the
// test thread on its manual clock (the application's timers on theirs), following real time only
// while the network or the device has to answer; the device stops each stream when the test says.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "XsDeadline.h"
#include "XsVirtualSdk.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XWorkers.h"
#include "device/CDataCenter.h"
#include "media/CDecoder.h"
#include "media/IDecoder.h"
#include "playback/PlayBackControl.h"
#include "playback/PlaybackModel.h"
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/PlayerAdapter.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "shell/UiTimer.h"
#include "simdevice/SimDevice.h"
#include "testing/DeviceTime.h"

namespace {

enum class Action { None, Seek, Pause, Speed, SeekThenPause, Tap };
// Between: the media link closed, the command link not yet (both-link drops); During: the stream
// stays away (a re-login under way, a stream the device refuses to start again for a while).
enum class Moment { Before, Between, Relogin, During, After };
enum class Stop { MediaFirst, CommandFirst, MediaAlone, Stall, Refused, End };
using Kind = simdevice::SimDevice::LinkKind;

// The device streams at this many times real time and the clocks follow real time as many times
// faster: the seconds of recording a cell plays pass sooner, the ratio the player sees is the
// same. The time-outs on the network's way (the login's 10 s, a request's 8 s) stay far above
// what a starved machine makes the device and the network wait.
constexpr int kPace = 2;

const char* const kActions[] = {"None", "Seek", "Pause", "Speed", "SeekThenPause", "Tap"};
const char* const kMoments[] = {"Before", "Between", "Relogin", "During", "After"};
const char* const kStops[] = {"MediaFirst", "CommandFirst", "MediaAlone", "Stall", "Refused", "End"};
// What the device answers a stream it refuses: "not supported" (its own words, not the empty day's).
constexpr int kRefuseRet = 102;

uint64_t RealWallMs() {
    return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

using devicetime::TimeText;

// The member text of a device request's JSON body ("Action", "StartTime"), empty when absent.
std::string Member(const std::string& body, const char* name) {
    std::smatch m;
    const std::regex re(std::string("\"") + name + "\"\\s*:\\s*\"([^\"]*)\"");
    return std::regex_search(body, m, re) ? m[1].str() : std::string();
}

// What the window's owner (the playback screen) hears: the play times the ruler follows.
class Screen : public playBackControlDelegate {
public:
    void mediaPlayerTimeInfo(MediaPlayerModel*, int t, int) override {
        if (t > 0) times.push_back(t);
    }
    std::vector<int> times;
};

class PlaybackResumeTable : public ::testing::TestWithParam<std::tuple<Action, Moment, Stop>> {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        AppPaths::setBase(home.path());
        timers.setWallMs((int64_t)RealWallMs());
        SetTimerHost(&timers);
        ASSERT_EQ(xs::StartVirtualSdk(&clock, "en"), 0);
        TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, (home.path() + "/APPConfigs").toUtf8().constData());
        XBASIC::RunUntilIdle();

        simdevice::Options o;
        o.password = "pw";
        o.rsaBits = 1024;
        o.recordings = 1;
        o.recordingSeconds = 600;  // longer than any cell plays
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        // Paced at the clocks' pace: a stream that lasts, whose pictures the clock shows in turn.
        device->UpdateBehaviour([](simdevice::Behaviour& b) { b.playbackSpeed = kPace; });
        rec = device->Recordings()[0];
        devId = QStringLiteral("127.0.0.1:%1").arg(device->Port());
        SDBDeviceInfo r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.Devmac, sizeof r.Devmac, "%s", devId.toUtf8().constData());
        std::snprintf(r.loginName, sizeof r.loginName, "admin");
        std::snprintf(r.loginPsw, sizeof r.loginPsw, "pw");
        CDataCenter::Instance()->AddDevInfo(&r);
        ProgressHUD::instance().dismiss();
    }
    void TearDown() override {
        if (control) {
            control->basePlay()->stopPlay();
            control.reset();
        }
        Work();
        MediaPlayerModel::resetCacheForTests();
        XBASIC::RunUntilIdle();
        XMainLoop::RunPending();
        // The SDK's request threads (connects, closings) end before the library: on a busy
        // machine one can outlast the library's own wait, and left running it would end beside
        // the leak check at the program's exit.
        XBASIC::JoinWorkers((int)xs::DeadlineMs(10000));
        xs::StopVirtualSdk();
        XBASIC::JoinWorkers((int)xs::DeadlineMs(10000));
        if (device) device->Stop();
        ProgressHUD::instance().dismiss();
        SetTimerHost(nullptr);
        AppPaths::setBase(QString());
    }

    // One round of the SDK's messages and decoding, its answers to the GUI thread, Qt's events.
    void Work() {
        while (RunDecDriverPass() > 0) XBASIC::RunUntilIdle();
        XBASIC::RunUntilIdle();
        XMainLoop::RunPending();
        QCoreApplication::processEvents();
    }
    // Both clocks move on by kPace times the real time that passed, but by 40 ms of real time
    // at most a round: on a starved machine the clocks fall behind rather than run ahead of what
    // the network and the device bring (a login or a request would time out that only waited its
    // turn).
    void FollowRealTime() {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto now = std::chrono::steady_clock::now();
        const long long ms = kPace * std::min<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count(), 40);
        for (long long left = ms; left > 0; left -= 20) {
            const int step = (int)std::min<long long>(left, 20);
            XBASIC::RunFor((uint64_t)step);
            timers.advance(step);
            Work();
        }
        if (ms > 0) last = now;
    }
    // Until done holds, within a deadline that busy machines and sanitizers raise. With the
    // clocks held, only what the network and the device bring moves anything.
    bool PumpUntil(const std::function<bool()>& done, int ms, const char* what, bool follow = true) {
        last = std::chrono::steady_clock::now();
        const auto end = last + xs::Deadline(std::chrono::milliseconds(ms));
        for (;;) {
            Work();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "gave up waiting for " << what;
                return false;
            }
            if (follow) FollowRealTime();
            else std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    PlayBackWindow* W() const { return control->basePlay(); }
    int Shown() const { return screen.times.empty() ? 0 : screen.times.back(); }
    QString Words() const {
        QLabel* l = W()->playView()->label_Disconnected();
        return l->isVisibleTo(W()->playView()) ? l->property("fullText").toString() : QString();
    }
    int DayStart() const {
        struct tm lt;
        localtime_r(&rec.begin, &lt);
        lt.tm_hour = lt.tm_min = lt.tm_sec = 0;
        return (int)mktime(&lt);
    }

    void OpenAndPlay() {
        control = std::make_unique<PlayBackControl>(0);
        control->setDelegate(&screen);
        control->setDeviceMac(devId);
        control->setChannel(0);
        W()->resize(375, 300);
        W()->show();
        control->searchByTime(QDateTime::fromSecsSinceEpoch(rec.begin));
        PumpUntil([&] { return W()->Statues() == PlayBackWindow::Playing && Shown() >= (int)rec.begin + 1; }, 30000,
                  "the window playing the recording");
        // The loss is heard as it comes: a loss and the return after it may both pass between
        // two looks at the window (the device closing the media link first can end the session
        // before the test closes the command link).
        // The same for a stream that stops with the link up (the window hears 5523).
        if (PlaybackModel* m = W()->model()) {
            auto heard = [this] {
                if (losses++ == 0) {
                    lostAt = screen.times.size();
                    shownAtLoss = Shown();
                }
            };
            QObject::connect(m->answers(), &PlayerAdapter::linkLost, m, heard);
            QObject::connect(m->answers(), &PlayerAdapter::streamStopped, m, heard);
        } else {
            ADD_FAILURE() << "the window has no player";
        }
    }
    // The speed the window's decoder plays at (level +1: twice as fast), and the plan's.
    void ExpectSpeed(int level) {
        PlaybackModel* m = W()->model();
        ASSERT_TRUE(m);
        TeskResumePlan plan{};
        ASSERT_TRUE(m->plan(&plan));
        EXPECT_EQ(plan.speed, level) << "the plan's speed";
        const int decoder = TESK_GetIntAttr(m->player(), ETESK_PLAYER_ATTR_DECODER);
        float scale = 0;
        XBASIC::CallByHandle(decoder, -1, [&](XBASIC::CMSGObject* o) {
            auto* d = dynamic_cast<TESKSDK_LIB::CDecoder*>(o);
            if (d) scale = d->SpeedScale();
            return d ? 0 : -1;
        });
        EXPECT_FLOAT_EQ(scale, level == 1 ? 0.5f : 1.0f) << "the decoder plays at another speed";
    }
    // The device refuses (or serves again) a stream asked of it.
    void Refuse(bool on) {
        device->UpdateBehaviour([on](simdevice::Behaviour& b) { b.mediaStartRet = on ? kRefuseRet : 100; });
    }
    // The stream stops with the command link up, and the window hears of it (a paused one hears
    // nothing: it waits for no picture).
    void StopAlone(Stop stop, bool heard = true) {
        if (stop == Stop::MediaAlone) {
            device->CloseLinks(Kind::Media);
        } else {
            device->StallPlaybacks();
        }
        if (heard) AwaitLost();
    }

    // The device's requests of playback on the sessions after the first one, in order.
    std::vector<simdevice::ReceivedPacket> Later() {
        std::vector<simdevice::ReceivedPacket> out;
        const auto all = device->Received(1420);
        for (const auto& p : all)
            if (p.sessionId != all.front().sessionId) out.push_back(p);
        return out;
    }
    // The newest session's last "Start" and whether a "Pause" came after it.
    std::string LastStart(bool* heldAfter) {
        const auto all = device->Received(1420);
        std::string start;
        bool held = false;
        const uint32_t newest = all.empty() ? 0 : all.back().sessionId;
        for (const auto& p : all) {
            if (p.sessionId != newest) continue;
            const std::string action = Member(p.body, "Action");
            if (action == "Start") {
                start = Member(p.body, "StartTime");
                held = false;
            } else if (action == "Pause") {
                held = true;
            } else if (action == "Continue") {
                held = false;
            }
        }
        if (heldAfter) *heldAfter = held;
        return start;
    }

    // What each session was asked, for a look at a failure.
    std::string Asked() {
        std::string asked = "the device was asked:";
        for (const auto& p : device->Received(1420))
            asked += " [" + std::to_string(p.sessionId) + " " + Member(p.body, "Action") + " " +
                     Member(p.body, "StartTime") + "]";
        return asked;
    }
    // The actions of playback the newest session was asked, in order.
    std::vector<std::string> NewestActions() {
        const auto all = device->Received(1420);
        std::vector<std::string> out;
        for (const auto& p : all)
            if (p.sessionId == all.back().sessionId) out.push_back(Member(p.body, "Action"));
        if (all.empty()) ADD_FAILURE() << "no request of playback";
        return out;
    }
    // Both clocks pass ms at once, in steps with the work between (nothing is on its way to the
    // network: the state is reached), then, with the clocks held, the device has a moment to
    // read what that sent. Shows that nothing comes, never a wait for something that should.
    void PassQuietly(int ms) {
        for (int left = ms; left > 0; left -= 40) {
            XBASIC::RunFor(40);
            timers.advance(40);
            Work();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < end) {
            Work();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The state reached lasts: no request the lost session had made comes after it (a restart
    // that waited in the network layer for a busy channel went out on the new session after the
    // plan's pause and streamed under the paused window). The clocks pass the network's busy span.
    void ExpectNothingLate(size_t reached, bool paused) {
        PassQuietly(5000);
        SCOPED_TRACE(Asked());
        const auto actions = NewestActions();
        for (size_t i = reached; i < actions.size(); ++i) {
            EXPECT_NE(actions[i], "Start") << "a restart after the state was reached";
            EXPECT_NE(actions[i], "Stop") << "a stop after the state was reached";
            if (paused) EXPECT_NE(actions[i], "Continue") << "a resume under the paused window";
        }
    }

    // The window heard of the loss: what it showed then.
    void AwaitLost() {
        PumpUntil([&] { return losses > 0; }, 10000, "the loss heard by the window");
    }
    void CloseFirst(Stop order) {
        device->CloseLinks(order != Stop::CommandFirst ? Kind::Media : Kind::Command);
        if (order == Stop::CommandFirst) {
            AwaitLost();
        } else {
            // The media link is gone; the session, still logged in, has not noticed anything.
            const int open = device->GetCounters().openConnections;
            PumpUntil([&] { return device->GetCounters().openConnections <= 1 || open <= 1; }, 10000,
                      "the media links closed");
        }
    }
    void CloseSecond(Stop order) {
        device->CloseLinks(order != Stop::CommandFirst ? Kind::Command : Kind::Media);
        AwaitLost();
    }

    void Act(Action a) {
        // Reports of before the action are all in: any later one is of after it.
        Work();
        actedAt = screen.times.size();
        switch (a) {
        case Action::None: break;
        case Action::Seek:
            control->seekToTime(target - DayStart());
            break;
        case Action::Pause: control->didselectPlayViewEvent(); break;
        case Action::Speed: control->toolbarChangeSpeed(4); break;
        case Action::SeekThenPause:
            control->seekToTime(target - DayStart());
            Work();
            control->didselectPlayViewEvent();
            break;
        case Action::Tap:
            // A pause and, once it is answered, a resume: the plan plays on as it was.
            control->didselectPlayViewEvent();
            PumpUntil([&] { return W()->model() && W()->model()->status() == MediaPlayerModel::StatusPaused; }, 10000,
                      "the first tap's pause", false);
            control->didselectPlayViewEvent();
            break;
        }
        Work();
    }
    // Before the drop and after the return: the action has had its effect.
    void AwaitActed(Action a) {
        switch (a) {
        case Action::None:
        case Action::Tap:
        case Action::Speed: {
            const int from = Shown();
            PumpUntil([&] { return Shown() > from; }, 10000, "the playback going on");
            break;
        }
        case Action::Seek:
            PumpUntil([&] { return Shown() >= target; }, 20000, "the sought second shown");
            break;
        case Action::Pause:
            PumpUntil([&] { return W()->Statues() == PlayBackWindow::Paused; }, 10000, "the pause answered");
            break;
        case Action::SeekThenPause:
            // Paused at once; the device restarted at the second sought and holds it.
            PumpUntil(
                [&] {
                    bool held = false;
                    return W()->Statues() == PlayBackWindow::Paused && LastStart(&held) == TimeText(target) && held;
                },
                10000, "the pause answered and the seek's stream held");
            break;
        }
    }

    QTemporaryDir home;
    ManualTimerHost timers;
    XBASIC::XManualClock clock{RealWallMs()};
    std::unique_ptr<simdevice::SimDevice> device;
    simdevice::Recording rec;
    QString devId;
    Screen screen;
    std::unique_ptr<PlayBackControl> control;
    std::chrono::steady_clock::time_point last;
    int target = 0;
    size_t actedAt = 0;
    size_t lostAt = 0;
    int shownAtLoss = 0;
    int losses = 0;
};

TEST_P(PlaybackResumeTable, GoesOnAsThePlanSays) {
    const auto [action, moment, stop] = GetParam();
    OpenAndPlay();
    if (HasFatalFailure()) return;
    target = Shown() + 90;
    const bool both = stop == Stop::MediaFirst || stop == Stop::CommandFirst;
    const bool sought = action == Action::Seek || action == Action::SeekThenPause;
    // A window stopped by a refusal is started again by the user's tap, which plays it.
    const bool paused = (action == Action::Pause || action == Action::SeekThenPause) && stop != Stop::Refused;
    // Paused before its stream stalled with the command link up: nothing is missing while it is
    // paused; the stream is found gone, and asked again, once the tap resumes it. A media link that
    // closes is said at once, paused or not, and the stream asked again (it comes back paused).
    const bool askedOnResume = !both && paused && moment == Moment::Before && stop == Stop::Stall;

    if (stop == Stop::End) {
        // Played to its end, then the links drop: the window keeps saying the recording ended
        // (never that the device is lost), and the session, whose player will ask nothing more,
        // does not log in again. What the user then does plays it again.
        const int nearEnd = (int)rec.end - 4;
        control->seekToTime(nearEnd - DayStart());
        PumpUntil([&] { return W()->Statues() == PlayBackWindow::Stopped && W()->playStateKey() == PlayBackWindow::kStateEnded; },
                  30000, "the recording played to its end");
        if (HasFatalFailure()) return;
        // The device goes away for good (it closes every new connection at once): after its
        // first try the session stops trying, as nothing waits for the device any more.
        device->UpdateBehaviour([](simdevice::Behaviour& b) { b.sleeping = true; });
        device->CloseLinks(Kind::Media);
        device->CloseLinks(Kind::Command);
        PumpUntil([&] { return device->GetCounters().openConnections == 0; }, 10000, "the links closed");
        PassQuietly(8000);
        const int tries = device->GetCounters().connections;
        PassQuietly(20000);
        EXPECT_EQ(device->GetCounters().connections, tries) << "the session kept logging in for an ended playback";
        EXPECT_EQ(losses, 0) << "the loss said after the end";
        EXPECT_EQ(W()->playStateKey().toStdString(), PlayBackWindow::kStateEnded);
        EXPECT_EQ(Words(), GUI::GUI_TS(PlayBackWindow::kStateEnded));
        device->UpdateBehaviour([](simdevice::Behaviour& b) { b.sleeping = false; });
        if (action == Action::None) return;
        if (action == Action::Seek) {
            control->seekToTime(target - DayStart());
            PumpUntil([&] { return W()->Statues() == PlayBackWindow::Playing && Shown() > target; }, 30000,
                      "playing from the second sought");
            EXPECT_GE(LastStart(nullptr), TimeText(target));
        } else {
            // The tap starts the day again from its first recording (the ended plan's second is
            // its begin), at the speed the plan had.
            const size_t before = screen.times.size();
            control->didselectPlayViewEvent();
            PumpUntil([&] { return W()->Statues() == PlayBackWindow::Playing && screen.times.size() > before + 1; }, 30000,
                      "playing again after the tap");
            for (size_t i = before; i < screen.times.size(); ++i) EXPECT_LT(screen.times[i], nearEnd) << "not from the begin";
        }
        EXPECT_EQ(Words(), QString());
        ExpectSpeed(0);
        return;
    }

    switch (moment) {
    case Moment::Before:
        Act(action);
        AwaitActed(action);
        if (both) {
            CloseFirst(stop);
            CloseSecond(stop);
        } else {
            StopAlone(stop, !askedOnResume);
            if (askedOnResume) {
                PassQuietly(6000);
                EXPECT_EQ(losses, 0) << "a paused window said its stream was missing";
            }
        }
        break;
    case Moment::Between:
        CloseFirst(stop);
        Act(action);
        // What a session still logged in is asked reaches the device before its command link goes.
        if (stop == Stop::MediaFirst && sought)
            PumpUntil(
                [&] {
                    for (const auto& p : device->Received(1420))
                        if (Member(p.body, "StartTime") == TimeText(target)) return true;
                    return false;
                },
                10000, "the seek sent on the command link");
        CloseSecond(stop);
        break;
    case Moment::Relogin: {
        // The device answers the next login late: the action falls while it is on its way.
        device->UpdateBehaviour([](simdevice::Behaviour& b) {
            b.replyDelayMs = 1500;
            b.delayOnlyMsgId = 1000;
        });
        const auto logins = device->Received(1000).size();
        CloseFirst(stop);
        CloseSecond(stop);
        PumpUntil([&] { return device->Received(1000).size() > logins; }, 10000, "the re-login asked");
        EXPECT_TRUE(W()->linkLost());
        Act(action);
        device->UpdateBehaviour([](simdevice::Behaviour& b) { b.replyDelayMs = 0; });
        break;
    }
    case Moment::During:
        // The stream stays away while the user acts: the device refuses it for a while (after a
        // drop: until the user's tap, which the refusal asks for).
        Refuse(true);
        if (stop == Stop::Refused) {
            CloseFirst(Stop::MediaFirst);
            CloseSecond(Stop::MediaFirst);
        } else {
            StopAlone(stop);
        }
        // (A refusal may have come by now: the window waits stopped.)
        if (stop != Stop::Refused) EXPECT_TRUE(W()->linkLost());
        Act(action);
        if (stop != Stop::Refused) Refuse(false);
        break;
    case Moment::After:
        if (both) {
            CloseFirst(stop);
            CloseSecond(stop);
        } else {
            StopAlone(stop);
        }
        PumpUntil([&] { return !W()->linkLost(); }, 20000, "the link back");
        PumpUntil([&] { return W()->Statues() == PlayBackWindow::Playing; }, 20000, "pictures again");
        Act(action);
        AwaitActed(action);
        break;
    }
    if (HasFatalFailure()) return;
    if (stop == Stop::Refused) {
        // Refused at the re-login: the window says so in the device's words and waits; the tap
        // starts a player that goes on from the plan.
        const QString refusal = ResultWords::of(-400009);
        PumpUntil([&] { return W()->Statues() == PlayBackWindow::Stopped && Words() == refusal; }, 30000,
                  "the refusal said");
        EXPECT_FALSE(W()->linkLost());
        Refuse(false);
        control->didselectPlayViewEvent();
    }
    PumpUntil([&] { return !W()->linkLost(); }, 30000, "the link back");
    // The state the plan says: paused (the window says so, the device holds), or playing on.
    if (paused)
        PumpUntil(
            [&] {
                bool held = false;
                LastStart(&held);
                return W()->Statues() == PlayBackWindow::Paused && held;
            },
            20000, "the paused window and the held device");
    else
        PumpUntil([&] { return W()->Statues() == PlayBackWindow::Playing && Shown() > shownAtLoss; }, 20000,
                  "pictures again");
    EXPECT_FALSE(ProgressHUD::instance().isShown() &&
                 (ProgressHUD::instance().text().contains(GUI::GUI_TS(PlayBackWindow::kStateDisconnected)) ||
                  ProgressHUD::instance().text().contains(GUI::GUI_TS(PlayBackWindow::kStateStreamStopped)) ||
                  ProgressHUD::instance().text().contains(GUI::GUI_TS("Play_State_Media_Link_Closed"))))
        << "the loss's toast outlived it";
    ExpectSpeed(action == Action::Speed ? 1 : 0);
    if (paused) ExpectNothingLate(NewestActions().size(), true);
    bool held = false;
    const std::string start = LastStart(&held);
    SCOPED_TRACE(Asked());
    // The device was last asked from the second sought, or from the one the picture had reached
    // when the stream went (or later, where the picture had gone on); never from before it.
    const int from = sought ? target : shownAtLoss;
    SCOPED_TRACE("asked from " + start + ", lost at " + TimeText(shownAtLoss) + ", shown " + TimeText(Shown()));
    if (!askedOnResume) {
        EXPECT_GE(start, TimeText(from)) << "asked from before the second it had reached";
        EXPECT_LE(start, TimeText(std::max(from, Shown()))) << "asked from beyond what was shown";
    }
    if (sought) {
        // The ruler never went back from the second sought.
        for (size_t i = actedAt; i < screen.times.size(); ++i)
            EXPECT_GE(screen.times[i], target) << "the window was told " << TimeText(screen.times[i]) << " after the seek";
    } else {
        for (size_t i = lostAt; i < screen.times.size(); ++i)
            EXPECT_GE(screen.times[i], shownAtLoss) << "the window was told " << TimeText(screen.times[i]) << " after the loss";
    }
    if (paused) {
        // Stands where it paused: asked from there when it paused before the return.
        if (moment != Moment::After && !askedOnResume) EXPECT_EQ(start, TimeText(std::max(from, Shown())));
        EXPECT_TRUE(held) << "the device streams while the window is paused";
        EXPECT_EQ(W()->Statues(), PlayBackWindow::Paused);
        EXPECT_EQ(W()->playStateKey().toStdString(), PlayBackWindow::kStatePaused);
        EXPECT_EQ(Words(), GUI::GUI_TS(PlayBackWindow::kStatePaused));
        // A tap resumes it from there.
        const int stands = std::max(from, Shown());
        const size_t before = screen.times.size();
        control->didselectPlayViewEvent();
        PumpUntil([&] { return Shown() > stands; }, 20000, "the playback going on after the tap");
        if (askedOnResume) {
            // The resumed stream is found gone (once what the decoder held is played) and asked
            // again from where the picture had come; it plays on from there.
            PumpUntil([&] { return losses > 0; }, 20000, "the stream's stop said once it was missed");
            const int missed = shownAtLoss;
            PumpUntil([&] { return !W()->linkLost() && W()->Statues() == PlayBackWindow::Playing && Shown() > missed; },
                      20000, "pictures again after the stream was asked again");
            EXPECT_GE(LastStart(nullptr), TimeText(stands));
            EXPECT_LE(LastStart(nullptr), TimeText(std::max(stands, missed)));
        }
        for (size_t i = before; i < screen.times.size(); ++i) EXPECT_GE(screen.times[i], stands);
        EXPECT_EQ(W()->Statues(), PlayBackWindow::Playing);
        EXPECT_EQ(Words(), QString());
    } else {
        EXPECT_EQ(W()->Statues(), PlayBackWindow::Playing);
        EXPECT_EQ(W()->playStateKey(), QString());
        EXPECT_EQ(Words(), QString());
        ExpectNothingLate(NewestActions().size(), false);
    }
}

std::string CellName(const ::testing::TestParamInfo<std::tuple<Action, Moment, Stop>>& info) {
    return std::string(kActions[(int)std::get<0>(info.param)]) + kMoments[(int)std::get<1>(info.param)] +
           kStops[(int)std::get<2>(info.param)];
}

const auto kAllActions = ::testing::Values(Action::None, Action::Seek, Action::Pause, Action::Speed,
                                           Action::SeekThenPause, Action::Tap);

// Both links drop, either first: the user acts before, between the two closings, during the
// re-login, after the return.
INSTANTIATE_TEST_SUITE_P(BothLinks, PlaybackResumeTable,
                         ::testing::Combine(kAllActions,
                                            ::testing::Values(Moment::Before, Moment::Between, Moment::Relogin,
                                                              Moment::After),
                                            ::testing::Values(Stop::MediaFirst, Stop::CommandFirst)),
                         CellName);
// The stream stops with the command link up (the media link closed alone, or a stream that
// hangs): the user acts before, while the device will not serve it again, after its return.
INSTANTIATE_TEST_SUITE_P(CommandLinkUp, PlaybackResumeTable,
                         ::testing::Combine(kAllActions, ::testing::Values(Moment::Before, Moment::During, Moment::After),
                                            ::testing::Values(Stop::MediaAlone, Stop::Stall)),
                         CellName);
// The device refuses the stream after a drop: the user acts while it is away.
INSTANTIATE_TEST_SUITE_P(Refused, PlaybackResumeTable,
                         ::testing::Combine(kAllActions, ::testing::Values(Moment::During), ::testing::Values(Stop::Refused)),
                         CellName);
// Played to its end, then the links drop: nothing, a seek or a tap afterwards.
INSTANTIATE_TEST_SUITE_P(PlayedOut, PlaybackResumeTable,
                         ::testing::Combine(::testing::Values(Action::None, Action::Seek, Action::Tap),
                                            ::testing::Values(Moment::After), ::testing::Values(Stop::End)),
                         CellName);

} // namespace
