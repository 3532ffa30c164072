// The real-window harness itself: what the X server shows is grabbed from the root window
// (the window manager's frame included) and real clicks go to the window on top.
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
#include "testing/RealWindow.h"
#include "XsDeadline.h"

using namespace realwindow;

namespace {

class Fill : public QWidget {
public:
    Fill(QColor c, QWidget* parent) : QWidget(parent), m_c(c) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_c); }

private:
    QColor m_c;
};

} // namespace

TEST(RealWindow, GrabsWhatTheServerShowsAndClicksReachTheTopWindow) {
    QWidget top;
    top.setWindowTitle(QStringLiteral("harness"));
    top.resize(300, 200);
    auto* fill = new Fill(QColor(200, 30, 30), &top);
    fill->setGeometry(0, 0, 300, 150);
    auto* label = new QLabel(QStringLiteral("12:34:56"), fill);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setGeometry(10, 10, 120, 30);
    auto* button = new QPushButton(QStringLiteral("4x"), &top);
    button->setGeometry(0, 150, 300, 50);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { clicks++; });
    ASSERT_TRUE(ShowAndWait(&top));

    const QRect fillRect = ScreenRect(fill);
    QImage screen;
    // The plain part of the fill is its colour; the label's text differs from it.
    ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return Uniform(s, fillRect.adjusted(150, 60, -10, -10), 0); }, 20000,
                              &screen))
        << SaveForLook(screen, "harness");
    QColor c;
    EXPECT_TRUE(Uniform(screen, fillRect.adjusted(150, 60, -10, -10), 0, &c));
    EXPECT_EQ(c, QColor(200, 30, 30));
    const QRect text = ScreenRect(label);
    EXPECT_GT(ShareNotColour(screen, text, QColor(200, 30, 30)), 0.02);
    EXPECT_GT(DistinctColours(screen, text), 4);
    // The window manager's frame is there: the pixels above the window are not the desktop's.
    EXPECT_FALSE(Uniform(screen, QRect(fillRect.left(), fillRect.top() - 20, fillRect.width(), 20), 0));

    // A real click on the button reaches it.
    ASSERT_TRUE(Click(ScreenRect(button).center()));
    EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }));
}

TEST(RealWindow, RegionHelpers) {
    QImage a(20, 10, QImage::Format_RGB32);
    a.fill(QColor(10, 20, 30));
    QImage b = a.copy();
    for (int x = 0; x < 5; x++) b.setPixelColor(x, 0, QColor(200, 20, 30));
    EXPECT_TRUE(Uniform(a, a.rect(), 0));
    EXPECT_FALSE(Uniform(b, b.rect(), 8));
    EXPECT_TRUE(Uniform(b, QRect(0, 1, 20, 9), 0));
    EXPECT_DOUBLE_EQ(DifferingShare(a, b, a.rect()), 5.0 / 200);
    EXPECT_DOUBLE_EQ(ShareNotColour(b, QRect(0, 0, 10, 1), QColor(10, 20, 30)), 0.5);
    EXPECT_EQ(DistinctColours(b, b.rect()), 2);
    // A rectangle outside the picture is no region: never uniform.
    EXPECT_FALSE(Uniform(a, QRect(30, 30, 5, 5), 0));
}

// A text given to a label just before the grab (a timer's first report, say) is on the grabbed
// picture: the checks that read the widget tree and judge the pixels see the same moment. A
// grab of what the server had before the toolkit painted read a black label's first text as
// "contrast 1.00:1 on #ffffff".
TEST(RealWindow, AGrabShowsWhatTheToolkitHasNotPaintedYet) {
    QWidget top;
    top.setWindowTitle(QStringLiteral("pending"));
    top.resize(300, 200);
    top.setStyleSheet(QStringLiteral("background: white;"));
    auto* label = new QLabel(&top);
    label->setObjectName(QStringLiteral("labTime"));
    label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    label->setGeometry(100, 80, 100, 30);
    ASSERT_TRUE(ShowAndWait(&top));
    QImage screen;
    ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return Uniform(s, ScreenRect(&top), 0); }, 20000, &screen))
        << SaveForLook(screen, "pending-empty");

    label->setText(QStringLiteral("10:00:01"));
    const QImage grab = GrabScreen();
    const QStringList faults = GrabbedContrastFaults(grab, &top);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString() << "\n" << SaveForLook(grab, "pending");
    EXPECT_GT(ShareNotColour(grab, ScreenRect(label), Qt::white), 0.02) << SaveForLook(grab, "pending");
}

// A wait for what never comes gives up after its raised deadline and says so; a wait for what
// holds returns at once; a fixed pump runs for its time only.
TEST(RealWindow, WaitsGiveUpAfterTheRaisedDeadline) {
    EXPECT_TRUE(PumpUntil([] { return true; }, 0));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(PumpUntil([] { return false; }, 20, "nothing"));
    EXPECT_GE(t.elapsed(), qint64(xs::DeadlineMs(20)));
    t.restart();
    PumpFor(20);
    EXPECT_GE(t.elapsed(), 20);
    t.restart();
    EXPECT_FALSE(PumpWithin([] { return false; }, 20));
    EXPECT_GE(t.elapsed(), 20);
}
