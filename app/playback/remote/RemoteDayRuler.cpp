/*
 * Keeps the second under the marker in m_add and redraws the recordings around it. Play reports
 * come in through followPlay; touches change m_add by a distance in points and hold the reports
 * off through m_ifSliding. After a lift the slide stays in force until a delayed check ends it and
 * asks for the seek. That check relies on timeAction being called by the screen's clock, since it
 * only goes ahead after two counted ticks. Until create has run, touches do not steer and nothing
 * is drawn.
 */
#include "RemoteDayRuler.h"
#include <QBoxLayout>
#include <QGridLayout>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>
#include "RemoteSegments.h"
#include "playback/MyProgressView.h"
#include "shell/GUI.h"
#include "shell/Points.h"
#include "shell/UiTimer.h"

namespace {
// Width of a whole day in points for the units h, m and s: 120 points an hour, 12 a minute and 12
// a second. The index is m_myType.
constexpr double kPointsPerDay[3] = {2880, 17280, 1036800};
}

RemoteDayRuler::RemoteDayRuler(QWidget* host) : QObject(host), m_host(host) {
    m_rulerArea = new QWidget(host);
    m_rulerArea->setObjectName(QStringLiteral("rulerArea"));
    // Touches on the ruler reach the screen, which steers it.
    m_rulerArea->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_rulerArea->setMinimumHeight(Points::pt(150));
    m_rulerArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_unitRow = new QWidget(host);
    m_unitRow->setObjectName(QStringLiteral("unitRow"));
    m_unitRow->setFixedHeight(Points::pt(34));
    m_rulerArea->installEventFilter(this);
}

bool RemoteDayRuler::eventFilter(QObject* watched, QEvent* e) {
    // The range follows the area's new width; the drawing comes after the layout placed it.
    if (watched == m_rulerArea && e->type() == QEvent::Resize && m_progressView) showTimeP();
    return QObject::eventFilter(watched, e);
}

// Defined here because UiTimer is complete in this file, which the unique_ptr needs to delete it.
RemoteDayRuler::~RemoteDayRuler() = default;

// Converted from pixels, so the touch points compared with it have to be in points and in the
// host's coordinates too.
double RemoteDayRuler::rulerTop() const { return Points::fromPx(m_rulerArea->mapTo(m_host, QPoint(0, 0)).y()); }

// 3725 gives 01:02:05, and the day's end, 86400, gives 24:00:00.
QString RemoteDayRuler::getSecondStringWithSecond(int s) {
    auto part = [](int v) { return v < 10 ? QStringLiteral("0%1").arg(v) : QString::number(v); };
    return QStringLiteral("%1:%2:%3").arg(part(s / 3600), part(s % 3600 / 60), part(s % 60));
}

void RemoteDayRuler::create() {
    // A second call would add another set of views. The build itself draws no recordings and no
    // time; showSecond does that afterwards.
    if (m_progressView) return;
    // The time over the ruler; the ruler in the middle of what is left, the red marker over
    // its centre.
    auto* column = new QVBoxLayout(m_rulerArea);
    column->setContentsMargins(0, Points::pt(6), 0, Points::pt(6));
    column->setSpacing(0);
    m_labTime = new QLabel(m_rulerArea);
    m_labTime->setObjectName(QStringLiteral("labTime"));
    m_labTime->setAlignment(Qt::AlignCenter);
    m_labTime->setStyleSheet(QStringLiteral("color: black; background: transparent; font-size: 12px;"));
    m_labTime->setFixedHeight(Points::pt(30));
    column->addWidget(m_labTime);
    column->addStretch(1);
    auto* middle = new QGridLayout();
    middle->setContentsMargins(0, 0, 0, 0);
    m_progressView = new MyProgressView(QRectF(0, 0, Points::fromPx(m_host->width()), 100), m_rulerArea);
    m_progressView->setNum(0);
    m_progressView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_progressView->setFixedHeight(Points::pt(100));
    m_progressView->setMinimumWidth(0);
    // With the width ignored and a minimum of 0, the view takes whatever width the area has and
    // never keeps the area from shrinking.
    m_progressView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    middle->addWidget(m_progressView, 0, 0);
    auto* marker = new QWidget(m_rulerArea);
    marker->setObjectName(QStringLiteral("centreMarker"));
    marker->setAttribute(Qt::WA_StyledBackground, true);
    marker->setStyleSheet(QStringLiteral("#centreMarker { background: rgb(255,67,76); }"));
    marker->setFixedSize(Points::pt(3), Points::pt(80));
    // Same grid cell as the ruler, so the two overlap; added later, the marker lies on top.
    middle->addWidget(marker, 0, 0, Qt::AlignCenter);
    column->addLayout(middle);
    column->addStretch(1);
    // "Unit" and the h / m / s switch at the line's right end.
    auto* line = new QHBoxLayout(m_unitRow);
    line->setContentsMargins(0, 0, Points::pt(30), Points::pt(4));
    line->setSpacing(Points::pt(8));
    line->addStretch(1);
    m_labUnit = new QLabel(GUI::GUI_TS("Unit"), m_unitRow);
    m_labUnit->setObjectName(QStringLiteral("labUnit"));
    line->addWidget(m_labUnit);
    m_unitControl = new RemoteSegments({"1", "2", "3"}, m_unitRow);
    m_unitControl->setObjectName(QStringLiteral("unitControl"));
    m_unitControl->setTitle(0, GUI::GUI_TS("h"));
    m_unitControl->setTitle(1, GUI::GUI_TS("m"));
    m_unitControl->setTitle(2, GUI::GUI_TS("s"));
    // Matches m_myType's starting value 1. It is set before the signal is connected, so building
    // the switch does not run segValueChanged.
    m_unitControl->setSelectedSegmentIndex(1);
    m_unitControl->setFixedSize(Points::pt(100), Points::pt(25));
    line->addWidget(m_unitControl);
    connect(m_unitControl, &RemoteSegments::valueChanged, this, [this](int i) { segValueChanged(i); });
    for (QWidget* w : std::initializer_list<QWidget*>{m_progressView, marker, m_labTime, m_labUnit, m_unitControl}) w->show();
}

void RemoteDayRuler::showLabel() {
    if (m_labTime) m_labTime->setText(getSecondStringWithSecond((int)m_add));
}

// Takes the second as it is; followPlay clamps before calling. Before create it only stores the
// value.
void RemoteDayRuler::showSecond(float second) {
    m_add = second;
    showTimeP();
    showLabel();
}

void RemoteDayRuler::followPlay(int64_t second) {
    // A report during a slide would pull the ruler away from the finger, or from the chosen second
    // while the seek check is pending.
    if (m_ifSliding) return;
    // A time outside the played day (a damaged report) stays at the day's edge.
    showSecond((float)std::clamp<int64_t>(second, 0, 86400));
}

void RemoteDayRuler::segValueChanged(int index) {
    m_myType = index == 0 ? 0 : index == 1 ? 1 : 2;
    // The lit key and the labels agree at once, also while nothing plays (paused, ended).
    showTimeP();
}

// Picks the entry under x and the entries where drawing starts and ends, by walking outwards from
// it until one lies more than half the ruler's width away. With an empty list or an unknown unit
// the earlier numbers stay.
void RemoteDayRuler::showProgressWithUnit(int unit, float x) {
    if (m_arrayVideo.isEmpty() || unit < 0 || unit > 2) return;
    const double P = kPointsPerDay[unit];
    // Half the ruler's width either side of the marker.
    const double half = Points::fromPx(m_rulerArea->width()) / 2;
    const int n = (int)m_arrayVideo.size();
    // The first match wins: at x = 60, between entries 0-60 and 60-120, it is the earlier one.
    // When no entry holds x, the number from last time stays.
    for (int i = 0; i < n; i++)
        if (m_arrayVideo[i].start <= x && x <= m_arrayVideo[i].end) {
            m_standardNum = (float)i;
            break;
        }
    // The number kept from last time may come from a longer list, so it is held inside this one
    // before it is used as an index.
    const int s = std::clamp((int)m_standardNum, 0, n - 1);
    // Turns seconds into points. At unit m with half = 160 points, a distance counts as beyond
    // from just over 800 seconds.
    auto beyond = [unit, P, half](double dist) {
        if (unit == 1) return (float)dist * (float)P / 86400.0f > (float)half;
        return dist * P / 86400.0 > half;
    };
    m_leftNum = 0;
    for (int i = s; i >= 0; i--) {
        // At h and m an entry counts once it lies wholly outside. With whole minutes, half = 160
        // and x = 3630, unit m gives entry 46 on the left, ending at 2820, and 74 on the right,
        // starting at 4440. At s a minute is 720 points wide, so the far edge is measured: at x =
        // 90 the entry 60-120 reaches past both sides and is left and right at once.
        const double t = unit == 2 ? m_arrayVideo[i].start : m_arrayVideo[i].end;
        if (beyond(x - t)) {
            m_leftNum = i;
            break;
        }
    }
    for (int i = s; i < n; i++) {
        const double t = unit == 2 ? m_arrayVideo[i].end : m_arrayVideo[i].start;
        if (beyond(t - x)) {
            m_rightNum = i;
            break;
        }
    }
}

void RemoteDayRuler::showTimeP() {
    if (!m_progressView) return;
    // Comes first, because it sets the numbers handed to the view below.
    showProgressWithUnit(m_myType, m_add);
    m_progressView->setDataArray(std::vector<VIDEO_CONTENT>(m_arrayVideo.begin(), m_arrayVideo.end()));
    m_progressView->refreshViewWithDataFrom(m_leftNum, m_rightNum, (int32_t)m_standardNum, (int32_t)m_add, m_myType);
    m_progressView->update();
}

void RemoteDayRuler::updateDataWithFloatNumber(float d) {
    if (m_myType < 0 || m_myType > 2 || !m_progressView) return;
    // Points to seconds: 3 points are 90 s at unit h, 15 s at m and 0.25 s at s.
    m_add += d / (float)kPointsPerDay[m_myType] * 86400.0f;
    float middle = m_add;
    if (m_add < 0) middle = 0;
    else if (m_add > 86400) middle = 86400;
    showProgressWithUnit(m_myType, middle);
    m_progressView->setDataArray(std::vector<VIDEO_CONTENT>(m_arrayVideo.begin(), m_arrayVideo.end()));
    m_progressView->refreshViewWithDataFrom(m_leftNum, m_rightNum, (int32_t)m_standardNum, (int32_t)m_add, m_myType);
    // The second is brought back into the day after each step, so pulling past midnight does not
    // pile up and a move back takes effect at once.
    m_add = middle;
}

void RemoteDayRuler::timeAction() {
    // Counts the clock's ticks since the last lift; while a finger steers, the count stays at 0.
    if (m_canUpdateTime) m_countNum++;
    else m_countNum = 0;
}

void RemoteDayRuler::touchBegan(const QPointF& p) {
    m_percens = 0;
    QPointer<RemoteDayRuler> self(this);
    // Counts 10 ms ticks to tell a hold from a tap: 19 or fewer is a tap, 20 or more a drag. The
    // QPointer keeps a late tick from reaching a ruler that is gone.
    m_pressTimer = std::make_unique<UiTimer>(10, true, [self] {
        if (self) self->m_percens++;
    });
    m_startPoint = p;
    m_steering = p.y() >= rulerTop() && m_progressView;
    if (m_steering) {
        // With the count at 0, a seek check still pending from an earlier lift finds fewer than
        // two ticks and gives way to this press.
        m_countNum = 0;
        m_ifSliding = true;
        m_canUpdateTime = false;
    }
}

void RemoteDayRuler::touchMoved(const QPointF& p) {
    if (!m_steering || !m_ifSliding || m_percens <= 19) return;
    // A finger moving left gives a positive distance and so a later time. Moves before the hold is
    // long enough leave the start point alone, so the first one accepted covers the whole way from
    // the press.
    updateDataWithFloatNumber((float)(m_startPoint.x() - p.x()));
    // Each move adds only its own distance; without this the earlier way would be counted again.
    m_startPoint = p;
    showLabel();
}

void RemoteDayRuler::touchEnded(const QPointF& p) {
    if (m_steering && m_ifSliding) {
        if (m_percens <= 19) {
            // A tap that ended left of its start steps 3 points later; any other, also one that
            // did not move, steps 3 points earlier. At unit m that is 15 seconds.
            updateDataWithFloatNumber(p.x() < m_startPoint.x() ? 3.0f : -3.0f);
            showLabel();
        }
        // Each lift outdates the check of the one before, so several quick taps end in one seek.
        const int gen = ++m_seekCheck;
        QPointer<RemoteDayRuler> self(this);
        RunAfter(kSeekCheckMs, this, [self, gen] {
            if (self && gen == self->m_seekCheck) self->seekCheck();
        });
        // The clock may count again, but m_ifSliding stays true until the check, so play reports
        // do not move the chosen second meanwhile.
        m_canUpdateTime = true;
    }
    m_steering = false;
    m_pressTimer.reset();
}

void RemoteDayRuler::cancelTouch() {
    // A touch that will never lift ends its slide here, or the ruler would stop following the
    // play for good. A slide whose finger already lifted waits for its seek check.
    if (m_steering) {
        m_ifSliding = false;
        m_canUpdateTime = true;
    }
    m_steering = false;
    m_pressTimer.reset();
}

void RemoteDayRuler::seekCheck() {
    if (m_countNum < 2) return;  // a newer press is in charge
    // Cleared before the signal, so its receiver finds the ruler following again. The second is
    // cut to a whole number and held to 86399, the day's last: a marker at 86400 asks for 86399.
    m_ifSliding = false;
    // The second under the marker, as the label shows it.
    emit seekRequested(std::clamp((int)m_add, 0, 86399));
}
