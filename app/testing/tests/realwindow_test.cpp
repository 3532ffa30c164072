// The real-window harness itself: what the X server shows is grabbed from the root window
// (the window manager's frame included) and real clicks go to the window on top.
#include <gtest/gtest.h>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
#include "testing/RealWindow.h"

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
