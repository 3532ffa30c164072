// The download list rows: state pictures, the percentage ring and the texts they show.
#include <gtest/gtest.h>
#include <QLabel>
#include "playback/FileTableCell.h"
#include "playback/NewFileTableViewCell.h"
#include "playback/TimeTableCell.h"
#include "shell/Images.h"

namespace {

QString Central(DownloadRowCell& row) {
    QWidget* c = row.progressView()->centralView();
    if (!c) return QStringLiteral("(none)");
    const QString pic = Images::shownName(c);
    if (!pic.isEmpty()) return pic;
    auto* l = qobject_cast<QLabel*>(c);
    return l ? QStringLiteral("text:") + l->text() : QStringLiteral("(other)");
}

bool RingVisible(DownloadRowCell& row) { return row.progressView()->tintColor().alpha() != 0; }

TEST(DownloadRowsTest, FileRowStatePictures) {
    struct Case { int state; const char* shown; };
    const Case cases[] = {{0, "downloadImg"}, {1, "waitImage"}, {3, "doneImage"}};
    for (const Case& c : cases) {
        NewFileTableViewCell row;
        row.setState(c.state);
        EXPECT_EQ(Central(row), QString::fromLatin1(c.shown)) << c.state;
        EXPECT_FALSE(RingVisible(row));
    }
}

TEST(DownloadRowsTest, OtherStatesChangeNothing) {
    NewFileTableViewCell file;
    file.setState(1);
    for (int s : {4, -1}) {
        file.setState(s);
        EXPECT_EQ(Central(file), "waitImage") << s;
    }
    TimeTableCell time;
    EXPECT_EQ(Central(time), "(none)");
    for (int s : {0, 3}) {
        time.setState(s);
        EXPECT_EQ(Central(time), "(none)") << s;
    }
    time.setState(1);
    EXPECT_EQ(Central(time), "waitImage");
    time.setState(3);
    EXPECT_EQ(Central(time), "waitImage");
}

// A running download shows the blue ring with its percentage at once, before any progress
// comes (a short download may end before its first report), on both row kinds.
TEST(DownloadRowsTest, RunningRowShowsTheRingFromTheStart) {
    NewFileTableViewCell file;
    file.setState(1);
    file.setState(2);
    EXPECT_TRUE(RingVisible(file));
    EXPECT_EQ(Central(file), "text: 0%");
    TimeTableCell time;
    time.setState(2);
    EXPECT_TRUE(RingVisible(time));
    EXPECT_EQ(Central(time), "text: 0%");
    time.setProgress(0.5);
    EXPECT_EQ(Central(time), "text:50%");
    // The label stays centred on the ring as its text changes.
    QWidget* label = time.progressView()->centralView();
    EXPECT_EQ(label->x(), (time.progressView()->width() - label->width()) / 2);
    EXPECT_EQ(label->y(), (time.progressView()->height() - label->height()) / 2);
}

TEST(DownloadRowsTest, PercentageLabel) {
    struct Case { double p; const char* text; };
    const Case cases[] = {{0.05, " 5%"}, {0.5, "50%"}, {1.0, "100%"}, {1.7, "100%"}};
    for (const Case& c : cases) {
        NewFileTableViewCell row;
        row.setState(0);
        row.setProgress(c.p);
        EXPECT_EQ(Central(row), QStringLiteral("text:") + QString::fromLatin1(c.text)) << c.p;
        EXPECT_EQ(row.progressView()->tintColor(), QColor(17, 114, 197));
    }
}

TEST(DownloadRowsTest, ProgressOnlyOnChangeAndPictureHidesRing) {
    NewFileTableViewCell row;
    row.setState(0);
    // The ring starts at 0: setting 0 is no change, so the picture stays (state 2 before progress).
    row.setProgress(0);
    EXPECT_EQ(Central(row), "downloadImg");
    EXPECT_FALSE(RingVisible(row));
    row.setProgress(0.3);
    QWidget* label = row.progressView()->centralView();
    row.setProgress(0.31);
    EXPECT_EQ(row.progressView()->centralView(), label) << "the label is reused";
    EXPECT_EQ(Central(row), "text:31%");
    row.setState(3);
    EXPECT_EQ(Central(row), "doneImage");
    EXPECT_FALSE(RingVisible(row));
    // A reused row keeps the ring's value: the same value again draws nothing new.
    row.setProgress(0.31);
    EXPECT_EQ(Central(row), "doneImage");
}

TEST(DownloadRowsTest, TextsAndNullValuesIgnored) {
    NewFileTableViewCell row;
    row.resize(320, 70);
    row.show();  // a hidden widget hears its new size only when shown
    row.setStartTimeText(QStringLiteral("Start: 2017-05-01 10:20:30"));
    row.setEndTimeText(QStringLiteral("End: 10:25:30"));
    row.setFileSizeText(QStringLiteral("2.0M"));
    row.setStartTimeText(QString());
    row.setEndTimeText(QString());
    row.setFileSizeText(QString());
    EXPECT_EQ(row.startTime()->text(), "Start: 2017-05-01 10:20:30");
    EXPECT_EQ(row.endTime()->text(), "End: 10:25:30");
    EXPECT_EQ(row.fileSize()->text(), "2.0M");
    // Labels sized to their text, to the right of the 50-point thumbnail.
    EXPECT_EQ(row.ZQ_imageView()->geometry(), QRect(20, 10, 50, 50));
    EXPECT_EQ(row.startTime()->x(), 90);
    EXPECT_EQ(row.startTime()->y(), 10);
    EXPECT_EQ(row.endTime()->y(), 40);
    EXPECT_GT(row.startTime()->width(), row.endTime()->width());
    // The size on the end time's line, after it, ending 20 points short of the right edge.
    EXPECT_EQ(row.fileSize()->y(), 40);
    EXPECT_EQ(row.fileSize()->height(), 20);
    EXPECT_EQ(row.fileSize()->geometry().right(), 299);
    EXPECT_GT(row.fileSize()->x(), row.endTime()->geometry().right());
    QPixmap pm(8, 8);
    pm.fill(Qt::red);
    row.setImage(pm);
    row.setImage(QPixmap());
    EXPECT_FALSE(row.ZQ_imageView()->pixmap().isNull());
    // The ring is two thirds of the thumbnail, centred on it.
    EXPECT_EQ(row.progressView()->geometry(), QRect(8, 8, 33, 33));
}

TEST(DownloadRowsTest, RingTapReachesCallbackOnlyWithTouches) {
    NewFileTableViewCell row;
    int taps = 0;
    row.progressView()->setSelectionCallback([&](CircularProgressView*) { ++taps; });
    row.progressView()->tap();
    EXPECT_EQ(taps, 0);
    row.progressView()->setTouchesEnabled(true);
    row.progressView()->tap();
    EXPECT_EQ(taps, 1);
}

TEST(DownloadRowsTest, PlainFileRowShowsTextsOnlyWithAFrame) {
    FileTableCell row;
    row.resize(320, 44);
    row.show();
    row.setStartText(QStringLiteral("10:00:00"));
    row.setEndText(QStringLiteral("10:05:00"));
    row.setProgressValue(0.25);
    EXPECT_EQ(row.startLabel()->text(), "10:00:00");
    EXPECT_EQ(row.endLabel()->text(), "10:05:00");
    EXPECT_TRUE(row.startLabel()->geometry().isEmpty());
    EXPECT_FALSE(row.progressView()->isVisible());
    EXPECT_EQ(row.progressView()->value(), 250);
    EXPECT_EQ(row.startLabel()->alignment(), Qt::AlignCenter);
}

}  // namespace
