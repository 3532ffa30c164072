#pragma once
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

// The drawing calls of views that paint themselves (rulers, rule figures), shaped like the
// phone's path-based drawing context: a stroke and fill colour, a line width and cap, a path
// built point by point, then filled (non-zero winding) and/or stroked. The application paints
// through QPainter; tests paint into a DrawRecorder and read back what was drawn.
class DrawContext {
public:
    enum class Mode { Fill, Stroke, FillStroke };

    virtual ~DrawContext() {}
    virtual void setStrokeColor(const QColor& c) = 0;
    virtual void setFillColor(const QColor& c) = 0;
    virtual void setLineWidth(double w) = 0;
    virtual void setLineCap(Qt::PenCapStyle cap) = 0;

    virtual void beginPath() = 0;
    virtual void moveTo(QPointF p) = 0;
    virtual void lineTo(QPointF p) = 0;
    virtual void addEllipse(const QRectF& box) = 0;
    virtual void closePath() = 0;
    // Draws and then empties the current path.
    virtual void drawPath(Mode mode) = 0;

    // Fills a rectangle with the fill colour. A widget's paint starts from what lies behind it,
    // so a clear colour leaves that showing.
    virtual void fillRect(const QRectF& r) = 0;
    // A one-line text centred or aligned in its box.
    virtual void drawText(const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                          Qt::Alignment align) = 0;

    // One straight stroke in the current state.
    void strokeLine(QPointF a, QPointF b) {
        beginPath();
        moveTo(a);
        lineTo(b);
        drawPath(Mode::Stroke);
    }
};

// Paints on a QPainter (a widget's paint event, or an image).
class PainterDrawContext : public DrawContext {
public:
    explicit PainterDrawContext(QPainter& p);
    void setStrokeColor(const QColor& c) override { m_stroke = c; }
    void setFillColor(const QColor& c) override { m_fill = c; }
    void setLineWidth(double w) override { m_width = w; }
    void setLineCap(Qt::PenCapStyle cap) override { m_cap = cap; }
    void beginPath() override;
    void moveTo(QPointF p) override;
    void lineTo(QPointF p) override;
    void addEllipse(const QRectF& box) override;
    void closePath() override;
    void drawPath(Mode mode) override;
    void fillRect(const QRectF& r) override;
    void drawText(const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                  Qt::Alignment align) override;

private:
    QPainter& m_p;
    QColor m_stroke = Qt::black, m_fill = Qt::black;
    double m_width = 1.0;
    Qt::PenCapStyle m_cap = Qt::FlatCap;
    QPainterPath m_path;
};

// One drawing call as the recorder saw it, with the state in force.
struct DrawOp {
    enum class Kind { Path, FillRect, Text };
    struct Element {
        enum class Type { Move, Line, Ellipse, Close } type;
        QPointF point; // Move, Line
        QRectF box;    // Ellipse
    };
    Kind kind = Kind::Path;
    DrawContext::Mode mode = DrawContext::Mode::Stroke;
    QColor stroke, fill;
    double lineWidth = 1.0;
    Qt::PenCapStyle cap = Qt::FlatCap;
    std::vector<Element> elements; // Path
    QRectF rect;                   // FillRect, Text box
    QString text;
    QFont font;
    QColor textColor;
    Qt::Alignment align;

    bool strokes() const { return kind == Kind::Path && mode != DrawContext::Mode::Fill; }
    bool fills() const { return kind == Kind::Path && mode != DrawContext::Mode::Stroke; }
    // A stroked path of one move and one line.
    bool isLine() const;
    QPointF from() const;
    QPointF to() const;
    // The points of the path's moves and lines, in order.
    std::vector<QPointF> points() const;
    bool closed() const;
};

// Records every call instead of painting, for tests.
class DrawRecorder : public DrawContext {
public:
    void setStrokeColor(const QColor& c) override { m_stroke = c; }
    void setFillColor(const QColor& c) override { m_fill = c; }
    void setLineWidth(double w) override { m_width = w; }
    void setLineCap(Qt::PenCapStyle cap) override { m_cap = cap; }
    void beginPath() override { m_path.clear(); }
    void moveTo(QPointF p) override { m_path.push_back({DrawOp::Element::Type::Move, p, {}}); }
    void lineTo(QPointF p) override { m_path.push_back({DrawOp::Element::Type::Line, p, {}}); }
    void addEllipse(const QRectF& box) override { m_path.push_back({DrawOp::Element::Type::Ellipse, {}, box}); }
    void closePath() override { m_path.push_back({DrawOp::Element::Type::Close, {}, {}}); }
    void drawPath(Mode mode) override;
    void fillRect(const QRectF& r) override;
    void drawText(const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                  Qt::Alignment align) override;

    const std::vector<DrawOp>& ops() const { return m_ops; }
    std::vector<DrawOp> lines() const;
    std::vector<DrawOp> texts() const;
    void clear() { m_ops.clear(); }

private:
    DrawOp state(DrawOp::Kind kind) const;
    std::vector<DrawOp> m_ops;
    std::vector<DrawOp::Element> m_path;
    QColor m_stroke = Qt::black, m_fill = Qt::black;
    double m_width = 1.0;
    Qt::PenCapStyle m_cap = Qt::FlatCap;
};
