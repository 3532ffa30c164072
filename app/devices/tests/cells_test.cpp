// The list cells and the thumbnail look-ups of the device list and the channel grid.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include "TestHome.h"
#include "list/AttachedCell.h"
#include "list/DeviceListTableViewCell.h"
#include "list/DeviceListViewController.h"
#include "list/MainCell.h"
#include "shell/Images.h"
#include "shell/Points.h"
#include "shell/ThumbnailCache.h"

namespace {

// One object stands in for both delegates and records what it is told. Channel buttons carry their
// index on top of kButtonTagBase, so the base is subtracted: a button tagged 10002 is stored as
// channel 2, paired with the cell's own tag.
struct Taps : DeviceListTableViewCellRespondDelegate, SelectChannelDelegate {
    QList<int> edits, controls;
    QList<std::pair<int, int>> channels;
    void editBtnClick(QPushButton* b) override { edits << b->property("tag").toInt(); }
    void controlEventBtnClick(QPushButton* b) override { controls << b->property("tag").toInt(); }
    void selectChannel(QPushButton* b, int cellId) override {
        channels << std::make_pair(b->property("tag").toInt() - AttachedCell::kButtonTagBase, cellId);
    }
};

// A failed ASSERT returns from this helper only, and the calling test runs on. QImage::save does
// not create directories, so callers make the folder first.
void WriteJpeg(const QString& path, QColor c) {
    QImage img(32, 18, QImage::Format_RGB32);
    img.fill(c);
    ASSERT_TRUE(img.save(path, "JPG")) << path.toStdString();
}

// ReadWrite opens the file without truncating it, so the picture survives the change of time. The
// times are set by hand because files written one after another could otherwise carry nearly equal
// times and leave "newest" undecided.
void SetMTime(const QString& path, int secondsAgo) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
}

} // namespace

TEST(DeviceListTableViewCell, EditButtonBringsTheSelectionButtonBesideIt) {
    DeviceListTableViewCell cell(QStringLiteral("cell"));
    cell.resize(Points::pt(320), Points::pt(44));
    QPushButton* edit = cell.editBtn();
    // Looked up by object name before controlEventBtn() is first called. The button must therefore
    // exist already, and the getter must return this same one instead of making another.
    QPushButton* control = cell.findChild<QPushButton*>(QStringLiteral("controlEventBtn"));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control, cell.controlEventBtn());
    // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1. The
    // control button ends flush with the cell's edge and the edit button touches it on the left.
    EXPECT_EQ(control->geometry().right() + 1, cell.width());
    EXPECT_EQ(edit->geometry().right() + 1, control->geometry().left());
    EXPECT_EQ(Images::shownName(cell.controlEventBtnImageView()), QStringLiteral("preSelected.png"));
    EXPECT_EQ(Images::shownName(cell.editBtnImageView()), QStringLiteral("edit.png"));
    EXPECT_EQ(Images::shownName(cell.leftImageView()), QStringLiteral("defaultDevice.png"));
    // The name sits 10 points right of the picture.
    EXPECT_EQ(cell.deviceNameLb()->x(), cell.leftImageView()->geometry().right() + 1 + Points::pt(10));
    // Views are made once.
    EXPECT_EQ(cell.editBtn(), edit);
    // Counted after every getter has run, so a getter that built its view again would raise the
    // number.
    EXPECT_EQ(cell.findChildren<QPushButton*>().size(), 2);
}

TEST(DeviceListTableViewCell, TapsGoToTheDelegateOnlyWhenSet) {
    DeviceListTableViewCell cell(QStringLiteral("cell"));
    cell.editBtn()->setProperty("tag", 3);
    cell.controlEventBtn()->setProperty("tag", 3);
    cell.show();
    QTest::mouseClick(cell.editBtn(), Qt::LeftButton); // no delegate: nothing
    Taps taps;
    cell.setDelegate(&taps);
    QTest::mouseClick(cell.editBtn(), Qt::LeftButton);
    QTest::mouseClick(cell.controlEventBtn(), Qt::LeftButton);
    EXPECT_EQ(taps.edits, QList<int>{3});
    EXPECT_EQ(taps.controls, QList<int>{3});
}

TEST(DeviceListTableViewCell, ThumbnailLayoutMovesTheNameRight) {
    DeviceListTableViewCell cell(QStringLiteral("cell"));
    int nameX = cell.deviceNameLb()->x();
    cell.setThumbnailLayout(true);
    EXPECT_GT(cell.leftImageView()->width(), Points::pt(DeviceListTableViewCell::kSmallPicture));
    EXPECT_GT(cell.deviceNameLb()->x(), nameX);
    EXPECT_EQ(cell.deviceNameLb()->x(), cell.leftImageView()->geometry().right() + 1 + Points::pt(10));
}

// Sizes are in points. The screen width and n are the input; width, columns and height are the
// expected result. The height is 100 for each started row plus 20: five channels in two columns
// take three rows, so 320.
struct GridCase {
    double screen;
    int n;
    double width;
    int columns;
    double height;
};

class AttachedCellGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(AttachedCellGrid, LaysOutCentredRows) {
    const GridCase& c = GetParam();
    AttachedCell cell(QStringLiteral("attached"));
    cell.setScreenWidth(c.screen);
    QStringList names;
    for (int i = 0; i < c.n; ++i) names << QStringLiteral("CH%1").arg(i + 1);
    cell.setChannelNum(c.n, names);
    EXPECT_EQ(cell.height(), Points::pt(c.height));
    // The columns have 20 points between them, so there are columns - 1 gaps. For 414 with three
    // columns of 110 this is (414 - 330 - 40) / 2 = 22. It stays a double because 375 with two
    // columns gives 47.5.
    const double left = (c.screen - c.columns * c.width - (c.columns * 20 - 20)) / 2;
    for (int k = 0; k < c.n; ++k) {
        QPushButton* b = cell.channelButton(k);
        QWidget* l = cell.channelLabel(k);
        ASSERT_NE(b, nullptr) << k;
        ASSERT_NE(l, nullptr) << k;
        // Channels fill each row from left to right. With three columns, k = 4 is row 1, column 1:
        // on the 414 screen its button is at x = 22 + 130 = 152, y = 120, and its label starts
        // right under it at y = 200.
        const int row = k / c.columns, col = k % c.columns;
        EXPECT_EQ(b->geometry(), Points::rect(left + col * (c.width + 20), 100.0 * row + 20, c.width, 80)) << k;
        EXPECT_EQ(l->geometry(), Points::rect(left + col * (c.width + 20), 100.0 * row + 100, c.width, 20)) << k;
        // The tag bases are written out as numbers, so a change to the cell's constants shows up
        // here.
        EXPECT_EQ(b->property("tag").toInt(), 10000 + k);
        EXPECT_EQ(l->property("tag").toInt(), 20000 + k);
        EXPECT_EQ(qobject_cast<QLabel*>(l)->text(), names[k]);
        EXPECT_EQ(Images::shownName(b), QStringLiteral("bg.png"));
    }
    // The index just past the end gives null. In the case with no channels the loop is skipped,
    // and this line and the height are all that is checked.
    EXPECT_EQ(cell.channelButton(c.n), nullptr);
}

// The cases cover a part-filled last row, an empty grid, a half-point margin and the change from
// two columns to three. 64 channels in three columns need 22 rows, so 2220.
INSTANTIATE_TEST_SUITE_P(Screens, AttachedCellGrid,
                         ::testing::Values(GridCase{320, 5, 130, 2, 320}, GridCase{320, 0, 130, 2, 20},
                                           GridCase{414, 5, 110, 3, 220}, GridCase{375, 4, 130, 2, 220},
                                           GridCase{414, 64, 110, 3, 2220}));

// Index 4 in two columns is row 4 / 2 = 2 and column 0, so y = 2 * 100 + 20 = 220.
TEST(AttachedCell, FifthOfFiveAloneInTheThirdRowLeftColumn) {
    AttachedCell cell(QStringLiteral("attached"));
    cell.setScreenWidth(320);
    cell.setChannelNum(5, {"1", "2", "3", "4", "5"});
    // W 130, C 2: left margin (320 - 260 - 20) / 2 = 20.
    EXPECT_EQ(cell.channelButton(4)->geometry(), Points::rect(20, 220, 130, 80));
}

TEST(AttachedCell, SecondCallLeavesOnlyTheSecondGridAndNegativeKeepsTheFrame) {
    AttachedCell cell(QStringLiteral("attached"));
    cell.setScreenWidth(320);
    cell.setChannelNum(5, {"a", "b", "c", "d", "e"});
    cell.setChannelNum(2, {"x", "y"});
    int buttons = 0, labels = 0;
    // No events are processed between the second call and this count, so the old views must have
    // stopped being children by the time setChannelNum returns. Deletion that was merely scheduled
    // would leave seven buttons here. Children without a tag count as -1 and fall outside both
    // ranges.
    for (QWidget* w : cell.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        int tag = w->property("tag").isValid() ? w->property("tag").toInt() : -1;
        buttons += tag >= 10000 && tag < 10064;
        labels += tag >= 20000 && tag < 20064;
    }
    EXPECT_EQ(buttons, 2);
    EXPECT_EQ(labels, 2);
    EXPECT_EQ(cell.height(), Points::pt(120));
    QRect frame = cell.geometry();
    // A negative count removes the buttons but leaves the geometry alone, unlike zero, which
    // shrinks the cell to a height of 20.
    cell.setChannelNum(-1, {});
    EXPECT_EQ(cell.channelButton(0), nullptr);
    EXPECT_EQ(cell.geometry(), frame);
}

TEST(AttachedCell, TapReportsChannelAndCellTag) {
    AttachedCell cell(QStringLiteral("attached"));
    cell.setTag(7);
    cell.setChannelNum(3, {"a", "b", "c"});
    cell.show();
    Taps taps;
    QTest::mouseClick(cell.channelButton(2), Qt::LeftButton); // no delegate yet
    // The delegate is set after the buttons were built, so the cell has to look it up at the
    // moment of the tap.
    cell.setDelegate(&taps);
    QTest::mouseClick(cell.channelButton(2), Qt::LeftButton);
    ASSERT_EQ(taps.channels.size(), 1);
    EXPECT_EQ(taps.channels[0], std::make_pair(2, 7));
}

// The delegate replaces the grid while the tapped button is still handling its click, and control
// returns to that button afterwards. The old button must outlive the click, so it cannot be
// deleted directly in setChannelNum.
TEST(AttachedCell, TapThatRebuildsTheGridIsSafe) {
    AttachedCell cell(QStringLiteral("attached"));
    // A local struct cannot capture the test's variables, so the cell is handed over through a
    // pointer, before the first tap.
    struct Rebuild : SelectChannelDelegate {
        AttachedCell* cell;
        void selectChannel(QPushButton*, int) override { cell->setChannelNum(1, {"z"}); }
    } rebuild;
    rebuild.cell = &cell;
    cell.setDelegate(&rebuild);
    cell.setChannelNum(2, {"a", "b"});
    cell.show();
    QTest::mouseClick(cell.channelButton(1), Qt::LeftButton);
    // No event loop runs here, so deferred deletions are carried out by hand; a null receiver
    // means those of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(cell.channelButton(1), nullptr);
    EXPECT_NE(cell.channelButton(0), nullptr);
}

TEST(MainCells, BuildTheirViews) {
    MainCell card(QStringLiteral("main"));
    EXPECT_EQ(card.StateView->parentWidget(), card.Headerphoto);
    // Without a parent, btnEdit is not deleted along with the card through Qt's parent-child
    // ownership.
    EXPECT_EQ(card.btnEdit->parentWidget(), nullptr);
    EXPECT_EQ(Images::shownName(card.btnEdit), QStringLiteral("btn_delete_normal.png"));
    EXPECT_LT(card.nameLabel->y(), card.infoLabel->y());
    EXPECT_LT(card.infoLabel->y(), card.userName->y());
    DeviceMainTableViewCell plain(QStringLiteral("plain"));
    EXPECT_GT(plain.titleLabel->x(), plain.leftImg->geometry().right());
    EXPECT_GT(plain.detailLabel->y(), plain.titleLabel->y());
}

// The tests count on ShellFixture for a cache that starts empty: one asserts that the user folders
// do not exist yet, another that the caches directory has no subfolders.
class Thumbnails : public ShellFixture {};

TEST_F(Thumbnails, RootHasNoSeparator) {
    // The name is glued straight to the caches path, so the root lies beside the caches directory,
    // not in it. A separator here would move every thumbnail folder.
    EXPECT_EQ(ThumbnailCache::root(), AppPaths::caches() + QStringLiteral("CacheImage"));
    EXPECT_EQ(ThumbnailCache::userFolder(QStringLiteral("Local")), ThumbnailCache::root() + QStringLiteral("/Local"));
}

TEST_F(Thumbnails, LocalTakesTheNewestOfTheFirstN) {
    const QString folder = ThumbnailCache::userFolder(QStringLiteral("Local"));
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteJpeg(folder + "/cam_0.jpg", Qt::red);
    WriteJpeg(folder + "/cam_1.jpg", Qt::green);
    WriteJpeg(folder + "/cam_2.jpg", Qt::blue);
    SetMTime(folder + "/cam_0.jpg", 300);
    SetMTime(folder + "/cam_1.jpg", 100);
    SetMTime(folder + "/cam_2.jpg", 10); // newest, but outside n = 2
    // For "Local", n is a count: 2 looks at cam_0 and cam_1, and the one 100 seconds old beats the
    // one 300 seconds old. With n = 3 cam_2 comes into range and wins.
    auto p = DeviceListViewController::requestImgFromLocalWithUserName("Local", "cam", 2);
    EXPECT_EQ(p.name, folder + "/cam_1.jpg");
    EXPECT_FALSE(p.pixmap.isNull());
    p = DeviceListViewController::requestImgFromLocalWithUserName("Local", "cam", 3);
    EXPECT_EQ(p.name, folder + "/cam_2.jpg");
    p = DeviceListViewController::requestImgFromLocalWithUserName("Local", "other", 3);
    EXPECT_EQ(p.name, QStringLiteral("dev_thumbnail.png"));
}

TEST_F(Thumbnails, MissingFolderIsCreatedAndDefaultReturned) {
    for (const char* user : {"Local", "alice"}) {
        const QString folder = ThumbnailCache::userFolder(QString::fromLatin1(user));
        ASSERT_FALSE(QFileInfo(folder).exists());
        auto p = DeviceListViewController::requestImgFromLocalWithUserName(user, "cam", 4);
        EXPECT_EQ(p.name, QStringLiteral("dev_thumbnail.png")) << user;
        EXPECT_TRUE(QFileInfo(folder).isDir()) << user;
        // The grid gets a user name of its own because the list look-up above has already created
        // the first folder.
        auto g = AttachedCell::requestImgFromLocalWithUserName(QStringLiteral("%1-grid").arg(user), "cam", 0);
        EXPECT_EQ(g.name, QStringLiteral("bg.png"));
        EXPECT_TRUE(QFileInfo(ThumbnailCache::userFolder(QStringLiteral("%1-grid").arg(user))).isDir());
    }
}

// For an account user n is the number of one file, not a count. With only cam_3 present, 3 finds
// it and 2 falls back to the default; under "Local", 3 would stop at cam_2.
TEST_F(Thumbnails, AccountUserTakesFileN) {
    const QString folder = ThumbnailCache::userFolder(QStringLiteral("alice"));
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteJpeg(folder + "/cam_3.jpg", Qt::red);
    EXPECT_EQ(DeviceListViewController::requestImgFromLocalWithUserName("alice", "cam", 3).name, folder + "/cam_3.jpg");
    EXPECT_EQ(DeviceListViewController::requestImgFromLocalWithUserName("alice", "cam", 2).name,
              QStringLiteral("dev_thumbnail.png"));
}

TEST_F(Thumbnails, GridReadsTheWritersNameForm) {
    const QString folder = ThumbnailCache::userFolder(QStringLiteral("alice"));
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteJpeg(folder + "/cam_1.jpg", Qt::red);
    EXPECT_EQ(AttachedCell::requestImgFromLocalWithUserName("alice", "cam", 1).name, folder + "/cam_1.jpg");
    EXPECT_EQ(AttachedCell::requestImgFromLocalWithUserName("alice", "cam", 0).name, QStringLiteral("bg.png"));
    // An unreadable file is no picture.
    QFile bad(folder + "/cam_2.jpg");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The file exists but does not decode, so finding it is not enough to return its path. Closing
    // it writes out the buffered text before the look-up reads it.
    bad.write("not a picture");
    bad.close();
    EXPECT_EQ(AttachedCell::requestImgFromLocalWithUserName("alice", "cam", 2).name, QStringLiteral("bg.png"));
}

TEST_F(Thumbnails, NamesFromOutsideStayUnderTheRoot) {
    const QString root = ThumbnailCache::root();
    for (const char* user : {"..", "../..", "a/../../b", "/etc", ".hidden", "a\\b", "x\ny"}) {
        // The results are ignored: these calls matter for the folders they may create, which are
        // checked after the loop.
        DeviceListViewController::requestImgFromLocalWithUserName(QString::fromLatin1(user), "../../cam", 1);
        AttachedCell::requestImgFromLocalWithUserName(QString::fromLatin1(user), "../cam", 1);
        const QString folder = ThumbnailCache::userFolder(QString::fromLatin1(user));
        EXPECT_TRUE(folder.startsWith(root + "/")) << user;
        // The folder's parent must be the root itself, so a name such as "a/../../b" has to become
        // a single path component, not nested folders.
        EXPECT_EQ(QFileInfo(folder).dir().absolutePath(), QDir(root).absolutePath()) << user;
    }
    // Nothing was made beside the root.
    QDir caches(AppPaths::caches());
    EXPECT_EQ(caches.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    // This directory holds both the caches directory and the root, so these are the two names
    // allowed in it.
    QDir parent(QFileInfo(root).dir());
    for (const QString& e : parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_TRUE(e == QFileInfo(AppPaths::caches()).fileName() || e == QStringLiteral("CachesCacheImage"))
            << e.toStdString();
    const QString f = ThumbnailCache::file(root + "/Local", "../../x", 0);
    EXPECT_TRUE(f.startsWith(root + "/Local/")) << f.toStdString();
}

TEST_F(Thumbnails, ChannelThumbnailOrDefault) {
    auto p = DeviceListViewController::getThumbnailImageByTableItemInfo("a1b2c3d4e5f60718", 0);
    EXPECT_EQ(p.name, QStringLiteral("dev_thumbnail.png"));
    const QString file = Config::devThumbnailFile("a1b2c3d4e5f60718", 0);
    WriteJpeg(file, Qt::yellow);
    // The same look-up returned the default a moment ago, so a miss must not be remembered.
    p = DeviceListViewController::getThumbnailImageByTableItemInfo("a1b2c3d4e5f60718", 0);
    EXPECT_EQ(p.name, file);
}

TEST(DeviceTypePictures, ListedTypesAndTheDefault) {
    // The base name has no state suffix; "device_ipc" becomes "device_ipc_Online.png" or
    // "device_ipc_Off_line.png". Unlisted and negative types share the default, and both states of
    // each base below must load as pictures.
    EXPECT_EQ(DeviceListViewController::deviceTypeBase(1), QStringLiteral("device_ipc"));
    EXPECT_EQ(DeviceListViewController::deviceTypeBase(12345), QStringLiteral("device_default"));
    EXPECT_EQ(DeviceListViewController::deviceTypeBase(-1), QStringLiteral("device_default"));
    for (const char* base : {"device_default", "device_dvr", "device_ipc", "device_nvr"})
        for (const char* st : {"_Online.png", "_Off_line.png"})
            EXPECT_FALSE(Images::named(QString::fromLatin1(base) + st).isNull()) << base << st;
}
