#include "playback/MyProgressView.h"
#include <QPainter>
#include "shell/DrawContext.h"
#include "shell/Points.h"

namespace {

const QColor kBaseLine = QColor::fromRgbF(185 / 255.0f, 186 / 255.0f, 187 / 255.0f, 0.9f);

QString TwoDigits(int v, bool pad) { return pad ? QStringLiteral("0%1").arg(v) : QString::number(v); }

QFont LabelFont() {
    QFont f(QStringLiteral("Marion"));
    f.setPixelSize(12);
    return f;
}

} // namespace

MyProgressView::MyProgressView(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(Points::rect(frame.x(), frame.y(), frame.width(), frame.height()));
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("MyProgressView"));
}

void MyProgressView::refreshViewWithDataFrom(int32_t from, int32_t to, int32_t middleNum, int32_t middleTime,
                                             int32_t type) {
    m_standardN = middleNum;
    m_leftN = from;
    m_rightN = to;
    m_type = type;
    float t = (float)middleTime;
    m_middleT = t < 0 ? 0.0f : (t > 86400 ? 86400.0f : t);
    update();
}

QString MyProgressView::getMinuteStringWithSecond(int32_t s) {
    int32_t m = s % 3600;
    return QStringLiteral("%1:%2").arg(TwoDigits(s / 3600, s < 36000), TwoDigits(m / 60, m < 600));
}

QString MyProgressView::getSecondStringWithSecond(int32_t s) {
    int32_t m = s % 3600;
    int32_t sec = m % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(TwoDigits(s / 3600, s < 36000), TwoDigits(m / 60, m < 600), TwoDigits(sec, sec < 10));
}

QColor MyProgressView::colorForRecordType(int32_t type, bool* known) {
    static const QColor colours[5] = {QColor(177, 174, 177), QColor(22, 159, 244), QColor(245, 38, 65),
                                      QColor(232, 114, 0), QColor(9, 250, 149)};
    bool ok = type >= 0 && type <= 4;
    if (known) *known = ok;
    return ok ? colours[type] : QColor();
}

float MyProgressView::xOf(double t) const {
    double w = width() / Points::scale();
    return (float)(w / 2 + (t - (double)m_middleT) * kPointsPerDay[m_type] / 86400.0);
}

void MyProgressView::drawLabels(DrawContext& ctx) const {
    QFont font = LabelFont();
    for (const auto& l : m_labels) ctx.drawText(l.box, l.text, font, Qt::black, Qt::AlignCenter);
}

void MyProgressView::draw(DrawContext& ctx) {
    if (m_data.empty()) {
        drawLabels(ctx); // labels of an earlier drawing stay on the view
        return;
    }
    m_labels.clear();
    const double w = width() / Points::scale();
    ctx.setStrokeColor(kBaseLine);
    ctx.setLineWidth(2.5);
    ctx.strokeLine(QPointF(0, 80), QPointF(w, 80));

    const int count = (int)m_data.size();
    // The owner keeps its bounds inside the list and the unit in range; a view handed
    // anything else draws the base line only rather than read outside the list.
    if (m_type < 0 || m_type > 2 || m_leftN < 0 || m_leftN >= count || m_rightN < 0 || m_rightN >= count) return;

    const VIDEO_CONTENT& L = m_data[m_leftN];
    const VIDEO_CONTENT& R = m_data[m_rightN];
    const int64_t step = kTickStep[m_type];
    const double boxW = m_type == 2 ? 50 : 30;
    ctx.setLineWidth(2);
    for (int64_t off = L.start; off < R.end; off += step) {
        int64_t t = off % step == 0 ? off : (off / step + 1) * step;
        float x = xOf((double)t);
        ctx.strokeLine(QPointF(x, 70), QPointF(x, 80));
        QString text;
        if (m_type == 0)
            text = QStringLiteral("%1:00").arg(TwoDigits((int)(t / 3600), t < 36000));
        else if (m_type == 1)
            text = getMinuteStringWithSecond((int32_t)(t - t % 60));
        else
            text = getSecondStringWithSecond((int32_t)t);
        m_labels.push_back({QRectF(x - boxW / 2, 95 - 10, boxW, 20), text});
    }

    ctx.setLineWidth(25);
    for (int j = m_leftN > 0 ? m_leftN - 1 : 0; j <= m_rightN; ++j) {
        const VIDEO_CONTENT& e = m_data[j];
        bool known = false;
        QColor c = colorForRecordType(e.type, &known);
        if (known) ctx.setStrokeColor(c);
        float x0 = xOf(e.start), x1 = xOf(e.end);
        if (m_type == 2) {
            if (x0 < 0) x0 = 0;
            if (x1 > w) x1 = (float)w;
        }
        ctx.strokeLine(QPointF(x0, 50), QPointF(x1 + 1, 50));
    }
    // A recording shorter than a minute that its unit draws too thin to see (a cloud stretch of
    // a few seconds, in minutes or hours) is drawn again at a width that reads, over its
    // neighbours: every recording of the day shows at every unit. Whole minutes are drawn as
    // they are (a run of them reads as one bar at any unit).
    for (int j = m_leftN > 0 ? m_leftN - 1 : 0; j <= m_rightN; ++j) {
        const VIDEO_CONTENT& e = m_data[j];
        bool known = false;
        const QColor c = colorForRecordType(e.type, &known);
        if (e.type == 0 || !known || e.end - e.start >= 60) continue;
        const float x0 = xOf(e.start), x1 = xOf(e.end) + 1;
        if (x1 - x0 >= kMinRecordedBar) continue;
        // About its middle: the centre marker (3 points) over the middle of the time shown
        // leaves it seen on both sides.
        const float mid = (x0 + x1) / 2;
        ctx.setStrokeColor(c);
        ctx.strokeLine(QPointF(mid - kMinRecordedBar / 2, 50), QPointF(mid + kMinRecordedBar / 2, 50));
    }
    drawLabels(ctx); // on top, as the label views are
}

void MyProgressView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.scale(Points::scale(), Points::scale());
    PainterDrawContext ctx(p);
    draw(ctx);
}
