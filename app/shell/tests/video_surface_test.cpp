// The video surface as a widget: its empty state, pictures drawn on another thread reaching
// the screen through the toolkit (overlays over them), a stream's end, and a drawer that goes
// on after the widget is gone.
#include <gtest/gtest.h>
#include <GLES2/gl2.h>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <atomic>
#include <memory>
#include <thread>
#include "media/gl/CGLContext.h"
#include "media/gl/CRenderView.h"
#include "shell/RenderViewWidget.h"
#include "testing/Waits.h"

namespace {

// Draws a uniform colour into a view with a context of its own, as a player's thread does.
void DrawOn(TESK_VIEW view, float r, float g, float b) {
    TESK_GLCONTEXT ctx = nullptr;
    ASSERT_EQ(TESK_GLContextCreate(&ctx), TESK_VIEW_OK);
    ASSERT_EQ(TESK_GLMakeCurrent(ctx, view), TESK_VIEW_OK);
    int w = 0, h = 0;
    TESK_ViewGetSize(view, nullptr, nullptr, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(TESK_GLPresent(ctx), TESK_VIEW_OK);
    TESK_GLDoneCurrent(ctx);
    TESK_GLContextDestroy(ctx);
}

bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
    return done() || testwait::Until(done, ms, [] { QApplication::processEvents(QEventLoop::AllEvents, 20); });
}

QColor At(QWidget& w, int x, int y) { return w.grab().toImage().pixelColor(x, y); }

} // namespace

TEST(VideoSurface, EmptyStateThenPicturesFromAnotherThreadUnderOverlays) {
    QWidget top;
    top.resize(160, 90);
    auto* surface = new RenderViewWidget(&top);
    surface->setGeometry(0, 0, 160, 90);
    surface->setEmptyColor(QColor(20, 40, 60));
    surface->setEmptyText(QStringLiteral("No video"));
    auto* label = new QLabel(QStringLiteral("12:00"), surface);
    label->setStyleSheet(QStringLiteral("background: white;"));
    label->setGeometry(100, 0, 60, 20);
    top.show();
    // Empty: the empty colour away from the text, the text drawn in a contrasting colour.
    EXPECT_EQ(At(top, 5, 80), QColor(20, 40, 60));
    EXPECT_FALSE(surface->hasPicture());
    const QImage empty = top.grab().toImage();
    bool textShown = false;
    for (int x = 40; x < 120 && !textShown; x++) textShown = empty.pixelColor(x, 45) != QColor(20, 40, 60);
    EXPECT_TRUE(textShown);

    TESK_VIEW view = surface->renderView();
    ASSERT_NE(view, nullptr);
    std::thread([view] { DrawOn(view, 1, 0, 0); }).join();
    // The picture comes through the event loop, and the overlay stays over it.
    ASSERT_TRUE(PumpUntil([&] { return surface->frames() >= 1; }));
    EXPECT_TRUE(surface->hasPicture());
    EXPECT_EQ(At(top, 5, 80), QColor(255, 0, 0));
    EXPECT_EQ(At(top, 130, 10), QColor(Qt::white));

    // The stream is lost but its player may come back: empty, and a picture the player still
    // presents (decoded before the loss) stays hidden.
    surface->blankPicture();
    EXPECT_FALSE(surface->hasPicture());
    EXPECT_EQ(At(top, 5, 80), QColor(20, 40, 60));
    EXPECT_EQ(surface->renderView(), view);
    std::thread([view] { DrawOn(view, 1, 1, 0); }).join();
    QApplication::processEvents();
    EXPECT_FALSE(surface->hasPicture());
    EXPECT_EQ(At(top, 5, 80), QColor(20, 40, 60));
    // The stream plays again: the same view's pictures show (a view given up on the loss
    // would leave the window black once the device returns).
    surface->unblankPicture();
    std::thread([view] { DrawOn(view, 0, 1, 0); }).join();
    ASSERT_TRUE(PumpUntil([&] { return surface->hasPicture() && At(top, 5, 80) == QColor(0, 255, 0); }));

    // The stream ends: back to the empty state, and what the old view still gets never shows.
    surface->clearPicture();
    EXPECT_FALSE(surface->hasPicture());
    EXPECT_EQ(At(top, 5, 80), QColor(20, 40, 60));
    // A new start gets a new view; its pictures show again.
    TESK_VIEW next = surface->renderView();
    ASSERT_NE(next, nullptr);
    std::thread([next] { DrawOn(next, 0, 0, 1); }).join();
    ASSERT_TRUE(PumpUntil([&] { return surface->frames() >= 1 && surface->hasPicture(); }));
    EXPECT_EQ(At(top, 5, 80), QColor(0, 0, 255));
}

// Nothing recorded at the second sought: the picture goes at once (the last one is of another
// second), pictures the old stream still presents stay hidden when the window seeks again, and
// the first picture presented after that brings the picture back by itself.
TEST(VideoSurface, BlankUntilANewPictureShowsNoPictureOfBefore) {
    QWidget top;
    top.resize(160, 90);
    auto* surface = new RenderViewWidget(&top);
    surface->setGeometry(0, 0, 160, 90);
    surface->setEmptyColor(QColor(20, 40, 60));
    top.show();
    TESK_VIEW view = surface->renderView();
    ASSERT_NE(view, nullptr);
    std::thread([view] { DrawOn(view, 1, 0, 0); }).join();
    ASSERT_TRUE(PumpUntil([&] { return surface->frames() >= 1; }));
    EXPECT_EQ(At(top, 5, 80), QColor(255, 0, 0));

    surface->blankUntilNewPicture();
    EXPECT_TRUE(surface->blanked());
    EXPECT_FALSE(surface->hasPicture());
    EXPECT_EQ(At(top, 5, 80), QColor(20, 40, 60));
    // A seek again: what the old stream presented in between is of before it and never shows.
    std::thread([view] { DrawOn(view, 1, 1, 0); }).join();
    surface->blankUntilNewPicture();
    QApplication::processEvents();
    EXPECT_FALSE(surface->hasPicture());
    EXPECT_EQ(At(top, 5, 80), QColor(20, 40, 60));
    // The new second's first picture: shown, the blank over, without a word from the window.
    std::thread([view] { DrawOn(view, 0, 0, 1); }).join();
    ASSERT_TRUE(PumpUntil([&] { return At(top, 5, 80) == QColor(0, 0, 255); }));
    EXPECT_FALSE(surface->blanked());
    EXPECT_TRUE(surface->hasPicture());
    EXPECT_EQ(surface->renderView(), view);
}

// A player keeps its own reference and draws on after the widget went: nothing reaches the
// dead widget (ASan would see it), and the drawer is not held up.
TEST(VideoSurface, DrawerOutlivesTheWidget) {
    auto surface = std::make_unique<RenderViewWidget>();
    surface->resize(32, 32);
    surface->show();
    XGL::CRenderView* view = surface->renderView();
    ASSERT_NE(view, nullptr);
    view->AddRef();  // as the player's draw object does
    std::atomic<bool> stop{false};
    std::atomic<int> drawn{0};
    std::thread drawer([&] {
        XGL::CGLContext ctx;
        if (ctx.Create() != XGL::XGL_OK) return;
        while (!stop) {
            XGL::CGLCurrent cur(ctx, view);
            if (!cur.Ok()) break;
            glClearColor(0, 1, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            view->Present();
            drawn++;
        }
    });
    ASSERT_TRUE(PumpUntil([&] { return drawn > 3 && surface->frames() >= 1; }));
    surface.reset();
    const int after = drawn;
    EXPECT_TRUE(PumpUntil([&] { return drawn > after + 3; }));
    stop = true;
    drawer.join();
    QApplication::processEvents();
    view->Release();
}

// A player's picture keeps the video's own shape: the largest rectangle of that shape inside
// the widget, centred (bars beside or above and below); an unknown shape fills the widget.
TEST(VideoSurface, PictureKeepsTheVideosShapeInsideTheWidget) {
    const struct {
        QSize video;
        QRect area;
        QRect expected;
    } cases[] = {
        {{1920, 1080}, {0, 0, 400, 400}, {0, 87, 400, 225}},     // wide video, square window: bars above and below
        {{640, 480}, {0, 0, 1280, 400}, {373, 0, 533, 400}},     // 4:3 video, wide window: bars beside
        {{704, 576}, {0, 0, 352, 288}, {0, 0, 352, 288}},        // the window's own shape: no bars
        {{1280, 720}, {10, 20, 320, 180}, {10, 20, 320, 180}},   // offset area, same shape
        {{}, {0, 0, 300, 200}, {0, 0, 300, 200}},                // unknown: fills
        {{0, 720}, {0, 0, 300, 200}, {0, 0, 300, 200}},          // a size no video has: fills
        {{4000, 10}, {0, 0, 300, 200}, {0, 99, 300, 1}},         // very flat: at least a pixel high
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 in %3x%4").arg(c.video.width()).arg(c.video.height()).arg(c.area.width()).arg(c.area.height()).toStdString());
        EXPECT_EQ(RenderViewWidget::fitted(c.video, c.area), c.expected);
    }
}
