// The picture viewer: which files count, the fit to the opener's picture view, the zoom
// limits, saving to the album and closing.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include "AlarmFixture.h"
#include "alarm/AlarmImages.h"
#include "alarm/SearchAlarmInfo.h"
#include "alarm/ZQImageViewer.h"
#include "testing/ScreenshotCompare.h"

namespace {

class ViewerTest : public AlarmFixture {
protected:
    void SetUp() override {
        AlarmFixture::SetUp();
        window.resize(320, 568);
        opener = new QLabel(&window);
        opener->setGeometry(5, 100, 107, 64);
        opener->setPixmap(QPixmap::fromImage(QImage(160, 90, QImage::Format_RGB32)));
        window.show();
        PhotoAlbum::setFolder(dir.path() + "/album");
    }
    void TearDown() override {
        PhotoAlbum::setFolder(QString());
        AlarmFixture::TearDown();
    }
    QString pic(const char* id) { return SearchAlarmInfo::path() + "/" + id + ".jpg"; }
    // Waits for the album write on its worker thread (a few milliseconds).
    bool waitSave(ZQImageViewer& v) {
        QSignalSpy spy(&v, &ZQImageViewer::saveFinished);
        return spy.wait(5000);
    }
    QWidget window;
    QLabel* opener = nullptr;
};

TEST_F(ViewerTest, FilesOfAtMost1024BytesShowThePlaceholder) {
    QByteArray small = jpeg(8, 8);
    ASSERT_LT(small.size(), 1024);
    writeFile(pic("1"), small + QByteArray(1024 - small.size(), '\0'));
    writeFile(pic("2"), small + QByteArray(1025 - small.size(), '\0'));
    ZQImageViewer v;
    v.showWithImageViews({opener}, opener, "1");
    EXPECT_EQ(v.alarmImageView()->property("imageName").toString(), "bg.png");
    EXPECT_FALSE(v.alarmImage().has_value());
    EXPECT_FALSE(v.saveBtn()->isEnabled()); // nothing to save
    v.showWithImageViews({opener}, opener, "2");
    EXPECT_EQ(v.alarmImageView()->property("imageName").toString(), "2.jpg");
    ASSERT_TRUE(v.alarmImage().has_value());
    EXPECT_EQ(v.alarmImage()->size(), QSize(8, 8));
    EXPECT_TRUE(v.saveBtn()->isEnabled());
    // Undecodable, missing and refused names: the placeholder, and the last picture is gone.
    writeFile(pic("3"), QByteArray(4096, 'j'));
    for (const char* id : {"3", "4", "../x", "42a", ""}) {
        SCOPED_TRACE(id);
        v.showWithImageViews({opener}, opener, id);
        EXPECT_EQ(v.alarmImageView()->property("imageName").toString(), "bg.png");
        EXPECT_FALSE(v.alarmImage().has_value());
        EXPECT_FALSE(v.saveBtn()->isEnabled());
    }
}

TEST_F(ViewerTest, FitsTheOpenersAspectAndLimitsTheZoom) {
    writeFile(pic("42"), jpeg(400, 400));
    const QRect openerBefore = opener->geometry();
    ZQImageViewer v;
    v.showWithImageViews({opener, new QWidget(&window)}, nullptr, "42");
    ASSERT_TRUE(v.isShowing());
    EXPECT_EQ(v.parentWidget(), &window);
    EXPECT_EQ(v.geometry(), window.rect());
    EXPECT_EQ(v.imgViews().size(), 1u); // only picture views are kept
    // 160 x 90 fitted into 320 x 568: 320 x 180, centred.
    ZQZoomingImageView* page = v.page();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->scrollView()->geometry(), QRect(0, 194, 320, 180));
    EXPECT_EQ(page->imageView()->size(), QSize(320, 180));
    EXPECT_DOUBLE_EQ(page->minimumZoomScale(), 1.0);
    // max(S.w/I.w, P.w/S.w, S.h/I.h, P.h/S.h, 1) = 400 / 180
    EXPECT_DOUBLE_EQ(page->maximumZoomScale(), 400.0 / 180.0);
    EXPECT_DOUBLE_EQ(page->zoomScale(), 1.0);
    EXPECT_FALSE(page->isViewing());
    page->setZoomScale(9);
    EXPECT_DOUBLE_EQ(page->zoomScale(), 400.0 / 180.0);
    EXPECT_TRUE(page->isViewing());
    EXPECT_EQ(page->containerView()->width(), 711);
    page->setZoomScale(0.2);
    EXPECT_DOUBLE_EQ(page->zoomScale(), 1.0);
    // A picture smaller than the view never limits the zoom below 1.
    writeFile(pic("7"), jpeg(40, 40));
    v.showWithImageViews({opener}, opener, "7");
    EXPECT_DOUBLE_EQ(v.page()->maximumZoomScale(), 1.0);
    EXPECT_EQ(v.saveBtn()->geometry(), QRect(20, 568 - 60, 30, 30));
    // At every size the key keeps the window's lower left corner, over the picture where the
    // picture reaches it (the 16:9 picture fills 1280 x 720 of a 1280 x 800 window).
    for (QSize size : {QSize(1280, 800), QSize(375, 667), QSize(320, 568)}) {
        window.resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(QRect(v.saveBtn()->mapTo(&window, QPoint(0, 0)), v.saveBtn()->size()), QRect(20, size.height() - 60, 30, 30))
            << size.width();
    }
    // The opener stays where it was.
    EXPECT_EQ(opener->geometry(), openerBefore);
    EXPECT_EQ(opener->parentWidget(), &window);
    ASSERT_EQ(v.viewStates().size(), 1u);
    EXPECT_EQ(v.viewStates()[0].frame, openerBefore);
}

TEST_F(ViewerTest, ATapCloses) {
    writeFile(pic("42"), jpeg(100, 100));
    ZQImageViewer v;
    v.showWithImageViews({opener}, opener, "42");
    ASSERT_TRUE(v.isVisible());
    QTest::mouseClick(v.scrollView(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(v.isShowing());
    EXPECT_FALSE(v.isVisible());
    v.showWithImageViews({opener}, opener, "42"); // and it can be shown again
    EXPECT_TRUE(v.isVisible());
}

TEST_F(ViewerTest, SavingDisablesTheButtonAndAFailureKeepsItEnabled) {
    writeFile(pic("42"), jpeg(64, 48));
    writeFile(pic("43"), jpeg(64, 48, Qt::blue));
    ZQImageViewer v;
    v.showWithImageViews({opener}, opener, "42");
    ASSERT_TRUE(v.saveBtn()->isEnabled());
    QTest::mouseClick(v.saveBtn(), Qt::LeftButton);
    ASSERT_TRUE(waitSave(v));
    EXPECT_FALSE(v.saveBtn()->isEnabled());
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_EQ(ProgressHUD::instance().text(), "Saved");
    timers.advance(699);
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    timers.advance(1);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    QStringList saved = QDir(dir.path() + "/album").entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    QFile f(dir.path() + "/album/" + saved[0]);
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_FALSE(QImage(f.fileName()).isNull());

    // The next alarm shown in this viewer can be saved again; an album that cannot be
    // written (a file in its place) fails and leaves the button enabled.
    PhotoAlbum::setFolder(dir.path() + "/blocked/album");
    writeFile(dir.path() + "/blocked", "not a folder");
    v.showWithImageViews({opener}, opener, "43");
    ASSERT_TRUE(v.saveBtn()->isEnabled());
    v.saveImage();
    ASSERT_TRUE(waitSave(v));
    EXPECT_TRUE(v.saveBtn()->isEnabled());
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), "Saving failed");
    timers.advance(700);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
}

TEST_F(ViewerTest, Screenshot) {
    writeFile(pic("42"), jpeg(320, 240));
    opener->setPixmap(QPixmap::fromImage(QImage(176, 144, QImage::Format_RGB32)));
    ZQImageViewer v;
    v.showWithImageViews({opener}, opener, "42");
    EXPECT_TRUE(screenshot::MatchesReference(&window, XS_REFERENCE_DIR "/viewer.png"));
}

} // namespace
