// The local recordings gallery over a temporary recordings folder: which index entries show,
// their captions, playing, selecting, saving and deleting (plain files only).
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include "FisheyeFakes.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "playback/FishEyeVideoVC.h"
#include "playback/MoviePlayer.h"
#include "playback/SelfMoviePlayViewController.h"
#include "playback/LocalVideoViewController.h"
#include "shell/AppPaths.h"
#include "shell/BackgroundWork.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include <unistd.h>
#include "shell/Language.h"
#include "shell/NavigationStack.h"
#include "shell/PlistFile.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"
#include "XsDeadline.h"

namespace {

// Saving and deleting work off the GUI thread: lets the work end and its result arrive.
void Answered(LocalVideoViewController* g, int tag, int index) {
    // The tests use tag 51 for the save question and 50 for the delete question; index 0 confirms
    // and index 1 cancels. The tag is passed straight in, so an answer can be repeated without
    // asking the question again.
    g->alertClicked(tag, index);
    // Waiting comes before the event turn: events processed while the job still ran would not
    // carry its result, and the caller would read the toast of an earlier step.
    BackgroundWork::WaitForIdle();
    QCoreApplication::processEvents();
}

// A player that can open nothing and has no picture for any time, so the movie screen can be shown
// without decoding the filler bytes that file() writes.
class NullPlayer : public IMoviePlayer {
public:
    // Held by value: view() lends a pointer that is good only while the player lives, and whoever
    // shows the widget must not delete it.
    QWidget w;
    bool open(const QString&) override { return false; }
    void play() override {}
    void pause() override {}
    void stop() override {}
    double currentPlaybackTime() const override { return 0; }
    void setCurrentPlaybackTime(double) override {}
    double duration() const override { return 0; }
    void setCurrentPlaybackRate(float) override {}
    float currentPlaybackRate() const override { return 1; }
    QImage thumbnailAt(double) override { return QImage(); }
    QWidget* view() override { return &w; }
};

// A test first writes recordings with file() and their entries with index(), then calls open().
// Files and index are separate on purpose, so that they can disagree.
class Gallery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The base is set before the recordings path is asked for below, so that the files and the
        // index land in the temporary folder.
        AppPaths::setBase(dir.path());
        SetTimerHost(&timers);
        capidouble::Reset();
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        ProgressHUD::instance().dismiss();
        folder = ZQPaths::getVideoPath();
        QDir().mkpath(folder);
    }
    void TearDown() override {
        // The screens go first, while the timer host and the base folder they were built on are
        // still set; what they leave queued runs next.
        nav.reset();
        XMainLoop::RunPending();
        ProgressHUD::instance().dismiss();
        // The host is a member of this fixture; a pointer left behind would dangle once the test
        // object is destroyed.
        SetTimerHost(nullptr);
        AppPaths::setBase(QString());
    }
    // Writes kib * 1024 filler bytes, so only the name and the size mean anything to the gallery.
    // A failed ASSERT leaves this helper only; the test itself goes on.
    void file(const QString& name, int kib) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(kib * 1024, 'v'));
    }
    // Replaces the whole index. The folders in the entries need not exist: a recording is found by
    // the entry's last component inside the recordings folder.
    void index(const QStringList& entries) {
        QVariantList l;
        for (const auto& e : entries) l.append(e);
        ASSERT_TRUE(PlistFile::write(ZQPaths::movieFilePath(), l));
    }
    // Reads the index back from disk rather than from the gallery, which shows whether an action
    // really rewrote it.
    QStringList stored() {
        QStringList r;
        for (const auto& v : PlistFile::read(ZQPaths::movieFilePath()).toList()) r.append(v.toString());
        return r;
    }
    // Shows a new gallery as the root screen and returns once its list has arrived. The returned
    // pointer is good until nav is reset.
    LocalVideoViewController* open() {
        nav = std::make_unique<NavigationStack>();
        nav->resize(375, 667);
        auto* g = new LocalVideoViewController();
        bool loaded = false;
        // Set before getData(), so that the end of the load cannot be missed.
        g->onLoaded = [&loaded] { loaded = true; };
        nav->setRoot(g);
        nav->show();
        g->loadViewIfNeeded();
        g->getData();
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, xs::DeadlineMs(20000)));
        // The callback refers to a local variable; left in place, a later load would write to a
        // dead stack frame.
        g->onLoaded = nullptr;
        return g;
    }
    // Loads again in the gallery already open, for tests that change files or index after open().
    void reload(LocalVideoViewController* g) {
        bool loaded = false;
        g->onLoaded = [&loaded] { loaded = true; };
        g->getData();
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, xs::DeadlineMs(20000)));
        g->onLoaded = nullptr;
    }
    QTemporaryDir dir;
    ManualTimerHost timers;
    fakes::Installed fakes;
    QString folder;
    std::unique_ptr<NavigationStack> nav;
};

TEST_F(Gallery, ShowsExistingRecordingsByTheirLastComponent) {
    file("2017-05-01 10:20:30.mp4", 30);
    file("2017-05-01 11:00:00.fvideo", 30);
    file("b.mp4", 30);
    // Ten entries give three rows: the second repeats the first one's file name, three name a file
    // that is not there, and the last three end in "..", nothing and ".", which name no file.
    index({"/old/place/2017-05-01 10:20:30.mp4", "2017-05-01 10:20:30.mp4", "/x/gone.mp4", "/y/gone.mp4", "/x/gone.mp4",
           "/p/2017-05-01 11:00:00.fvideo", "/a/b.mp4", "/a/..", "/a/", "/a/."});
    auto* g = open();
    EXPECT_EQ(g->data(), (QStringList{"/old/place/2017-05-01 10:20:30.mp4", "/p/2017-05-01 11:00:00.fvideo", "/a/b.mp4"}));
    EXPECT_EQ(g->imagesPathArray().size(), 3);
    ASSERT_EQ(g->cells().size(), 3u);
    EXPECT_EQ(g->cells()[0]->label()->text(), "2017-05-01 10:20:30");
    EXPECT_EQ(g->cells()[1]->label()->text(), "2017-05-01 11:00:00");
    EXPECT_EQ(Images::shownName(g->cells()[1]->imgView()), "bg.png");
    // Only the names made of a date and time lose their extension in the caption; this one is
    // shown whole.
    EXPECT_EQ(g->cells()[2]->label()->text(), "b.mp4");
    // Loading does not rewrite the index.
    EXPECT_EQ(stored().size(), 10);
}

TEST_F(Gallery, SymlinksAndFoldersAreNeverShownOpenedOrDeleted) {
    file("real.mp4", 30);
    // The link leads to a genuine recording and the folder has a recording's name, so a check that
    // merely asks whether the path exists would let both through.
    ASSERT_TRUE(QFile::link(folder + "/real.mp4", folder + "/link.mp4"));
    QDir().mkpath(folder + "/sub.mp4");
    index({"/a/link.mp4", "/a/sub.mp4", "/a/real.mp4"});
    auto* g = open();
    EXPECT_EQ(g->data(), QStringList{"/a/real.mp4"});
    // The target holds 30 KiB; a size of 0 shows that the link is not followed.
    EXPECT_EQ(LocalVideoViewController::getCacheFileSize(folder + "/link.mp4"), 0);
    EXPECT_EQ(LocalVideoViewController::getAbsolutePathWithPath("/a/.."), "");
    EXPECT_EQ(LocalVideoViewController::getAbsolutePathWithPath("x.mp4"), "");
}

TEST_F(Gallery, TooShortFisheyeRecordingsShowAnErrorLongerOnesOpenTheFisheyePlayer) {
    // The two sizes lie on either side of the limit: 19 KiB (19456 bytes) is refused and 20 KiB
    // (20480 bytes) is played.
    file("2017-05-01 10:00:00.fvideo", 19);
    file("2017-05-01 10:00:01.fvideo", 20);
    index({"/v/2017-05-01 10:00:00.fvideo", "/v/2017-05-01 10:00:01.fvideo"});
    auto* g = open();
    // Whether a row may play is answered later, not within tapRow(), so each tap waits for the
    // decision before the test looks at the screen on top.
    auto tap = [g](int row) {
        bool decided = false;
        g->onPlayDecided = [&decided] { decided = true; };
        g->tapRow(row);
        EXPECT_TRUE(QTest::qWaitFor([&] { return decided; }, xs::DeadlineMs(20000)));
        g->onPlayDecided = nullptr;
    };
    tap(0);
    EXPECT_EQ(ProgressHUD::instance().text(),
              GUI::GUI_TS("Record_Time_Too_Short") + "," + GUI::GUI_TS("EE_DVR_SDK_OPEN_FILE_ERROR"));
    EXPECT_EQ(nav->top(), g);
    tap(1);
    auto* player = qobject_cast<FishEyeVideoVC*>(nav->top());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->fisheyephotoOrvideo(), 1);
    // The player gets the path in the recordings folder, not the "/v/" path that the index holds.
    EXPECT_EQ(player->fileName(), folder + "/2017-05-01 10:00:01.fvideo");
}

TEST_F(Gallery, OrdinaryRecordingsOpenTheMoviePlayerWithTheOrdinaryOnes) {
    MoviePlayer::setMakerForTests([] { return std::unique_ptr<IMoviePlayer>(new NullPlayer); });
    file("2017-05-01 10:00:00.mp4", 25);
    file("2017-05-01 10:00:01.fvideo", 25);
    file("2017-05-01 10:00:02.mp4", 25);
    file("2017-05-01 10:00:03.mp4", 5);
    index({"/v/2017-05-01 10:00:00.mp4", "/v/2017-05-01 10:00:01.fvideo", "/v/2017-05-01 10:00:02.mp4",
           "/v/2017-05-01 10:00:03.mp4"});
    auto* g = open();
    bool decided = false;
    g->onPlayDecided = [&decided] { decided = true; };
    g->tapRow(3);  // 5 KiB and no picture at 2 s
    ASSERT_TRUE(QTest::qWaitFor([&] { return decided; }, xs::DeadlineMs(20000)));
    EXPECT_EQ(nav->top(), g);
    // Without this reset the next wait would end at once on the answer to the first tap.
    decided = false;
    g->tapRow(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return decided; }, xs::DeadlineMs(20000)));
    auto* movie = qobject_cast<SelfMoviePlayViewController*>(nav->top());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->path(), folder + "/2017-05-01 10:00:02.mp4");
    // The fisheye recording is left out, so gallery rows 0, 2 and 3 become positions 0, 1 and 2,
    // and the tapped row 2 is number 1 below. The 5 KiB file stays in the list although tapping it
    // opened nothing.
    EXPECT_EQ(movie->moviePath(), (QStringList{folder + "/2017-05-01 10:00:00.mp4", folder + "/2017-05-01 10:00:02.mp4",
                                               folder + "/2017-05-01 10:00:03.mp4"}));
    EXPECT_EQ(movie->currentPlayVideoNum(), 1);
    g->onPlayDecided = nullptr;
    // The movie screen and its player go before the maker is taken away.
    nav.reset();
    MoviePlayer::setMakerForTests(nullptr);
}

TEST_F(Gallery, SelectDeleteAndSave) {
    for (const char* n : {"2017-05-01 10:00:00.mp4", "2017-05-01 10:00:01.mp4", "2017-05-01 10:00:02.mp4"}) file(n, 25);
    // The entry without a file gets no row, so rows and index positions differ: row 1 is the
    // index's third entry and row 2 its fourth.
    index({"/v/2017-05-01 10:00:00.mp4", "/v/missing.mp4", "/v/2017-05-01 10:00:01.mp4", "/v/2017-05-01 10:00:02.mp4"});
    auto* g = open();
    // Nothing selected: no question.
    g->deleteFromDevice();
    EXPECT_FALSE(g->lastAlert());
    g->selectAction();
    EXPECT_TRUE(g->ifEditing());
    EXPECT_EQ(g->titleLabel()->text(), GUI::GUI_TS("Select_Items"));
    // A tap while choosing toggles a row: row 2 is tapped twice and ends unselected, which leaves
    // {1, 1, 0}.
    g->tapRow(0);
    g->tapRow(2);
    g->tapRow(2);
    g->tapRow(1);
    EXPECT_EQ(g->selectedVideoViewArray(), (std::vector<int>{1, 1, 0}));
    EXPECT_FALSE(g->cells()[0]->selectView()->isHidden());

    // Saving into a read-only folder reports the failure.
    const QString album = dir.path() + "/Videos";
    QDir().mkpath(album);
    // An album that cannot take files (here a plain file in its place) fails every save.
    QFile blocker(dir.path() + "/NotAFolder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    g->setAlbumFolder(blocker.fileName());
    // This only asks the question; copying starts when the answer with tag 51 comes.
    g->saveToAblum();
    Answered(g, 51, 0);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed"));
    g->setAlbumFolder(album);
    g->saveToAblum();
    ASSERT_TRUE(g->lastAlert());
    EXPECT_EQ(g->lastAlert()->property("tag").toInt(), 51);
    if (::geteuid() != 0) {  // the superuser writes anywhere
        QFile::setPermissions(album, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        Answered(g, 51, 0);
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed"));
        // Write permission has to come back, both for the save that follows and for the temporary
        // folder to be removed at the end.
        QFile::setPermissions(album, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The selection of rows 0 and 1 outlives the failed saves, so the same answer tries the same
    // two files again.
    Answered(g, 51, 0);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Success"));
    EXPECT_TRUE(QFile::exists(album + "/2017-05-01 10:00:00.mp4"));
    // Saving again would overwrite: each such file counts as failed.
    Answered(g, 51, 0);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed"));

    // Cancel changes nothing; delete removes the files and rewrites the index.
    g->deleteFromDevice();
    g->alertClicked(50, 1);
    EXPECT_TRUE(QFile::exists(folder + "/2017-05-01 10:00:00.mp4"));
    bool loaded = false;
    // Set before the answer, because the reload that follows a delete may already report while
    // Answered() processes events.
    g->onLoaded = [&loaded] { loaded = true; };
    Answered(g, 50, 0);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Delete_Success"));
    EXPECT_FALSE(QFile::exists(folder + "/2017-05-01 10:00:00.mp4"));
    EXPECT_FALSE(QFile::exists(folder + "/2017-05-01 10:00:01.mp4"));
    // Of four entries one is left: the two deleted recordings go, and so does the entry whose file
    // was missing from the start.
    EXPECT_EQ(stored(), QStringList{"/v/2017-05-01 10:00:02.mp4"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, xs::DeadlineMs(20000)));
    EXPECT_EQ(g->data(), QStringList{"/v/2017-05-01 10:00:02.mp4"});
    // Deleting does not end the choosing; it takes another selectAction() to leave it.
    EXPECT_TRUE(g->ifEditing());
    g->selectAction();
    EXPECT_FALSE(g->ifEditing());
}

TEST_F(Gallery, LeavingDropsEntriesWhoseFilesWentAway) {
    file("2017-05-01 10:00:00.mp4", 25);
    file("2017-05-01 10:00:01.mp4", 25);
    index({"/v/2017-05-01 10:00:00.mp4", "/v/2017-05-01 10:00:01.mp4"});
    auto* g = open();
    QFile::remove(folder + "/2017-05-01 10:00:01.mp4");
    // A recording saved by another screen after the gallery loaded is kept.
    file("2017-05-01 10:00:02.mp4", 25);
    index({"/v/2017-05-01 10:00:00.mp4", "/v/2017-05-01 10:00:01.mp4", "/v/2017-05-01 10:00:02.mp4"});
    g->checkVideoExist();
    // The scan runs off the GUI thread; the gallery hears its result on the next turn.
    BackgroundWork::WaitForIdle();
    // The index as it stands on disk is filtered, not the list the gallery loaded: the entry
    // 10:00:02, which the gallery has not seen, survives, and 10:00:01 goes with its file.
    EXPECT_EQ(stored(), (QStringList{"/v/2017-05-01 10:00:00.mp4", "/v/2017-05-01 10:00:02.mp4"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->data().size() == 2; }, xs::DeadlineMs(20000)));
    reload(g);
    EXPECT_EQ(g->data().size(), 2);
}

TEST_F(Gallery, LeavingAfterTheGalleryIsGoneStillRewritesTheIndex) {
    file("2017-05-01 10:00:00.mp4", 25);
    index({"/v/2017-05-01 10:00:00.mp4", "/v/gone.mp4"});
    auto* g = open();
    g->checkVideoExist();
    // Destroys the gallery before any event turn could hand it the scan's result. The scan must
    // finish without it, and the late result must find no one to call.
    nav.reset();
    BackgroundWork::WaitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(), QStringList{"/v/2017-05-01 10:00:00.mp4"});
}

// An empty gallery says so; the selection key is a picture (the title beside it says where the
// user is, and says "choosing" while choosing); the columns in use are centred in the window.
TEST_F(Gallery, EmptyWordPictureKeyAndCentredColumns) {
    auto* g = open();
    ASSERT_TRUE(g->cells().empty());
    ASSERT_TRUE(g->emptyLabel());
    EXPECT_TRUE(g->emptyLabel()->isVisible());
    EXPECT_EQ(g->emptyLabel()->text(), GUI::GUI_TS("No_Local_Records"));
    EXPECT_TRUE(g->rightButton()->text().isEmpty());
    EXPECT_EQ(Images::shownName(g->rightButton()), "select_btn");
    EXPECT_EQ(g->titleLabel()->text(), GUI::GUI_TS("Local_Records"));
    g->selectAction();
    EXPECT_EQ(g->titleLabel()->text(), GUI::GUI_TS("Select_Items"));
    EXPECT_EQ(Images::shownName(g->rightButton()), "cannel_btn");
    g->selectAction();
    EXPECT_EQ(g->titleLabel()->text(), GUI::GUI_TS("Local_Records"));

    // The same gallery now gets its first recording, so the reload has to take the empty message
    // away again.
    file("2017-05-01 10:00:01.mp4", 25);
    index({"/v/2017-05-01 10:00:01.mp4"});
    reload(g);
    ASSERT_EQ(g->cells().size(), 1u);
    EXPECT_FALSE(g->emptyLabel()->isVisible());
    for (int w : {320, 375, 1280}) {
        nav->resize(w, 667);
        // The resize reaches the cells through events; geometry read before this turn could still
        // be that of the previous width.
        QApplication::processEvents();
        QWidget* c = g->cells()[0];
        QWidget* grid = c->parentWidget();
        // The columns in use in the middle: one picture lies in the middle of any width.
        EXPECT_NEAR(c->x(), (grid->width() - c->width()) / 2, 1) << w;
    }
    // More pictures than a row holds: the full rows in the middle, the last row's pictures under
    // its first columns.
    file("2017-05-01 10:00:02.mp4", 25);
    file("2017-05-01 10:00:03.mp4", 25);
    index({"/v/2017-05-01 10:00:01.mp4", "/v/2017-05-01 10:00:02.mp4", "/v/2017-05-01 10:00:03.mp4"});
    reload(g);
    ASSERT_EQ(g->cells().size(), 3u);
    // At this width two cells fit in a row, so the third wraps.
    nav->resize(320, 667);
    QApplication::processEvents();
    {
        QWidget *a = g->cells()[0], *b = g->cells()[1], *c = g->cells()[2];
        EXPECT_EQ(a->y(), b->y());
        EXPECT_GT(c->y(), a->y());
        EXPECT_EQ(c->x(), a->x());
        // Compares the middle of the two cells taken together with the grid's middle.
        // QRect::right() is left + width - 1, which puts it half a pixel off: cells from 20 to 299
        // in a grid of 320 give 159.5 against 160, within the tolerance of 1.
        EXPECT_NEAR(a->x() + (b->geometry().right() - a->x()) / 2.0, a->parentWidget()->width() / 2.0, 1);
    }
    // The tool bar's keys keep a margin from the window's bottom and side edges at every size.
    for (const QSize size : {QSize(320, 568), QSize(375, 667), QSize(1280, 800)}) {
        nav->resize(size);
        QApplication::processEvents();
        for (QPushButton* key : {g->saveButton(), g->deleteButton()}) {
            const QRect r(key->mapTo(nav.get(), QPoint(0, 0)), key->size());
            EXPECT_GE(r.width(), 28) << size.width() << " " << key->objectName().toStdString();
            // QRect::bottom() and right() name the last pixel inside, hence the extra 1: in a
            // window of 320 x 568 the limits are 561 and 313, leaving six free pixels.
            EXPECT_LE(r.bottom(), size.height() - 1 - 6) << size.width() << " " << key->objectName().toStdString();
            EXPECT_GE(r.left(), 6) << size.width() << " " << key->objectName().toStdString();
            EXPECT_LE(r.right(), size.width() - 1 - 6) << size.width() << " " << key->objectName().toStdString();
        }
    }
}

TEST_F(Gallery, Looks) {
    screenshot::UseFixedFont();
    file("2017-05-01 10:00:00.fvideo", 25);
    file("2017-05-01 10:00:01.mp4", 25);
    index({"/v/2017-05-01 10:00:00.fvideo", "/v/2017-05-01 10:00:01.mp4"});
    auto* g = open();
    // Choosing with only the second row ticked puts both a selected and an unselected cell into
    // the picture.
    g->selectAction();
    g->tapRow(1);
    EXPECT_TRUE(screenshot::MatchesReference(nav.get(), QStringLiteral(XS_REFERENCE_DIR "/gallery.png")));
}

} // namespace
