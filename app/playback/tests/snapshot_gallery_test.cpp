// The local snapshot album over a temporary snapshot folder, the photo browser it opens and the
// share sheet stand-in: listing, selecting, saving, deleting, paging, the fisheye button.
#include <gtest/gtest.h>
#include <QApplication>
#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include "FisheyeFakes.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "playback/FishEyeVideoVC.h"
#include "playback/MJPhotoBrowser.h"
#include "playback/MyPictureVC.h"
#include "shell/BackgroundWork.h"
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/NavigationStack.h"
#include "shell/PlistFile.h"
#include "shell/ProgressHUD.h"
#include "shell/SystemToShare.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"
#include "XsDeadline.h"

namespace {

// Deleting works off the GUI thread: lets the work end and its result arrive.
void Answered(MyPictureVC* g, int tag, int index) {
    // The order matters: the answer starts the work, WaitForIdle blocks until that work has ended,
    // and processEvents then delivers the result posted to this thread. Without the last step the
    // caller would still see the old rows and message.
    g->alertClicked(tag, index);
    BackgroundWork::WaitForIdle();
    QCoreApplication::processEvents();
}

// Gives each test its own temporary folder, hand-driven timers and a freshly reset SDK double, so
// no state carries over from one test to the next. The helpers write pictures and the index to
// disk first; the gallery then reads them through its normal load.
class Snapshots : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Comes before the ZQPaths call below, so that the photo folder is looked up under the
        // temporary directory.
        AppPaths::setBase(dir.path());
        SetTimerHost(&timers);
        capidouble::Reset();
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        ProgressHUD::instance().dismiss();
        folder = ZQPaths::getPhotoPath();
        QDir().mkpath(folder);
        // The album path is only named here, not created; the save test relies on this when it
        // checks that a cancelled save leaves no folder behind.
        album = dir.path() + "/Pictures";
    }
    void TearDown() override {
        // The window goes first, while the timer host and base path it ran with are still in
        // place.
        nav.reset();
        SystemToShare::getInstance().reset();
        XMainLoop::RunPending();
        ProgressHUD::instance().dismiss();
        // The host is a member of this fixture, so the global pointer to it must be cleared before
        // the fixture is destroyed.
        SetTimerHost(nullptr);
        AppPaths::setBase(QString());
    }
    // The 320 pixel width is what the zoom test divides by. A failed ASSERT in this helper leaves
    // just the helper, not the calling test.
    void jpeg(const QString& name, QColor c = Qt::darkCyan) {
        QImage img(320, 240, QImage::Format_RGB32);
        img.fill(c);
        ASSERT_TRUE(img.save(folder + "/" + name, "JPG"));
    }
    // Writes the entries as given, duplicates and odd paths included. Their folder part need not
    // exist, because the gallery looks up the last path component in its own photo folder.
    void index(const QStringList& entries) {
        QVariantList l;
        for (const auto& e : entries) l.append(e);
        ASSERT_TRUE(PlistFile::write(ZQPaths::pictureFilePath(), l));
    }
    // Reads the index back from disk instead of asking the gallery, so a test sees what was really
    // written.
    QStringList stored() {
        QStringList r;
        for (const auto& v : PlistFile::read(ZQPaths::pictureFilePath()).toList()) r.append(v.toString());
        return r;
    }
    // Returns once the rows are installed, so a test may tap at once. A second call replaces the
    // window, after which the gallery from the first call must no longer be used.
    MyPictureVC* open() {
        nav = std::make_unique<NavigationStack>();
        nav->resize(375, 667);
        auto* g = new MyPictureVC();
        g->setAlbumFolder(album);
        nav->setRoot(g);
        nav->show();
        g->loadViewIfNeeded();
        reload(g);
        return g;
    }
    void reload(MyPictureVC* g) {
        bool loaded = false;
        // Set before getData so that the end of the load cannot be missed, and cleared afterwards
        // because it refers to a local variable.
        g->onLoaded = [&loaded] { loaded = true; };
        g->getData();
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, xs::DeadlineMs(20000)));
        g->onLoaded = nullptr;
    }
    // Called after the saves were started, so it relies on the reports arriving through the event
    // loop that runs here. The count must equal n when it is checked: a report too many would let
    // the wait run into its deadline.
    void waitSaves(MyPictureVC* g, int n) {
        int reported = 0;
        g->onSaveReported = [&reported] { ++reported; };
        EXPECT_TRUE(QTest::qWaitFor([&] { return reported == n; }, xs::DeadlineMs(20000)));
        g->onSaveReported = nullptr;
    }
    QTemporaryDir dir;
    ManualTimerHost timers;
    fakes::Installed fakes;
    QString folder, album;
    // Declared last and so destroyed first, before the timers and the temporary directory.
    std::unique_ptr<NavigationStack> nav;
};

TEST_F(Snapshots, ListsEveryIndexEntryInOrderWithAPicturePerEntry) {
    jpeg("2017-05-01 10:00:00.jpg");
    jpeg("2017-05-01 10:00:01.jpg", Qt::red);
    // The order is the reverse of the file names and the folders are foreign, so a match proves
    // that index order and the bare file name decide what each row shows.
    index({"/old/place/2017-05-01 10:00:01.jpg", "/x/gone.jpg", "/a/..", "/p/2017-05-01 10:00:00.jpg"});
    auto* g = open();
    ASSERT_EQ(g->cells().size(), 4u);
    ASSERT_EQ(g->imgSnapArray().size(), 4);
    EXPECT_FALSE(g->imgSnapArray()[0].isNull());
    EXPECT_TRUE(g->imgSnapArray()[1].isNull());  // missing file: an empty cell, rows still line up
    EXPECT_TRUE(g->imgSnapArray()[2].isNull());  // ".." names nothing
    // Tells the two pictures apart: dark cyan has a red part of 0 and the other picture 255, and
    // the margin of 40 allows for JPEG loss.
    EXPECT_EQ(g->imgSnapArray()[3].pixelColor(10, 10).red() < 40, true);
    EXPECT_EQ(g->titleLabel()->text(), GUI::GUI_TS("LocalAlbum"));
    EXPECT_EQ(MyPictureVC::getImagePath("/a/b/c.jpg"), folder + "/c.jpg");
    // An entry needs a slash and a real name after it; without either the result is empty, not the
    // folder itself.
    for (const char* bad : {"/a/..", "/a/.", "/a/", "", "noslash.jpg"}) EXPECT_EQ(MyPictureVC::getImagePath(bad), "") << bad;
}

TEST_F(Snapshots, MissingIndexGivesAnEmptyGridAndSaveOrDeleteDoNothing) {
    auto* g = open();
    EXPECT_TRUE(g->cells().empty());
    g->selectAction();
    g->tapItem(0);  // out of range
    g->saveToAblum();
    g->deleteFromDevice();
    // With no row there is nothing to ask about, so neither action puts up its question, and the
    // index file is not created as a side effect.
    EXPECT_FALSE(g->lastAlert());
    EXPECT_FALSE(QFile::exists(ZQPaths::pictureFilePath()));
}

TEST_F(Snapshots, ATapOutsideTheInstalledListOpensNothing) {
    jpeg("a.jpg");
    index({"/p/a.jpg"});
    auto* g = open();
    g->tapItem(1);
    g->tapItem(-1);
    EXPECT_FALSE(g->browser());
    // A load under way does not change what a tap reaches until it is installed whole.
    index({"/p/a.jpg", "/p/a.jpg", "/p/a.jpg"});
    bool loaded = false;
    g->onLoaded = [&loaded] { loaded = true; };
    g->getData();
    // The index on disk already lists three entries, but the installed list still has one, so row
    // 2 is out of range here.
    g->tapItem(2);
    EXPECT_FALSE(g->browser());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, xs::DeadlineMs(20000)));
    g->onLoaded = nullptr;
    EXPECT_EQ(g->cells().size(), 3u);
}

TEST_F(Snapshots, SelectionModeMarksAndClears) {
    jpeg("a.jpg");
    jpeg("b.jpg");
    index({"/p/a.jpg", "/p/b.jpg"});
    auto* g = open();
    g->selectAction();
    EXPECT_EQ(g->titleLabel()->text(), GUI::GUI_TS("Select_Items"));
    // Row 1 is tapped once and row 0 twice, which marks and unmarks it. The array holds one flag
    // per row, not row numbers, hence {0, 1}.
    g->tapItem(1);
    g->tapItem(0);
    g->tapItem(0);
    EXPECT_EQ(g->selectedImgViewArray(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(g->cells()[1]->selectView()->isHidden());
    EXPECT_FALSE(g->browser());  // a tap in selection mode never opens the browser
    g->selectAction();
    EXPECT_EQ(g->selectedImgViewArray(), (std::vector<int>{0, 0}));
    EXPECT_TRUE(g->cells()[1]->selectView()->isHidden());
    EXPECT_EQ(g->titleLabel()->text(), GUI::GUI_TS("LocalAlbum"));
}

TEST_F(Snapshots, SavingShowsOneSuccessAndEachFailure) {
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) jpeg(n);
    index({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
    auto* g = open();
    g->selectAction();
    for (int i = 0; i < 3; ++i) g->tapItem(i);
    g->saveToAblum();
    ASSERT_TRUE(g->lastAlert());
    // The tag tells the two questions apart: 51 asks about saving, 50 about deleting. Button 0
    // confirms and button 1 cancels.
    EXPECT_EQ(g->lastAlert()->property("tag").toInt(), 51);
    g->alertClicked(51, 1);  // cancel
    EXPECT_FALSE(QDir(album).exists());
    g->alertClicked(51, 0);
    waitSaves(g, 3);
    // The texts pile up over the whole test, so mid(1) skips the question. Three good saves add a
    // single success text between them.
    QStringList results = g->alertTexts().mid(1);
    EXPECT_EQ(results, QStringList{GUI::GUI_TS("Save_Success")});
    EXPECT_TRUE(QFile::exists(album + "/b.jpg"));
    // Saving again: every target exists and is not overwritten, each is a failure of its own.
    QFile::remove(album + "/c.jpg");
    g->alertClicked(51, 0);
    waitSaves(g, 3);
    // Skips the question and the first success; answering the alert directly added no second
    // question. Of the three saves a.jpg and b.jpg still exist and fail, while c.jpg was removed
    // above and succeeds.
    results = g->alertTexts().mid(2);
    EXPECT_EQ(results.count(GUI::GUI_TS("Save_Failed")), 2);
    EXPECT_EQ(results.count(GUI::GUI_TS("Save_Success")), 1);
    EXPECT_TRUE(g->editImages());
}

TEST_F(Snapshots, DeletingRemovesFilesAndEveryEqualEntryButKeepsMissingOnesAndLinks) {
    jpeg("a.jpg");
    jpeg("b.jpg");
    jpeg("real.jpg");
    // The link target is not in the index; it is there to show that deleting does not follow a
    // link.
    ASSERT_TRUE(QFile::link(folder + "/real.jpg", folder + "/link.jpg"));
    QDir().mkpath(folder + "/sub.jpg");
    index({"/p/a.jpg", "/p/gone.jpg", "/p/a.jpg", "/p/b.jpg", "/p/link.jpg", "/p/sub.jpg", "/p/.."});
    auto* g = open();
    g->selectAction();
    // Row 2 is left unmarked on purpose: it equals row 0 and must go with it. The other marked
    // rows are a missing file, a link, a directory and "..", which all keep their entries, so 7
    // entries become 5.
    for (int i : {0, 1, 4, 5, 6}) g->tapItem(i);
    g->deleteFromDevice();
    ASSERT_TRUE(g->lastAlert());
    EXPECT_EQ(g->lastAlert()->property("tag").toInt(), 50);
    bool loaded = false;
    // Set before the answer because a successful delete starts its own reload, which may already
    // finish inside Answered.
    g->onLoaded = [&loaded] { loaded = true; };
    Answered(g, 50, 0);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Delete_Success"));
    EXPECT_FALSE(QFile::exists(folder + "/a.jpg"));
    EXPECT_TRUE(QFile::exists(folder + "/real.jpg"));
    EXPECT_TRUE(QFileInfo(folder + "/link.jpg").isSymLink());
    EXPECT_TRUE(QFileInfo(folder + "/sub.jpg").isDir());
    EXPECT_EQ(stored(), (QStringList{"/p/gone.jpg", "/p/b.jpg", "/p/link.jpg", "/p/sub.jpg", "/p/.."}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, xs::DeadlineMs(20000)));
    g->onLoaded = nullptr;
    EXPECT_EQ(g->cells().size(), 5u);
    EXPECT_TRUE(g->editImages());
    // Selection mode survives the reload but the marks do not: each of the five new rows starts at
    // 0.
    EXPECT_EQ(g->selectedImgViewArray(), std::vector<int>(5, 0));
    // Nothing removable: no message and the index is not rewritten.
    const QDateTime before = QFileInfo(ZQPaths::pictureFilePath()).lastModified();
    // A marker text: if the delete reported anything, it would replace it. Row 0 is now the
    // missing gone.jpg, so there is no file to remove.
    ProgressHUD::instance().showStatus("before");
    g->tapItem(0);
    g->deleteFromDevice();
    Answered(g, 50, 0);
    EXPECT_EQ(ProgressHUD::instance().text(), "before");
    EXPECT_EQ(QFileInfo(ZQPaths::pictureFilePath()).lastModified(), before);
}

TEST_F(Snapshots, MemoryWarningEmptiesTheGridUntilTheNextLoad) {
    jpeg("a.jpg");
    index({"/p/a.jpg"});
    auto* g = open();
    g->didReceiveMemoryWarning();
    EXPECT_TRUE(g->cells().empty());
    reload(g);
    EXPECT_EQ(g->cells().size(), 1u);
}

class Browser : public Snapshots {
protected:
    // Gives each photo its own hue in steps of 60, which allows at most six photos before the hue
    // leaves its range of 0 to 359.
    MJPhotoBrowser* openBrowser(int n, int at) {
        QStringList entries;
        for (int i = 0; i < n; ++i) {
            jpeg(QString("s%1.jpg").arg(i), QColor::fromHsv(i * 60, 200, 200));
            entries << QString("/p/s%1.jpg").arg(i);
        }
        index(entries);
        gallery = open();
        gallery->tapItem(at);
        // EXPECT, since ASSERT cannot be used in a function that returns a value; the caller may
        // therefore get null after a failure.
        EXPECT_TRUE(gallery->browser());
        return gallery->browser();
    }
    MyPictureVC* gallery = nullptr;
};

TEST_F(Browser, OpensAtTheTappedPageWithOnlyThatPagePlaced) {
    auto* b = openBrowser(5, 3);
    ASSERT_TRUE(b->toolbar()->indexLabel());
    EXPECT_EQ(b->toolbar()->indexLabel()->text(), "4 / 5");
    // Each page is 40 wider than the browser, which leaves a gap of 20 on either side of the
    // photo. With a 375 wide browser a page is 415, so photo 3 starts at 3 * 415 + 20 = 1265 and
    // is 375 wide.
    EXPECT_EQ(b->pageWidth(), b->width() + 40);
    ASSERT_EQ(b->visiblePhotoViews().size(), 1);
    // Page views are tagged 1000 plus the zero-based photo index, while the label counts from 1.
    EXPECT_EQ(b->visiblePhotoViews()[0]->property("tag").toInt(), 1003);
    EXPECT_EQ(b->visiblePhotoViews()[0]->geometry(),
              QRect(3 * b->pageWidth() + 20, 0, b->pageWidth() - 40, b->photoScrollView()->height()));
    EXPECT_EQ(b->fishButton()->geometry(), QRect(40, b->height() - 108, b->width() - 80, 44));
    EXPECT_TRUE(b->fishButton()->isHidden());
    // Half a page towards the next keeps the index; the whole page moves it.
    b->scrollTo(3 * b->pageWidth() + b->pageWidth() / 2);
    EXPECT_EQ(b->currentPhotoIndex(), 3);
    EXPECT_EQ(b->visiblePhotoViews().size(), 2);
    b->scrollToPage(4);
    EXPECT_EQ(b->currentPhotoIndex(), 4);
    EXPECT_EQ(b->toolbar()->indexLabel()->text(), "5 / 5");
    EXPECT_EQ(b->visiblePhotoViews().size(), 1);
    // Pages that scroll out of sight are kept for reuse, and this bounds how many may wait there.
    EXPECT_LE(b->reusableCount(), 2);
    b->scrollToPage(0);
    EXPECT_TRUE(b->pageWithTag(1000));
    EXPECT_EQ(b->visiblePhotoViews().size(), 1);
}

TEST_F(Browser, OnePhotoHasNoIndexLabel) {
    auto* b = openBrowser(1, 0);
    EXPECT_FALSE(b->toolbar()->indexLabel());
    ASSERT_EQ(b->visiblePhotoViews().size(), 1);
    EXPECT_EQ(b->visiblePhotoViews()[0]->property("tag").toInt(), 1000);
}

TEST_F(Browser, ZoomFitsTheWidthAndDoubleTapTogglesTheMaximum) {
    auto* b = openBrowser(1, 0);
    MJPhotoView* page = b->visiblePhotoViews()[0];
    // The fit shrinks wide pictures but never enlarges: on a 375 wide page 375 / 320 is about
    // 1.17, so the scale stays at 1.
    EXPECT_DOUBLE_EQ(page->zoomScale(), std::min(1.0, page->width() / 320.0));
    page->handleDoubleTap(QPointF(10, 10));
    EXPECT_DOUBLE_EQ(page->zoomScale(), page->maximumZoomScale());
    page->handleDoubleTap(QPointF(10, 10));
    EXPECT_DOUBLE_EQ(page->zoomScale(), page->minimumZoomScale());
}

TEST_F(Browser, SavedPhotoKeepsItsButtonDisabledAcrossSwipes) {
    auto* b = openBrowser(2, 0);
    EXPECT_TRUE(b->toolbar()->saveImageBtn()->isEnabled());
    bool saved = false;
    b->toolbar()->onSaved = [&saved] { saved = true; };
    b->toolbar()->saveImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved; }, xs::DeadlineMs(20000)));
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Success"));
    EXPECT_FALSE(b->toolbar()->saveImageBtn()->isEnabled());
    EXPECT_TRUE(QFile::exists(album + "/s0.jpg"));
    b->scrollToPage(1);
    // The saved mark belongs to the photo, not to the button: the next photo can be saved, and
    // going back to the first disables the button again.
    EXPECT_TRUE(b->toolbar()->saveImageBtn()->isEnabled());
    // A failed write (the target exists) leaves the photo unsaved.
    QFile::copy(folder + "/s1.jpg", album + "/s1.jpg");
    saved = false;
    b->toolbar()->saveImage();
    // The hook fires for a failed save too, so the wait ends either way and the message tells the
    // outcome.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved; }, xs::DeadlineMs(20000)));
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed"));
    EXPECT_TRUE(b->toolbar()->saveImageBtn()->isEnabled());
    b->scrollToPage(0);
    EXPECT_FALSE(b->toolbar()->saveImageBtn()->isEnabled());
}

TEST_F(Browser, SingleTapClosesAndRestoresTheFullScreenState) {
    for (bool fullBefore : {false, true}) {
        SCOPED_TRACE(fullBefore);
        auto* b = [&] {
            nav.reset();
            return openBrowser(2, 1);
        }();
        if (fullBefore) {
            // Opened again from a window that was already full screen.
            b->deleteLater();
            // Runs the event loop so that the deferred deletion really happens; the next tap then
            // builds a new browser, which records the full screen state it finds.
            QTest::qWait(1);
            nav->setWindowState(nav->windowState() | Qt::WindowFullScreen);
            gallery->tapItem(1);
            b = gallery->browser();
            ASSERT_TRUE(b);
        }
        // The browser covers the window and leaves the window's state as it was.
        EXPECT_EQ(nav->isFullScreen(), fullBefore);
        EXPECT_EQ(b->geometry(), b->window()->rect());
        EXPECT_EQ(b->statusBarHiddenInited(), fullBefore);
        QPointer<MJPhotoBrowser> alive(b);
        MJPhotoView* page = b->pageWithTag(1001);
        ASSERT_TRUE(page);
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(20, 20));
        // The click alone closes nothing, since a second tap could still turn it into a double
        // tap.
        EXPECT_TRUE(alive);
        timers.advance(200);  // no second tap: a single tap
        EXPECT_EQ(nav->isFullScreen(), fullBefore);
        EXPECT_FALSE(b->toolbar());
        // Lets the closing run to its end. The browser is then removed by deferred deletion, which
        // has to be sent by hand because no event loop is running here.
        timers.advance(250);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(alive);
        nav->setWindowState(Qt::WindowNoState);
    }
}

TEST_F(Browser, FisheyeButtonFollowsTheLensRecordAndOpensThePlayer) {
    capidouble::SetReturn("TESK_GetFishParamFromJpeg", 0);
    auto* b = openBrowser(2, 1);
    EXPECT_FALSE(b->fishButton()->isHidden());
    EXPECT_EQ(b->fishButton()->text(), GUI::GUI_TS("fish_eye_VR"));
    // The double's answer is changed before each scroll because the lens record is looked up when
    // a page becomes current: 0 shows the button and -1 hides it.
    capidouble::SetReturn("TESK_GetFishParamFromJpeg", -1);
    b->scrollToPage(0);
    EXPECT_TRUE(b->fishButton()->isHidden());
    capidouble::SetReturn("TESK_GetFishParamFromJpeg", 0);
    b->scrollToPage(1);
    QPointer<MJPhotoBrowser> alive(b);
    b->fishButton()->click();
    auto* player = qobject_cast<FishEyeVideoVC*>(nav->top());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->fisheyephotoOrvideo(), 2);
    // The player gets the file in the photo folder, not the path written in the index.
    EXPECT_EQ(player->fileName(), folder + "/s1.jpg");
    EXPECT_FALSE(nav->isFullScreen());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

// The bottom bar offers the save key and nothing else to press, with one photo or many.
TEST_F(Browser, TheBarOffersOnlyTheSaveKey) {
    for (int n : {1, 3}) {
        SCOPED_TRACE(n);
        auto* b = openBrowser(n, 0);
        ASSERT_TRUE(b);
        // The search goes through all nested children, so an extra button anywhere inside the bar
        // would be counted.
        const QList<QAbstractButton*> keys = b->toolbar()->findChildren<QAbstractButton*>();
        ASSERT_EQ(keys.size(), 1);
        EXPECT_EQ(keys[0], b->toolbar()->saveImageBtn());
        EXPECT_EQ(b->toolbar()->indexLabel() != nullptr, n > 1);
    }
}

TEST_F(Snapshots, ShareSheetItems) {
    QWidget root;
    root.resize(768, 1024);
    root.show();
    auto& share = SystemToShare::getInstance();
    share.setRootWindow(&root);
    // With text, picture and link all empty there is nothing to share, and no sheet opens. Below,
    // a link alone gives one item, and all three give three items with the text first.
    share.ShareForText(QString(), QImage(), QString());
    EXPECT_FALSE(share.currentSheet());
    share.ShareForText(QString(), QImage(), "https://example.invalid/clip");
    ASSERT_TRUE(share.currentSheet());
    ASSERT_EQ(share.lastItems().size(), 1);
    EXPECT_EQ(share.lastItems()[0].toUrl(), QUrl("https://example.invalid/clip"));
    EXPECT_FALSE(share.currentSheet()->isPopover());
    share.currentSheet()->copyLink();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://example.invalid/clip");
    QImage pic(4, 4, QImage::Format_RGB32);
    pic.fill(Qt::red);
    share.setTablet(true);
    share.ShareForText("hello", pic, "https://example.invalid/x");
    ASSERT_TRUE(share.currentSheet());
    EXPECT_EQ(share.lastItems().size(), 3);
    EXPECT_EQ(share.lastItems()[0].toString(), "hello");
    EXPECT_EQ(share.lastItems()[1].typeId(), QMetaType::QImage);
    EXPECT_TRUE(share.currentSheet()->isPopover());
    // The anchor starts at y 1024, the bottom edge of the 768 x 1024 root, so the popover sits
    // above it with its arrow pointing down.
    EXPECT_EQ(share.currentSheet()->sourceRect(), QRect(0, 1024, 768, 1024));
    EXPECT_EQ(share.currentSheet()->arrowDirection(), "down");
    // Done while the local root window still exists; TearDown would reset the share object only
    // after that window is gone.
    share.reset();
}

TEST_F(Browser, Looks) {
    // Comes before the gallery is built so that its text is laid out in the same font as in the
    // reference pictures.
    screenshot::UseFixedFont();
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) jpeg(n, Qt::darkGreen);
    index({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
    auto* g = open();
    g->selectAction();
    g->tapItem(1);
    EXPECT_TRUE(screenshot::MatchesReference(nav.get(), QStringLiteral(XS_REFERENCE_DIR "/snapshot_gallery.png")));
    // Leaves selection mode first, as a tap would otherwise mark the row instead of opening the
    // browser.
    g->selectAction();
    g->tapItem(2);
    ASSERT_TRUE(g->browser());
    EXPECT_TRUE(screenshot::MatchesReference(g->browser(), QStringLiteral(XS_REFERENCE_DIR "/photo_browser.png")));
}

} // namespace
