// The download queue and the time-span tab over the recording double, in virtual time: the
// order of downloads, the target names, progress, the recording index, failures and their
// question, the silence limit, leaving, and the time-span chooser and search.
#include <gtest/gtest.h>
#include "TeskSDK/TeskMessages.h"
#include "playback/TimeTableCell.h"
#include "playback/CircularProgressView.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <string>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "playback/ChoiseTimeView.h"
#include "playback/DownLoadViewController.h"
#include "playback/DownloadOrigins.h"
#include "playback/DownloadQueue.h"
#include "playback/NewFileTableViewCell.h"
#include "playback/RecordMap.h"
#include "shell/BackgroundWork.h"
#include "shell/RecordingsAdapter.h"
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/ResultWords.h"
#include "shell/PlistFile.h"
#include "shell/ProgressHUD.h"
#include "shell/SystemTime.h"
#include "shell/TableView.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"
#include "testing/CApiDouble.h"

namespace {

// QDateTime made from a date and a time alone is local time, so the clock reading stays as written
// while the number of seconds follows the zone of the machine.
int64_t LocalQ(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch();
}

// The struct is zeroed first, so a field that the conversion does not set reads as 0.
SDK_SYSTEM_TIME AtQ(int64_t t) {
    SDK_SYSTEM_TIME s{};
    SystemTime::TimeToSystemTime(t, &s);
    return s;
}

// n files of 5 minutes, one every 10 minutes from 10:20:30.
capidouble::Answer FilePage(int n) {
    // File i begins 600 * i seconds after this moment and lasts 300: file 0 runs 10:20:30 to
    // 10:25:30, file 2 runs 10:40:30 to 10:45:30. The gaps of five minutes between files are used
    // by the span tests.
    const int64_t first = LocalQ(2017, 5, 1, 10, 20, 30);
    std::string out(size_t(n) * sizeof(H264_DVR_FILE_DATA), '\0');
    for (int i = 0; i < n; ++i) {
        H264_DVR_FILE_DATA f{};
        f.size = 100;
        // The row number is part of the name, so FileArg can tell which row was asked for: row 5
        // gives a name ending in 005.h264.
        std::snprintf(f.sFileName, sizeof f.sFileName, "/idea0/2017-05-01/001/%03d.h264", i);
        f.stBeginTime = AtQ(first + 600 * i);
        f.stEndTime = AtQ(first + 600 * i + 300);
        std::memcpy(&out[size_t(i) * sizeof f], &f, sizeof f);
    }
    capidouble::Answer a;
    // param1 carries the number of records and data holds them back to back as raw structs; the
    // two must agree.
    a.param1 = n;
    a.data = out;
    return a;
}

// One result can set off the next step, so a single turn is not enough: a delivered message starts
// an index write, whose result needs another turn to come back. Five turns let such a chain run
// out. Timers are not moved here; a test that needs them calls timers.advance itself.
void PumpQ() {
    for (int i = 0; i < 5; ++i) {
        XMainLoop::RunPending();
        QApplication::processEvents();
        // Index writes run off the GUI thread; their results come back on the next turn.
        BackgroundWork::WaitForIdle();
    }
    QApplication::processEvents();
}

// Runs the real controller and its queue against the scripted C API, with a temporary folder as
// the base path and a clock that moves only when a test moves it. Tests act through Tap, addSpan
// and Report, then read the recorded calls, the queue, the rows and the files on disk.
class DownloadQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        AppPaths::setBase(home.path());
        capidouble::Reset();
        SetTimerHost(&timers);
        // The clock is in milliseconds, hence the factor 1000. The default span that the time tab
        // offers is counted back from this noon, so changing it changes the labels expected in
        // TimeTabTest.
        timers.setWallMs(LocalQ(2017, 5, 1, 12, 0, 0) * 1000);
        ProgressHUD::instance().dismiss();
    }
    void TearDown() override {
        // The controller goes first, while the timer host and the base path still stand, and the
        // pump then finishes what its end left pending. The host is cleared after that because
        // timers is a member and dies with the fixture.
        vc.reset();
        PumpQ();
        ProgressHUD::instance().dismiss();
        SetTimerHost(nullptr);
        AppPaths::setBase(QString());
    }
    // The file list is scripted before the controller exists, so the answer is ready when the
    // loading view asks for it; the rows arrive during the pump. The fatal check at the end leaves
    // this helper only: a calling test goes on after it fails.
    void Open(int files = 8, int channel = 0) {
        capidouble::Script(5101, FilePage(files));
        vc = std::make_unique<DownLoadViewController>();
        vc->setDeviceMac(QStringLiteral("SN0001"));
        vc->setChannelNum(channel);
        vc->resize(375, 667);
        vc->show();
        vc->loadViewIfNeeded();
        PumpQ();
        ASSERT_EQ(vc->fileArray().size(), files);
    }
    // Taps the ring in the row, the same way in for starting and for stopping a file. Advancing by
    // 0 lets timers that are due at once run without using up any of the silence limit.
    void Tap(int row) {
        qobject_cast<NewFileTableViewCell*>(vc->fileTableView()->cellForRow(row))->progressView()->tap();
        timers.advance(0);
    }
    // Plays a message from the library to the queue: 5116 answers the start, 5118 is progress with
    // the total in p1 and the done part in p2, 5117 is the end. A negative p1 is a failure.
    // Without a sender the message bears the handle of the download running now, looked up at each
    // call; a test passes an older handle to play a late message.
    void Report(int id, int p1, int p2 = 0, int sender = -1) {
        capidouble::Answer a;
        a.param1 = p1;
        a.param2 = p2;
        a.sender = sender < 0 ? q()->downloadHandle() : sender;
        capidouble::Deliver(q()->recordings()->receiver(), id, 0, a);
        PumpQ();
    }
    // Reached through the controller, so it must not be called after vc.reset(). Tests that let
    // the controller go copy the path and the handle beforehand.
    DownloadQueue* q() { return vc->queue(); }
    // The double keeps a struct argument as hex text, two digits a byte. The loop writes the bytes
    // back into a zeroed struct, so "2f" becomes the byte for a slash, and it stops at the end of
    // the text or of the struct, whichever comes first.
    std::string FileArg(const capidouble::Call& c) {
        H264_DVR_FILE_DATA f{};
        const std::string hex = c.arg(2);
        for (size_t i = 0; i + 1 < hex.size() && i / 2 < sizeof f; i += 2)
            reinterpret_cast<unsigned char*>(&f)[i / 2] = (unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16);
        return f.sFileName;
    }
    // Reads the list from disk, not from the queue's memory, so it shows what was really written.
    // The write runs in the background, so a pump must come between the download's end and this
    // call; Report does that.
    QStringList Index() {
        QStringList out;
        for (const QVariant& v : PlistFile::read(ZQPaths::movieFilePath()).toList()) out << v.toString();
        return out;
    }
    // Puts a file where a download would write, so a test can see whether it is deleted or whether
    // its name counts as taken. QFile does not create folders, so the video folder must already
    // exist.
    static void Touch(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("partial");
    }
    // Members are destroyed in reverse order, so a controller still alive at that point would go
    // before the timers and the folder it uses.
    QTemporaryDir home;
    ManualTimerHost timers;
    std::unique_ptr<DownLoadViewController> vc;
};

TEST_F(DownloadQueueTest, FilesGoInListOrderOneAtATime) {
    Open();
    Tap(0);
    ASSERT_EQ(capidouble::Count("TESK_DevDownloadByFile"), 1);
    // Kept to show further down that the next download runs under a handle of its own.
    const int first = q()->downloadHandle();
    EXPECT_EQ(QString::fromStdString(capidouble::Last("TESK_DevDownloadByFile").arg(3)),
              ZQPaths::getVideoPath() + QStringLiteral("/2017-05-01 10:20:30.mp4"));
    // Row 5 is tapped before row 2, yet row 2 is expected first below: the order is that of the
    // list, not that of the taps.
    Tap(5);
    Tap(2);
    EXPECT_EQ(capidouble::Count("TESK_DevDownloadByFile"), 1);
    Report(5116, 0);
    // The running row shows its ring before any progress comes.
    ASSERT_NE(qobject_cast<NewFileTableViewCell*>(vc->fileTableView()->cellForRow(0)), nullptr);
    EXPECT_NE(qobject_cast<NewFileTableViewCell*>(vc->fileTableView()->cellForRow(0))->progressView()->tintColor().alpha(), 0);
    // One part of four is done, hence 0.25 in both the queue and the controller.
    Report(5118, 4, 1);
    EXPECT_DOUBLE_EQ(q()->downloadValue(), 0.25);
    EXPECT_DOUBLE_EQ(vc->downloadValue(), 0.25);
    EXPECT_NE(ProgressHUD::instance().kind(), ProgressHUD::Success);
    // The end does several things within one report: the row turns to Downloaded, the file enters
    // the index with its origin, and the next queued file starts without a tap.
    Report(5117, 0);
    EXPECT_EQ(vc->fileArray()[0].state, RecordInfo::Downloaded);
    // Its end is said.
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Download_Finished"));
    EXPECT_EQ(Index(), QStringList{ZQPaths::getVideoPath() + QStringLiteral("/2017-05-01 10:20:30.mp4")});
    // With the device and channel it came from, which its name does not say.
    const auto origins = DownloadOrigins::read();
    const auto origin = origins.value(ZQPaths::getVideoPath() + QStringLiteral("/2017-05-01 10:20:30.mp4"));
    EXPECT_EQ(origin.device, QStringLiteral("SN0001"));
    EXPECT_EQ(origin.channel, 0);
    ASSERT_EQ(capidouble::Count("TESK_DevDownloadByFile"), 2);
    EXPECT_NE(q()->downloadHandle(), first);
    EXPECT_EQ(FileArg(capidouble::Last("TESK_DevDownloadByFile")), "/idea0/2017-05-01/001/002.h264");
    Report(5117, 0);
    EXPECT_EQ(FileArg(capidouble::Last("TESK_DevDownloadByFile")), "/idea0/2017-05-01/001/005.h264");
    Report(5117, 0);
    EXPECT_EQ(Index().size(), 3);
    // Handle 0 means that no download is running.
    EXPECT_EQ(q()->downloadHandle(), 0);
}

TEST_F(DownloadQueueTest, FisheyeFilesAreRaw) {
    Open(2);
    // Set before the tap because the target name is fixed when the download starts. Row 1 begins
    // 600 seconds after 10:20:30, which gives the 10:30:30 in the name.
    vc->setIsFish(true);
    Tap(1);
    EXPECT_EQ(QString::fromStdString(capidouble::Last("TESK_DevDownloadByFile").arg(3)),
              ZQPaths::getVideoPath() + QStringLiteral("/2017-05-01 10:30:30.fvideo"));
}

TEST_F(DownloadQueueTest, FilesBeforeSpans) {
    Open(3);
    H264_DVR_FINDINFO span{};
    span.startTime = SDVRTime6{2017, 5, 1, 9, 0, 0};
    span.endTime = SDVRTime6{2017, 5, 1, 9, 5, 0};
    Tap(0);
    // Queued between the two taps, so going by time of asking it would run second; it has to wait
    // until row 2 is done as well.
    q()->addSpan(span);
    Tap(2);
    Report(5117, 0);
    EXPECT_EQ(capidouble::Count("TESK_DevDownloadByFile"), 2);
    EXPECT_EQ(capidouble::Count("TESK_DevDownloadByTime"), 0);
    Report(5117, 0);
    ASSERT_EQ(capidouble::Count("TESK_DevDownloadByTime"), 1);
    // The type is 1 while a span is downloading. A span's target is named after its start, as a
    // file's is.
    EXPECT_EQ(q()->downloadType(), 1);
    EXPECT_EQ(QString::fromStdString(capidouble::Last("TESK_DevDownloadByTime").arg(3)),
              ZQPaths::getVideoPath() + QStringLiteral("/2017-05-01 09:00:00.mp4"));
    Report(5117, 0);
    EXPECT_TRUE(q()->timeDownloadList().isEmpty());
    // Two files and one span: both kinds go into the same index.
    EXPECT_EQ(Index().size(), 3);
}

TEST_F(DownloadQueueTest, FailureAsksAndBothAnswersDropThePartialFile) {
    // Answer 0 tries again, answer 1 gives up.
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        Open(2);
        Tap(0);
        const QString path = q()->moFileArrayPath();
        // Kept because answer 0 replaces the queue's handle, and the late message below has to
        // bear the old one.
        const int failedHandle = q()->downloadHandle();
        Touch(path);
        Report(5116, -1);
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Download_failed"));
        ASSERT_NE(q()->failureAlert(), nullptr);
        EXPECT_EQ(q()->failureAlert()->informativeText(), GUI::GUI_TS("Download_failed,ReLoad?"));
        // Still one call: nothing starts again while the question is open.
        EXPECT_EQ(capidouble::Count("TESK_DevDownloadByFile"), 1);
        q()->answerFailure(answer);
        EXPECT_FALSE(QFile::exists(path));
        if (answer == 0) {
            // Queued again and tried again at once.
            EXPECT_EQ(capidouble::Count("TESK_DevDownloadByFile"), 2);
            // The failed download's late end is not the new one's: nothing recorded, nothing deleted.
            Touch(q()->moFileArrayPath());
            // Sent under the old handle while a new download runs to the same path. If the queue
            // did not compare handles, it would take this for the new download's end and index a
            // file that is still partial.
            Report(5117, 0, 0, failedHandle);
            EXPECT_TRUE(Index().isEmpty());
            EXPECT_TRUE(QFile::exists(q()->moFileArrayPath()));
            EXPECT_NE(q()->downloadHandle(), 0);
        } else {
            EXPECT_EQ(vc->fileArray()[0].state, RecordInfo::Ready);
            EXPECT_EQ(q()->downloadHandle(), 0);
            EXPECT_EQ(capidouble::Count("TESK_DevDownloadByFile"), 1);
        }
        // The next round opens everything afresh. The folder is removed too, since a leftover file
        // would make the name count as taken and the path would get the source in front.
        vc.reset();
        capidouble::Reset();
        QDir(ZQPaths::getVideoPath()).removeRecursively();
    }
}

// The end reported with an error code (link cut, disk full): the download failed, and the
// file it names never reaches the list of downloaded files.
TEST_F(DownloadQueueTest, EndWithAnErrorCodeIsAFailure) {
    Open(1);
    Tap(0);
    Report(5116, 0);
    // 40 of 100 parts are done, so the failure comes part-way and not at the start.
    Report(5118, 100, 40);
    Report(5117, -99988);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Download_failed"));
    EXPECT_NE(q()->failureAlert(), nullptr);
    EXPECT_TRUE(Index().isEmpty());
}

// A full disk, at the start or part-way: the words say what was not saved and why.
TEST_F(DownloadQueueTest, FullDiskSaysNoSpaceAndWhatWasNotSaved) {
    for (int id : {TeskMsg::EMSG_ON_FILE_DOWNLOAD, TeskMsg::EMSG_ON_FILE_DLD_COMPLETE}) {
        SCOPED_TRACE(id);
        Open(1);
        Tap(0);
        // For the part-way case the start has to succeed first; for the other case the start
        // itself brings the error.
        if (id == TeskMsg::EMSG_ON_FILE_DLD_COMPLETE) Report(TeskMsg::EMSG_ON_FILE_DOWNLOAD, 0);
        Report(id, EE_NO_SPACE);
        EXPECT_EQ(ProgressHUD::instance().text(), QStringLiteral("Download not saved: no space left on the disk"));
        ASSERT_NE(q()->failureAlert(), nullptr);
        // Just the beginning is compared, since the alert may go on after these words.
        EXPECT_TRUE(q()->failureAlert()->informativeText().startsWith(
            QStringLiteral("Download not saved: no space left on the disk")));
        EXPECT_TRUE(Index().isEmpty());
        // Giving up closes the question without a new attempt, so the next round begins with
        // nothing running.
        q()->answerFailure(1);
        vc.reset();
        capidouble::Reset();
    }
}

// "NO" after a failed span empties every waiting span and their rows, and starts nothing;
// "NO" after a failed file leaves the spans waiting.
TEST_F(DownloadQueueTest, NoAfterAFailedSpanEmptiesEveryWaitingSpan) {
    Open(1);
    H264_DVR_FINDINFO a{}, b{}, c{};
    a.startTime = SDVRTime6{2017, 5, 1, 9, 0, 0};
    b.startTime = SDVRTime6{2017, 5, 1, 9, 30, 0};
    c.startTime = SDVRTime6{2017, 5, 1, 10, 0, 0};
    q()->addSpan(a);
    q()->addSpan(b);
    q()->addSpan(c);
    q()->startDownLoad();
    ASSERT_EQ(capidouble::Count("TESK_DevDownloadByTime"), 1);
    vc->selectedTimeListAction();
    // The running span keeps its row, so three rows are expected with one download started.
    ASSERT_EQ(vc->timeTableView()->numberOfRows(), 3);
    // A negative value in a progress message counts as a failure too, not just one in the answer
    // to the start or in the end.
    Report(5118, -1);
    q()->answerFailure(1);
    EXPECT_TRUE(q()->timeDownloadList().isEmpty());
    EXPECT_EQ(vc->timeTableView()->numberOfRows(), 0);
    EXPECT_EQ(q()->downloadHandle(), 0);
    // An explicit start shows that the queue is really empty and not merely paused: the count of
    // calls stays at 1.
    q()->startDownLoad();
    EXPECT_EQ(capidouble::Count("TESK_DevDownloadByTime"), 1);

    // A failed file: its row goes back to ready, the spans behind it stay.
    q()->addSpan(b);
    // The span was added while nothing ran, yet the file starts at once: addSpan just queues, and
    // a start comes from a tap or from startDownLoad.
    Tap(0);
    ASSERT_EQ(capidouble::Count("TESK_DevDownloadByFile"), 1);
    Report(5116, -1);
    q()->answerFailure(1);
    EXPECT_EQ(vc->fileArray()[0].state, RecordInfo::Ready);
    ASSERT_EQ(q()->timeDownloadList().size(), 1);
    // Minute 30 identifies span b, which begins at 09:30.
    EXPECT_EQ(q()->timeDownloadList()[0].startTime.dwMinute, 30);
}

TEST_F(DownloadQueueTest, SilenceCountsAsFailure) {
    Open(1);
    Tap(0);
    Report(5116, 0);
    // One millisecond short of the limit. The progress report below starts the count again, so the
    // second wait of the same length raises no question either, although nearly twice the limit
    // has passed since the start.
    timers.advance(DownloadQueue::kSilenceMs - 1);
    EXPECT_EQ(q()->failureAlert(), nullptr);
    Report(5118, 10, 1);
    timers.advance(DownloadQueue::kSilenceMs - 1);
    EXPECT_EQ(q()->failureAlert(), nullptr);
    timers.advance(1);
    ASSERT_NE(q()->failureAlert(), nullptr);
    // The library has reported no end, so the queue itself has to stop the download it gives up
    // on.
    EXPECT_EQ(capidouble::Count("TESK_DevStopDownload"), 1);
}

TEST_F(DownloadQueueTest, LeavingStopsAndDropsThePartialFile) {
    Open(1);
    Tap(0);
    const QString path = q()->moFileArrayPath();
    // Path and handle are copied while the queue can still be reached; after vc.reset() there is
    // nothing to ask.
    const std::string handle = std::to_string(q()->downloadHandle());
    Touch(path);
    vc.reset();
    EXPECT_EQ(capidouble::Count("TESK_DevStopDownload"), 1);
    EXPECT_EQ(capidouble::Last("TESK_DevStopDownload").arg(0), handle);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(Index().isEmpty());
}

TEST_F(DownloadQueueTest, TakenNameGetsTheSourceInFront) {
    Open(1);
    // The file must be there before the tap, since the name is chosen when the download starts.
    Touch(ZQPaths::getVideoPath() + QStringLiteral("/2017-05-01 10:20:30.mp4"));
    Tap(0);
    const QString path = q()->moFileArrayPath();
    // The source is the device and the channel joined by an underscore, then a space: SN0001 and
    // channel 0 give "SN0001_0 ". The date and time stay at the end of the name.
    EXPECT_EQ(path, ZQPaths::getVideoPath() + QStringLiteral("/SN0001_0 2017-05-01 10:20:30.mp4"));
    EXPECT_TRUE(path.endsWith(QStringLiteral("2017-05-01 10:20:30.mp4")));
    Report(5117, 0);
    EXPECT_EQ(Index(), QStringList{path});
}

TEST_F(DownloadQueueTest, StoppedRowAndDeletedSpanLeaveNoPartialFile) {
    Open(3);
    Tap(0);
    Tap(1);
    const QString first = q()->moFileArrayPath();
    // Read before the second tap, after which the queue holds the path and handle of row 1.
    const std::string h0 = std::to_string(q()->downloadHandle());
    Touch(first);
    // The downloading row tapped: stopped, its partial file gone, the next queued file starts.
    Tap(0);
    EXPECT_EQ(capidouble::Last("TESK_DevStopDownload").arg(0), h0);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(vc->fileArray()[0].state, RecordInfo::Ready);
    ASSERT_EQ(capidouble::Count("TESK_DevDownloadByFile"), 2);
    EXPECT_EQ(FileArg(capidouble::Last("TESK_DevDownloadByFile")), "/idea0/2017-05-01/001/001.h264");
    // Ends row 1, which leaves the queue idle so that the spans below can start.
    Report(5117, 0);
    // Spans: deleting a waiting one leaves the running one alone; deleting the running one
    // stops it and starts the next.
    H264_DVR_FINDINFO a{}, b{}, c{};
    a.startTime = SDVRTime6{2017, 5, 1, 9, 0, 0};
    b.startTime = SDVRTime6{2017, 5, 1, 9, 10, 0};
    c.startTime = SDVRTime6{2017, 5, 1, 9, 20, 0};
    q()->addSpan(a);
    q()->addSpan(b);
    q()->addSpan(c);
    q()->startDownLoad();
    // The tap on the running row has already caused one stop, so the checks below compare with
    // this count and not with 0.
    const int stops = capidouble::Count("TESK_DevStopDownload");
    vc->deleteTimeRow(1);
    EXPECT_EQ(capidouble::Count("TESK_DevStopDownload"), stops);
    EXPECT_EQ(capidouble::Count("TESK_DevDownloadByTime"), 1);
    // With b gone the rows are a and c, so row 0 is the running a. Removing it starts c, which is
    // why the next target ends in 09:20:00.
    vc->deleteTimeRow(0);
    EXPECT_EQ(capidouble::Count("TESK_DevStopDownload"), stops + 1);
    ASSERT_EQ(capidouble::Count("TESK_DevDownloadByTime"), 2);
    EXPECT_TRUE(QString::fromStdString(capidouble::Last("TESK_DevDownloadByTime").arg(3)).endsWith("09:20:00.mp4"));
}

// ---- time-span chooser and tab ----

class ChooserTest : public ::testing::Test {
protected:
    // Notes what the view reports to its delegate: each fraction in order, and how often the time
    // picker was asked for.
    struct Rec : ChoiseTimeViewDelegate {
        std::vector<double> left, right;
        int picker = 0;
        void moveLeftScrollView(double f) override { left.push_back(f); }
        void moveRightScrollView(double f) override { right.push_back(f); }
        void showDataPickerView() override { ++picker; }
    };
    // The width of 280 fixes the numbers in the test: the middle is at 140 and the handles rest at
    // 70 and 210.
    void SetUp() override {
        SetTimerHost(&timers);
        v = std::make_unique<ChoiseTimeView>();
        v->resize(280, 160);
        v->setDelegate(&rec);
        v->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The view goes before the timer host is cleared and before rec, to which it was given a
        // plain pointer.
        v.reset();
        SetTimerHost(nullptr);
    }
    // The height is taken from the layout and not written as a number, so a touch meant for the
    // indicator hits it wherever it is placed.
    double FigY() { return v->figView()->geometry().center().y(); }
    ManualTimerHost timers;
    Rec rec;
    std::unique_ptr<ChoiseTimeView> v;
};

TEST_F(ChooserTest, HandlesMoveOnlyFromTheIndicator) {
    EXPECT_EQ(v->leftCenterX(), 70);
    EXPECT_EQ(v->rightCenterX(), 210);
    // A drag on the handle itself with the indicator hidden moves nothing.
    v->touchBegan(QPointF(70, 80));
    // The first touch brings up the indicator but takes hold of no handle, so the move that
    // follows has nothing to drag.
    EXPECT_FALSE(v->figView()->isHidden());
    EXPECT_EQ(v->curScrollView(), nullptr);
    v->touchMoved(QPointF(90, 80));
    EXPECT_EQ(v->leftCenterX(), 70);
    EXPECT_TRUE(rec.left.empty());
    // From the indicator: left to 75 reports 65 / 260.
    v->touchBegan(QPointF(70, FigY()));
    ASSERT_EQ(v->curScrollView(), v->leftScrollView());
    v->touchMoved(QPointF(75, FigY()));
    ASSERT_EQ(rec.left.size(), 1u);
    // The fraction is the distance from the handle to the middle: 140 - 75 = 65, and 65 / 260 =
    // 0.25. It is positive on the left and negative on the right.
    EXPECT_DOUBLE_EQ(rec.left[0], 0.25);
    // Past the middle: nothing.
    v->touchMoved(QPointF(150, FigY()));
    // 150 lies beyond the middle at 140, so the move is not reported and the count stays at 1.
    EXPECT_EQ(rec.left.size(), 1u);
    v->touchEnded(QPointF(75, FigY()));
    // The indicator is hidden by a timer after the touch ends, so the virtual clock is moved by
    // the whole delay.
    timers.advance(ChoiseTimeView::kHideIndicatorMs);
    EXPECT_TRUE(v->figView()->isHidden());
    // Right half: the indicator comes under the right handle; 205.6 reports -65 / 260.
    v->touchBegan(QPointF(250, 80));
    v->touchBegan(QPointF(210, FigY()));
    ASSERT_EQ(v->curScrollView(), v->rightScrollView());
    v->touchMoved(QPointF(205.6, FigY()));
    ASSERT_EQ(rec.right.size(), 1u);
    // Exactly -0.25 means that 205.6 is counted as 205: 140 - 205 = -65. With the fraction of a
    // pixel kept, the result would be about -0.252.
    EXPECT_DOUBLE_EQ(rec.right[0], -0.25);
    // The centre label opens the time picker and moves nothing.
    const QPointF c = QRectF(v->centerLabel()->geometry()).center();
    v->touchBegan(c);
    EXPECT_EQ(rec.picker, 1);
    // No touchEnded came for the right handle, so this also shows that a touch on the label lets
    // go of a handle held before.
    EXPECT_EQ(v->curScrollView(), nullptr);
}

// Takes the whole path through the controller: the tab reads its labels, asks for the minute map,
// and a span that is found goes into the queue and starts. The helpers and the clock of the queue
// fixture apply unchanged.
class TimeTabTest : public DownloadQueueTest {
protected:
    // Without files of the day unless asked: the default span is then the opening moment's.
    void OpenTab(int channel = 0, int files = 0) {
        // The two arguments change places: OpenTab takes the channel first, Open takes the number
        // of files first.
        Open(files, channel);
        vc->selectedTimeListAction();
        ASSERT_NE(vc->timeTab()->choiseTimeView(), nullptr);
    }
    // Builds an answer with the given minutes of the day marked as recorded. The map starts at
    // byte 8 and holds two minutes a byte, even ones in the low half, odd ones in the high half.
    // 11:56 is minute 716: byte 358, value 0x01. 10:31 is minute 631: byte 315, value 0x10. The
    // bits are joined with |=, so two minutes sharing a byte both stay set.
    capidouble::Answer Map(const std::vector<int>& recordedMinutes) {
        std::string data(sizeof(RECORD_MAP_RESULT), '\0');
        for (int m : recordedMinutes) data[8 + m / 2] |= char(m % 2 ? 0x10 : 0x01);
        capidouble::Answer a;
        a.data = data;
        return a;
    }
};

TEST_F(TimeTabTest, DefaultLabelsAroundTheOpeningMoment) {
    OpenTab();
    // The clock stands at 12:00:00; the centre is five minutes earlier and the ends are 150
    // seconds to each side of it.
    EXPECT_EQ(vc->timeTab()->choiseTimeView()->centerLabel()->text(), "11:55:00");
    EXPECT_EQ(vc->timeTab()->choiseTimeView()->firstLabel()->text(), "11:52:30");
    EXPECT_EQ(vc->timeTab()->choiseTimeView()->secondLabel()->text(), "11:57:30");
    // For review: the tab as it is first shown.
    QDir().mkpath(QStringLiteral(XS_TEST_ARTEFACTS));
    vc->grab().save(QStringLiteral(XS_TEST_ARTEFACTS "/download_time_tab.png"));
    // A fraction counts against ten minutes: 0.25 is 150 seconds before the centre, 11:52:30, and
    // -0.5 is 300 seconds after it, 12:00:00.
    vc->timeTab()->moveLeftScrollView(0.25);
    EXPECT_EQ(vc->timeTab()->choiseTimeView()->firstLabel()->text(), "11:52:30");
    vc->timeTab()->moveRightScrollView(-0.5);
    EXPECT_EQ(vc->timeTab()->choiseTimeView()->secondLabel()->text(), "12:00:00");
}

// With recordings that day the span offered is the last one's, and a span over several
// recordings (one of them left out of the list, as a downloaded one is) is queued whole: one
// download, one file, one row.
TEST_F(TimeTabTest, LastRecordingIsOfferedAndASpanGoesWhole) {
    OpenTab(0, 3);  // 10:20:30-10:25:30, 10:30:30-10:35:30, 10:40:30-10:45:30
    EXPECT_EQ(vc->timeTab()->choiseTimeView()->firstLabel()->text(), "10:40:30");
    EXPECT_EQ(vc->timeTab()->choiseTimeView()->secondLabel()->text(), "10:45:30");
    EXPECT_EQ(vc->timeTab()->choiseTimeView()->centerLabel()->text(), "10:43:00");
    // The tab reads the span from its labels, so writing the texts is enough to choose one.
    vc->timeTab()->choiseTimeView()->firstLabel()->setText(QStringLiteral("10:24:00"));
    vc->timeTab()->choiseTimeView()->secondLabel()->setText(QStringLiteral("10:42:00"));
    // 10:28 falls in a gap of the listed files, between 10:25:30 and 10:30:30, yet is recorded on
    // the device. The span must neither be cut nor split there.
    capidouble::Script(5102, Map({10 * 60 + 24, 10 * 60 + 28, 10 * 60 + 31, 10 * 60 + 41}));
    vc->timeTab()->downloadByTime();
    // Brings in the map, after which the span is queued and its download starts with no further
    // call from the test.
    PumpQ();
    const auto& spans = q()->timeDownloadList();
    ASSERT_EQ(spans.size(), 1);
    auto hms = [](const SDVRTime6& t) { return QString::asprintf("%02d:%02d:%02d", t.dwHour, t.dwMinute, t.dwSecond); };
    EXPECT_EQ(hms(spans[0].startTime), "10:24:00");
    EXPECT_EQ(hms(spans[0].endTime), "10:42:00");
    EXPECT_EQ(spans[0].startTime.dwDay, 1);
    EXPECT_EQ(vc->timeTableView()->model()->rowCount(), 1);
    ASSERT_EQ(capidouble::Count("TESK_DevDownloadByTime"), 1);
    EXPECT_EQ(QString::fromStdString(capidouble::Last("TESK_DevDownloadByTime").arg(3)),
              ZQPaths::getVideoPath() + QStringLiteral("/2017-05-01 10:24:00.mp4"));
    // The row shows the ring while the span downloads; its end is said.
    auto* row = qobject_cast<TimeTableCell*>(vc->timeTableView()->cellForRow(0));
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->progressView()->tintColor().alpha(), 0) << "the ring shows from the start";
    Report(5117, 0);
    EXPECT_EQ(capidouble::Count("TESK_DevDownloadByTime"), 1);
    EXPECT_EQ(vc->timeTableView()->model()->rowCount(), 0);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Download_Finished"));
    // A span the user moved is not replaced when the day's files come again.
    vc->timeTab()->moveLeftScrollView(0.25);
    const QString first = vc->timeTab()->choiseTimeView()->firstLabel()->text();
    vc->timeTab()->offerLastRecording();
    EXPECT_EQ(vc->timeTab()->choiseTimeView()->firstLabel()->text(), first);
}

TEST_F(TimeTabTest, ChannelMasksAndTheSpanCheck) {
    // The channel is one bit in a pair of 32-bit masks: channel 3 is 1 << 3 = 8 in the low one,
    // channel 33 is bit 33 - 32 = 1 of the high one, which is 2.
    const struct { int channel; int low; int high; } masks[] = {{0, 1, 0}, {3, 8, 0}, {33, 0, 2}};
    for (auto& m : masks) {
        OpenTab(m.channel);
        // No map is scripted, since just the question matters here; it is recorded as soon as the
        // call is made.
        vc->timeTab()->downloadByTime();
        RECORD_MAP_QUERY query{};
        const std::string hex = capidouble::Last("TESK_DevFindFile").arg(2);
        for (size_t i = 0; i + 1 < hex.size() && i / 2 < sizeof query; i += 2)
            reinterpret_cast<unsigned char*>(&query)[i / 2] = (unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16);
        EXPECT_EQ(query.lowChannel, m.low) << m.channel;
        EXPECT_EQ(query.highChannel, m.high) << m.channel;
        vc.reset();
        capidouble::Reset();
    }
    // A span inside one recorded minute passes; an empty or reversed one fails.
    QList<VIDEO_CONTENT> day;
    // A whole day in minutes, with just minute 600 recorded: seconds 36000 to 36060.
    for (int k = 0; k < 1440; ++k) day.append(VIDEO_CONTENT{k == 600 ? 1 : 0, 60 * k, 60 * k + 60});
    EXPECT_TRUE(DownloadTimeTab::VideoBeginTimeEndTime(day, 36010, 36050));
    // Begins at 36060, exactly where the recorded minute ends; the end of a minute does not belong
    // to it.
    EXPECT_FALSE(DownloadTimeTab::VideoBeginTimeEndTime(day, 36060, 36100));
    EXPECT_FALSE(DownloadTimeTab::VideoBeginTimeEndTime(day, 36050, 36010));
    // Reaches into the recorded minute by one second, from 36000 to 36001, and that is enough.
    EXPECT_TRUE(DownloadTimeTab::VideoBeginTimeEndTime(day, 35990, 36001));
}

TEST_F(TimeTabTest, RecordedSpanIsQueuedAndDownloaded) {
    OpenTab(33);
    // 11:52:30 .. 11:57:30: minute 11:56 recorded, in block 0 (the answer has no block 33).
    capidouble::Script(5102, Map({11 * 60 + 56}));
    vc->timeTab()->downloadByTime();
    PumpQ();
    ASSERT_EQ(q()->timeDownloadList().size(), 1);
    // The span keeps the channel that was asked for, although the map was read from block 0.
    EXPECT_EQ(q()->timeDownloadList()[0].nChannelN0, 33);
    ASSERT_EQ(capidouble::Count("TESK_DevDownloadByTime"), 1);
    EXPECT_EQ(QString::fromStdString(capidouble::Last("TESK_DevDownloadByTime").arg(3)),
              ZQPaths::getVideoPath() + QStringLiteral("/2017-05-01 11:52:30.mp4"));
    EXPECT_EQ(vc->timeTableView()->model()->rowCount(), 1);
    // The row is laid out where it can be seen, and shows the span's progress.
    EXPECT_GT(vc->timeTableView()->height(), 0);
    EXPECT_GT(vc->timeTableView()->width(), 0);
    // 150 of 300 is the 0.5 expected on the ring of the row.
    Report(5118, 300, 150);
    auto* row = qobject_cast<TimeTableCell*>(vc->timeTableView()->cellForRow(0));
    ASSERT_NE(row, nullptr);
    EXPECT_DOUBLE_EQ(row->progressView()->progress(), 0.5);
    Report(5117, 0);
    EXPECT_TRUE(q()->timeDownloadList().isEmpty());
    EXPECT_EQ(Index().size(), 1);
    // Nothing recorded in the span: "Not_Found", nothing queued.
    capidouble::Script(5102, Map({9 * 60}));
    // The map is not empty: 09:00 is marked, but it lies outside 11:52:30 to 11:57:30. A check for
    // any recorded minute in the day would wrongly find something.
    vc->timeTab()->downloadByTime();
    PumpQ();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Not_Found"));
    EXPECT_TRUE(q()->timeDownloadList().isEmpty());
    // A span search that failed says why (the refusal, no answer, an unreadable answer), never
    // that nothing is recorded; nothing is queued.
    for (int code : {-11301, -10005, -99974}) {
        SCOPED_TRACE(code);
        capidouble::Answer failed;
        // A negative param1 marks the search as failed, and no map comes with it. It must not be
        // read as a map with nothing in it.
        failed.param1 = code;
        capidouble::Script(5102, failed);
        vc->timeTab()->downloadByTime();
        PumpQ();
        EXPECT_EQ(ProgressHUD::instance().text(), ResultWords::of(code));
        // Checked separately, so the test also fails if the words for a code ever become the same
        // as those for an empty span.
        EXPECT_NE(ProgressHUD::instance().text(), GUI::GUI_TS("Not_Found"));
        EXPECT_TRUE(q()->timeDownloadList().isEmpty());
    }
}

}  // namespace
