// The draw interface: the recorder keeps every call with its state; the QPainter backend
// fills by the non-zero winding rule; a clear fill leaves what is there.
#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include "shell/DrawContext.h"

namespace {

// A pentagram drawn in one stroke: its centre is wound twice.
void Pentagram(DrawContext& ctx) {
    // Each side joins every second corner of a five-pointed figure, so an even-odd fill would
    // leave the middle empty where the winding rule fills it. closePath adds the fifth side
    // without a point of its own, which is why the recorder reports five points.
    ctx.beginPath();
    ctx.moveTo({50, 5});
    ctx.lineTo({79, 95});
    ctx.lineTo({2, 39});
    ctx.lineTo({98, 39});
    ctx.lineTo({21, 95});
    ctx.closePath();
}

TEST(DrawContext, RecorderKeepsCallsAndState) {
    DrawRecorder rec;
    rec.setStrokeColor(Qt::red);
    rec.setLineWidth(3);
    rec.setLineCap(Qt::SquareCap);
    rec.strokeLine({1, 2}, {3, 4});
    rec.setFillColor(QColor(0, 0, 255, 128));
    Pentagram(rec);
    rec.drawPath(DrawContext::Mode::FillStroke);
    rec.beginPath();
    rec.addEllipse(QRectF(0, 0, 10, 10));
    rec.drawPath(DrawContext::Mode::Fill);
    rec.drawText(QRectF(0, 0, 30, 20), "12:00", QFont(), Qt::black, Qt::AlignCenter);

    // The four are the line, the star, the ellipse and the text. Setters and path building add no
    // entry of their own, and each entry holds the colours and width in force at its own call.
    ASSERT_EQ(rec.ops().size(), 4u);
    auto lines = rec.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].from(), QPointF(1, 2));
    EXPECT_EQ(lines[0].to(), QPointF(3, 4));
    EXPECT_EQ(lines[0].stroke, QColor(Qt::red));
    EXPECT_EQ(lines[0].lineWidth, 3);
    EXPECT_EQ(lines[0].cap, Qt::SquareCap);
    const DrawOp& star = rec.ops()[1];
    EXPECT_TRUE(star.fills());
    EXPECT_TRUE(star.strokes());
    EXPECT_TRUE(star.closed());
    EXPECT_EQ(star.points().size(), 5u);
    EXPECT_EQ(star.fill, QColor(0, 0, 255, 128));
    EXPECT_FALSE(rec.ops()[2].strokes());
    EXPECT_EQ(rec.ops()[2].elements[0].type, DrawOp::Element::Type::Ellipse);
    ASSERT_EQ(rec.texts().size(), 1u);
    EXPECT_EQ(rec.texts()[0].text, "12:00");
}

TEST(DrawContext, PainterFillsByWinding) {
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read below.
        QPainter p(&img);
        PainterDrawContext ctx(p);
        ctx.setFillColor(Qt::blue);
        Pentagram(ctx);
        ctx.drawPath(DrawContext::Mode::Fill);
        ctx.setFillColor(Qt::transparent);
        ctx.fillRect(QRectF(90, 90, 10, 10));
        ctx.setStrokeColor(Qt::red);
        // A width of 4 centred on y = 2 covers y from 0 to 4, so the pixel read at (20, 2) is well
        // inside the line and free of edge blending.
        ctx.setLineWidth(4);
        ctx.strokeLine({0, 2}, {40, 2});
    }
    EXPECT_EQ(QColor(img.pixel(50, 55)).rgb(), QColor(Qt::blue).rgb()); // the centre, wound twice
    EXPECT_EQ(QColor(img.pixel(5, 90)).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(QColor(img.pixel(95, 95)).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(QColor(img.pixel(20, 2)).rgb(), QColor(Qt::red).rgb());
}

} // namespace
