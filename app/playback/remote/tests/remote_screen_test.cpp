// The remote and cloud playback screen over the recording double of the C API, in virtual
// time: build, the day search in both modes, play start, the panel, the controls, picture
// routing and the ruler.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCalendarWidget>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QPushButton>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include "RemoteDayRuler.h"
#include "RemoteDisplayView.h"
#include "RemoteVRView.h"
#include "RemoteViewController.h"
#include "TeskSDK/TeskRecords.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "playback/MyProgressView.h"
#include "playback/RecordMap.h"
#include "shell/BackgroundWork.h"
#include "shell/PlayerAdapter.h"
#include "shell/RecordingsAdapter.h"
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/ResultWords.h"
#include "shell/Images.h"
#include "shell/MyNavigationBar.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/RenderViewWidget.h"
#include "shell/SystemTime.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

int64_t Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch();
}

template <class T>
T FromHex(const std::string& hex) {
    T v{};
    for (size_t i = 0; i + 1 < hex.size() && i / 2 < sizeof v; i += 2)
        reinterpret_cast<unsigned char*>(&v)[i / 2] = (unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16);
    return v;
}

// A minute-map answer; bytes maps an offset in the 720 map bytes to its value.
capidouble::Answer MinuteMap(std::initializer_list<std::pair<int, uint8_t>> bytes) {
    capidouble::Answer a;
    a.data.assign(23172, '\0');
    for (auto [i, v] : bytes) a.data[8 + i] = (char)v;
    return a;
}

capidouble::Answer Failure(int code) {
    capidouble::Answer a;
    a.param1 = code;
    return a;
}

capidouble::Answer Spans(std::initializer_list<std::pair<int64_t, int64_t>> spans) {
    capidouble::Answer a;
    a.param2 = (int)spans.size();
    for (auto [b, e] : spans) {
        int32_t rec[4] = {(int32_t)b, (int32_t)e, 0, 0};
        a.data.append((const char*)rec, sizeof rec);
    }
    return a;
}

// One render view lives for the whole program, so the GL driver is loaded once and not
// unloaded and loaded again as screens come and go (the leak checker trips over the thread
// storage of a library loaded a second time).
void KeepGlLoaded() {
    static RenderViewWidget* keep = [] {
        auto* w = new RenderViewWidget();
        w->resize(16, 16);
        w->renderView();
        return w;
    }();
    (void)keep;
}

class RemoteScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        KeepGlLoaded();
        ASSERT_TRUE(home.isValid());
        AppPaths::setBase(home.path());
        capidouble::Reset();
        SetTimerHost(&timers);
        timers.setWallMs(Local(2017, 3, 7, 12, 0, 0) * 1000);
        ProgressHUD::instance().dismiss();
    }
    void TearDown() override {
        vc.reset();
        ProgressHUD::instance().dismiss();
        SetTimerHost(nullptr);
        AppPaths::setBase(QString());
    }
    void Open(int model = 0, int channel = 0, int total = 4, int w = 375, int h = 667) {
        vc = std::make_unique<RemoteViewController>();
        vc->setPlayModel(model);
        vc->setDevID(QStringLiteral("SN0001"));
        vc->setChannelNum(channel);
        vc->setTotalCNum(total);
        vc->setMediaName(QStringLiteral("0123456789abcdef"));
        vc->setMediaType(channel);
        vc->resize(w, h);
        vc->show();
        vc->loadViewIfNeeded();
        Pump();
    }
    // The screen's searches go through its own adapter.
    RecordingsAdapter* Recordings() const { return vc->recordings(); }
    void Pump() {
        for (int i = 0; i < 5; ++i) {
            XMainLoop::RunPending();
            QApplication::processEvents();
            // Index writes run off the GUI thread; their results come back on the next turn.
            BackgroundWork::WaitForIdle();
        }
        QApplication::processEvents();
    }
    void Advance(int64_t ms) {
        timers.advance(ms);
        Pump();
    }
    // Opens the panel, picks a day and a channel row, confirms.
    void Choose(QDate day, int row = -1) {
        vc->btnDateClicked();
        vc->datePanel()->datePicker()->setSelectedDate(day);
        if (row >= 0) {
            vc->datePanel()->btnChannelClicled();
            vc->datePanel()->selectChannelRow(row);
        }
        vc->datePanel()->confirmSelectedAction();
        Pump();
    }
    int Searches() { return capidouble::Count("TESK_DevFindFile"); }
    QTemporaryDir home;
    ManualTimerHost timers;
    std::unique_ptr<RemoteViewController> vc;
};

// ---- build ----

TEST_F(RemoteScreenTest, TitleAndPicturesFollowTheMode) {
    struct Case {
        int model;
        const char* title;
        const char* play;
    } cases[] = {{0, "VideoRemote", "btn_pause.png"}, {1, "Video_Cloud", "btn_play_normal.png"}};
    for (const Case& c : cases) {
        Open(c.model);
        ASSERT_TRUE(vc->navBar()->titleLabel());
        EXPECT_EQ(vc->navBar()->titleLabel()->text(), GUI::GUI_TS(c.title)) << c.model;
        EXPECT_FALSE(vc->navBar()->titleLabel()->text().isEmpty());
        EXPECT_EQ(Images::shownName(vc->toolBars()->btn_Play()), QString::fromLatin1(c.play));
        EXPECT_EQ(Images::shownName(vc->toolBars()->btn_Voice()), QStringLiteral("btn_voice_normal"));
        EXPECT_EQ(Images::shownName(vc->toolBars()->btn_Record()), QStringLiteral("btn_record.png"));
    }
}

// The column under the title bar at a size: the picture from the bar's foot, as wide as the
// screen, the tool bar right under it, the ruler and its unit line under that, all inside.
QStringList ColumnFaults(RemoteViewController* vc) {
    QStringList out;
    const QRect bar = vc->navBar()->geometry();
    const QRect pic = vc->pictureArea()->slot()->geometry(), tools = vc->toolBars()->toolView()->geometry();
    const QRect ruler = vc->ruler()->rulerArea()->geometry(), unit = vc->ruler()->unitRow()->geometry();
    auto say = [&](const QString& what, const QRect& r) {
        out << QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7").arg(what).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                   .arg(vc->width()).arg(vc->height());
    };
    if (pic.top() != bar.bottom() + 1 || pic.left() != 0 || pic.width() != vc->width() || pic.height() < Points::pt(100)) say("picture", pic);
    if (vc->pictureArea()->disPlayView()->mapTo(vc, QPoint(0, 0)) != pic.topLeft() || vc->pictureArea()->disPlayView()->size() != pic.size())
        say("play surface", QRect(vc->pictureArea()->disPlayView()->mapTo(vc, QPoint(0, 0)), vc->pictureArea()->disPlayView()->size()));
    if (tools.top() != pic.bottom() + 1 || tools.width() != vc->width() || tools.height() != Points::pt(60)) say("tool bar", tools);
    if (ruler.top() != tools.bottom() + 1 || ruler.width() != vc->width() || ruler.height() < Points::pt(150)) say("ruler", ruler);
    if (unit.top() != ruler.bottom() + 1 || unit.bottom() != vc->height() - 1) say("unit line", unit);
    if (std::abs(vc->ruler()->rulerTop() - Points::fromPx(ruler.top())) > 0.5) out << QStringLiteral("ruler top %1").arg(vc->ruler()->rulerTop());
    // The five keys, each in the middle of its fifth of the bar.
    const QList<QPushButton*> keys{vc->toolBars()->btn_Play(), vc->toolBars()->btn_Voice(), vc->toolBars()->btn_Speed(),
                                   vc->toolBars()->btn_Capture(), vc->toolBars()->btn_Record()};
    for (int i = 0; i < keys.size(); i++)
        if (std::abs(keys[i]->geometry().center().x() - tools.width() * (2 * i + 1) / 10) > 2) say(keys[i]->objectName(), keys[i]->geometry());
    return out;
}

TEST_F(RemoteScreenTest, ColumnFollowsAnySizeAndFirstSearchDelay) {
    struct Case {
        int w, h;
    } cases[] = {{320, 480}, {320, 568}, {375, 667}, {1280, 800}};
    for (const Case& c : cases) {
        capidouble::Reset();
        Open(0, 0, 4, c.w, c.h);
        EXPECT_EQ(ColumnFaults(vc.get()), QStringList()) << c.w << "x" << c.h;
        EXPECT_EQ(vc->dateBtn()->text(), QStringLiteral("03-07"));
        Advance(499);
        EXPECT_EQ(Searches(), 0);
        Advance(1);
        EXPECT_EQ(Searches(), 1);
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Searching2"));
        EXPECT_EQ(ProgressHUD::instance().maskType(), ProgressHUD::MaskBlack);
        // Resized in any order, with the ruler built and showing a day: laid out again each
        // time, the ruler showing what its new width holds (as a fresh drawing would).
        if (!vc->ruler()->created()) vc->ruler()->create();
        QList<VIDEO_CONTENT> day;
        for (int m = 0; m < 1440; m++) day.push_back({m % 7 == 0 ? 1 : 0, 60 * m, 60 * m + 60});
        vc->ruler()->setDay(day);
        vc->ruler()->showSecond(36000);
        for (const Case& to : cases) {
            vc->resize(to.w, to.h);
            Pump();
            EXPECT_EQ(ColumnFaults(vc.get()), QStringList()) << c.w << "x" << c.h << " -> " << to.w << "x" << to.h;
            const int left = vc->ruler()->leftNum(), right = vc->ruler()->rightNum();
            vc->ruler()->showTimeP();
            EXPECT_EQ(std::make_pair(left, right), std::make_pair(vc->ruler()->leftNum(), vc->ruler()->rightNum()))
                << "the ruler's range after " << c.w << "x" << c.h << " -> " << to.w << "x" << to.h;
        }
    }
}

TEST_F(RemoteScreenTest, ChannelNamesAndListHeight) {
    struct Case {
        int total;
        double height;
    } cases[] = {{0, 0}, {3, 90}, {5, 150}, {6, 150}, {16, 150}};
    for (const Case& c : cases) {
        Open(0, 0, c.total);
        ASSERT_EQ(vc->datePanel()->chInfo().size(), c.total);
        if (c.total > 0) {
            EXPECT_EQ(vc->datePanel()->chInfo().last(), GUI::GUI_TS("Channel") + QStringLiteral(" %1").arg(c.total));
        }
        vc->btnDateClicked();
        vc->datePanel()->btnChannelClicled();
        EXPECT_EQ(vc->datePanel()->tvChannel()->height(), Points::pt(c.height)) << c.total;
        EXPECT_EQ(vc->datePanel()->tvChannel()->count(), c.total);
        vc->datePanel()->btnChannelClicled();
        EXPECT_TRUE(vc->datePanel()->tvChannel()->isHidden());
    }
}

// ---- device mode ----

TEST_F(RemoteScreenTest, DeviceDayQueryIsTheSharedLayout) {
    for (int channel : {0, 5, 33}) {
        capidouble::Reset();
        Open(0, channel, 40);
        Advance(500);
        const capidouble::Call c = capidouble::Last("TESK_DevFindFile");
        EXPECT_EQ(c.arg(0), std::to_string(Recordings()->receiver()));
        EXPECT_EQ(c.arg(1), "SN0001");
        EXPECT_EQ(c.arg(3), "2000");
        const RECORD_MAP_QUERY want = RecordMap::DayQuery(channel, 0, 2017, 3, 7);
        const RECORD_MAP_QUERY got = FromHex<RECORD_MAP_QUERY>(c.arg(2));
        EXPECT_EQ(c.arg(2).size(), 176u);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << channel;
        EXPECT_EQ(got.lowChannel, channel < 32 ? 1 << channel : 0);
        EXPECT_EQ(got.endTime.hour * 3600 + got.endTime.minute * 60 + got.endTime.second, 86399);
    }
}

TEST_F(RemoteScreenTest, LastMinuteCentresOnItsStartOnEveryAnswerAndPlays) {
    capidouble::ScriptAlways(5102, MinuteMap({{0, 0x51}, {719, 0x30}}));
    Open(0, 2);
    Advance(500);
    ASSERT_EQ(vc->ruler()->array_Video().size(), 1440);
    EXPECT_EQ(vc->ruler()->array_Video()[0].type, 1);
    EXPECT_EQ(vc->ruler()->array_Video()[1].type, 4);
    EXPECT_EQ(vc->ruler()->array_Video()[1439].type, 3);
    EXPECT_EQ(vc->ruler()->array_Video()[1439].end, 86400);
    EXPECT_FLOAT_EQ(vc->ruler()->add(), 86340);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    ASSERT_TRUE(vc->ruler()->progressView());
    EXPECT_EQ(vc->ruler()->labTime()->text(), QStringLiteral("23:59:00"));
    const capidouble::Call play = capidouble::Last("TESK_MediaPlayByFile");
    const H264_DVR_FINDINFO q = FromHex<H264_DVR_FINDINFO>(play.arg(2));
    EXPECT_EQ(q.nChannelN0, 2);
    EXPECT_EQ(q.startTime.dwDay, 7);
    EXPECT_EQ(q.endTime.dwHour, 23);
    EXPECT_EQ(q.endTime.dwSecond, 59);
    EXPECT_EQ(play.arg(1), "SN0001");
    EXPECT_NE(vc->handle(), 0);
    // A later search of the same day: the same second, one player in the view.
    const int first = vc->handle();
    Choose(QDate(2017, 3, 7));
    EXPECT_FLOAT_EQ(vc->ruler()->add(), 86340);
    EXPECT_EQ(capidouble::Last("TESK_MediaStop").arg(0), std::to_string(first));
    EXPECT_EQ(capidouble::Count("TESK_MediaPlayByFile"), 2);
}

TEST_F(RemoteScreenTest, EmptyDayRepeatsOnceThenAlertsAndCountsPerScreen) {
    capidouble::ScriptAlways(5102, MinuteMap({}));
    Open();
    Advance(500);
    // First empty answer: one silent repeat; second: the alert.
    EXPECT_EQ(Searches(), 2);
    ASSERT_TRUE(vc->notFoundAlert());
    EXPECT_EQ(vc->notFoundAlert()->informativeText(), GUI::GUI_TS("Video_Not_Found"));
    EXPECT_TRUE(vc->notFoundAlert()->text().isEmpty());
    ASSERT_EQ(vc->notFoundAlert()->buttons().size(), 1);
    EXPECT_EQ(vc->notFoundAlert()->buttons()[0]->text(), GUI::GUI_TS("OK"));
    EXPECT_FALSE(vc->pictureArea()->disPlayView()->spinning());
    EXPECT_EQ(capidouble::Count("TESK_MediaPlayByFile"), 0);
    vc->notFoundAlert()->close();
    // A third empty answer searches again (and its repeat alerts).
    vc->getDataByTime();
    Pump();
    EXPECT_EQ(Searches(), 4);
    // A new screen starts with a fresh count, even after one left half-way.
    capidouble::Reset();
    capidouble::Script(5102, MinuteMap({}));
    Open();
    Advance(500);
    EXPECT_EQ(Searches(), 2);
    EXPECT_EQ(vc->emptyAnswers(), 1);
    auto second = std::make_unique<RemoteViewController>();
    second->setTotalCNum(1);
    second->resize(375, 667);
    second->show();
    second->loadViewIfNeeded();
    EXPECT_EQ(second->emptyAnswers(), 0);
    // A day the user picks starts counting again.
    capidouble::Script(5102, MinuteMap({}));
    capidouble::Script(5102, MinuteMap({}));
    Choose(QDate(2017, 3, 6));
    EXPECT_TRUE(vc->notFoundAlert());
}

TEST_F(RemoteScreenTest, FailedDateChangeFallsBackToTheGoodDay) {
    capidouble::Script(5102, MinuteMap({{600, 0x11}}));
    Open();
    Advance(500);
    ASSERT_EQ(vc->dateBtn()->text(), QStringLiteral("03-07"));
    capidouble::Script(5102, Failure(-10005));
    Choose(QDate(2017, 2, 20));
    EXPECT_EQ(vc->dateBtn()->text(), QStringLiteral("3-7"));
    EXPECT_EQ(vc->selectedDate(), QDate(2017, 3, 7));
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    // Why the search failed, in the toast and lasting over the picture; never "not found".
    EXPECT_EQ(ProgressHUD::instance().text(), ResultWords::of(-10005));
    EXPECT_EQ(vc->pictureArea()->disPlayView()->words(), ResultWords::of(-10005));
    // A good search takes the words away.
    capidouble::Script(5102, MinuteMap({{600, 0x11}}));
    Choose(QDate(2017, 3, 6));
    EXPECT_TRUE(vc->pictureArea()->disPlayView()->words().isEmpty());
    // Before any good search the fallback is today, never month or day 0.
    capidouble::Reset();
    capidouble::Script(5102, Failure(-10005));
    Open();
    Advance(500);
    EXPECT_EQ(vc->dateBtn()->text(), QStringLiteral("3-7"));
    EXPECT_TRUE(vc->selectedDate().isValid());
    EXPECT_EQ(vc->selectedDate().year(), 2017);
}

TEST_F(RemoteScreenTest, AnswersOfEarlierSearchesAreDropped) {
    Open();
    Advance(500);  // search 1, unanswered
    const int firstSeq = capidouble::Last("TESK_DevFindFile").seq;
    Choose(QDate(2017, 3, 5), 2);
    const capidouble::Call second = capidouble::Last("TESK_DevFindFile");
    EXPECT_NE(second.seq, firstSeq);
    EXPECT_EQ(FromHex<RECORD_MAP_QUERY>(second.arg(2)).lowChannel, 1 << 2);
    capidouble::Deliver(Recordings()->receiver(), 5102, firstSeq, MinuteMap({{100, 0x22}}));
    Pump();
    EXPECT_TRUE(vc->ruler()->array_Video().isEmpty());
    EXPECT_EQ(capidouble::Count("TESK_MediaPlayByFile"), 0);
    capidouble::Deliver(Recordings()->receiver(), 5102, second.seq, MinuteMap({{100, 0x22}}));
    Pump();
    EXPECT_EQ(vc->ruler()->array_Video().size(), 1440);
    EXPECT_EQ(FromHex<H264_DVR_FINDINFO>(capidouble::Last("TESK_MediaPlayByFile").arg(2)).nChannelN0, 2);
}

// ---- cloud mode ----

TEST_F(RemoteScreenTest, CloudSpansTileTheDayAndPlay) {
    const int64_t mid = Local(2017, 3, 7);
    capidouble::Script(6200, Spans({{mid + 600, mid + 720}, {mid + 3630, mid + 3700}}));
    Open(1, 1);
    Advance(500);
    const capidouble::Call s = capidouble::Last("TESK_CloudMediaTimeSect");
    EXPECT_EQ(s.arg(1), "0123456789abcdef");
    EXPECT_EQ(s.arg(2), "1");
    EXPECT_EQ(s.arg(4), std::to_string(mid));
    EXPECT_EQ(capidouble::Count("TESK_DevFindFile"), 0);
    const auto& v = vc->ruler()->array_Video();
    ASSERT_FALSE(v.isEmpty());
    EXPECT_EQ(v.first().start, 0);
    EXPECT_EQ(v.last().end, 86400);
    int recorded = 0;
    for (int i = 0; i < v.size(); i++) {
        if (i > 0) {
            EXPECT_EQ(v[i].start, v[i - 1].end);
        }
        EXPECT_LE(v[i].end - v[i].start, 60);
        EXPECT_TRUE(v[i].type == 0 || v[i].type == 1);
        if (v[i].type == 1) recorded += v[i].end - v[i].start;
    }
    EXPECT_EQ(recorded, 120 + 70);
    const capidouble::Call p = capidouble::Last("TESK_MediaPlayCloudRecord");
    EXPECT_EQ(p.arg(1), "0123456789abcdef");
    EXPECT_EQ(p.arg(2), "1");
    EXPECT_EQ(p.arg(3), std::to_string(mid));
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    // Play information moves the ruler to the second of the day.
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5508, 0, {.param1 = 0, .param2 = (int)(mid + 3650), .sender = vc->handle()});
    Pump();
    EXPECT_FLOAT_EQ(vc->ruler()->add(), 3650);
    EXPECT_EQ(vc->ruler()->labTime()->text(), QStringLiteral("01:00:50"));
    // A report far outside the day stays at the day's edge.
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5508, 0, {.param1 = 0, .param2 = 2000000000, .sender = vc->handle()});
    Pump();
    EXPECT_FLOAT_EQ(vc->ruler()->add(), 86400);
}

// A failed cloud search says why (toast and lasting words over the picture); only an answer
// that lists nothing says "not found".
TEST_F(RemoteScreenTest, CloudFailureSaysWhyAndNothingShowsNotFound) {
    struct Case {
        capidouble::Answer answer;
        QString toast, lasting;
    };
    for (const Case& c : {Case{Failure(-300000), ResultWords::of(-300000), ResultWords::of(-300000)},
                          Case{Failure(-11301), ResultWords::of(-11301), ResultWords::of(-11301)},
                          Case{Spans({}), GUI::GUI_TS("Not_Found"), QString()}}) {
        SCOPED_TRACE(c.toast.toStdString());
        capidouble::Reset();
        capidouble::Script(6200, c.answer);
        Open(1);
        Advance(500);
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
        EXPECT_EQ(ProgressHUD::instance().text(), c.toast);
        EXPECT_EQ(vc->pictureArea()->disPlayView()->words(), c.lasting);
        EXPECT_EQ(capidouble::Count("TESK_MediaPlayCloudRecord"), 0);
    }
}


// ---- controls ----

// A playing device-mode screen: minute map with 10:00, play started, first play information.
class RemoteControlsTest : public RemoteScreenTest {
protected:
    void Playing(int model = 0) {
        const int64_t mid = Local(2017, 3, 7);
        if (model == 0) capidouble::Script(5102, MinuteMap({{300, 0x11}}));
        else capidouble::Script(6200, Spans({{mid + 36000, mid + 36600}}));
        Open(model);
        Advance(500);
        ASSERT_NE(vc->handle(), 0);
        capidouble::Deliver(vc->playerAnswers()->receiver(), 5508, 0, {.param1 = 0, .param2 = (int)(mid + 36000)});
        Pump();
        ASSERT_FALSE(vc->pictureArea()->disPlayView()->placeholderShown());
    }
};

TEST_F(RemoteControlsTest, SpeedItemsSendTheirLevelAndRefusalsRestore) {
    Playing();
    for (int i = 0; i < 7; i++) {
        vc->toolBars()->btnQuickPutClick();
        ASSERT_FALSE(vc->toolBars()->segControl()->isHidden());
        vc->toolBars()->segControl()->choose(i);
        EXPECT_TRUE(vc->toolBars()->segControl()->isHidden());
        EXPECT_EQ(capidouble::Last("TESK_MediaSetPlaySpeed").arg(1), std::to_string(i - 3));
        capidouble::Deliver(vc->playerAnswers()->receiver(), 5500, 0, {.param1 = i - 3});
        Pump();
        EXPECT_EQ(vc->toolBars()->segIndex(), i);
    }
    vc->toolBars()->segControl()->choose(2);
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5500, 0, {.param1 = -99999});
    Pump();
    EXPECT_EQ(vc->toolBars()->segControl()->selectedSegmentIndex(), 6);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Speed_Change_Failed"));
    EXPECT_NE(ProgressHUD::instance().text(), GUI::GUI_TS("Login_Error"));
}

// A stream that goes away (the device link lost, or no media while it plays with the link up)
// is said over the picture with the spinner turning, and a seek that failed says why (nothing
// recorded there, or the failure's own words) with the spinner still, until pictures come again.
TEST_F(RemoteControlsTest, AStreamThatGoesAwayIsSaidUntilItsPicturesCome) {
    struct Case {
        int id, result;
        QString words;
        bool spinning;
        bool still;  // the still picture shown: nothing plays and nothing is awaited
    };
    const Case cases[] = {
        {5523, 0, GUI::GUI_TS("Play_State_Stream_Stopped"), true, false},
        {5523, 1, GUI::GUI_TS("Play_State_Media_Link_Closed"), true, false},
        {5513, 0, GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR"), true, false},
        // A start the device refused: its words at once, no spinner, the still picture.
        {5501, -11307, ResultWords::of(-11307), false, true},
        {5511, EE_NOT_EXIST, GUI::GUI_TS("Play_State_No_Record"), false, true},
        {5511, EE_PARAM, GUI::GUI_TS("Play_State_No_Record"), false, true},
        {5511, -10005, ResultWords::of(-10005), false, true},
        {5511, -11400, ResultWords::of(-11400), false, true},
    };
    for (const int model : {0, 1}) {
        SCOPED_TRACE(model ? "cloud" : "device");
        Playing(model);
        RemoteDisplayView* v = vc->pictureArea()->disPlayView();
        const int64_t mid = Local(2017, 3, 7);
        int second = (int)(mid + 36001);
        // A seek that succeeded says nothing.
        capidouble::Deliver(vc->playerAnswers()->receiver(), 5511, 0, {.param1 = 0});
        Pump();
        EXPECT_EQ(v->words(), QString());
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.id << " " << c.result);
            capidouble::Deliver(vc->playerAnswers()->receiver(), c.id, 0, {.param1 = c.result});
            Pump();
            EXPECT_EQ(v->words(), c.words);
            EXPECT_EQ(v->spinning(), c.spinning);
            EXPECT_EQ(v->placeholderShown(), c.still);
            capidouble::Deliver(vc->playerAnswers()->receiver(), 5508, 0, {.param1 = 0, .param2 = ++second});
            Pump();
            EXPECT_EQ(v->words(), QString());
            EXPECT_FALSE(v->spinning());
            EXPECT_FALSE(v->placeholderShown());
            EXPECT_EQ(Images::shownName(vc->toolBars()->btn_Play()), QStringLiteral("btn_pause.png"));
        }
        vc->backAction();
        Pump();
    }
}

// A seek of a player that is gone (its start refused, or no player) cannot be asked: no busy
// look, the refusal's words (or why nothing plays) at once. The stream back (5514) takes the
// words away; a paused player's plan keeps its still picture.
TEST_F(RemoteControlsTest, ASeekThatCannotBeAskedAndTheStreamBack) {
    Playing();
    RemoteDisplayView* v = vc->pictureArea()->disPlayView();
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5501, 0, {.param1 = -11307});
    Pump();
    capidouble::SetReturn("TESK_MediaSeekToTime", -1);
    emit vc->ruler()->seekRequested(36100);
    EXPECT_FALSE(v->spinning());
    EXPECT_TRUE(v->placeholderShown());
    EXPECT_EQ(v->words(), ResultWords::seekOutcome(-11307, "Play_State_No_Record"));
    capidouble::SetReturn("TESK_MediaSeekToTime", 0);
    emit vc->ruler()->seekRequested(36100);
    EXPECT_TRUE(v->spinning()) << "a seek on its way";
    // Away, then back: the words go, a playing one waits for its pictures.
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5523, 0, {.param1 = 1});
    Pump();
    EXPECT_EQ(v->words(), GUI::GUI_TS("Play_State_Media_Link_Closed"));
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5514, 0, {});
    Pump();
    EXPECT_EQ(v->words(), QString());
    // Paused (the plan says so): away keeps the still picture, no spinner.
    TeskResumePlan plan{};
    plan.paused = 1;
    capidouble::SetAttr(ETESK_PLAYER_ATTR_RESUME_PLAN, std::string((const char*)&plan, sizeof plan));
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5503, 0, {.param1 = 2});
    Pump();
    ASSERT_TRUE(v->placeholderShown());
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5523, 0, {.param1 = 1});
    Pump();
    EXPECT_FALSE(v->spinning());
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5514, 0, {});
    Pump();
    EXPECT_EQ(v->words(), QString());
    EXPECT_TRUE(v->placeholderShown()) << "back paused";
}

// The picture keeps the shape of the recording its player plays (each new player's); the end of
// the recording changes the play key and says so until a seek or a new start, whatever late
// reports come; a press of the play key then plays the day again; a seek to a second without a
// recording takes the last picture away (it is of another second) until a new one comes; the
// end of a stream a seek replaced is not taken for the end.
TEST_F(RemoteControlsTest, EndAndNothingRecordedAreSaidOverTheRightPicture) {
    for (const int model : {0, 1}) {
        SCOPED_TRACE(model ? "cloud" : "device");
        capidouble::Reset();
        Playing(model);
        RemoteDisplayView* v = vc->pictureArea()->disPlayView();
        RenderViewWidget* surface = v->videoSurface();
        EXPECT_EQ(surface->player(), vc->handle());
        const int64_t mid = Local(2017, 3, 7);
        const int receiver = vc->playerAnswers()->receiver();
        capidouble::Deliver(receiver, 5509, 0, {.param1 = 0});
        Pump();
        EXPECT_EQ(v->words(), GUI::GUI_TS("Play_State_Ended"));
        EXPECT_TRUE(v->placeholderShown());
        EXPECT_FALSE(v->spinning());
        EXPECT_EQ(Images::shownName(vc->toolBars()->btn_Play()), QStringLiteral("btn_play_normal.png"));
        // The last pictures' report after the end changes nothing.
        capidouble::Deliver(receiver, 5508, 0, {.param1 = 0, .param2 = (int)(mid + 36003)});
        Pump();
        EXPECT_EQ(v->words(), GUI::GUI_TS("Play_State_Ended"));
        EXPECT_EQ(Images::shownName(vc->toolBars()->btn_Play()), QStringLiteral("btn_play_normal.png"));
        // The play key plays the day again: a new player, its shape the picture's.
        const char* start = model ? "TESK_MediaPlayCloudRecord" : "TESK_MediaPlayByFile";
        const int starts = capidouble::Count(start);
        vc->btnPauseClicked();
        Pump();
        EXPECT_EQ(capidouble::Count(start), starts + 1);
        EXPECT_EQ(capidouble::Count("TESK_MediaPause"), 0);
        EXPECT_EQ(surface->player(), vc->handle());
        capidouble::Deliver(vc->playerAnswers()->receiver(), 5508, 0, {.param1 = 0, .param2 = (int)(mid + 36000)});
        Pump();
        EXPECT_EQ(v->words(), QString());
        EXPECT_EQ(Images::shownName(vc->toolBars()->btn_Play()), QStringLiteral("btn_pause.png"));
        // Nothing recorded at the second sought: the picture goes; a refusal of another kind
        // keeps it.
        capidouble::Deliver(vc->playerAnswers()->receiver(), 5511, 0, {.param1 = -10005});
        Pump();
        EXPECT_FALSE(surface->blanked());
        capidouble::Deliver(vc->playerAnswers()->receiver(), 5511, 0, {.param1 = EE_NOT_EXIST});
        Pump();
        EXPECT_TRUE(surface->blanked());
        EXPECT_EQ(v->words(), GUI::GUI_TS("Play_State_No_Record"));
        emit vc->ruler()->seekRequested(36100);
        Pump();
        EXPECT_EQ(capidouble::Last("TESK_MediaSeekToTime").arg(1), "36100");
        EXPECT_TRUE(surface->blanked()) << "a picture of before the seek would show";
        // The end of the stream that seek replaced, told after it was asked, is not the end;
        // once the seek is answered, an end is.
        capidouble::Deliver(vc->playerAnswers()->receiver(), 5509, 0, {.param1 = 0});
        Pump();
        EXPECT_NE(v->words(), GUI::GUI_TS("Play_State_Ended"));
        capidouble::Deliver(vc->playerAnswers()->receiver(), 5511, 0, {.param1 = 0});
        capidouble::Deliver(vc->playerAnswers()->receiver(), 5509, 0, {.param1 = 0});
        Pump();
        EXPECT_EQ(v->words(), GUI::GUI_TS("Play_State_Ended"));
        vc->backAction();
        Pump();
        EXPECT_EQ(surface->player(), 0);
    }
}

// A seek near the end of a short recording: the stream it replaces may end, and say so, at any
// moment around it (before the seek is asked, after it is asked and before or after that
// stream's last picture reports, before the seek's answer). The seek's second always shows, its
// pictures drawn, and the end is said only for the stream the seek started, once it ends.
TEST_F(RemoteControlsTest, ASeekShowsItsSecondWheneverTheStreamItReplacesEnds) {
    struct Case {
        const char* name;
        const char* before;  // told before the seek is asked: E the end, I a picture report
        const char* after;   // told after it is asked, before its pictures; A its answer
    };
    const Case cases[] = {
        {"ended, then sought", "E", "A"},
        {"end between the seek and its answer", "", "EA"},
        {"last report, end, answer", "", "IEA"},
        {"end, last report, answer", "", "EIA"},
        {"report and end before, answer after", "IE", "A"},
        {"answered at once", "", "A"},
    };
    const int target = 36008;  // 2 s before the end of 10 s recorded from 10:00:00
    for (const int model : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(model ? "cloud: " : "device: ") + c.name);
            capidouble::Reset();
            Playing(model);
            RemoteDisplayView* v = vc->pictureArea()->disPlayView();
            const int64_t mid = Local(2017, 3, 7);
            const int receiver = vc->playerAnswers()->receiver();
            auto tell = [&](char e) {
                if (e == 'E') capidouble::Deliver(receiver, 5509, 0, {.param1 = 0});
                if (e == 'I') capidouble::Deliver(receiver, 5508, 0, {.param1 = 0, .param2 = (int)(mid + 36004)});
                if (e == 'A') capidouble::Deliver(receiver, 5511, 0, {.param1 = 0});
                Pump();
            };
            for (const char* e = c.before; *e; ++e) tell(*e);
            emit vc->ruler()->seekRequested(target);
            Pump();
            EXPECT_EQ(capidouble::Last("TESK_MediaSeekToTime").arg(1), std::to_string(target));
            for (const char* e = c.after; *e; ++e) tell(*e);
            EXPECT_NE(v->words(), GUI::GUI_TS("Play_State_Ended"));
            // The seek's pictures: the ruler at its second, the picture shown, the key pauses.
            capidouble::Deliver(receiver, 5508, 0, {.param1 = 0, .param2 = (int)(mid + target)});
            Pump();
            EXPECT_EQ((int)vc->ruler()->add(), target);
            EXPECT_EQ(v->words(), QString());
            EXPECT_FALSE(v->placeholderShown());
            EXPECT_FALSE(v->spinning());
            EXPECT_EQ(Images::shownName(vc->toolBars()->btn_Play()), QStringLiteral("btn_pause.png"));
            // The stream the seek started plays to its end: that end is said.
            capidouble::Deliver(receiver, 5508, 0, {.param1 = 0, .param2 = (int)(mid + target + 1)});
            capidouble::Deliver(receiver, 5509, 0, {.param1 = 0});
            Pump();
            EXPECT_EQ((int)vc->ruler()->add(), target + 1);
            EXPECT_EQ(v->words(), GUI::GUI_TS("Play_State_Ended"));
            EXPECT_EQ(Images::shownName(vc->toolBars()->btn_Play()), QStringLiteral("btn_play_normal.png"));
            vc.reset();
        }
    }
}

TEST_F(RemoteControlsTest, SnapshotAndRecordNeedAPicture) {
    Playing();
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5503, 0, {.param1 = 2});
    Pump();
    ASSERT_TRUE(vc->pictureArea()->disPlayView()->placeholderShown());
    EXPECT_EQ(Images::shownName(vc->toolBars()->btn_Play()), QStringLiteral("btn_play_normal.png"));
    EXPECT_TRUE(vc->toolBars()->btnTPlay()->isChecked());
    struct Case {
        std::function<void()> press;
        const char* text;
    } cases[] = {{[&] { vc->btnCaptureClicked(); }, "capture_failure_pause"},
                 {[&] { vc->btnRecordClicked(); }, "record_failure_pause"}};
    for (const Case& c : cases) {
        c.press();
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS(c.text));
        Advance(1499);
        EXPECT_TRUE(ProgressHUD::instance().isShown());
        Advance(1);
        EXPECT_FALSE(ProgressHUD::instance().isShown());
    }
    EXPECT_EQ(capidouble::Count("TESK_MediaSnapImage"), 0);
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRecord"), 0);
    EXPECT_FALSE(vc->toolBars()->btn_Record()->isChecked());
}

TEST_F(RemoteControlsTest, SnapshotAndRecordingGoIntoTheirIndexes) {
    Playing();
    vc->btnCaptureClicked();
    const std::string snap = capidouble::Last("TESK_MediaSnapImage").arg(1);
    EXPECT_EQ(QString::fromStdString(snap).left(ZQPaths::getPhotoPath().size()), ZQPaths::getPhotoPath());
    EXPECT_TRUE(QString::fromStdString(snap).endsWith(QStringLiteral(".jpg")));
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5507, 0, {.param1 = 0, .str = snap});
    Pump();
    EXPECT_EQ(PlistFile::read(ZQPaths::pictureFilePath()).toList(), QVariantList{QString::fromStdString(snap)});
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Catch_image_success_ios"));
    // Recording: ".mp4", the press before the answer flips the buttons, the second stops.
    vc->btnRecordClicked();
    EXPECT_TRUE(vc->toolBars()->btn_Record()->isChecked());
    const std::string rec = capidouble::Last("TESK_MediaStartRecord").arg(1);
    EXPECT_TRUE(QString::fromStdString(rec).endsWith(QStringLiteral(".mp4")));
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5505, 0, {.param1 = 0});
    Pump();
    EXPECT_TRUE(vc->toolBars()->recording());
    EXPECT_EQ(Images::shownName(vc->toolBars()->btn_Record()), QStringLiteral("btn_recording.png"));
    vc->btnRecordClicked();
    EXPECT_EQ(capidouble::Count("TESK_MediaStopRecord"), 1);
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRecord"), 1);
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5506, 0, {.param1 = -1});
    Pump();
    EXPECT_TRUE(vc->toolBars()->recording());
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Catch_Video_failed"));
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5506, 0, {.param1 = 0, .str = rec});
    Pump();
    EXPECT_FALSE(vc->toolBars()->recording());
    EXPECT_EQ(PlistFile::read(ZQPaths::movieFilePath()).toList(), QVariantList{QString::fromStdString(rec)});
    EXPECT_EQ(Images::shownName(vc->toolBars()->btn_Record()), QStringLiteral("btn_record.png"));
}

TEST_F(RemoteControlsTest, SoundTogglesVolume) {
    Playing();
    vc->btnVoiceClicked();
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").arg(1), "100");
    EXPECT_TRUE(vc->toolBars()->isOpenSound());
    EXPECT_TRUE(vc->toolBars()->full_VoiceBtn()->isChecked());
    vc->btnVoiceClicked();
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").arg(1), "0");
    EXPECT_FALSE(vc->toolBars()->isOpenSound());
}

TEST_F(RemoteControlsTest, PlayButtonTogglesPauseAndCloudStartsNoSecondPlayer) {
    for (int model : {0, 1}) {
        capidouble::Reset();
        Playing(model);
        const int h = vc->handle();
        vc->btnPauseClicked();
        vc->btnPauseClicked();
        const auto pauses = capidouble::CallsNamed("TESK_MediaPause");
        ASSERT_EQ(pauses.size(), 2u) << model;
        EXPECT_EQ(pauses[0].arg(0), std::to_string(h));
        EXPECT_EQ(pauses[0].arg(1), "-1");
        EXPECT_EQ(vc->handle(), h);
        EXPECT_EQ(capidouble::Count("TESK_MediaPlayByFile"), model == 0 ? 1 : 0);
    }
}

// A report of pictures drawn before the pause took effect may come after the pause's answer:
// the screen stays paused (still picture, play key) while the player's plan is paused, in
// either mode; once the plan plays again, its pictures end the paused look.
TEST_F(RemoteControlsTest, LatePictureReportsKeepThePausedLook) {
    for (int model : {0, 1}) {
        SCOPED_TRACE(model ? "cloud" : "device");
        capidouble::Reset();
        Playing(model);
        RemoteDisplayView* v = vc->pictureArea()->disPlayView();
        const int receiver = vc->playerAnswers()->receiver();
        const int64_t mid = Local(2017, 3, 7);
        auto planPaused = [](bool paused) {
            TeskResumePlan plan{};
            plan.paused = paused ? 1 : 0;
            capidouble::SetAttr(ETESK_PLAYER_ATTR_RESUME_PLAN, std::string((const char*)&plan, sizeof plan));
        };
        vc->btnPauseClicked();
        planPaused(true);
        capidouble::Deliver(receiver, 5503, 0, {.param1 = 2});
        capidouble::Deliver(receiver, 5508, 0, {.param1 = 0, .param2 = (int)(mid + 36001)});
        Pump();
        EXPECT_TRUE(v->placeholderShown()) << "a late report took the paused look away";
        EXPECT_EQ(Images::shownName(vc->toolBars()->btn_Play()), QStringLiteral("btn_play_normal.png"));
        vc->btnPauseClicked();
        planPaused(false);
        capidouble::Deliver(receiver, 5503, 0, {.param1 = 1});
        capidouble::Deliver(receiver, 5508, 0, {.param1 = 0, .param2 = (int)(mid + 36002)});
        Pump();
        EXPECT_FALSE(v->placeholderShown());
        EXPECT_NE(Images::shownName(vc->toolBars()->btn_Play()), QStringLiteral("btn_play_normal.png"));
    }
}

TEST_F(RemoteControlsTest, FisheyeInfoFramesRouteThePictures) {
    Playing();
    const int h = vc->handle();
    auto lens = [](uint8_t kind, int len) {
        std::string f(len, '\0');
        f[4] = 4;
        f[9] = (char)kind;
        const int16_t v[5] = {640, 480, 400, 1280, 960};
        if (len >= 20) std::memcpy(&f[10], v, sizeof v);
        return f;
    };
    struct Case {
        uint8_t kind;
        int type;
    } cases[] = {{1, 0}, {2, 0}, {3, 1}};
    for (const Case& c : cases) {
        capidouble::Deliver(vc->playerAnswers()->receiver(), 5526, 0, {.param1 = 32, .param2 = 4, .data = lens(c.kind, 32)});
        Pump();
        EXPECT_EQ(vc->pictureArea()->SoftVR()->vrType(), c.type) << int(c.kind);
    }
    EXPECT_TRUE(vc->IsYuv());
    EXPECT_FALSE(vc->pictureArea()->SoftVR()->isHidden());
    EXPECT_TRUE(vc->pictureArea()->backview()->isHidden());
    EXPECT_EQ(vc->pictureArea()->SoftVR()->fecCircle(), QRect(240, 80, 800, 800));
    const auto attrs = capidouble::CallsNamed("TESK_SetIntAttr");
    ASSERT_GE(attrs.size(), 2u);
    EXPECT_EQ(attrs[0].arg(0), std::to_string(h));
    EXPECT_EQ(attrs[0].arg(1), "10014");
    EXPECT_EQ(attrs[0].arg(2), std::to_string(vc->playerAnswers()->receiver()));
    EXPECT_EQ(attrs[1].arg(1), "10015");
    EXPECT_EQ(attrs[1].arg(2), "0");
    // Record names end ".fvideo" while the VR view shows.
    vc->btnRecordClicked();
    EXPECT_TRUE(QString::fromStdString(capidouble::Last("TESK_MediaStartRecord").arg(1)).endsWith(".fvideo"));
    // Short frames read nothing.
    const size_t before = capidouble::Count("TESK_SetIntAttr");
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5526, 0, {.param1 = 31, .param2 = 4, .data = lens(1, 31)});
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5526, 0, {.param1 = 8, .param2 = 3, .data = std::string(8, '\x0a')});
    Pump();
    EXPECT_EQ((size_t)capidouble::Count("TESK_SetIntAttr"), before);
    // Kind 3 byte 8 = 10: pictures back into the play surface.
    std::string k3(9, '\0');
    k3[8] = 10;
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5526, 0, {.param1 = 9, .param2 = 3, .data = k3});
    Pump();
    EXPECT_FALSE(vc->IsYuv());
    EXPECT_EQ(capidouble::Last("TESK_SetIntAttr").arg(1), "10015");
    EXPECT_EQ(capidouble::Last("TESK_SetIntAttr").arg(2), "1");
    // Pictures: whole I420 frames are queued (at most 4), short or odd ones dropped.
    const std::string pic(64 * 48 * 3 / 2, '\x40');
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5524, 0, {.param1 = 64 * 48 * 3 / 2, .param2 = 64, .param3 = 48, .data = pic});
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5524, 0, {.param1 = 64 * 48, .param2 = 64, .param3 = 48, .data = pic});
    capidouble::Deliver(vc->playerAnswers()->receiver(), 5524, 0, {.param1 = 4608, .param2 = 63, .param3 = 48, .data = pic});
    Pump();
    EXPECT_EQ(vc->pictureArea()->SoftVR()->queued(), 1u);
    for (int i = 0; i < 6; i++)
        capidouble::Deliver(vc->playerAnswers()->receiver(), 5524, 0, {.param1 = 4608, .param2 = 64, .param3 = 48, .data = pic});
    Pump();
    EXPECT_EQ(vc->pictureArea()->SoftVR()->queued(), RemoteVRView::kQueue);
}

// ---- ruler ----

class RemoteRulerTest : public RemoteControlsTest {
protected:
    // Press at x,y; hold for holdMs; move to x2 in steps; release.
    void Drag(double x, double y, double x2, int holdMs = 300) {
        QTest::mousePress(vc.get(), Qt::LeftButton, {}, QPoint(Points::pt(x), Points::pt(y)));
        Advance(holdMs);
        const int steps = 4;
        for (int i = 1; i <= steps; i++) {
            QMouseEvent mv(QEvent::MouseMove, QPointF(Points::pt(x + (x2 - x) * i / steps), Points::pt(y)),
                           QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vc.get(), &mv);
        }
        QTest::mouseRelease(vc.get(), Qt::LeftButton, {}, QPoint(Points::pt(x2), Points::pt(y)));
        Pump();
    }
};

TEST_F(RemoteRulerTest, DragMovesByTheUnitsScale) {
    Playing();
    const double y = vc->ruler()->rulerTop() + 20;
    struct Case {
        int unit;
        double dx;
        float delta;
    } cases[] = {{0, 120, 3600}, {1, 120, 600}, {2, 12, 1}};
    for (const Case& c : cases) {
        vc->ruler()->unitControl()->choose(c.unit);
        const float before = vc->ruler()->add();
        Drag(200, y, 200 - c.dx);
        EXPECT_NEAR(vc->ruler()->add() - before, c.delta, 0.01) << c.unit;
        EXPECT_TRUE(vc->ruler()->ifSliding());
        Advance(2000);
    }
}

TEST_F(RemoteRulerTest, TapMovesThreePointsBackAndSeeksOnlyWithoutANewPress) {
    Playing();
    const double y = vc->ruler()->rulerTop() + 20;
    struct Case {
        int unit;
        float delta;
    } cases[] = {{0, -90}, {1, -15}, {2, -0.25f}};
    for (const Case& c : cases) {
        vc->ruler()->unitControl()->choose(c.unit);
        const float before = vc->ruler()->add();
        Drag(200, y, 200, 50);
        EXPECT_NEAR(vc->ruler()->add() - before, c.delta, 0.01) << c.unit;
        Advance(2100);
    }
    // A release, then a new press within 2 s: no seek of the first release.
    const int seeks = capidouble::Count("TESK_MediaSeekToTime");
    vc->ruler()->unitControl()->choose(0);
    Drag(200, y, 80);
    Advance(1000);
    QTest::mousePress(vc.get(), Qt::LeftButton, {}, QPoint(Points::pt(200), Points::pt(y)));
    Advance(1500);
    EXPECT_EQ(capidouble::Count("TESK_MediaSeekToTime"), seeks);
    QTest::mouseRelease(vc.get(), Qt::LeftButton, {}, QPoint(Points::pt(200), Points::pt(y)));
    Pump();
    Advance(2100);
    ASSERT_EQ(capidouble::Count("TESK_MediaSeekToTime"), seeks + 1);
    const capidouble::Call seek = capidouble::Last("TESK_MediaSeekToTime");
    EXPECT_EQ(seek.arg(0), std::to_string(vc->handle()));
    EXPECT_EQ(seek.arg(1), std::to_string((int)vc->ruler()->add()));
    EXPECT_EQ(vc->ruler()->labTime()->text(), RemoteDayRuler::getSecondStringWithSecond((int)vc->ruler()->add()));
    EXPECT_FALSE(vc->ruler()->ifSliding());
}

TEST_F(RemoteRulerTest, OnlyTouchesBelowTheRulerTopSteer) {
    capidouble::Script(5102, MinuteMap({{300, 0x11}}));
    Open(0, 0, 4, 320, 480);
    Advance(500);
    ASSERT_TRUE(vc->ruler()->progressView());
    const float before = vc->ruler()->add();
    // On the tool bar (just above the ruler's top): nothing; just below it: the ruler moves.
    const double top = vc->ruler()->rulerTop();
    ASSERT_EQ(Points::pt(top), vc->toolBars()->toolView()->geometry().bottom() + 1);
    Drag(200, top - 4, 80);
    EXPECT_FLOAT_EQ(vc->ruler()->add(), before);
    EXPECT_FALSE(vc->ruler()->ifSliding());
    Drag(200, top + 4, 80);
    EXPECT_NE(vc->ruler()->add(), before);
}

// The lit unit and the labels agree at once, also with nothing playing (paused, ended).
TEST_F(RemoteRulerTest, AUnitChosenIsDrawnAtOnce) {
    Playing();
    MyProgressView* line = vc->ruler()->progressView();
    const int lengths[] = {5, 5, 8};  // 10:00, 10:00, 10:00:10
    for (int unit : {2, 0, 1}) {
        SCOPED_TRACE(unit);
        vc->ruler()->unitControl()->choose(unit);
        EXPECT_EQ(line->type(), unit);
        (void)line->grab();
        ASSERT_FALSE(line->arrayLab().empty());
        for (const MyProgressView::Label& l : line->arrayLab()) EXPECT_EQ(l.text.size(), lengths[unit]) << l.text.toStdString();
    }
}

TEST_F(RemoteRulerTest, EndsClampAndTimeText) {
    Playing();
    vc->ruler()->unitControl()->choose(0);
    const double y = vc->ruler()->rulerTop() + 20;
    for (int i = 0; i < 8; i++) Drag(300, y, 0);
    EXPECT_FLOAT_EQ(vc->ruler()->add(), 86400);
    EXPECT_EQ(vc->ruler()->labTime()->text(), QStringLiteral("24:00:00"));
    for (int i = 0; i < 12; i++) Drag(0, y, 300);
    EXPECT_FLOAT_EQ(vc->ruler()->add(), 0);
    EXPECT_EQ(RemoteDayRuler::getSecondStringWithSecond(3725), QStringLiteral("01:02:05"));
}

TEST_F(RemoteScreenTest, Screenshot) {
    screenshot::UseFixedFont();
    capidouble::Script(5102, MinuteMap({{300, 0x11}, {301, 0x21}, {400, 0x33}}));
    Open(0, 0, 4, 375, 667);
    Advance(500);
    ProgressHUD::instance().dismiss();
    EXPECT_TRUE(screenshot::MatchesReference(vc.get(), QStringLiteral(XS_REFERENCE_DIR "/remote_playback.png")));
}

}  // namespace
