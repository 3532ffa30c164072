// The alarm message list on the C API double: the channel count, rows from the answer,
// thumbnails, the pull, full pictures and the viewer, leaving the screen.
#include <QTest>
#include <cstring>
#include "AlarmFixture.h"
#include "alarm/AlarmScreens.h"
#include "alarm/AlarmTableView.h"
#include "alarm/PushWarningViewController.h"
#include "alarm/AlarmInfomationViewController.h"
#include "shell/FormLabel.h"
#include "shell/GUI.h"
#include "shell/ResultWords.h"
#include "shell/AlarmShared.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/TeskMessages.h"
#include "testing/McDouble.h"
#include "testing/ScreenChecks.h"
#include "testing/ScreenshotCompare.h"

namespace {

using capidouble::mc::AlarmList;
using capidouble::mc::AlarmText;

// Device that the screen is opened for. The answers carry it too, and the list passes over an
// answer about another one.
const char* kSerial = "0123456789abcdef";

// Puts each test on a phone-sized navigation stack with a bare root screen, opens the alarm list
// on top and plays the device through scripted or delivered answers. Message 6003 is the search
// answer and 5109 the channel count block.
class ListTest : public AlarmFixture {
protected:
    // The base comes first: it sets the file tree, the virtual clock and a clean API double that
    // the screens work with.
    void SetUp() override {
        AlarmFixture::SetUp();
        nav.resize(320, 568);
        nav.setRoot(new QWidget());
        nav.show();
    }
    // Pushed screens go before the base takes away the timer host and the file base. Their
    // deferred deletes are flushed by hand because processEvents does not run those posted outside
    // an event loop.
    void TearDown() override {
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AlarmFixture::TearDown();
    }
    // The answer is scripted before the screen opens, since opening starts the search by itself;
    // pump() then delivers it. Without a list the search stays unanswered unless the test delivers
    // something.
    PushWarningViewController* open(const capidouble::Answer* list = nullptr) {
        if (list) capidouble::Script(6003, *list);
        auto* vc = AlarmScreens::openAlarmList(nav.currentWidget(), kSerial);
        pump();
        return vc;
    }
    // Builds the 816-byte block the screen asks for, zero except for two native ints at offsets
    // 288 and 324. The screen adds them up: Block(3, 1) makes 4 channels.
    static capidouble::Answer Block(int video, int digital) {
        std::string b(816, '\0');
        std::memcpy(&b[288], &video, 4);
        std::memcpy(&b[324], &digital, 4);
        capidouble::Answer a;
        a.param1 = 1;
        a.param3 = 4;
        a.data = b;
        return a;
    }
    // Rows 0, 1 and 2 are alarms 41, 42 and 43. The last field differs on purpose: 43 has an empty
    // one, which means it has no picture to ask for, neither small nor full.
    capidouble::Answer ThreeAlarms() {
        return AlarmList(kSerial, {AlarmText("41", "VideoMotion", "2024-03-05 10:00:01", "Start", "0"),
                                   AlarmText("42", "VideoBlind", "2024-03-05 10:00:02", "Start", "0"),
                                   AlarmText("43", "LocalIO", "2024-03-05 10:00:03", "Stop", "")});
    }
    // Requests for full pictures (empty suffix) only.
    static std::vector<capidouble::mc::PictureRequest> FullPictures() {
        std::vector<capidouble::mc::PictureRequest> out;
        // Thumbnails and full pictures land in the same record. A first character of zero means an
        // empty size suffix, while thumbnails carry "_176x144.jpeg".
        for (auto& r : capidouble::mc::PictureRequests())
            if (!r.rec.picSize[0]) out.push_back(r);
        return out;
    }
    PushWarningCell* cell(PushWarningViewController* vc, qulonglong tag) { return vc->visibleCellWithTag(tag); }
    QString name(QLabel* l) { return l->property("imageName").toString(); }
    NavigationStack nav;
};

TEST_F(ListTest, LoadAsksForTheChannelCountAndSearchesToday) {
    // Scripted ahead of open(), because the screen queries the count while it loads.
    capidouble::Script(5109, Block(3, 1));
    PushWarningViewController* vc = open();
    capidouble::Call attr = capidouble::Last("TESK_DevGetAttr");
    EXPECT_EQ(attr.receiver, vc->alarms()->receiver());
    EXPECT_EQ(attr.arg(1), kSerial);
    // The 816 here has to agree with the size of the buffer that Block builds.
    EXPECT_EQ(std::vector<std::string>(attr.args.begin() + 2, attr.args.end()),
              (std::vector<std::string>{"4", "816", "-1", "15000"}));
    EXPECT_EQ(attr.seq, 0);
    EXPECT_EQ(vc->totalChn(), 4);
    EXPECT_EQ(vc->selectedTimeAndChannel()->totalChannel(), 4);
    // The day and channel bar hidden (its texts, today and channel 0, set the search); the
    // table reaches the foot of the screen; the waiting indicator until the answer.
    EXPECT_FALSE(vc->selectedTimeAndChannel()->isVisibleTo(vc));
    EXPECT_EQ(vc->tableView()->geometry().bottom(), vc->height() - 1);
    EXPECT_TRUE(vc->indicatorView()->isVisibleTo(vc));
    EXPECT_FALSE(vc->emptyLabel()->isVisibleTo(vc));
    SMCSearchAlarmInfo q = capidouble::mc::LastSearch();
    EXPECT_STREQ(q.uuid, kSerial);
    // The date comes from the fixture's clock, noon UTC on 5 March 2024, which is the same day in
    // time zones from UTC-12 to UTC+11.
    EXPECT_EQ(q.startTime.year, 2024);
    EXPECT_EQ(q.startTime.month, 3);
    EXPECT_EQ(q.startTime.day, 5);
    EXPECT_EQ(q.endTime.hour, 23);
    EXPECT_EQ(q.endTime.second, 59);
    EXPECT_EQ(q.channel, 0);
    EXPECT_EQ(q.number, 0);
    EXPECT_EQ(q.index, 0);
    // No search answer was scripted, so the search is still running after the pump.
    EXPECT_TRUE(vc->spinnerAnimating());

    // A failed query counts as one channel, so the list stays usable. That differs from a good
    // answer with both counts zero, tested below, which gives 0.
    capidouble::Answer err;
    err.param1 = -10005;
    err.param3 = 4;
    capidouble::Script(5109, err);
    PushWarningViewController* other = open();
    EXPECT_EQ(other->totalChn(), 1);
    // A device that reports no channel of either kind: the plain sum, and the picker offers none.
    capidouble::Script(5109, Block(0, 0));
    PushWarningViewController* none = open();
    EXPECT_EQ(none->totalChn(), 0);
    EXPECT_EQ(none->selectedTimeAndChannel()->totalChannel(), 0);
}

TEST_F(ListTest, RowsComeFromTheTextsThatHaveAStartTime) {
    // Three texts, one row: the first does not parse, the second has no start time, and the third
    // is complete.
    capidouble::Answer a = AlarmList(kSerial, {"not json", "{\"ID\":\"9\",\"AlarmInfo\":{\"Event\":\"VideoMotion\"}}",
                                               AlarmText("42", "VideoBlind", "2024-03-05 10:00:02", "Start", "0")});
    PushWarningViewController* vc = open(&a);
    ASSERT_EQ(vc->tableViewData().size(), 1u);
    EXPECT_FALSE(vc->spinnerAnimating());
    PushWarningCell* c = cell(vc, 42);
    ASSERT_TRUE(c);
    // Three lines: the start time as sent, the event in looked-up words, and the status.
    EXPECT_EQ(c->detailLabel()->text(), "2024-03-05 10:00:02\nVideo blocked\nStart");
    EXPECT_EQ(name(c->pushImageView()), "bg.png");

    // With an extra message its third piece is looked up instead of the event.
    capidouble::Answer b = AlarmList(
        kSerial, {AlarmText("42", "VideoBlind", "2024-03-05 10:00:02", "Start", "0", "\"x,y,Motion_detection\"")});
    // Sent straight to the screen's receiver, as a later answer would be; it replaces the rows, so
    // alarm 42 is still a single row with new words.
    capidouble::Deliver(vc->alarms()->receiver(), 6003, 0, b);
    pump();
    EXPECT_EQ(cell(vc, 42)->detailLabel()->text(), "2024-03-05 10:00:02\nMotion detection\nStart");

    // An answer about another device changes nothing; an empty one empties the list.
    capidouble::Deliver(vc->alarms()->receiver(), 6003, 0, AlarmList("ffffffffffffffff", {}));
    pump();
    EXPECT_EQ(vc->tableViewData().size(), 1u);
    EXPECT_FALSE(vc->emptyLabel()->isVisibleTo(vc));
    capidouble::Deliver(vc->alarms()->receiver(), 6003, 0, AlarmList(kSerial, {}));
    pump();
    EXPECT_EQ(vc->tableViewData().size(), 0u);
    EXPECT_TRUE(vc->tableView()->visibleCells().empty());
    EXPECT_TRUE(vc->emptyLabel()->isVisibleTo(vc));
    EXPECT_EQ(vc->emptyLabel()->text(), GUI::GUI_TS("No_alarm_messages"));
    // A failed search says why (a device without a push code in the words of its code), never
    // that the day has no alarm, nor only a device id.
    for (int code : {-201121, -11301, -10005, -99974}) {
        // Each round starts from an empty list, the state in which the screen has to choose
        // between the words for no alarms and the words for a failure.
        SCOPED_TRACE(code);
        capidouble::Answer failed;
        failed.param1 = code;
        failed.str = kSerial;
        capidouble::Deliver(vc->alarms()->receiver(), 6003, 0, failed);
        pump();
        EXPECT_TRUE(vc->emptyLabel()->isVisibleTo(vc));
        EXPECT_EQ(vc->emptyLabel()->text(), ResultWords::of(code));
        EXPECT_FALSE(vc->emptyLabel()->text().contains(GUI::GUI_TS("No_alarm_messages")));
    }
    // Pins the words of one code by key, as the loop compares the label with the same lookup the
    // screen may use.
    EXPECT_EQ(ResultWords::of(-201121), GUI::GUI_TS("EMC_NO_PMS_CODE"));
    // A key without a text would come back as itself and still pass the line above.
    EXPECT_NE(GUI::GUI_TS("EMC_NO_PMS_CODE"), QStringLiteral("EMC_NO_PMS_CODE"));
}

TEST_F(ListTest, ThumbnailsAreAskedForAndShownInTheirCell) {
    capidouble::Answer a = ThreeAlarms();
    // Held before opening, because the rows ask for their thumbnails as soon as they appear. Each
    // request then waits until the test releases it by its path.
    capidouble::mc::HoldPictures();
    PushWarningViewController* vc = open(&a);
    ASSERT_EQ(vc->tableViewData().size(), 3u);
    auto reqs = capidouble::mc::PictureRequests();
    ASSERT_EQ(reqs.size(), 2u); // "0" asks, "" does not
    const QString thumbs = SearchAlarmInfo::thumbnailPath();
    EXPECT_EQ(QString::fromStdString(reqs[0].path), thumbs + "/41.jpg");
    EXPECT_EQ(QString::fromStdString(reqs[1].path), thumbs + "/42.jpg");
    EXPECT_STREQ(reqs[1].rec.picSize, "_176x144.jpeg");

    const QByteArray pic = jpeg(176, 144);
    // Released in the opposite order to the requests, so a screen that matched answers by order
    // would put 42's picture into 41's cell.
    ASSERT_TRUE(capidouble::mc::ReleasePicture(reqs[1].path, std::string(pic.constData(), (size_t)pic.size())));
    ASSERT_TRUE(capidouble::mc::ReleasePicture(reqs[0].path, std::nullopt)); // a failed download
    pump();
    EXPECT_EQ(name(cell(vc, 42)->pushImageView()), "42.jpg");
    EXPECT_EQ(cell(vc, 42)->pushImageView()->pixmap().size(), QSize(176, 144));
    EXPECT_EQ(name(cell(vc, 41)->pushImageView()), "bg.png");
    EXPECT_EQ(name(cell(vc, 43)->pushImageView()), "bg.png");

    // Shown again, a stored thumbnail is used and not asked for.
    capidouble::Deliver(vc->alarms()->receiver(), 6003, 0, ThreeAlarms());
    pump();
    EXPECT_EQ(name(cell(vc, 42)->pushImageView()), "42.jpg");
    // The count runs on from the first list: 2 before, and now 42 is read from its file, 43 still
    // has no picture, and 41 stored nothing when it failed, so 2 + 1 = 3.
    EXPECT_EQ(capidouble::mc::PictureRequests().size(), 3u); // only 41 again
}

TEST_F(ListTest, APullSearchesTwoSecondsLaterAndAnErrorKeepsTheRows) {
    capidouble::Answer a = ThreeAlarms();
    PushWarningViewController* vc = open(&a);
    ASSERT_EQ(vc->tableViewData().size(), 3u);
    // Opening has already searched, so the checks compare with this count rather than with zero.
    const int before = capidouble::Count("MC_SearchAlarmInfo");
    // Pull the list down past the refresh distance and let go.
    QWidget* t = vc->tableView();
    QTest::mousePress(t, Qt::LeftButton, {}, QPoint(200, 20));
    // The move is built by hand so that it carries the left button as held; it drags 100 pixels,
    // from y 20 to y 120.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 120), t->mapToGlobal(QPointF(200, 120)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(t, &move);
    QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(200, 120));
    EXPECT_TRUE(vc->refreshControl()->isRefreshing());
    // The virtual clock stops 1 ms short of the 2000 ms delay, then takes the last step alone,
    // which pins the delay from both sides.
    timers.advance(1999);
    EXPECT_EQ(capidouble::Count("MC_SearchAlarmInfo"), before);
    capidouble::Answer err;
    err.param1 = -201121;
    err.str = kSerial;
    // Must be scripted before the last millisecond, since the search goes out within that advance.
    capidouble::Script(6003, err);
    timers.advance(1);
    EXPECT_EQ(capidouble::Count("MC_SearchAlarmInfo"), before + 1);
    EXPECT_FALSE(vc->spinnerAnimating()); // a pull shows the refresh control instead
    pump();
    EXPECT_FALSE(vc->refreshControl()->isRefreshing());
    // An error must not clear rows from an earlier search; an empty answer that succeeded does
    // clear them.
    EXPECT_EQ(vc->tableViewData().size(), 3u);

    // The spinner stops on an error as well.
    capidouble::Script(6003, err);
    // A search started without a pull has no refresh control to show, so here the spinner marks
    // the wait.
    vc->showSelectedDateInfo();
    EXPECT_TRUE(vc->spinnerAnimating());
    pump();
    EXPECT_FALSE(vc->spinnerAnimating());
    EXPECT_EQ(vc->tableViewData().size(), 3u);
}

TEST_F(ListTest, FullPictureOpensTheAlarmItWasAskedFor) {
    capidouble::Answer a = ThreeAlarms();
    PushWarningViewController* vc = open(&a);
    // Held after opening, so the full picture stays under way while the list changes below.
    capidouble::mc::HoldPictures();
    PushWarningCell* c42 = cell(vc, 42);
    ASSERT_TRUE(c42);
    QTest::mouseClick(c42->pushImageView(), Qt::LeftButton);
    QTest::mouseClick(c42->pushImageView(), Qt::LeftButton); // before the picture came
    auto reqs = FullPictures();
    // Two taps, one request: while a picture is being fetched, a second tap on it adds nothing.
    ASSERT_EQ(reqs.size(), 1u);
    const std::string target = reqs[0].path;
    EXPECT_EQ(QString::fromStdString(target), SearchAlarmInfo::path() + "/42.jpg");
    EXPECT_EQ(reqs[0].rec.uId, 42u);
    EXPECT_STREQ(reqs[0].rec.picSize, "");
    // The tag is the row tapped, counted from 0, not the alarm's number.
    EXPECT_EQ(vc->selectTag(), 1);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Status);

    // The list changes under the download: alarm 42 is now the first row.
    capidouble::Deliver(vc->alarms()->receiver(), 6003, 0,
                        AlarmList(kSerial, {AlarmText("42", "VideoBlind", "2024-03-05 10:00:02", "Start", "0"),
                                            AlarmText("50", "VideoLoss", "2024-03-05 11:00:00", "Start", "0")}));
    pump();
    const QByteArray pic = jpeg(400, 300);
    // The answer names the target file of the request made before the list changed; the screen has
    // to find alarm 42 again from that.
    ASSERT_TRUE(capidouble::mc::ReleasePicture(target, std::string(pic.constData(), (size_t)pic.size())));
    pump();
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    ZQImageViewer* viewer = cell(vc, 42)->ZQimageView();
    EXPECT_TRUE(viewer->isShowing());
    EXPECT_EQ(viewer->alarmImageView()->property("imageName").toString(), "42.jpg");
    // Alarm 50 now sits in row 1, where the tap was made. A screen that remembered the row would
    // open the picture here.
    EXPECT_FALSE(cell(vc, 50)->ZQimageView()->isShowing());
    // Closes the viewer, so that isShowing() below can be true just because of the next tap.
    viewer->tappedScrollView();

    // Stored now: a tap opens it at once without a request.
    QTest::mouseClick(cell(vc, 42)->pushImageView(), Qt::LeftButton);
    // Still the one request from the start: the file stored by the first download was read
    // instead.
    EXPECT_EQ(FullPictures().size(), 1u);
    EXPECT_TRUE(cell(vc, 42)->ZQimageView()->isShowing());
}

// A full picture that does not come opens nothing and says why, whatever the failure: no
// answer in time, a refusal, one before its download started (no file named), a full disk, a
// folder that cannot be written.
TEST_F(ListTest, AFailedFullPictureOpensNothingAndSaysWhy) {
    constexpr int kNoAnswer = -10005, kNotStarted = -99995;
    struct Case {
        int code;
        bool namesFile;
        QString words;
    } cases[] = {
        {kNoAnswer, true, FormLabel::withValue(GUI::GUI_TS("Download_failed"), ResultWords::of(kNoAnswer))},
        {kNotStarted, true, FormLabel::withValue(GUI::GUI_TS("Download_failed"), ResultWords::of(kNotStarted))},
        {EE_FAILED, false, FormLabel::withValue(GUI::GUI_TS("Download_failed"), ResultWords::of(EE_FAILED))},
        {EE_NO_SPACE, true, GUI::GUI_TS("Alarm_Picture_Not_Saved_No_Space")},
        {EE_FILE_OPEN, true, GUI::GUI_TS("Alarm_Picture_Not_Saved_Read_Only")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Clears the record of the previous round, so that FullPictures()[0] and the count of 2
        // below belong to this case alone.
        capidouble::Reset();
        capidouble::Answer a = ThreeAlarms();
        PushWarningViewController* vc = open(&a);
        capidouble::mc::HoldPictures();
        vc->beginDownlaodAlarmPic(0);
        EXPECT_TRUE(ProgressHUD::instance().isShown());
        // Kept to prove that the words really change; the overlay is up both before and after the
        // failure.
        const QString loading = ProgressHUD::instance().text();
        // A named failure comes back through the held request. The other is delivered without a
        // file name, so the screen has to connect it with the download it is waiting for.
        if (c.namesFile) ASSERT_TRUE(capidouble::mc::ReleasePicture(FullPictures()[0].path, std::nullopt, c.code));
        else capidouble::Deliver(vc->alarms()->receiver(), TeskMsg::EMSG_MC_SearchAlarmPic, 0, {.param1 = c.code});
        pump();
        EXPECT_TRUE(ProgressHUD::instance().isShown());
        EXPECT_EQ(ProgressHUD::instance().text(), c.words);
        EXPECT_NE(ProgressHUD::instance().text(), loading);
        EXPECT_FALSE(cell(vc, 41)->ZQimageView()->isShowing());
        ProgressHUD::instance().dismiss();
        // And it may be asked for again.
        vc->beginDownlaodAlarmPic(0);
        // The second request shows that the failure also ended the wait; a download still marked
        // as running would swallow this call.
        EXPECT_EQ(FullPictures().size(), 2u);
        ProgressHUD::instance().dismiss();
        // Leaves the screen, so that the next case opens its own on the bare root.
        vc->backAction();
        pump();
    }
}

TEST_F(ListTest, AFailedFullPictureOpensNothing) {
    capidouble::Answer a = ThreeAlarms();
    PushWarningViewController* vc = open(&a);
    capidouble::mc::HoldPictures();
    // Row 0 is alarm 41, which has a picture; row 2 below is alarm 43, which has none, so a single
    // request is expected.
    vc->beginDownlaodAlarmPic(0);
    vc->beginDownlaodAlarmPic(2); // picSize "": nothing
    auto reqs = FullPictures();
    ASSERT_EQ(reqs.size(), 1u);
    ASSERT_TRUE(capidouble::mc::ReleasePicture(reqs[0].path, std::nullopt));
    pump();
    EXPECT_FALSE(cell(vc, 41)->ZQimageView()->isShowing());
    // And it may be asked for again.
    vc->beginDownlaodAlarmPic(0);
    EXPECT_EQ(FullPictures().size(), 2u);
}

// A picture folder that takes no file (a read-only home; here a file in its place): a tap says
// why at once and asks the device for nothing it could not keep; a download the SDK could not
// write says the same.
TEST_F(ListTest, FullPictureWithoutAWritableFolderSaysWhy) {
    capidouble::Answer a = ThreeAlarms();
    PushWarningViewController* vc = open(&a);
    capidouble::mc::HoldPictures();
    const QString pics = SearchAlarmInfo::path();
    // A plain file in the folder's place stops writing for every user, including one with full
    // rights, whom changed permissions would not stop.
    ASSERT_TRUE(QDir(pics).removeRecursively());
    writeFile(pics, "not a folder");
    // Clears the overlay, so the error checked below can come just from this call.
    ProgressHUD::instance().dismiss();
    vc->beginDownlaodAlarmPic(0);
    // The folder is tested before the request, so the device is not asked at all.
    EXPECT_EQ(FullPictures().size(), 0u);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Alarm_Picture_Not_Saved_Read_Only"));
    ASSERT_TRUE(QFile::remove(pics));

    ProgressHUD::instance().dismiss();
    // The folder is back, so this time the request goes out and the failure comes from the
    // download's own code, with the same words as a result.
    QDir().mkpath(SearchAlarmInfo::path());
    vc->beginDownlaodAlarmPic(0);
    auto reqs = FullPictures();
    ASSERT_EQ(reqs.size(), 1u);
    ASSERT_TRUE(capidouble::mc::ReleasePicture(reqs[0].path, std::nullopt, EE_FILE_OPEN));
    pump();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Alarm_Picture_Not_Saved_Read_Only"));
    EXPECT_FALSE(cell(vc, 41)->ZQimageView()->isShowing());
}

// A full disk: the picture asked for says it was not saved and why.
TEST_F(ListTest, FullPictureOnAFullDiskSaysNoSpace) {
    capidouble::Answer a = ThreeAlarms();
    PushWarningViewController* vc = open(&a);
    capidouble::mc::HoldPictures();
    vc->beginDownlaodAlarmPic(0);
    auto reqs = FullPictures();
    ASSERT_EQ(reqs.size(), 1u);
    ASSERT_TRUE(capidouble::mc::ReleasePicture(reqs[0].path, std::nullopt, EE_NO_SPACE));
    pump();
    // Compared with the literal sentence, not with the lookup, so a changed or lost text is
    // noticed here.
    EXPECT_EQ(ProgressHUD::instance().text(), QStringLiteral("Alarm picture not saved: no space left on the disk"));
    EXPECT_EQ(vc->pictureFailure(), QStringLiteral("Alarm picture not saved: no space left on the disk"));
    EXPECT_FALSE(cell(vc, 41)->ZQimageView()->isShowing());
}

TEST_F(ListTest, LeavingDeletesOldPicturesAndDestroyingThePictureFolder) {
    PushWarningViewController* vc = open();
    // One file in each folder, to tell apart what leaving removes and what it keeps.
    writeFile(SearchAlarmInfo::path() + "/1.jpg", "x");
    writeFile(SearchAlarmInfo::thumbnailPath() + "/1.jpg", "x");
    QPointer<PushWarningViewController> alive(vc);
    vc->backAction();
    // Read before the deferred delete runs, so this call belongs to backAction() and not to the
    // destructor.
    capidouble::Call del = capidouble::Last("TESK_DeleteOldFiles");
    EXPECT_EQ(QString::fromStdString(del.arg(0)), AppPaths::documents() + "/TempImages/Pic");
    EXPECT_EQ(del.arg(1), "7");
    EXPECT_EQ(del.arg(2), "(null)");
    EXPECT_EQ(nav.depth(), 1);
    // Going back schedules the deletion of the screen; it is carried out here, and the guarded
    // pointer then reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_FALSE(QFileInfo::exists(AppPaths::documents() + "/TempImages/Pic/1.jpg"));
    // Thumbnails survive the screen, so the next visit can show them without asking again.
    EXPECT_TRUE(QFileInfo::exists(AppPaths::documents() + "/TempImages/thumbnail/1.jpg"));
    // The destroyed screen must have given up its receiver, or later answers would be sent to an
    // object that is gone.
    EXPECT_EQ(capidouble::Receivers(), 0);
}

TEST_F(ListTest, OpensFromTheNotification) {
    // Puts the handler for the open request in place; the message carries the serial and a widget
    // that leads to the navigation stack.
    AlarmScreens::install();
    NSMessage m;
    m.strParam = kSerial;
    m.obj = nav.currentWidget();
    NotificationCenter::defaultCenter().post(QLatin1String(Notify::OpenAlarmList), &m);
    // Checked without a pump, so the screen has to be opened within post() itself, while the
    // message on this stack frame still exists.
    auto* vc = qobject_cast<PushWarningViewController*>(nav.top());
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->devSerial(), kSerial);
    EXPECT_EQ(capidouble::Count("MC_SearchAlarmInfo"), 1);
}

TEST_F(ListTest, TheBarButtonOpensTheListedAlarms) {
    capidouble::Answer a = ThreeAlarms();
    PushWarningViewController* vc = open(&a);
    ASSERT_EQ(vc->tableViewData().size(), 3u);
    ASSERT_TRUE(vc->alarmInformationButton());
    EXPECT_TRUE(vc->alarmInformationButton()->isVisibleTo(vc));
    QTest::mouseClick(vc->alarmInformationButton(), Qt::LeftButton);
    pump();
    auto* info = qobject_cast<AlarmInfomationViewController*>(nav.top());
    ASSERT_TRUE(info);
    // The alarms of the list, not samples: date, looked-up type and channel of each.
    ASSERT_EQ(info->rowCount(), 3);
    EXPECT_EQ(info->myInfo[1].value("Date").toString(), "2024-03-05 10:00:02");
    EXPECT_EQ(info->myInfo[1].value("Type").toString(), "Video blocked");
    // The channel as the list's channel bar counts it: from 0 (the device's "00" is channel 0).
    EXPECT_EQ(vc->tableViewData()[1]->getChannel().value_or(QString()), "00");
    EXPECT_EQ(info->myInfo[1].value("Channel").toString(), "0");
    // No device record is set up in this test, so the serial stands where the name would be.
    EXPECT_EQ(info->myInfo[1].value("DevName").toString(), kSerial);
    EXPECT_TRUE(info->cell(2)->myDate()->property("fullText").toString().endsWith("2024-03-05 10:00:03"));
    EXPECT_TRUE(info->cell(2)->isVisibleTo(info));
    info->btnBackClicked();
    pump();
    // Going back uncovers the same list object instead of opening a new one.
    EXPECT_EQ(nav.top(), vc);
}

// Opened while the list lists nothing, the information screen says what the list says (no
// alarm, the failed search's words, still searching), never a blank page; with the words in
// sight at every window size.
TEST_F(ListTest, TheInformationScreenOfNoAlarmsSaysWhatTheListSays) {
    struct Case {
        const char* what;
        std::optional<capidouble::Answer> answer;
        QString words;
    } cases[] = {
        {"no alarm", AlarmList(kSerial, {}), GUI::GUI_TS("No_alarm_messages")},
        {"a failed search", capidouble::Answer{.param1 = -10005, .str = kSerial}, ResultWords::of(-10005)},
        {"a search running", std::nullopt, GUI::GUI_TS("xlistview_header_hint_loading")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capidouble::Reset();
        if (!c.answer) capidouble::mc::HoldPictures();
        // A missing answer leaves the search unanswered, which is what the third case needs: the
        // screen must then show the loading words.
        PushWarningViewController* vc = c.answer ? open(&*c.answer) : open();
        QTest::mouseClick(vc->alarmInformationButton(), Qt::LeftButton);
        pump();
        auto* info = qobject_cast<AlarmInfomationViewController*>(nav.top());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->rowCount(), 0);
        // Narrow, wide, then in between, so the label is laid out again both when the window grows
        // and when it shrinks.
        for (QSize size : {QSize(320, 568), QSize(1280, 800), QSize(375, 667)}) {
            nav.resize(size);
            pump();
            EXPECT_TRUE(info->emptyLabel()->isVisible());
            EXPECT_EQ(info->emptyLabel()->text(), c.words);
            // Mapped into the stack's coordinates, so it can be compared with the whole window
            // rather than with the label's parent.
            const QRect r(info->emptyLabel()->mapTo(&nav, QPoint(0, 0)), info->emptyLabel()->size());
            EXPECT_TRUE(nav.rect().contains(r)) << size.width();
            EXPECT_GT(r.top(), info->findChild<QWidget*>(QStringLiteral("navBar"))->geometry().bottom());
            const QStringList faults = screenchecks::ClippedFaults(&nav) + screenchecks::HiddenFaults(&nav);
            EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
        }
        info->btnBackClicked();
        // Both screens are left in each round; otherwise the next case would open on top of them.
        vc->backAction();
        pump();
    }
}

TEST_F(ListTest, Screenshot) {
    // Unlike ThreeAlarms, alarm 43 asks for a thumbnail here as well.
    capidouble::Answer a = AlarmList(kSerial, {AlarmText("41", "VideoMotion", "2024-03-05 10:00:01", "Start", "0"),
                                               AlarmText("42", "VideoBlind", "2024-03-05 10:00:02", "Start", "0"),
                                               AlarmText("43", "LocalIO", "2024-03-05 10:00:03", "Stop", "0")});
    const QByteArray pic = jpeg(176, 144);
    capidouble::mc::ServePictures([&](uint64_t id, bool) -> std::optional<std::string> {
        if (id == 41) return std::nullopt;
        return std::string(pic.constData(), (size_t)pic.size());
    });
    PushWarningViewController* vc = open(&a);
    // open() has pumped already; these further turns let the thumbnails asked for by the new rows
    // arrive before the comparison.
    pump();
    EXPECT_TRUE(screenshot::MatchesReference(vc, XS_REFERENCE_DIR "/list.png"));
}

} // namespace
