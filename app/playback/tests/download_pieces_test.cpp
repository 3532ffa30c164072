// The download screen's pieces without the screen: the time-span tab on a context of its own
// (day, base time, file list, an adapter) and the day picker on a bare host widget.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <cstring>
#include "TeskSDK/XMainLoop.h"
#include "playback/DownloadDayPicker.h"
#include "playback/DownloadTimeTab.h"
#include "playback/RecordMap.h"
#include "shell/AppPaths.h"
#include "shell/ProgressHUD.h"
#include "shell/RecordingsAdapter.h"
#include "shell/UiTimer.h"
#include "testing/CApiDouble.h"

namespace {

SDK_SYSTEM_TIME At(int h, int m, int s) { return SDK_SYSTEM_TIME{2017, 5, 1, 0, h, m, s, 0}; }

RecordInfo Recording(int h0, int m0, int h1, int m1) {
    RecordInfo r;
    r.timeBegin = At(h0, m0, 0);
    r.timeEnd = At(h1, m1, 0);
    return r;
}

class DownloadPiecesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        AppPaths::setBase(home.path());
        capidouble::Reset();
        SetTimerHost(&timers);
        ProgressHUD::instance().dismiss();
        host.resize(375, 667);
        back = new QWidget(&host);
        back->resize(375, 500);
    }
    void TearDown() override {
        ProgressHUD::instance().dismiss();
        SetTimerHost(nullptr);
        AppPaths::setBase(QString());
    }
    DownloadTimeTab::Context Context() {
        DownloadTimeTab::Context c;
        c.day = [] { return QDate(2017, 5, 1); };
        c.base = [] { return QDateTime(QDate(2017, 5, 1), QTime(12, 0, 7)); };
        c.files = [this] { return files; };
        c.deviceMac = QStringLiteral("SN0001");
        c.channel = 3;
        c.recordings = &recordings;
        return c;
    }
    QTemporaryDir home;
    ManualTimerHost timers;
    QWidget host;
    QWidget* back = nullptr;
    QList<RecordInfo> files;
    RecordingsAdapter recordings;
};

TEST_F(DownloadPiecesTest, TimeTabOffersTheDaysLastRecordingUntilTheUserMovesTheSpan) {
    files = {Recording(9, 0, 9, 4), Recording(10, 0, 10, 30)};
    DownloadTimeTab tab(&host);
    EXPECT_EQ(tab.choiseTimeView(), nullptr);
    tab.create(back, Context());
    ASSERT_NE(tab.choiseTimeView(), nullptr);
    // The span the device listed, whole (also longer than the bar's ten minutes), centred.
    EXPECT_EQ(tab.choiseTimeView()->centerLabel()->text(), QStringLiteral("10:15:00"));
    EXPECT_EQ(tab.choiseTimeView()->firstLabel()->text(), QStringLiteral("10:00:00"));
    EXPECT_EQ(tab.choiseTimeView()->secondLabel()->text(), QStringLiteral("10:30:00"));
    tab.moveLeftScrollView(0.5);
    EXPECT_EQ(tab.choiseTimeView()->firstLabel()->text(), QStringLiteral("10:10:00"));
    files.append(Recording(11, 0, 11, 2));
    tab.offerLastRecording();  // the user's span stays
    EXPECT_EQ(tab.choiseTimeView()->centerLabel()->text(), QStringLiteral("10:15:00"));
}

TEST_F(DownloadPiecesTest, TimeTabSearchesTheSpanAndSaysWhatToDownload) {
    DownloadTimeTab tab(&host);
    tab.create(back, Context());
    QSignalSpy found(&tab, &DownloadTimeTab::spanFound);
    // The file list holds 10:00-10:05 and 10:10-10:20 (10:05-10:10 was downloaded before and
    // is left out of it): the span still goes whole.
    files = {Recording(10, 0, 10, 5), Recording(10, 10, 10, 20)};
    tab.choiseTimeView()->firstLabel()->setText(QStringLiteral("10:03:00"));
    tab.choiseTimeView()->secondLabel()->setText(QStringLiteral("10:12:30"));
    // Minute 604 (10:04) recorded: byte 302, low half.
    capidouble::Answer map;
    map.data.assign(sizeof(RECORD_MAP_RESULT), '\0');
    map.data[8 + 302] = 0x01;
    capidouble::Script(5102, map);
    tab.downloadByTime();
    const capidouble::Call c = capidouble::Last("TESK_DevFindFile");
    EXPECT_EQ(c.arg(0), std::to_string(recordings.receiver()));
    EXPECT_EQ(c.arg(1), "SN0001");
    XMainLoop::RunPending();
    ASSERT_EQ(found.size(), 1);
    const auto span = found[0][0].value<H264_DVR_FINDINFO>();
    EXPECT_EQ(span.nChannelN0, 3);
    const auto hms = [](const SDVRTime6& t) { return QString::asprintf("%02d:%02d:%02d", t.dwHour, t.dwMinute, t.dwSecond); };
    EXPECT_EQ(hms(span.startTime), QStringLiteral("10:03:00"));
    EXPECT_EQ(hms(span.endTime), QStringLiteral("10:12:30"));
    EXPECT_EQ(span.startTime.dwDay, 1);
    EXPECT_EQ(span.endTime.dwDay, 1);
    // A span with nothing recorded, and a failed search: nothing to download, "Not found".
    for (const capidouble::Answer& a : {capidouble::Answer{.data = std::string(sizeof(RECORD_MAP_RESULT), '\0')},
                                        capidouble::Answer{.param1 = -10005}}) {
        capidouble::Script(5102, a);
        tab.downloadByTime();
        XMainLoop::RunPending();
        EXPECT_EQ(found.size(), 1);
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    }
}

// A recording that runs past midnight (23:50:00 to 00:10:00 the next day): offered as the device
// listed it, the end with its day; asked of the device as that span, the minute map of each of its
// two days searched in turn until one holds a recorded minute.
TEST_F(DownloadPiecesTest, ASpanAcrossMidnightIsOfferedAndAskedWhole) {
    RecordInfo r;
    r.timeBegin = SDK_SYSTEM_TIME{2017, 5, 1, 0, 23, 50, 0, 0};
    r.timeEnd = SDK_SYSTEM_TIME{2017, 5, 2, 0, 0, 10, 0, 0};
    files = {Recording(9, 0, 9, 4), r};
    DownloadTimeTab tab(&host);
    tab.create(back, Context());
    EXPECT_EQ(tab.choiseTimeView()->firstLabel()->text(), QStringLiteral("23:50:00"));
    EXPECT_EQ(tab.choiseTimeView()->secondLabel()->text(), QStringLiteral("05-02 00:10:00"));
    EXPECT_EQ(tab.choiseTimeView()->centerLabel()->text(), QStringLiteral("05-02 00:00:00"));
    // The labels read back as the moments they name; other texts as none.
    EXPECT_EQ(tab.momentOf(QStringLiteral("05-02 00:10:00")), QDateTime(QDate(2017, 5, 2), QTime(0, 10)));
    EXPECT_EQ(tab.momentOf(QStringLiteral("23:50:00")), QDateTime(QDate(2017, 5, 1), QTime(23, 50)));
    EXPECT_FALSE(tab.momentOf(QStringLiteral("13-40 00:00:00")).isValid());
    EXPECT_FALSE(tab.momentOf(QStringLiteral("25:00:00")).isValid());
    // A handle moved from a centre after midnight names the moment before midnight by its time.
    EXPECT_EQ(tab.timeLabelText(30), QStringLiteral("23:59:30"));

    QSignalSpy found(&tab, &DownloadTimeTab::spanFound);
    const auto query = [] {
        RECORD_MAP_QUERY q{};
        const std::string hex = capidouble::Last("TESK_DevFindFile").arg(2);
        for (size_t i = 0; i + 1 < hex.size() && i / 2 < sizeof q; i += 2)
            reinterpret_cast<unsigned char*>(&q)[i / 2] = (unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16);
        return q;
    };
    // Nothing recorded on the first day's part; minute 5 of the next day is.
    capidouble::Answer none;
    none.data.assign(sizeof(RECORD_MAP_RESULT), '\0');
    capidouble::Script(5102, none);
    tab.downloadByTime();
    RECORD_MAP_QUERY q1 = query();
    EXPECT_EQ(q1.startTime.day, 1);
    EXPECT_EQ(q1.startTime.hour, 23);
    EXPECT_EQ(q1.startTime.minute, 50);
    EXPECT_EQ(q1.endTime.day, 1);
    EXPECT_EQ(q1.endTime.hour, 23);
    EXPECT_EQ(q1.endTime.second, 59);
    capidouble::Answer next = none;
    next.data[8 + 2] = 0x10;  // minute 5: byte 2, high half
    capidouble::Script(5102, next);
    XMainLoop::RunPending();
    ASSERT_EQ(capidouble::Count("TESK_DevFindFile"), 2) << "the next day's part is searched";
    RECORD_MAP_QUERY q2 = query();
    EXPECT_EQ(q2.startTime.day, 2);
    EXPECT_EQ(q2.startTime.hour, 0);
    EXPECT_EQ(q2.endTime.day, 2);
    EXPECT_EQ(q2.endTime.minute, 10);
    XMainLoop::RunPending();
    ASSERT_EQ(found.size(), 1);
    const auto span = found[0][0].value<H264_DVR_FINDINFO>();
    EXPECT_EQ(span.startTime.dwDay, 1);
    EXPECT_EQ(span.startTime.dwHour, 23);
    EXPECT_EQ(span.startTime.dwMinute, 50);
    EXPECT_EQ(span.endTime.dwDay, 2);
    EXPECT_EQ(span.endTime.dwHour, 0);
    EXPECT_EQ(span.endTime.dwMinute, 10);
    // Neither day recorded: "Not found", nothing queued.
    capidouble::Script(5102, none);
    tab.downloadByTime();
    capidouble::Script(5102, none);
    XMainLoop::RunPending();
    XMainLoop::RunPending();
    EXPECT_EQ(found.size(), 1);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    // An end before the begin is no span.
    tab.choiseTimeView()->secondLabel()->setText(QStringLiteral("23:40:00"));
    const int asked = capidouble::Count("TESK_DevFindFile");
    tab.downloadByTime();
    EXPECT_EQ(capidouble::Count("TESK_DevFindFile"), asked);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
}

TEST_F(DownloadPiecesTest, DayPickerSaysTheChosenDay) {
    DownloadDayPicker picker(&host);
    QSignalSpy chosen(&picker, &DownloadDayPicker::dayChosen);
    EXPECT_EQ(picker.overlay(), nullptr);
    picker.open(QDate(2017, 5, 1), QDate(2017, 5, 3));
    ASSERT_NE(picker.overlay(), nullptr);
    EXPECT_EQ(picker.YMDDatePicker()->maximumDate(), QDate(2017, 5, 3));
    EXPECT_EQ(picker.overlay()->geometry(), host.rect());
    picker.YMDDatePicker()->setSelectedDate(QDate(2017, 5, 2));
    picker.toolBarCanelClick();
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(picker.overlay()->isHidden());
    picker.open(QDate(2017, 5, 1), QDate(2017, 5, 3));
    picker.toolbarHidenClick();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toDate(), QDate(2017, 5, 2));
    EXPECT_TRUE(picker.overlay()->isHidden());
}

} // namespace
