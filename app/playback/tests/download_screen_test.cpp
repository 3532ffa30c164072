// The download screen's record-file list over the recording double: the paged search, the
// rows, hiding downloaded files, the row tap, the day picker and the running download's mark.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <string>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "playback/DownLoadViewController.h"
#include "playback/DownloadOrigins.h"
#include "playback/DownloadQueue.h"
#include "playback/NewFileTableViewCell.h"
#include "shell/AppPaths.h"
#include "shell/BackgroundWork.h"
#include "shell/RecordingsAdapter.h"
#include "shell/PlistFile.h"
#include "playback/FileListLeftOut.h"
#include "shell/GUI.h"
#include "shell/ResultWords.h"
#include "shell/Images.h"
#include "shell/ProgressHUD.h"
#include "shell/SystemTime.h"
#include "shell/TableView.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

SDK_SYSTEM_TIME At(int64_t t) {
    SDK_SYSTEM_TIME s{};
    SystemTime::TimeToSystemTime(t, &s);
    return s;
}

int64_t Local(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch();
}

// n files of 5 minutes each from first, one every 10 minutes, sizes 2048 KB + index.
std::string Files(int n, int64_t first, int firstIndex = 0) {
    std::string out(size_t(n) * sizeof(H264_DVR_FILE_DATA), '\0');
    for (int i = 0; i < n; ++i) {
        H264_DVR_FILE_DATA f{};
        const int k = firstIndex + i;
        f.ch = 0;
        f.size = 2048 + k;
        std::snprintf(f.sFileName, sizeof f.sFileName, "/idea0/2017-05-01/001/%03d.h264", k);
        f.stBeginTime = At(first + 600 * i);
        f.stEndTime = At(first + 600 * i + 300);
        std::memcpy(&out[size_t(i) * sizeof f], &f, sizeof f);
    }
    return out;
}

capidouble::Answer Page(int n, int64_t first, int firstIndex = 0) {
    capidouble::Answer a;
    a.param1 = n;
    a.data = Files(n, first, firstIndex);
    return a;
}

H264_DVR_FINDINFO Query(const capidouble::Call& c) {
    H264_DVR_FINDINFO q{};
    const std::string hex = c.arg(2);
    for (size_t i = 0; i + 1 < hex.size() && i / 2 < sizeof q; i += 2)
        reinterpret_cast<unsigned char*>(&q)[i / 2] = (unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16);
    return q;
}

std::string Six(const SDVRTime6& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute,
                  t.dwSecond);
    return b;
}

class DownloadScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        AppPaths::setBase(home.path());
        capidouble::Reset();
        SetTimerHost(&timers);
        timers.setWallMs(Local(2017, 5, 1, 12, 0, 0) * 1000);
        ProgressHUD::instance().dismiss();
    }
    void TearDown() override {
        vc.reset();
        ProgressHUD::instance().dismiss();
        SetTimerHost(nullptr);
        AppPaths::setBase(QString());
    }
    void Open(int channel = 2, const QString& device = QStringLiteral("SN0001")) {
        vc = std::make_unique<DownLoadViewController>();
        vc->setDeviceMac(device);
        vc->setChannelNum(channel);
        vc->resize(375, 667);
        vc->show();
        vc->loadViewIfNeeded();
        XMainLoop::RunPending();
    }
    void Pump() {
        for (int i = 0; i < 5; ++i) {
            XMainLoop::RunPending();
            QApplication::processEvents();
            // The index is read off the GUI thread; its result comes back on the next turn.
            BackgroundWork::WaitForIdle();
        }
        QApplication::processEvents();
    }
    // The index of downloaded recordings; with a device, each one's origin is that device and
    // channel (as the download queue records it).
    void WriteIndex(const QStringList& names, const QString& device = QString(), int channel = 2) {
        QVariantList list;
        for (const QString& n : names) {
            list << ZQPaths::getVideoPath() + u'/' + n;
            if (!device.isEmpty()) ASSERT_TRUE(DownloadOrigins::record(list.last().toString(), device, channel));
        }
        ASSERT_TRUE(PlistFile::write(ZQPaths::movieFilePath(), list));
    }
    NewFileTableViewCell* Row(int r) {
        return qobject_cast<NewFileTableViewCell*>(vc->fileTableView()->cellForRow(r));
    }
    int CountState(int state) {
        int n = 0;
        for (const RecordInfo& r : vc->fileArray()) n += r.state == state;
        return n;
    }
    QTemporaryDir home;
    ManualTimerHost timers;
    std::unique_ptr<DownLoadViewController> vc;
};

TEST_F(DownloadScreenTest, DayOf130FilesIsAskedInThreePages) {
    const int64_t day = Local(2017, 5, 1, 0, 0, 0);
    capidouble::Script(5101, Page(64, day));
    capidouble::Script(5101, Page(64, day + 64 * 600, 64));
    capidouble::Script(5101, Page(2, day + 128 * 600, 128));
    Open(2);
    Pump();
    const auto calls = capidouble::CallsNamed("TESK_DevFindFileByTime");
    ASSERT_EQ(calls.size(), 3u);
    const H264_DVR_FINDINFO q0 = Query(calls[0]);
    EXPECT_EQ(calls[0].arg(0), std::to_string(vc->recordings()->receiver()));
    EXPECT_EQ(calls[0].arg(1), "SN0001");
    EXPECT_EQ(calls[0].arg(3), "64");
    EXPECT_EQ(calls[0].arg(4), "10000");
    EXPECT_EQ(calls[0].seq, 0);
    EXPECT_EQ(q0.nChannelN0, 2);
    EXPECT_EQ(q0.nFileType, 0);
    EXPECT_EQ(q0.StreamType, 0);
    EXPECT_EQ(Six(q0.startTime), "2017-05-01 00:00:00");
    EXPECT_EQ(Six(q0.endTime), "2017-05-01 23:59:59");
    // The 64th file ends at 10:35:00 (63 * 10 min + 5 min).
    EXPECT_EQ(Six(Query(calls[1]).startTime), "2017-05-01 10:35:01");
    EXPECT_EQ(Six(Query(calls[1]).endTime), "2017-05-01 23:59:59");
    EXPECT_EQ(vc->fileArray().size(), 130);
    EXPECT_TRUE(vc->fileTableView()->isVisible());
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    EXPECT_EQ(vc->currentDate(), "2017-05-01");
    EXPECT_EQ(vc->dayButton()->text(), "2017-05-01");
}

TEST_F(DownloadScreenTest, FullPageThenEmptyPageKeeps64Rows) {
    const int64_t day = Local(2017, 5, 1, 0, 0, 0);
    capidouble::Script(5101, Page(64, day));
    capidouble::Script(5101, Page(0, 0));
    Open();
    Pump();
    EXPECT_EQ(capidouble::Count("TESK_DevFindFileByTime"), 2);
    EXPECT_EQ(vc->fileArray().size(), 64);
    EXPECT_TRUE(vc->fileTableView()->isVisible());
}

// Entries of the device's list that the SDK could not read are left out of it; the list says how
// many, over its rows, counted over the pages of the day (a page full with them asks the next),
// and a new search of the day counts anew.
TEST_F(DownloadScreenTest, TheListSaysHowManyEntriesItLeftOut) {
    const int64_t day = Local(2017, 5, 1, 0, 0, 0);
    capidouble::Answer first = Page(61, day);
    first.param2 = 3;
    capidouble::Answer second = Page(2, day + 61 * 600, 61);
    second.param2 = 1;
    capidouble::Script(5101, first);
    capidouble::Script(5101, second);
    Open();
    Pump();
    EXPECT_EQ(capidouble::Count("TESK_DevFindFileByTime"), 2) << "61 read and 3 left out fill the page";
    EXPECT_EQ(vc->fileArray().size(), 63);
    auto* words = vc->findChild<FileListLeftOut*>(QStringLiteral("fileListLeftOut"));
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->count(), 4);
    ASSERT_TRUE(words->isVisible());
    EXPECT_EQ(words->text(), GUI::GUI_TS("File_List_Left_Out").arg(4));
    EXPECT_TRUE(words->text().contains(QLatin1String("4")));
    EXPECT_LE(words->geometry().bottom(), vc->fileTableView()->geometry().top()) << "over the rows";
    // Another day, its answer only unreadable entries: counted anew, still said.
    capidouble::Answer none = Page(0, 0);
    none.param2 = 2;
    capidouble::Script(5101, none);
    auto chooseDay = [this](const QDate& d) {
        vc->choiseDayTime();
        vc->dayPicker()->YMDDatePicker()->setSelectedDate(d);
        vc->dayPicker()->toolbarHidenClick();
    };
    chooseDay(QDate(2017, 4, 28));
    Pump();
    EXPECT_TRUE(vc->fileArray().isEmpty());
    EXPECT_EQ(words->count(), 2);
    EXPECT_TRUE(words->isVisible());
    // A list with nothing left out says nothing of it.
    capidouble::Script(5101, Page(1, Local(2017, 4, 27, 10, 0, 0)));
    chooseDay(QDate(2017, 4, 27));
    Pump();
    EXPECT_EQ(words->count(), 0);
    EXPECT_FALSE(words->isVisible());
}

// Every file list a search fills says what the search came to: why it failed (the device's
// refusal of the login, no answer, an answer that cannot be read) in the toast and lasting where
// the rows would be, and only for an answer that lists nothing that the day has no file. A
// later search that lists files takes the words away.
TEST_F(DownloadScreenTest, AFailedSearchSaysWhyAndOnlyAnEmptyAnswerSaysNoFiles) {
    struct Case {
        const char* name;
        int code;
        QString words;
        bool notAsked = false;  // the search cannot be asked: its call returns the code
    };
    const Case cases[] = {
        {"refused login", -11301, ResultWords::of(-11301)},
        {"no answer", -10005, ResultWords::of(-10005)},
        {"unreadable answer", -99974, ResultWords::of(-99974)},
        {"not asked", -1, ResultWords::of(-1), true},
        {"nothing listed", 0, GUI::GUI_TS("Not_found_file_list")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capidouble::Reset();
        ProgressHUD::instance().dismiss();
        capidouble::Answer a;
        a.param1 = c.code;
        if (c.notAsked) capidouble::SetReturn("TESK_DevFindFileByTime", c.code);
        else capidouble::Script(5101, a);
        Open();
        Pump();
        QLabel* words = vc->notFoundLabel();
        EXPECT_TRUE(words->isVisibleTo(vc.get()));
        EXPECT_FALSE(vc->fileTableView()->isVisibleTo(vc.get()));
        EXPECT_EQ(words->text(), c.words);
        if (c.code < 0) {
            EXPECT_EQ(ProgressHUD::instance().text(), c.words);
            EXPECT_NE(words->text(), GUI::GUI_TS("Not_found_file_list"));
            EXPECT_NE(words->text(), GUI::GUI_TS("Not_Found"));
        }
        // The words lie whole inside the list's area.
        const QRect area = words->parentWidget()->rect();
        EXPECT_TRUE(area.contains(words->geometry())) << words->geometry().width() << " in " << area.width();
        EXPECT_GE(words->height(), words->heightForWidth(words->width()));
    }
    // The next day lists a file: no words over the rows.
    capidouble::Script(5101, Page(1, Local(2017, 4, 28, 10, 0, 0)));
    vc->choiseDayTime();
    vc->dayPicker()->YMDDatePicker()->setSelectedDate(QDate(2017, 4, 28));
    vc->dayPicker()->toolbarHidenClick();
    Pump();
    EXPECT_FALSE(vc->notFoundLabel()->isVisibleTo(vc.get()));
    EXPECT_EQ(vc->fileArray().size(), 1);
}

TEST_F(DownloadScreenTest, RowTexts) {
    capidouble::Script(5101, Page(1, Local(2017, 5, 1, 10, 20, 30)));
    Open();
    Pump();
    NewFileTableViewCell* row = Row(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->startTime()->text(), "Start: 2017-05-01 10:20:30");
    EXPECT_EQ(row->endTime()->text(), "End: 10:25:30");
    EXPECT_EQ(row->fileSize()->text(), "2.0M");
    EXPECT_EQ(Images::shownName(row->progressView()->centralView()), "downloadImg");
    EXPECT_EQ(vc->fileTableView()->rowHeight(), 70);
}

// What a damaged disk lists: times that are no time and sizes no file has show as unknown
// (they showed "99:99:99", "0000-00-00", an end before its start, "-0.0M", "2097152.0M").
TEST_F(DownloadScreenTest, ImpossibleTimesAndSizesShowAsUnknown) {
    auto T = [](int y, int mo, int d, int h, int mi, int s) {
        SDK_SYSTEM_TIME t{};
        t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
        return t;
    };
    const SDK_SYSTEM_TIME ten = T(2017, 5, 1, 10, 0, 0), five = T(2017, 5, 1, 10, 5, 0);
    struct Case {
        const char* name;
        SDK_SYSTEM_TIME begin, end;
        int size;
        const char *start, *stop, *shownSize;
    } cases[] = {
        {"sound", ten, five, 2048, "2017-05-01 10:00:00", "10:05:00", "2.0M"},
        {"hour 99", T(2017, 5, 1, 99, 99, 99), five, 2048, nullptr, "10:05:00", "2.0M"},
        {"all zero", T(0, 0, 0, 0, 0, 0), T(0, 0, 0, 0, 0, 0), 2048, nullptr, nullptr, "2.0M"},
        {"the 31st of April", T(2017, 4, 31, 10, 0, 0), five, 2048, nullptr, "10:05:00", "2.0M"},
        {"end before start", five, ten, 2048, "2017-05-01 10:05:00", nullptr, "2.0M"},
        {"negative size", ten, five, -1, "2017-05-01 10:00:00", "10:05:00", nullptr},
        {"two terabytes", ten, five, 2147483647, "2017-05-01 10:00:00", "10:05:00", nullptr},
        {"empty file", ten, five, 0, "2017-05-01 10:00:00", "10:05:00", "0.0M"},
    };
    const int n = int(sizeof cases / sizeof cases[0]);
    capidouble::Answer a;
    a.param1 = n;
    a.data.assign(size_t(n) * sizeof(H264_DVR_FILE_DATA), '\0');
    for (int i = 0; i < n; ++i) {
        H264_DVR_FILE_DATA f{};
        f.size = cases[i].size;
        std::snprintf(f.sFileName, sizeof f.sFileName, "/idea0/2017-05-01/001/%03d.h264", i);
        f.stBeginTime = cases[i].begin;
        f.stEndTime = cases[i].end;
        std::memcpy(&a.data[size_t(i) * sizeof f], &f, sizeof f);
    }
    capidouble::Script(5101, a);
    Open();
    Pump();
    const QString unknown = GUI::GUI_TS("Unknow");
    ASSERT_NE(unknown, QStringLiteral("Unknow")) << "the text table has the word";
    auto shown = [&](const char* text) { return text ? QString::fromLatin1(text) : unknown; };
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].name);
        NewFileTableViewCell* row = Row(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->startTime()->text(), "Start: " + shown(cases[i].start));
        EXPECT_EQ(row->endTime()->text(), "End: " + shown(cases[i].stop));
        EXPECT_EQ(row->fileSize()->text(), shown(cases[i].shownSize));
    }
}

// A file of the index hides a listed recording only when it is the download of that recording
// of this device and channel: a recording of the same second from another device or channel is
// still listed. Every kind of index entry against every screen (device and channel).
TEST_F(DownloadScreenTest, DownloadedFilesOfThisDeviceAndChannelAreNotListed) {
    const int64_t first = Local(2017, 5, 1, 10, 0, 0);  // files at 10:00, 10:10, ... 10:40
    struct Entry {
        const char* name;
        const char* device;  // the recorded origin; null: none recorded
        int channel;
    };
    const Entry index[] = {
        {"2017-05-01 10:10:00.mp4", "SN0001", 2},
        {"2017-05-01 10:20:00.mp4", "SN0002", 2},
        {"2017-05-01 10:30:00.fvideo", "SN0001", 3},
        {"2017-05-01 10:40:00.mp4", nullptr, 0},  // no origin and a bare name: whose is unknown
        {"SN0001_2 2017-05-01 10:00:00.mp4", nullptr, 0},  // the name says whose
        {"SN0002_2_2 2017-05-01 10:20:00.mp4", nullptr, 0},
        {"2017-05-02 10:00:00.mp4", "SN0001", 2},  // another day
        {"2017-05-01 10:00:00.avi", "SN0001", 2},  // not a recording's name
    };
    QStringList names;
    for (const Entry& e : index) {
        names << QString::fromLatin1(e.name);
        if (e.device)
            ASSERT_TRUE(DownloadOrigins::record(ZQPaths::getVideoPath() + u'/' + QLatin1String(e.name),
                                                QLatin1String(e.device), e.channel));
    }
    WriteIndex(names);
    const struct {
        const char* device;
        int channel;
        QStringList listed;
    } screens[] = {
        {"SN0001", 2, {"10:20:00", "10:30:00", "10:40:00"}},
        {"SN0002", 2, {"10:00:00", "10:10:00", "10:30:00", "10:40:00"}},
        {"SN0001", 3, {"10:00:00", "10:10:00", "10:20:00", "10:40:00"}},
        {"SN0003", 0, {"10:00:00", "10:10:00", "10:20:00", "10:30:00", "10:40:00"}},
    };
    for (const auto& sc : screens) {
        SCOPED_TRACE(std::string(sc.device) + " channel " + std::to_string(sc.channel));
        capidouble::Reset();
        capidouble::Script(5101, Page(5, first));
        Open(sc.channel, QLatin1String(sc.device));
        Pump();
        QStringList listed;
        for (const RecordInfo& r : vc->fileArray())
            listed << DownLoadViewController::getBeginTimeString(r.timeBegin).mid(11);
        EXPECT_EQ(listed, sc.listed);
    }
}

TEST_F(DownloadScreenTest, RowTapCyclesStates) {
    capidouble::Script(5101, Page(3, Local(2017, 5, 1, 10, 0, 0)));
    Open();
    Pump();
    QSignalSpy queue(vc.get(), &DownLoadViewController::startDownLoadRequested);
    // The row states alone: the queue (download_queue_test) stays out of it.
    QObject::disconnect(vc.get(), &DownLoadViewController::startDownLoadRequested, vc->queue(), nullptr);
    // 0 -> 1 at once; the reload and the queue start come after the tap.
    const int reloads = vc->fileTableView()->reloadCount();
    Row(0)->progressView()->tap();
    EXPECT_EQ(vc->fileArray()[0].state, 1);
    EXPECT_EQ(queue.count(), 0);
    timers.advance(0);
    EXPECT_EQ(queue.count(), 1);
    EXPECT_GT(vc->fileTableView()->reloadCount(), reloads);
    EXPECT_EQ(Images::shownName(Row(0)->progressView()->centralView()), "waitImage");
    // 1 -> 0.
    Row(0)->progressView()->tap();
    timers.advance(0);
    EXPECT_EQ(vc->fileArray()[0].state, 0);
    // 2: the download stops, the row is ready again.
    vc->setRunningDownload(vc->fileArray()[1], 77);
    vc->setDownloadValue(0.5);
    EXPECT_EQ(vc->fileArray()[1].state, 2);
    EXPECT_EQ(Row(1)->progressView()->centralView()->property("imageName").toString(), "");
    Row(1)->progressView()->tap();
    timers.advance(0);
    EXPECT_EQ(capidouble::Last("TESK_DevStopDownload").arg(0), "77");
    EXPECT_EQ(vc->fileArray()[1].state, 0);
    EXPECT_EQ(vc->downloadHandle(), 0);
    // 3 stays 3 and nothing follows.
    vc->markDownloaded(vc->fileArray()[2]);
    const int before = queue.count();
    Row(2)->progressView()->tap();
    timers.advance(0);
    EXPECT_EQ(vc->fileArray()[2].state, 3);
    EXPECT_EQ(queue.count(), before);
    EXPECT_EQ(Images::shownName(Row(2)->progressView()->centralView()), "doneImage");
}

TEST_F(DownloadScreenTest, FailedSearchSaysWhyAndKeepsRows) {
    capidouble::Script(5101, Page(2, Local(2017, 5, 1, 10, 0, 0)));
    Open();
    Pump();
    capidouble::Answer fail;
    fail.param1 = -10005;
    capidouble::Deliver(vc->recordings()->receiver(), 5101, 0, fail);
    Pump();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    // Why it failed, in the toast and where the rows were; never "not found".
    EXPECT_EQ(ProgressHUD::instance().text(), ResultWords::of(-10005));
    EXPECT_FALSE(vc->fileTableView()->isVisible());
    EXPECT_TRUE(vc->notFoundLabel()->isVisible());
    EXPECT_EQ(vc->notFoundLabel()->text(), ResultWords::of(-10005));
    EXPECT_EQ(vc->fileArray().size(), 2);
    // A count whose records are missing is a failure too, not a read past the answer.
    capidouble::Answer broken;
    broken.param1 = 3;
    capidouble::Deliver(vc->recordings()->receiver(), 5101, 0, broken);
    Pump();
    EXPECT_EQ(vc->fileArray().size(), 2);
    EXPECT_NE(vc->notFoundLabel()->text(), GUI::GUI_TS("Not_found_file_list")) << "an unreadable answer is no empty day";
}

TEST_F(DownloadScreenTest, EmptyDayHidesTableWithoutMessage) {
    capidouble::Script(5101, Page(0, 0));
    Open();
    Pump();
    EXPECT_FALSE(vc->fileTableView()->isVisible());
    EXPECT_TRUE(vc->notFoundLabel()->isVisible());
    EXPECT_FALSE(ProgressHUD::instance().isShown());
}

TEST_F(DownloadScreenTest, PickerWaitsForTimeSpanDownloads) {
    Open();
    // No answer yet: the search status stays up.
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Status);
    EXPECT_EQ(ProgressHUD::instance().text(), "Searching files...");
    vc->queue()->addSpan(H264_DVR_FINDINFO{});
    vc->choiseDayTime();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), "Please wait for the time-span downloads to finish");
    EXPECT_EQ(vc->dayPicker()->overlay(), nullptr);
    timers.advance(999);
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    timers.advance(1);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    vc->queue()->removeSpan(0);
    vc->choiseDayTime();
    ASSERT_NE(vc->dayPicker()->overlay(), nullptr);
    EXPECT_TRUE(vc->dayPicker()->overlay()->isVisible());
    EXPECT_EQ(vc->dayPicker()->overlay()->property("tag").toInt(), 1024);
    EXPECT_EQ(vc->dayPicker()->YMDDatePicker()->property("tag").toInt(), 128);
    EXPECT_EQ(vc->yearMonday(), "2017-05-01");
}

// The file list says nothing of a new day before its search answers (not "no files" while the
// search is on its way), and a file the device lists twice (within a page or on the next) is
// one row.
TEST_F(DownloadScreenTest, NothingIsSaidBeforeTheAnswerAndAFileListedTwiceIsOneRow) {
    capidouble::Script(5101, Page(0, 0));
    Open();
    Pump();
    ASSERT_TRUE(vc->notFoundLabel()->isVisibleTo(vc.get()));
    // The next day's answer lists its first file twice in the page, and the page again.
    const int64_t first = Local(2017, 4, 28, 10, 0, 0);
    capidouble::Answer twice;
    twice.data = Files(2, first) + Files(1, first);
    twice.param1 = 3;
    capidouble::Script(5101, twice);
    vc->choiseDayTime();
    vc->dayPicker()->YMDDatePicker()->setSelectedDate(QDate(2017, 4, 28));
    vc->dayPicker()->toolbarHidenClick();
    EXPECT_FALSE(vc->notFoundLabel()->isVisibleTo(vc.get())) << "said before the search answered: "
                                                              << vc->notFoundLabel()->text().toStdString();
    Pump();
    ASSERT_EQ(vc->fileArray().size(), 2);
    EXPECT_NE(vc->fileArray()[0].fileName, vc->fileArray()[1].fileName);
    EXPECT_FALSE(vc->notFoundLabel()->isVisibleTo(vc.get()));
    // A day whose search fails says why once it answers, and not before.
    capidouble::Answer refused;
    refused.param1 = -11301;
    capidouble::Script(5101, refused);
    vc->choiseDayTime();
    vc->dayPicker()->YMDDatePicker()->setSelectedDate(QDate(2017, 4, 27));
    vc->dayPicker()->toolbarHidenClick();
    EXPECT_FALSE(vc->notFoundLabel()->isVisibleTo(vc.get()));
    Pump();
    EXPECT_TRUE(vc->notFoundLabel()->isVisibleTo(vc.get()));
    EXPECT_EQ(vc->notFoundLabel()->text(), ResultWords::of(-11301));
}

TEST_F(DownloadScreenTest, AnotherDayStopsDownloadAndListsThatDay) {
    capidouble::Script(5101, Page(2, Local(2017, 5, 1, 10, 0, 0)));
    Open();
    Pump();
    vc->setRunningDownload(vc->fileArray()[0], 55);
    QSignalSpy queue(vc.get(), &DownLoadViewController::startDownLoadRequested);
    // The same day again only closes the overlay.
    vc->choiseDayTime();
    vc->dayPicker()->toolbarHidenClick();
    EXPECT_FALSE(vc->dayPicker()->overlay()->isVisible());
    EXPECT_EQ(capidouble::Count("TESK_DevFindFileByTime"), 1);
    EXPECT_EQ(capidouble::Count("TESK_DevStopDownload"), 0);
    vc->choiseDayTime();
    vc->dayPicker()->YMDDatePicker()->setSelectedDate(QDate(2017, 4, 28));
    vc->dayPicker()->toolbarHidenClick();
    EXPECT_EQ(capidouble::Last("TESK_DevStopDownload").arg(0), "55");
    EXPECT_TRUE(vc->fileArray().isEmpty());
    EXPECT_EQ(queue.count(), 1);
    ASSERT_EQ(capidouble::Count("TESK_DevFindFileByTime"), 2);
    EXPECT_EQ(Six(Query(capidouble::Last("TESK_DevFindFileByTime")).startTime), "2017-04-28 00:00:00");
    EXPECT_EQ(vc->dayButton()->text(), "2017-04-28");
    EXPECT_EQ(vc->currentDate(), "2017-04-28");
}

TEST_F(DownloadScreenTest, RunningMarkFollowsTheFileWhenRowsAboveGo) {
    const int64_t day = Local(2017, 5, 1, 0, 0, 0);
    capidouble::Script(5101, Page(64, day));
    Open();
    Pump();
    ASSERT_EQ(vc->fileArray().size(), 64);
    const RecordInfo running = vc->fileArray()[10];
    vc->setRunningDownload(running, 9);
    // Meanwhile the first three files were downloaded; the next page removes their rows.
    WriteIndex({QStringLiteral("2017-05-01 00:00:00.mp4"), QStringLiteral("2017-05-01 00:10:00.mp4"),
                QStringLiteral("2017-05-01 00:20:00.mp4")},
               QStringLiteral("SN0001"));
    capidouble::Deliver(vc->recordings()->receiver(), 5101, 0, Page(2, day + 64 * 600, 64));
    Pump();
    ASSERT_EQ(vc->fileArray().size(), 63);
    EXPECT_EQ(vc->runningIndex(), 7);
    EXPECT_TRUE(vc->fileArray()[7].sameFile(running));
    EXPECT_EQ(vc->fileArray()[7].state, 2);
    EXPECT_EQ(CountState(2), 1);
    vc->markDownloaded(running);
    EXPECT_EQ(vc->fileArray()[7].state, 3);
    EXPECT_EQ(CountState(3), 1);
    EXPECT_EQ(vc->downloadHandle(), 0);
}

TEST_F(DownloadScreenTest, PickerPastMidnightOffersTheNewDay) {
    timers.setWallMs(Local(2017, 5, 1, 23, 59, 30) * 1000);
    Open();
    EXPECT_EQ(vc->dayButton()->text(), "2017-05-01");
    timers.advance(60 * 1000);
    vc->choiseDayTime();
    EXPECT_EQ(vc->conponent().date(), QDate(2017, 5, 2));
    EXPECT_EQ(vc->dayPicker()->YMDDatePicker()->maximumDate(), QDate(2017, 5, 2));
    vc->dayPicker()->YMDDatePicker()->setSelectedDate(QDate(2017, 5, 2));
    vc->dayPicker()->toolbarHidenClick();
    EXPECT_EQ(vc->dayButton()->text(), "2017-05-02");
}

TEST_F(DownloadScreenTest, TabsSwitchAndResearchAfterDayChange) {
    capidouble::Script(5101, Page(2, Local(2017, 5, 1, 10, 0, 0)));
    Open();
    Pump();
    vc->selectedFileListAction();  // already selected: nothing
    timers.advance(1000);
    EXPECT_EQ(capidouble::Count("TESK_DevFindFileByTime"), 1);
    vc->selectedTimeListAction();
    EXPECT_TRUE(vc->isTimeView());
    EXPECT_EQ(vc->fileTableView()->numberOfRows(), 0);
    // The day changes while the time-span tab is shown: no file search yet.
    vc->choiseDayTime();
    vc->dayPicker()->YMDDatePicker()->setSelectedDate(QDate(2017, 4, 30));
    vc->dayPicker()->toolbarHidenClick();
    EXPECT_EQ(capidouble::Count("TESK_DevFindFileByTime"), 1);
    vc->selectedFileListAction();
    EXPECT_FALSE(vc->isTimeView());
    timers.advance(300);
    EXPECT_EQ(capidouble::Count("TESK_DevFindFileByTime"), 2);
    vc->selectedTimeListAction();
    vc->selectedFileListAction();
    timers.advance(300);
    EXPECT_EQ(capidouble::Count("TESK_DevFindFileByTime"), 2);
}

// Back from the time-span tab the file rows are there again, and stay on the next reload.
TEST_F(DownloadScreenTest, FileRowsComeBackFromTheTimeTab) {
    capidouble::Script(5101, Page(3, Local(2017, 5, 1, 10, 0, 0)));
    Open();
    Pump();
    ASSERT_EQ(vc->fileTableView()->numberOfRows(), 3);
    vc->selectedTimeListAction();
    EXPECT_EQ(vc->fileTableView()->numberOfRows(), 0);
    vc->selectedFileListAction();
    EXPECT_FALSE(vc->isTimeView());
    vc->fileTableView()->reloadData();
    EXPECT_FALSE(vc->isTimeView());
    EXPECT_EQ(vc->fileTableView()->numberOfRows(), 3);
    EXPECT_TRUE(vc->fileTableView()->isVisible());
    EXPECT_GT(vc->fileTableView()->height(), 0);
    ASSERT_NE(Row(2), nullptr);
    EXPECT_TRUE(Row(2)->isVisible());
}

TEST_F(DownloadScreenTest, Screenshot) {
    screenshot::UseFixedFont();
    capidouble::Script(5101, Page(3, Local(2017, 5, 1, 10, 20, 30)));
    Open();
    Pump();
    vc->fileArray();
    Row(1)->progressView()->tap();
    timers.advance(0);
    vc->setRunningDownload(vc->fileArray()[2], 3);
    vc->setDownloadValue(0.42);
    Pump();
    EXPECT_TRUE(screenshot::MatchesReference(vc.get(), QStringLiteral(XS_REFERENCE_DIR "/download_screen.png")));
}

}  // namespace
