/*
 * Takes drawing calls in two ways: PainterDrawContext paints them at once through a QPainter,
 * while DrawRecorder stores them as DrawOp values that can be queried afterwards. In both, a path
 * is gathered first and drawPath then uses it up, leaving an empty path for the next shape. A
 * recorded op carries its own copy of the colours, width and cap in force at that moment, so later
 * changes of state don't alter it.
 */
#include "shell/DrawContext.h"
#include <QPainter>

PainterDrawContext::PainterDrawContext(QPainter& p) : m_p(p) {
    m_p.setRenderHint(QPainter::Antialiasing, true);
    m_path.setFillRule(Qt::WindingFill);
}

void PainterDrawContext::beginPath() {
    // A new QPainterPath starts with the odd-even rule, so the winding rule has to be set again;
    // without it, overlapping subpaths would leave holes.
    m_path = QPainterPath();
    m_path.setFillRule(Qt::WindingFill);
}

void PainterDrawContext::moveTo(QPointF p) { m_path.moveTo(p); }
void PainterDrawContext::lineTo(QPointF p) { m_path.lineTo(p); }
void PainterDrawContext::addEllipse(const QRectF& box) { m_path.addEllipse(box); }
void PainterDrawContext::closePath() { m_path.closeSubpath(); }

void PainterDrawContext::drawPath(Mode mode) {
    m_p.save();
    // The fill goes first because the stroke is centred on the outline: filling afterwards would
    // cover its inner half.
    if (mode != Mode::Stroke) m_p.fillPath(m_path, m_fill);
    if (mode != Mode::Fill) {
        QPen pen(m_stroke, m_width, Qt::SolidLine, m_cap, Qt::MiterJoin);
        m_p.strokePath(m_path, pen);
    }
    m_p.restore();
    beginPath();
}

void PainterDrawContext::fillRect(const QRectF& r) { m_p.fillRect(r, m_fill); }

void PainterDrawContext::drawText(const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                                  Qt::Alignment align) {
    m_p.save();
    m_p.setFont(font);
    m_p.setPen(color);
    // A label box sized for the phone's font may be tight for the desktop's: let the text overflow evenly.
    m_p.drawText(box, int(align) | Qt::TextSingleLine | Qt::TextDontClip, text);
    m_p.restore();
}

bool DrawOp::isLine() const {
    // Exactly a Move followed by a Line counts. A segment that was also closed has a third element
    // and is not a line here.
    return strokes() && elements.size() == 2 && elements[0].type == Element::Type::Move &&
           elements[1].type == Element::Type::Line;
}

QPointF DrawOp::from() const { return elements.empty() ? QPointF() : elements.front().point; }
QPointF DrawOp::to() const { return elements.size() < 2 ? QPointF() : elements[1].point; }

std::vector<QPointF> DrawOp::points() const {
    std::vector<QPointF> out;
    for (const auto& e : elements)
        if (e.type == Element::Type::Move || e.type == Element::Type::Line) out.push_back(e.point);
    return out;
}

bool DrawOp::closed() const {
    for (const auto& e : elements)
        if (e.type == Element::Type::Close) return true;
    return false;
}

DrawOp DrawRecorder::state(DrawOp::Kind kind) const {
    DrawOp op;
    op.kind = kind;
    op.stroke = m_stroke;
    op.fill = m_fill;
    op.lineWidth = m_width;
    op.cap = m_cap;
    return op;
}

void DrawRecorder::drawPath(Mode mode) {
    DrawOp op = state(DrawOp::Kind::Path);
    op.mode = mode;
    op.elements = std::move(m_path);
    // A moved-from container is valid but not sure to be empty, so it is cleared before the next
    // path is gathered.
    m_path.clear();
    m_ops.push_back(std::move(op));
}

void DrawRecorder::fillRect(const QRectF& r) {
    DrawOp op = state(DrawOp::Kind::FillRect);
    op.rect = r;
    m_ops.push_back(std::move(op));
}

void DrawRecorder::drawText(const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                            Qt::Alignment align) {
    DrawOp op = state(DrawOp::Kind::Text);
    op.rect = box;
    op.text = text;
    op.font = font;
    op.textColor = color;
    op.align = align;
    m_ops.push_back(std::move(op));
}

std::vector<DrawOp> DrawRecorder::lines() const {
    std::vector<DrawOp> out;
    for (const auto& op : m_ops)
        if (op.isLine()) out.push_back(op);
    return out;
}

std::vector<DrawOp> DrawRecorder::texts() const {
    std::vector<DrawOp> out;
    for (const auto& op : m_ops)
        if (op.kind == DrawOp::Kind::Text) out.push_back(op);
    return out;
}
