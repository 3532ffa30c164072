// One table: a stream whose device keeps the command link up while the stream goes away, by kind
// (its media link closes alone; it stalls with the link open; its media link closes and the
// device answers no claim of a new one) crossed with every place that plays one (the live window,
// the live-video program, the playback window, the remote playback screen, the live screen's
// four windows, each one's stream going alone while the others play on, and the live window of a
// fisheye camera, back in its fisheye view) and the moment it
// happens (before the first picture, after it, during a seek, during a pause). Each cell runs on
// the real SDK against the simulated device in real time and asserts what the user sees: words
// that name what went (the video link, or no pictures; never "the device disconnected"), the
// stream asked of the device again without the user doing anything, and the picture back (a
// paused one back paused, playing once resumed), or, when the device never serves it again, the
// words kept and the live-video program ending not 0 with words of its own.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QMessageBox>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include "BaseplayViewController.h"
#include "DisplayView.h"
#include "DisplayViewController.h"
#include "LiveWindowList.h"
#include "PlayWindowFisheye.h"
#include "VRGLViewController.h"
#include "SmallViews.h"
#include "LiveView.h"
#include "RemoteDisplayView.h"
#include "RemoteViewController.h"
#include "XsDeadline.h"
#include "netsdk/CNetServer.h"
#include "playback/PlayBackControl.h"
#include "playback/PlaybackModel.h"
#include "playback/SearchModel.h"
#include "shell/AppPaths.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/MediaPlayerModel.h"
#include "shell/PlayWindowCommon.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "testing/LiveDevice.h"

namespace {

using testing_e2e::LiveDevice;
using Away = PlayWindowCommon::StreamAway;

enum class Place { LiveWindow, LiveProgram, PlaybackWindow, RemotePlayback, LiveScreen, FisheyeWindow };
enum class Moment { BeforePicture, AfterPicture, DuringSeek, DuringPause };
enum class Kind { LinkClosed, Stalled, ClosedAndDown };

const char* const kPlaces[] = {"LiveWindow",     "LiveProgram", "PlaybackWindow",
                               "RemotePlayback", "LiveScreen",  "FisheyeWindow"};
const char* const kMoments[] = {"BeforePicture", "AfterPicture", "DuringSeek", "DuringPause"};
const char* const kKinds[] = {"LinkClosed", "Stalled", "ClosedAndDown"};

struct Cell {
    Place place;
    Moment moment;
    Kind kind;
};

// The cells that exist: live video has no seek, the program no pause; a stall is silence where
// pictures flowed; a device that stays away is the live places' (the program's status).
std::vector<Cell> Cells() {
    std::vector<Cell> cells;
    for (Place p : {Place::LiveWindow, Place::LiveProgram, Place::PlaybackWindow, Place::RemotePlayback,
                    Place::LiveScreen, Place::FisheyeWindow})
        for (Moment m : {Moment::BeforePicture, Moment::AfterPicture, Moment::DuringSeek, Moment::DuringPause})
            for (Kind k : {Kind::LinkClosed, Kind::Stalled, Kind::ClosedAndDown}) {
                const bool live = p == Place::LiveWindow || p == Place::LiveProgram || p == Place::LiveScreen ||
                                  p == Place::FisheyeWindow;
                if (m == Moment::DuringSeek && live) continue;
                if (m == Moment::DuringPause && p == Place::LiveProgram) continue;
                if (k == Kind::Stalled && m != Moment::AfterPicture) continue;
                if (k == Kind::ClosedAndDown && (m != Moment::AfterPicture || !live)) continue;
                cells.push_back({p, m, k});
            }
    return cells;
}

std::string Name(const ::testing::TestParamInfo<Cell>& i) {
    return std::string(kPlaces[(int)i.param.place]) + "_" + kMoments[(int)i.param.moment] + "_" + kKinds[(int)i.param.kind];
}

QString Words(Away why) { return GUI::GUI_TS(PlayWindowCommon::StreamAwayKey(why)); }

class StreamAwayTable : public ::testing::TestWithParam<Cell> {
protected:
    void TearDown() override {
        if (control) {
            control->basePlay()->stopPlay();
            control.reset();
        }
        win.reset();
        remote.reset();
        screen.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
        MediaPlayerModel::resetCacheForTests();
        live.Stop();
        ProgressHUD::instance().dismiss();
        if (home) {
            AppPaths::setBase(QString());
            SettingsStore::resetStandard();
        }
    }

    const Cell& C() const { return GetParam(); }
    simdevice::SimDevice& Dev() { return *live.device; }
    int Claims() { return Dev().GetCounters().claims; }
    int Starts() { return Dev().GetCounters().mediaStarts; }
    void Behave(const std::function<void(simdevice::Behaviour&)>& b) { Dev().UpdateBehaviour(b); }
    bool Pump(const std::function<bool()>& done, int ms, const char* what) {
        return LiveDevice::PumpUntil(
            [&] {
                Look();
                return done();
            },
            ms, what);
    }

    // ---- the places, each as the user sees it ----

    void Open() {
        const Place p = C().place;
        if (p == Place::LiveWindow || p == Place::FisheyeWindow) {
            win = std::make_unique<BaseplayViewController>();
            win->resize(375, 300);
            win->setDeviceMac(QString::fromStdString(live.devId));
            win->setChannel(0);
            win->setStream(1);
            win->show();
            win->playStart();
        } else if (p == Place::PlaybackWindow) {
            control = std::make_unique<PlayBackControl>(0);
            control->setDeviceMac(QString::fromStdString(live.devId));
            control->setChannel(0);
            control->basePlay()->resize(375, 300);
            control->basePlay()->show();
            control->searchByTime(QDateTime::fromSecsSinceEpoch(Dev().Recordings()[0].begin));
        } else {
            remote = std::make_unique<RemoteViewController>();
            remote->setPlayModel(0);
            remote->setDevID(QString::fromStdString(live.devId));
            remote->setChannelNum(0);
            remote->setTotalCNum(1);
            remote->resize(375, 667);
            remote->show();
            remote->loadViewIfNeeded();
        }
    }
    bool Playing() {
        switch (C().place) {
        case Place::LiveWindow: return WindowPlaying(*win);
        case Place::FisheyeWindow:
            // In its fisheye view, fed pictures newer than the words (not the ones before).
            return WindowPlaying(*win) && win->isFeyeYuv() && win->softV() && win->softV()->isVisible() &&
                   win->fisheye()->picturesShown() > fisheyeShownAtAway;
        case Place::PlaybackWindow: return control->basePlay()->Statues() == PlayBackWindow::Playing;
        case Place::RemotePlayback:
            return remote->handle() != 0 && !RemoteView()->placeholderShown() && !RemoteView()->spinning() &&
                   RemoteView()->words().isEmpty();
        default: return false;
        }
    }
    bool Paused() {
        switch (C().place) {
        case Place::LiveWindow:
        case Place::FisheyeWindow: return win->Statues() == BaseplayViewController::Paused;
        case Place::PlaybackWindow: return control->basePlay()->Statues() == PlayBackWindow::Paused;
        case Place::RemotePlayback: return RemoteView()->placeholderShown() && !RemoteView()->spinning();
        default: return false;
        }
    }
    void Pause(bool on) {
        switch (C().place) {
        case Place::LiveWindow:
        case Place::FisheyeWindow: win->pauseAndResumePlay(on ? 1 : 0); break;
        case Place::PlaybackWindow: control->basePlay()->pauseAndResumePlay(on ? 1 : 0); break;
        case Place::RemotePlayback: remote->btnPauseClicked(); break;
        default: break;
        }
    }
    void Seek() {
        // A minute further into the first recording.
        const QDateTime begin = QDateTime::fromSecsSinceEpoch(Dev().Recordings()[0].begin);
        const int second = begin.time().msecsSinceStartOfDay() / 1000 + 60;
        if (C().place == Place::PlaybackWindow) control->seekToTime(second);
        else emit remote->ruler()->seekRequested(second);
    }
    RemoteDisplayView* RemoteView() { return remote->pictureArea()->disPlayView(); }
    // The day's search has a short time-out of its own (2 s): on a starved machine it may fail
    // before the playback starts. The user would search again; so does the test (a search that
    // failed says so, and nothing plays), at most once every few seconds.
    void SearchAgainIfItFailed() {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastSearch < std::chrono::seconds(3)) return;
        if (C().place == Place::PlaybackWindow && control && control->playHandle() == 0 &&
            control->searchModel()->searchMode() == SearchModel::Idle) {
            lastSearch = now;
            control->searchByTime(QDateTime::fromSecsSinceEpoch(Dev().Recordings()[0].begin));
        } else if (C().place == Place::RemotePlayback && remote && remote->pictureArea() && remote->handle() == 0 &&
                   !RemoteView()->words().isEmpty() && !ProgressHUD::instance().isShown()) {
            lastSearch = now;
            remote->getDataByTime();
        }
    }
    // What the place said over its picture is counted by the place (words said and gone within
    // one late turn of the GUI thread are never seen by looking): nothing to look at here.
    void Look() { SearchAgainIfItFailed(); }
    bool Said(Away why) {
        const char* key = PlayWindowCommon::StreamAwayKey(why);
        switch (C().place) {
        case Place::LiveWindow:
        case Place::FisheyeWindow: return win->words().timesSaid(QLatin1String(key)) > 0;
        case Place::PlaybackWindow: return control->basePlay()->words().timesSaid(QLatin1String(key)) > 0;
        case Place::RemotePlayback: return RemoteView()->timesSaid(Words(why)) > 0;
        default: return false;
        }
    }
    QString Showing() {
        switch (C().place) {
        case Place::LiveWindow:
        case Place::FisheyeWindow: return win->playStateKey();
        case Place::PlaybackWindow: return control->basePlay()->playStateKey();
        case Place::RemotePlayback: return RemoteView()->words();
        default: return QString();
        }
    }

    // What a window shows, for a failure's message: its words, state and clock.
    static std::string WindowLooks(const BaseplayViewController& w) {
        return "showing: \"" + w.playStateKey().toStdString() + "\", state " + std::to_string(w.Statues()) +
               ", clock \"" + w.deviceTime().toStdString() + "\"";
    }
    std::string Looks() {
        return win ? WindowLooks(*win) : "showing: \"" + Showing().toStdString() + "\"";
    }
    static bool WindowPlaying(const BaseplayViewController& w) {
        return w.Statues() == BaseplayViewController::Playing && !w.deviceTime().isEmpty();
    }
    static int TimesSaid(const BaseplayViewController& w, Away why) {
        return w.words().timesSaid(QLatin1String(PlayWindowCommon::StreamAwayKey(why)));
    }

    void RunWindowCell();
    void RunProgramCell();
    void RunScreenCell();

    LiveDevice live;
    std::unique_ptr<BaseplayViewController> win;
    std::unique_ptr<PlayBackControl> control;
    std::unique_ptr<RemoteViewController> remote;
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<DisplayViewController> screen;
    uint64_t fisheyeShownAtAway = 0;
    std::chrono::steady_clock::time_point lastSearch{};
};

void StreamAwayTable::RunWindowCell() {
    const Cell c = C();
    live.recordingSeconds = 600;  // longer than any cell plays
    const bool fisheye = c.place == Place::FisheyeWindow;
    ASSERT_TRUE(live.Start([&](simdevice::Behaviour& b) {
        b.playbackSpeed = 1;
        if (fisheye) b.fisheyeLens = 1;
    }));
    if (c.moment == Moment::BeforePicture) Behave([](simdevice::Behaviour& b) { b.mediaHeld = true; });
    Open();

    // The moment.
    const Away expected = c.kind == Kind::Stalled ? Away::NoPictures : Away::MediaLinkClosed;
    bool paused = false;
    if (c.moment == Moment::BeforePicture) {
        ASSERT_TRUE(Pump([&] { return Starts() >= 1; }, 30000, "the stream started (held before its first frame)"));
        LiveDevice::PumpFor(300);
        EXPECT_FALSE(Playing()) << "a picture came though the stream was held";
    } else {
        ASSERT_TRUE(Pump([&] { return Playing(); }, 30000, "the first pictures"));
    }
    if (c.moment == Moment::DuringPause) {
        Pause(true);
        ASSERT_TRUE(Pump([&] { return Paused(); }, 15000, "the pause taken"));
        paused = true;
    }
    if (c.kind == Kind::ClosedAndDown) Behave([](simdevice::Behaviour& b) { b.answerClaims = false; });
    if (c.moment == Moment::DuringSeek) {
        // The link that closes is the seek's new stream's, before its first frame (the old
        // stream's link is closed by the seek itself).
        Behave([](simdevice::Behaviour& b) { b.mediaHeld = true; });
        const int starts = Starts();
        Seek();
        ASSERT_TRUE(Pump([&] { return Starts() > starts; }, 30000, "the seek's stream started"));
    }
    const int claims = Claims();
    if (c.kind == Kind::Stalled) {
        Behave([](simdevice::Behaviour& b) { b.mediaHeld = true; });
    } else {
        Dev().CloseLinks(simdevice::SimDevice::LinkKind::Media);
        if (c.moment == Moment::BeforePicture || c.moment == Moment::DuringSeek)
            Behave([](simdevice::Behaviour& b) { b.mediaHeld = false; });
    }

    // Said at once (a stall: after the decoder's silence), in words of what went.
    ASSERT_TRUE(Pump([&] { return Said(expected); }, 30000, "the words of what went"))
        << "showing: " << Showing().toStdString();
    if (c.place == Place::FisheyeWindow) fisheyeShownAtAway = win->fisheye()->picturesShown();
    if (paused) EXPECT_TRUE(Paused()) << "a paused place stays paused while its stream is away";
    // Asked again by itself (a stall once the device sends again).
    if (c.kind == Kind::Stalled) Behave([](simdevice::Behaviour& b) { b.mediaHeld = false; });
    ASSERT_TRUE(Pump([&] { return Claims() > claims; }, 30000, "the stream asked of the device again"));

    if (c.kind == Kind::ClosedAndDown) {
        // The device never serves it: the words stay, the place waits (not stopped, not lost).
        LiveDevice::PumpFor(2000);
        EXPECT_EQ(Showing(), QLatin1String(PlayWindowCommon::StreamAwayKey(expected)));
        EXPECT_NE(win->Statues(), BaseplayViewController::Stopped);
    } else if (paused) {
        // Back paused: it says so, and plays once resumed.
        ASSERT_TRUE(Pump([&] { return Paused() && Showing() != Words(expected) &&
                                      Showing() != QLatin1String(PlayWindowCommon::StreamAwayKey(expected)); },
                         30000, "the stream back, paused"));
        Pause(false);
        ASSERT_TRUE(Pump([&] { return Playing(); }, 30000, "pictures once resumed")) << Looks();
    } else {
        ASSERT_TRUE(Pump([&] { return Playing(); }, 30000, "pictures again")) << Looks();
    }
    // Never that the device disconnected: its link stayed.
    EXPECT_FALSE(Said(Away::DeviceLost));
    if (c.place == Place::PlaybackWindow && c.moment == Moment::DuringSeek && c.kind != Kind::ClosedAndDown) {
        // Back where the seek asked for.
        TeskResumePlan plan{};
        ASSERT_TRUE(control->basePlay()->model()->plan(&plan));
        EXPECT_GE(plan.second, (int)Dev().Recordings()[0].begin + 60);
    }
}

void StreamAwayTable::RunProgramCell() {
    const Cell c = C();
    simdevice::Options o;
    o.password = "pw";
    o.rsaBits = 1024;
    simdevice::SimDevice dev(o);
    ASSERT_EQ(dev.Start(), 0);
    MNetSDK::SP2PServerSettings p2p;
    p2p.natEnabled = false;
    MNetSDK::SetP2PServerSettings(p2p);
    simdevice::Behaviour b;
    // After the first picture: a while into the stream (the first live link only); before it: as
    // the stream starts.
    b.closeLiveMediaAfterMs = c.moment == Moment::BeforePicture ? 0 : 1500;
    if (c.kind == Kind::Stalled) b.closeLiveMediaAfterMs = -1;
    // The media side down for longer than the program waits.
    if (c.kind == Kind::ClosedAndDown) b.mediaDownMs = 3600 * 1000;
    dev.SetBehaviour(b);
    // A stall: the device holds its frames for longer than the decoder's silence, then sends.
    std::thread staller;
    std::atomic<bool> done{false};
    if (c.kind == Kind::Stalled)
        staller = std::thread([&] {
            if (!dev.WaitFor([](const simdevice::Counters& k) { return k.liveFramesSent > 25; },
                             std::chrono::milliseconds(xs::DeadlineMs(30000))))
                return;
            const int starts = dev.GetCounters().mediaStarts;
            dev.UpdateBehaviour([](simdevice::Behaviour& x) { x.mediaHeld = true; });
            // Held until the program noticed the silence and asked for the stream again.
            dev.WaitFor([&](const simdevice::Counters& k) { return k.mediaStarts > starts || done; },
                        std::chrono::milliseconds(xs::DeadlineMs(30000)));
            dev.UpdateBehaviour([](simdevice::Behaviour& x) { x.mediaHeld = false; });
        });

    LiveViewOptions opt;
    opt.device.host = "127.0.0.1";
    opt.device.port = dev.Port();
    opt.device.password = "pw";
    opt.device.answerWaitSec = std::max(10, (int)(xs::DeadlineMs(3000) / 1000));
    opt.headless = true;
    // A stall is heard after 4 s of silence: the run lasts past it.
    opt.seconds = c.kind == Kind::Stalled ? 14 : 6;
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const int result = RunLiveView(opt, out);
    done = true;
    if (staller.joinable()) staller.join();
    std::string text;
    std::rewind(out);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
    std::fclose(out);
    dev.Stop();
    SCOPED_TRACE(text);

    const char* words = c.kind == Kind::Stalled ? "no pictures from the device" : "the video link closed";
    EXPECT_NE(text.find(words), std::string::npos);
    EXPECT_EQ(text.find("the link to the device was lost"), std::string::npos);
    EXPECT_GE(dev.GetCounters().claims, 2) << "the stream was not asked again";
    if (c.kind == Kind::ClosedAndDown) {
        EXPECT_NE(result, 0) << "ended 0 with no picture";
        EXPECT_NE(text.find("the picture did not come back"), std::string::npos);
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_NE(text.find("pictures again"), std::string::npos);
    }
}

// The live screen's first page: four windows, one channel each. Each window's stream goes alone in
// turn (one of them where the device never serves it again; before the first picture, the one
// whose link closes while all four wait): that window says what went, is asked again and comes
// back (paused if it was), the others play on and say nothing.
void StreamAwayTable::RunScreenCell() {
    const Cell c = C();
    home = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(home->isValid());
    AppPaths::setBase(home->path());
    SettingsStore::resetStandard();
    live.channels = 4;
    ASSERT_TRUE(live.Start());
    if (c.moment == Moment::BeforePicture) Behave([](simdevice::Behaviour& b) { b.mediaHeld = true; });
    PlayItemList items;
    for (int ch = 0; ch < 4; ch++) items.append(std::make_shared<PlayItem>(QString::fromStdString(live.devId), ch));
    DevPlayInfo::getInstance()->setPlayMode(0);
    DevPlayInfo::getInstance()->setPlayArray(items);
    screen = std::make_unique<DisplayViewController>();
    screen->resize(375, 667);
    screen->loadViewIfNeeded();
    screen->show();
    auto W = [&](int i) -> BaseplayViewController& { return *screen->windowList()->windows()[size_t(i)]; };
    auto allPlay = [&] {
        for (int i = 0; i < 4; i++)
            if (!WindowPlaying(W(i))) return false;
        return true;
    };
    const Away expected = c.kind == Kind::Stalled ? Away::NoPictures : Away::MediaLinkClosed;
    const char* key = PlayWindowCommon::StreamAwayKey(expected);

    if (c.moment == Moment::BeforePicture) {
        ASSERT_TRUE(Pump([&] { return Starts() >= 4; }, 30000, "the four streams started (held)"));
        LiveDevice::PumpFor(300);
        for (int i = 0; i < 4; i++) EXPECT_FALSE(WindowPlaying(W(i))) << "window " << i << " played though held";
    } else {
        ASSERT_TRUE(Pump(allPlay, 30000, "the four windows' first pictures"));
    }

    // The windows whose stream goes, one at a time.
    std::vector<int> order = {0, 1, 2, 3};
    if (c.moment == Moment::BeforePicture) order = {2};
    if (c.kind == Kind::ClosedAndDown) order = {1};
    for (int k : order) {
        SCOPED_TRACE("window " + std::to_string(k));
        int saidBefore[4];
        for (int i = 0; i < 4; i++)
            saidBefore[i] = TimesSaid(W(i), Away::MediaLinkClosed) + TimesSaid(W(i), Away::NoPictures) +
                            TimesSaid(W(i), Away::DeviceLost);
        if (c.moment == Moment::DuringPause) {
            W(k).pauseAndResumePlay(1);
            ASSERT_TRUE(Pump([&] { return W(k).Statues() == BaseplayViewController::Paused; }, 15000, "the pause taken"));
        }
        if (c.kind == Kind::ClosedAndDown) Behave([](simdevice::Behaviour& b) { b.answerClaims = false; });
        const int claims = Claims();
        if (c.kind == Kind::Stalled) {
            Behave([k](simdevice::Behaviour& b) {
                b.mediaHeld = true;
                b.mediaHeldChannel = k;
            });
        } else {
            Dev().CloseLinks(simdevice::SimDevice::LinkKind::Media, k);
            if (c.moment == Moment::BeforePicture) Behave([](simdevice::Behaviour& b) { b.mediaHeld = false; });
        }
        // While it is away, the others go on: none leaves playing (before the first picture:
        // none is stopped).
        bool othersLeft = false;
        auto watchOthers = [&] {
            for (int i = 0; i < 4; i++)
                if (i != k && c.moment != Moment::BeforePicture && !WindowPlaying(W(i))) othersLeft = true;
        };
        ASSERT_TRUE(Pump([&] { watchOthers(); return W(k).words().timesSaid(QLatin1String(key)) > 0; }, 30000,
                         "the words of what went"))
            << "showing: " << W(k).playStateKey().toStdString();
        if (c.moment == Moment::DuringPause)
            EXPECT_EQ(W(k).Statues(), BaseplayViewController::Paused) << "a paused window stays paused while away";
        if (c.kind == Kind::Stalled)
            Behave([](simdevice::Behaviour& b) {
                b.mediaHeld = false;
                b.mediaHeldChannel = -1;
            });
        ASSERT_TRUE(Pump([&] { watchOthers(); return Claims() > claims; }, 30000, "the stream asked of the device again"));
        if (c.kind == Kind::ClosedAndDown) {
            LiveDevice::PumpFor(2000);
            EXPECT_EQ(W(k).playStateKey(), QLatin1String(key));
            EXPECT_NE(W(k).Statues(), BaseplayViewController::Stopped);
            watchOthers();
        } else {
            if (c.moment == Moment::DuringPause) {
                ASSERT_TRUE(Pump([&] { watchOthers(); return W(k).Statues() == BaseplayViewController::Paused &&
                                                              W(k).playStateKey() != QLatin1String(key); },
                                 30000, "the stream back, paused"));
                W(k).pauseAndResumePlay(0);
            }
            ASSERT_TRUE(Pump([&] { watchOthers(); return c.moment == Moment::BeforePicture ? allPlay() : WindowPlaying(W(k)); },
                             30000, "pictures again"))
                << WindowLooks(W(k));
        }
        EXPECT_FALSE(othersLeft) << "another window stopped playing while one stream was away";
        for (int i = 0; i < 4; i++) {
            if (i == k) continue;
            EXPECT_EQ(TimesSaid(W(i), Away::MediaLinkClosed) + TimesSaid(W(i), Away::NoPictures) +
                          TimesSaid(W(i), Away::DeviceLost),
                      saidBefore[i])
                << "window " << i << " spoke of a stream that was not its own";
            if (c.moment != Moment::BeforePicture) EXPECT_TRUE(WindowPlaying(W(i))) << "window " << i;
        }
        EXPECT_EQ(TimesSaid(W(k), Away::DeviceLost), 0);
    }
    screen->backAction();
    screen->hide();
}

TEST_P(StreamAwayTable, SaidAskedAgainAndBack) {
    if (C().place == Place::LiveProgram) RunProgramCell();
    else if (C().place == Place::LiveScreen) RunScreenCell();
    else RunWindowCell();
}

INSTANTIATE_TEST_SUITE_P(Cells, StreamAwayTable, ::testing::ValuesIn(Cells()), Name);

}  // namespace
