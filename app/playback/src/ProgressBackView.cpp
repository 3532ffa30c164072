/*
 * Shows a day's recordings on a ruler that slides under a fixed centre marker, and turns drags and
 * flicks into a seek. The second of the day in the middle is kept in m_add, which playback times
 * and touches both write. Each change goes through showProgressWithUnit, which picks the list
 * entries in view, before m_mpView is told to draw them. A release starts a one-second timer, and
 * when it fires seekToTime hands m_add to m_seek.
 */
#include "playback/ProgressBackView.h"
#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTouchEvent>
#include "playback/MyProgressView.h"
#include "shell/GUI.h"
#include "shell/Points.h"
#include "shell/UiTimer.h"

namespace {
// A flick moves the middle 15 seconds in every unit.
constexpr float kFlickStep[3] = {0.5f, 3.0f, 180.0f};
// A press held this long follows the finger (a drag); a shorter touch is a flick. Measured on
// the timer host's clock: counting the ticks of a short timer measured less than the hold on a
// busy machine, where ticks come late and a drag was taken for a flick.
constexpr int64_t kFollowMs = 200;
} // namespace

ProgressBackView::ProgressBackView(const QRectF& frame, QWidget* parent)
    : QWidget(parent), m_alive(std::make_shared<bool>(true)) {
    setObjectName(QStringLiteral("ProgressBackView"));
    setGeometry(Points::rect(frame.x(), frame.y(), frame.width(), frame.height()));
    setAttribute(Qt::WA_AcceptTouchEvents);
    const double W = frame.width(), h = frame.height();

    m_mpView = new MyProgressView(QRectF(0, 44, W, 100), this);
    (void)h;
    m_mpView->setType(1);
    // Presses on the child views fall through to this widget, whose handlers do the dragging.
    m_mpView->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_pView = new QWidget(this);
    m_pView->setObjectName(QStringLiteral("pView"));
    m_pView->setGeometry(Points::rect(W / 2 - 1.5, 50, 3, 80));
    m_pView->setAutoFillBackground(true);
    QPalette pal = m_pView->palette();
    pal.setColor(QPalette::Window, QColor(255, 67, 76));
    m_pView->setPalette(pal);
    m_pView->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The marker stays hidden until refreshWithAddTime first gives the ruler a middle.
    m_pView->hide();

    m_unitCaption = new QLabel(GUI::GUI_TS("Unit"), this);
    m_unitCaption->setObjectName(QStringLiteral("unitCaption"));
    m_unitCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_unitCaption->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_labTime = new QLabel(this);
    m_labTime->setObjectName(QStringLiteral("labTime"));
    m_labTime->setGeometry(Points::rect(W / 2 - 50, 15, 100, 30));
    m_labTime->setAlignment(Qt::AlignCenter);
    m_labTime->setStyleSheet(QStringLiteral("background: transparent; color: black;"));
    QFont f = m_labTime->font();
    f.setPixelSize(Points::pt(12));
    m_labTime->setFont(f);
    m_labTime->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The three-segment unit switch.
    m_segments = new QWidget(this);
    m_segments->setObjectName(QStringLiteral("control"));
    m_segments->setGeometry(Points::rect(W - 130, h - 40, 100, 30));
    auto* row = new QHBoxLayout(m_segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_control = new QButtonGroup(this);
    m_control->setExclusive(true);
    const char* keys[3] = {"h", "m", "s"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(GUI::GUI_TS(keys[i]), m_segments);
        b->setObjectName(QStringLiteral("segment%1").arg(i));
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        // The button's id is the unit number, which also indexes kFlickStep and kPointsPerDay.
        m_control->addButton(b, i);
    }
    // Matches the setType(1) above; switch and ruler must start in the same unit.
    m_control->button(1)->setChecked(true);
    connect(m_control, &QButtonGroup::idClicked, this, [this](int id) { segValueChanged(id); });
    place();
}

void ProgressBackView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
    // The minutes in view follow the ruler's width.
    if (!m_mpView->dataArray().empty()) refreshProgress();
}

// The parts from the ruler's size: the time line across, the centre marker and time in the
// middle, the unit switch at the lower right.
void ProgressBackView::place() {
    const double W = Points::fromPx(width()), h = Points::fromPx(height());
    m_mpView->setGeometry(Points::rect(0, 44, W, 100));
    m_pView->setGeometry(Points::rect(W / 2 - 1.5, 50, 3, 80));
    m_segments->setGeometry(Points::rect(W - 130, h - 40, 100, 30));
    // The caption ends 6 points before the switch, as wide as its word (its box reached over
    // the switch).
    const int captionW = m_unitCaption->fontMetrics().horizontalAdvance(m_unitCaption->text()) + Points::pt(4);
    m_unitCaption->setGeometry(m_segments->x() - Points::pt(6) - captionW, m_segments->y(), captionW, m_segments->height());
    m_labTime->setGeometry(Points::rect(W / 2 - 50, 15, 100, 30));
}

ProgressBackView::~ProgressBackView() {
    *m_alive = false;
    // A pending seek must not fire into a destroyed view; the cleared flag guards the callback as
    // well.
    cancelSeek();
}

QAbstractButton* ProgressBackView::segment(int index) const { return m_control->button(index); }

// In points, like the distances showProgressWithUnit compares it with.
double ProgressBackView::halfWidth() const { return width() / Points::scale() / 2; }

void ProgressBackView::refreshTimeAndProgress(int32_t time) {
    QDate day = m_date.isValid() ? m_date : QDateTime::fromSecsSinceEpoch(time).date();
    // Local midnight of the day, the zero of the day's seconds.
    int64_t midnight = day.startOfDay().toSecsSinceEpoch();
    // Subtracted as 64-bit integers first: a float holds a day's 86400 seconds exactly, but not
    // seconds since 1970. 10:00:00 on a day without a clock change gives 36000.
    m_add = (float)((int64_t)time - midnight);
    refreshProgress();
    if (m_add != 0) m_labTime->setText(getSecondStringWithSecond((int32_t)m_add));
}

// The middle is noted even while the list is empty, so a search result arriving later is drawn
// around it.
void ProgressBackView::refreshWithAddTime(int64_t second) {
    m_pView->show();
    m_mpView->setMiddleT((float)second);
    m_add = (float)second;
    if (!m_mpView->dataArray().empty()) refreshProgress();
}

void ProgressBackView::refreshProgressWithSearchResult(const std::vector<VIDEO_CONTENT>& list) {
    // The list goes in first, since refreshProgress works out its indexes from it.
    m_mpView->setDataArray(list);
    refreshProgress();
}

void ProgressBackView::refreshProgress() {
    int32_t unit = m_mpView->type();
    showProgressWithUnit(unit, m_add);
    m_mpView->refreshViewWithDataFrom(m_leftNum, m_rightNum, (int32_t)m_standardNum, (int32_t)m_add, unit);
    m_mpView->update();
}

// Finds the entry under x and the nearest entries past the left and right edges, leaving their
// indexes in m_standardNum, m_leftNum and m_rightNum. Seconds become points by P / 86400: if P
// were 8640, a half width of 187.5 points would reach 1875 seconds each way. An empty list or
// unknown unit leaves the indexes as they were.
void ProgressBackView::showProgressWithUnit(int32_t unit, float x) {
    const auto& list = m_mpView->dataArray();
    if (list.empty() || unit < 0 || unit > 2) return;
    const int count = (int)list.size();
    const double P = MyProgressView::kPointsPerDay[unit];
    const double half = halfWidth();
    for (int i = 0; i < count; ++i) {
        // Both ends count, so on a shared border the earlier entry wins: with 0-60 and 60-120, x =
        // 60 gives index 0. If no entry holds x, the former index stays.
        if (list[i].start <= x && x <= list[i].end) {
            m_standardNum = (float)i;
            break;
        }
    }
    // A kept index from an earlier, longer list must not reach past this one.
    int from = (int)m_standardNum;
    if (from >= count) from = count - 1;
    if (from >= 0) {
        // Stands when no entry passes the left edge: drawing then starts at the first one.
        m_leftNum = 0;
        for (int n = from; n >= 0; --n) {
            // Units 0 and 1 look for an entry wholly out of view; unit 2 accepts one that
            // straddles the edge.
            double t = unit == 2 ? list[n].start : list[n].end;
            if ((x - t) * P / 86400 > half) {
                m_leftNum = n;
                break;
            }
        }
    }
    m_rightNum = count - 1;
    for (int i = from < 0 ? 0 : from; i < count; ++i) {
        double t = unit == 2 ? list[i].end : list[i].start;
        if ((t - x) * P / 86400 > half) {
            m_rightNum = i;
            break;
        }
    }
}

// Moves the middle by d points, a positive d meaning later. If a unit had 17280 points a day, a d
// of 3 would add 15 seconds.
void ProgressBackView::updateDataWithFloatNumber(float d) {
    int32_t unit = m_mpView->type();
    if (unit < 0 || unit > 2) return;
    m_add = m_add + (float)(d / MyProgressView::kPointsPerDay[unit] * 86400);
    float at = m_add < 0 ? 0.0f : (m_add > 86400 ? 86400.0f : m_add);
    showProgressWithUnit(unit, at);
    m_mpView->refreshViewWithDataFrom(m_leftNum, m_rightNum, (int32_t)m_standardNum, (int32_t)m_add, unit);
    m_mpView->update();
    // The next move starts from the limited value, so pulling past midnight builds up no distance
    // to drag back: 86390 plus 50 is kept as 86400.
    m_add = at;
}

QString ProgressBackView::getSecondStringWithSecond(int32_t s) { return MyProgressView::getSecondStringWithSecond(s); }

// The ruler is redrawn in the new unit at once rather than at the next drag or report.
void ProgressBackView::segValueChanged(int index) {
    m_mpView->setType(index == 0 ? 0 : (index == 1 ? 1 : 2));
    refreshProgress();
}

void ProgressBackView::seekToTime() {
    // The timer has fired, so its id is forgotten and cancelSeek has nothing to cancel.
    m_seekId = 0;
    if (m_seek) m_seek((int64_t)m_add);
    m_ifSliding = false;
}

void ProgressBackView::cancelSeek() {
    if (m_seekId) TimerHost()->cancel(m_seekId);
    m_seekId = 0;
}

// -1 means no press, for which held() is false.
void ProgressBackView::stopTimer() { m_pressedAt = -1; }

bool ProgressBackView::held() const { return m_pressedAt >= 0 && TimerHost()->nowMs() - m_pressedAt >= kFollowMs; }

void ProgressBackView::showLabel() { m_labTime->setText(getSecondStringWithSecond((int32_t)m_add)); }

// Only a press at 50 points or lower down starts a slide, which leaves the strip with the time
// label out.
void ProgressBackView::touchBegan(QPointF p) {
    m_pressedAt = TimerHost()->nowMs();
    m_startPoint = p;
    if (p.y() >= 50) m_ifSliding = true;
}

void ProgressBackView::touchMoved(QPointF p) {
    // Until the hold time has passed m_startPoint stays at the press, so the first move followed
    // covers the whole distance so far.
    if (!m_ifSliding || !held()) return;
    // Negated because the ruler moves with the finger: dragging right brings earlier times to the
    // middle.
    updateDataWithFloatNumber((float)-(p.x() - m_startPoint.x()));
    // Each move must pass on only the distance since the last one.
    m_startPoint = p;
    showLabel();
}

void ProgressBackView::touchEnded(QPointF p) {
    if (m_ifSliding) {
        if (!held()) {
            int32_t unit = m_mpView->type();
            if (unit >= 0 && unit <= 2) {
                float step = kFlickStep[unit];
                // A flick to the left goes later, one to the right earlier.
                updateDataWithFloatNumber(p.x() < m_startPoint.x() ? step : -step);
            }
            showLabel();
        }
        // The label holds the whole second the user sees; seek exactly there.
        QString t = m_labTime->text();
        bool okH = false, okM = false, okS = false;
        int hh = t.mid(0, 2).toInt(&okH), mm = t.mid(3, 2).toInt(&okM), ss = t.mid(6, 2).toInt(&okS);
        // Drops the fraction a drag leaves in m_add: "01:02:03" gives 3600 + 120 + 3 = 3723. A
        // label that doesn't parse leaves m_add alone.
        if (t.size() >= 8 && okH && okM && okS) m_add = (float)(hh * 3600 + mm * 60 + ss);
        // Several flicks in a row end in one seek, a second after the last.
        cancelSeek();
        std::weak_ptr<bool> alive = m_alive;
        m_seekId = TimerHost()->start(1000, [this, alive] {
            if (auto a = alive.lock(); a && *a) seekToTime();
        });
    }
    // Must follow the held() test above, which needs the time of the press.
    stopTimer();
}

// Ends the slide without starting a seek.
void ProgressBackView::touchCancelled() {
    m_ifSliding = false;
    stopTimer();
}

void ProgressBackView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) touchBegan(e->position() / Points::scale());
}

void ProgressBackView::mouseMoveEvent(QMouseEvent* e) {
    // A move event has no button of its own, so the held ones are asked.
    if (e->buttons() & Qt::LeftButton) touchMoved(e->position() / Points::scale());
}

void ProgressBackView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) touchEnded(e->position() / Points::scale());
}

bool ProgressBackView::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* t = static_cast<QTouchEvent*>(e);
        if (t->points().isEmpty()) return true;
        QPointF p = t->points().first().position() / Points::scale();
        if (e->type() == QEvent::TouchBegin) touchBegan(p);
        else if (e->type() == QEvent::TouchEnd) touchEnded(p);
        else touchMoved(p);
        // An accepted touch isn't sent again as mouse events, which would move the ruler twice.
        e->accept();
        return true;
    }
    case QEvent::TouchCancel:
        touchCancelled();
        e->accept();
        return true;
    case QEvent::Hide:
        // Hidden under a finger (the screen covered or left): that press never lifts here.
        if (m_pressedAt >= 0) touchCancelled();
        return QWidget::event(e);
    default:
        return QWidget::event(e);
    }
}
