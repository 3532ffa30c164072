// The screenshot comparison: small budgets per region, a missing reference fails, references are
// written only in update mode and carry their regions, so a control that is gone is still seen.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include "testing/ScreenshotCompare.h"

namespace {

QImage Plain(QSize s = {375, 667}) {
    QImage i(s, QImage::Format_RGB32);
    i.fill(QColor(239, 239, 244));
    return i;
}

// The image is taken by value, so painting leaves the caller's picture alone. The painter is a
// temporary and has finished by the end of its statement, before the image is returned.
QImage WithBox(QImage i, const QRect& r, QColor c = Qt::black) {
    QPainter(&i).fillRect(r, c);
    return i;
}

// Looks for the exact region name among those that failed, whatever other regions or tiles failed
// with it.
bool Names(const screenshot::Comparison& c, const QString& region) {
    for (const auto& d : c.failed)
        if (d.name == region) return true;
    return false;
}

TEST(ScreenshotCompare, ASmallChangeFailsInItsRegionAndIsNamed) {
    // The two regions do not overlap: the button ends at y = 39 and the content starts at y = 64.
    // A change in one must therefore not be reported under the other.
    const QList<screenshot::Region> regions = {{QStringLiteral("saveButton"), QRect(300, 10, 60, 30)},
                                               {QStringLiteral("content"), QRect(0, 64, 375, 603)}};
    // The box is 40 x 14 = 560 pixels and lies wholly inside the button's 60 x 30 = 1800, which
    // gives the counts expected in the description below.
    const QImage ref = WithBox(Plain(), QRect(310, 18, 40, 14));  // the button's text
    EXPECT_TRUE(screenshot::Compare(ref, ref, regions).matches());
    // The button gone: 560 pixels, a fifth of a percent of the screen.
    const screenshot::Comparison c = screenshot::Compare(Plain(), ref, regions);
    EXPECT_FALSE(c.matches());
    EXPECT_TRUE(Names(c, QStringLiteral("saveButton")));
    EXPECT_FALSE(Names(c, QStringLiteral("content")));
    EXPECT_NE(c.describe(Plain(), ref).find("saveButton (300,10 60x30): 560 of 1800 pixels"), std::string::npos)
        << c.describe(Plain(), ref);
    // A short word no control covers is caught by the tiles.
    const screenshot::Comparison word = screenshot::Compare(WithBox(Plain(), QRect(100, 300, 12, 4)), Plain(), regions);
    // The word is 12 x 4 = 48 pixels, about 0.02 percent of the 375 x 603 content region that
    // holds it, so a share of that region alone would hardly show it.
    EXPECT_FALSE(word.matches());
}

TEST(ScreenshotCompare, BudgetsPerChannelAndPerRegion) {
    const QList<screenshot::Region> none;
    // A few stray pixels in a tile stay within its half percent.
    EXPECT_TRUE(screenshot::Compare(WithBox(Plain(), QRect(5, 5, 3, 3)), Plain(), none).matches());
    // 9 differing pixels pass and 16 fail, so these two checks pin the tile budget from both
    // sides.
    EXPECT_FALSE(screenshot::Compare(WithBox(Plain(), QRect(5, 5, 4, 4)), Plain(), none).matches());
    // A slight shade everywhere is within the channel tolerance; a clear one is not.
    QImage slight = Plain(), clear = Plain();
    // Each channel is 10 lower here, and no pixel counts as different although all have changed.
    slight.fill(QColor(229, 229, 234));
    // Only red moves, by 20. One channel beyond the tolerance is enough; the unchanged green and
    // blue do not average it away.
    clear.fill(QColor(219, 239, 244));
    EXPECT_TRUE(screenshot::Compare(slight, Plain(), none).matches());
    EXPECT_FALSE(screenshot::Compare(clear, Plain(), none).matches());
}

TEST(ScreenshotCompare, DifferentSizesFail) {
    // With different sizes no pixels can be paired, so the description gives the two sizes, the
    // picture's first, instead of regions.
    const screenshot::Comparison c = screenshot::Compare(Plain({375, 667}), Plain({320, 480}), {});
    EXPECT_FALSE(c.matches());
    EXPECT_EQ(c.describe(Plain({375, 667}), Plain({320, 480})), "the picture is 375x667, the reference 320x480");
}

class ScreenshotFiles : public ::testing::Test {
protected:
    void SetUp() override {
        qunsetenv("XS_UPDATE_SCREENSHOTS");  // scripts/update-screenshots.sh runs this suite too
        ASSERT_TRUE(dir.isValid());
        screen.resize(200, 120);
        screen.setAutoFillBackground(true);
        button = new QPushButton(QStringLiteral("Save"), &screen);
        // The object name becomes the region's name. The label below has none, so its region is
        // named after its class and tag, as QLabel[tag=101].
        button->setObjectName(QStringLiteral("saveButton"));
        button->setGeometry(120, 10, 70, 30);
        label = new QLabel(QStringLiteral("Total"), &screen);
        label->setProperty("tag", 101);
        label->setGeometry(10, 60, 100, 20);
        screen.show();
    }
    // Also needed after a failed write(): its assertion returns before the variable is cleared,
    // and later tests would then run in update mode.
    void TearDown() override { qunsetenv("XS_UPDATE_SCREENSHOTS"); }
    QString ref() const { return dir.filePath(QStringLiteral("screen.png")); }
    // Makes the reference from the screen as it is now. In update mode MatchesReference writes the
    // file and succeeds; clearing the variable makes later calls compare again.
    void write() {
        qputenv("XS_UPDATE_SCREENSHOTS", "1");
        ASSERT_TRUE(screenshot::MatchesReference(&screen, ref()));
        qunsetenv("XS_UPDATE_SCREENSHOTS");
    }
    QTemporaryDir dir;
    QWidget screen;
    // Both controls are children of screen, which deletes them; these are plain pointers for the
    // tests to change them through.
    QPushButton* button = nullptr;
    QLabel* label = nullptr;
};

TEST_F(ScreenshotFiles, AMissingReferenceFailsAndIsNotWritten) {
    const ::testing::AssertionResult r = screenshot::MatchesReference(&screen, ref());
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("no reference"), std::string::npos);
    EXPECT_FALSE(QFile::exists(ref()));
    // A missing reference is no proof of a difference either, so a test that expects a change
    // cannot pass without its file.
    EXPECT_FALSE(screenshot::DiffersFromReference(&screen, ref()));
}

TEST_F(ScreenshotFiles, TheReferenceKeepsTheRegionsOfItsScreen) {
    write();
    EXPECT_TRUE(screenshot::MatchesReference(&screen, ref()));
    // The regions are read back from the saved image file alone, without the widget tree: the two
    // controls first, then the content.
    const QList<screenshot::Region> stored = screenshot::StoredRegions(QImage(ref()));
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].name, QStringLiteral("saveButton"));
    EXPECT_EQ(stored[0].rect, QRect(120, 10, 70, 30));
    EXPECT_EQ(stored[1].name, QStringLiteral("QLabel[tag=101]"));
    EXPECT_EQ(stored[2].name, QStringLiteral("content"));
    // Hidden, the button has no region on the screen any more; the reference's is compared.
    button->hide();
    EXPECT_TRUE(screenshot::DiffersFromReference(&screen, ref(), QStringLiteral("saveButton")));
    EXPECT_FALSE(screenshot::MatchesReference(&screen, ref()));
    // Naming a region limits the comparison to it, so the hidden button does not make the label
    // count as changed.
    EXPECT_FALSE(screenshot::DiffersFromReference(&screen, ref(), QStringLiteral("QLabel[tag=101]")));
    button->show();
    label->setText(QStringLiteral("Totals"));
    // The button is back, so the new text is the only change. The region is still found because
    // its name comes from the tag, not the text.
    EXPECT_TRUE(screenshot::DiffersFromReference(&screen, ref(), QStringLiteral("QLabel[tag=101]")));
}

TEST_F(ScreenshotFiles, AFailureLeavesThePictureAndADifferenceMapInTheBuildFolder) {
    write();
    button->setText(QStringLiteral("Keep"));
    const ::testing::AssertionResult r = screenshot::MatchesReference(&screen, ref());
    EXPECT_FALSE(r);
    const std::string m = r.message();
    EXPECT_NE(m.find("saveButton ("), std::string::npos) << m;
    // The output names come from the reference's file name: screen.png gives screen.actual.png and
    // screen.diff.png.
    const QString base = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/screen");
    // An image that cannot be loaded has an empty size, so comparing sizes also proves that the
    // file was written.
    EXPECT_EQ(QImage(base + QStringLiteral(".actual.png")).size(), QSize(200, 120));
    EXPECT_EQ(QImage(base + QStringLiteral(".diff.png")).size(), QSize(200, 120));
}

}  // namespace
