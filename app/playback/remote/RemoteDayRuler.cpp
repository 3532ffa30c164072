#include "RemoteDayRuler.h"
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
constexpr double kPointsPerDay[3] = {2880, 17280, 1036800};
}

RemoteDayRuler::RemoteDayRuler(QWidget* host) : QObject(host), m_host(host) {}

RemoteDayRuler::~RemoteDayRuler() = default;

double RemoteDayRuler::rulerTop() const {
    const double W = Points::fromPx(m_host->width()), H = Points::fromPx(m_host->height());
    const double k = H > 480 ? 0.8 : 0.65;
    return 64 + W * k + 44;
}

QString RemoteDayRuler::getSecondStringWithSecond(int s) {
    auto part = [](int v) { return v < 10 ? QStringLiteral("0%1").arg(v) : QString::number(v); };
    return QStringLiteral("%1:%2:%3").arg(part(s / 3600), part(s % 3600 / 60), part(s % 60));
}

void RemoteDayRuler::create() {
    if (m_progressView) return;
    const double W = Points::fromPx(m_host->width()), H = Points::fromPx(m_host->height());
    const double top = rulerTop();
    m_rulerArea = new QWidget(m_host);
    m_rulerArea->setObjectName(QStringLiteral("rulerArea"));
    m_rulerArea->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_rulerArea->setGeometry(Points::rect(0, top, W, std::max(0.0, H - top)));
    const double ch = std::max(0.0, H - top);
    m_progressView = new MyProgressView(QRectF(0, ch / 2 - 50, W, 100), m_rulerArea);
    m_progressView->setNum(0);
    m_progressView->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* marker = new QWidget(m_rulerArea);
    marker->setObjectName(QStringLiteral("centreMarker"));
    marker->setAttribute(Qt::WA_StyledBackground, true);
    marker->setStyleSheet(QStringLiteral("#centreMarker { background: rgb(255,67,76); }"));
    marker->setGeometry(Points::rect(W / 2 - 1.5, ch / 2 - 40, 3, 80));
    m_labTime = new QLabel(m_rulerArea);
    m_labTime->setObjectName(QStringLiteral("labTime"));
    m_labTime->setAlignment(Qt::AlignCenter);
    m_labTime->setStyleSheet(QStringLiteral("color: black; background: transparent; font-size: 12px;"));
    m_labTime->setGeometry(Points::rect(W / 2 - 50, 30 - 15, 100, 30));
    m_labUnit = new QLabel(GUI::GUI_TS("Unit"), m_host);
    m_labUnit->setObjectName(QStringLiteral("labUnit"));
    m_labUnit->setGeometry(Points::rect(W - 170, H - 30, 100, 30));
    m_unitControl = new RemoteSegments({"1", "2", "3"}, m_host);
    m_unitControl->setObjectName(QStringLiteral("unitControl"));
    m_unitControl->setTitle(0, GUI::GUI_TS("h"));
    m_unitControl->setTitle(1, GUI::GUI_TS("m"));
    m_unitControl->setTitle(2, GUI::GUI_TS("s"));
    m_unitControl->setSelectedSegmentIndex(1);
    m_unitControl->setGeometry(Points::rect(W - 130, H - 30, 100, 25));
    connect(m_unitControl, &RemoteSegments::valueChanged, this, [this](int i) { segValueChanged(i); });
    for (QWidget* w : std::initializer_list<QWidget*>{m_rulerArea, m_progressView, marker, m_labTime, m_labUnit,
                                                      m_unitControl})
        w->show();
}

void RemoteDayRuler::showLabel() {
    if (m_labTime) m_labTime->setText(getSecondStringWithSecond((int)m_add));
}

void RemoteDayRuler::showSecond(float second) {
    m_add = second;
    showTimeP();
    showLabel();
}

void RemoteDayRuler::followPlay(int64_t second) {
    if (m_ifSliding) return;
    // A time outside the played day (a damaged report) stays at the day's edge.
    showSecond((float)std::clamp<int64_t>(second, 0, 86400));
}

void RemoteDayRuler::segValueChanged(int index) { m_myType = index == 0 ? 0 : index == 1 ? 1 : 2; }

void RemoteDayRuler::showProgressWithUnit(int unit, float x) {
    if (m_arrayVideo.isEmpty() || unit < 0 || unit > 2) return;
    const double P = kPointsPerDay[unit];
    const double half = Points::fromPx(m_host->width()) / 2;
    const int n = (int)m_arrayVideo.size();
    for (int i = 0; i < n; i++)
        if (m_arrayVideo[i].start <= x && x <= m_arrayVideo[i].end) {
            m_standardNum = (float)i;
            break;
        }
    const int s = std::clamp((int)m_standardNum, 0, n - 1);
    auto beyond = [unit, P, half](double dist) {
        if (unit == 1) return (float)dist * (float)P / 86400.0f > (float)half;
        return dist * P / 86400.0 > half;
    };
    m_leftNum = 0;
    for (int i = s; i >= 0; i--) {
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
    showProgressWithUnit(m_myType, m_add);
    m_progressView->setDataArray(std::vector<VIDEO_CONTENT>(m_arrayVideo.begin(), m_arrayVideo.end()));
    m_progressView->refreshViewWithDataFrom(m_leftNum, m_rightNum, (int32_t)m_standardNum, (int32_t)m_add, m_myType);
    m_progressView->update();
}

void RemoteDayRuler::updateDataWithFloatNumber(float d) {
    if (m_myType < 0 || m_myType > 2 || !m_progressView) return;
    m_add += d / (float)kPointsPerDay[m_myType] * 86400.0f;
    float middle = m_add;
    if (m_add < 0) middle = 0;
    else if (m_add > 86400) middle = 86400;
    showProgressWithUnit(m_myType, middle);
    m_progressView->setDataArray(std::vector<VIDEO_CONTENT>(m_arrayVideo.begin(), m_arrayVideo.end()));
    m_progressView->refreshViewWithDataFrom(m_leftNum, m_rightNum, (int32_t)m_standardNum, (int32_t)m_add, m_myType);
    m_add = middle;
}

void RemoteDayRuler::timeAction() {
    if (m_canUpdateTime) m_countNum++;
    else m_countNum = 0;
}

void RemoteDayRuler::touchBegan(const QPointF& p) {
    m_percens = 0;
    QPointer<RemoteDayRuler> self(this);
    m_pressTimer = std::make_unique<UiTimer>(10, true, [self] {
        if (self) self->m_percens++;
    });
    m_startPoint = p;
    m_steering = p.y() >= rulerTop() && m_progressView;
    if (m_steering) {
        m_countNum = 0;
        m_ifSliding = true;
        m_canUpdateTime = false;
    }
}

void RemoteDayRuler::touchMoved(const QPointF& p) {
    if (!m_steering || !m_ifSliding || m_percens <= 19) return;
    updateDataWithFloatNumber((float)(m_startPoint.x() - p.x()));
    m_startPoint = p;
    showLabel();
}

void RemoteDayRuler::touchEnded(const QPointF& p) {
    if (m_steering && m_ifSliding) {
        if (m_percens <= 19) {
            updateDataWithFloatNumber(p.x() < m_startPoint.x() ? 3.0f : -3.0f);
            showLabel();
        }
        const int gen = ++m_seekCheck;
        QPointer<RemoteDayRuler> self(this);
        RunAfter(kSeekCheckMs, this, [self, gen] {
            if (self && gen == self->m_seekCheck) self->seekCheck();
        });
        m_canUpdateTime = true;
    }
    m_steering = false;
    m_pressTimer.reset();
}

void RemoteDayRuler::cancelTouch() {
    m_steering = false;
    m_pressTimer.reset();
}

void RemoteDayRuler::seekCheck() {
    if (m_countNum < 2) return;  // a newer press is in charge
    m_ifSliding = false;
    // The second under the marker, as the label shows it.
    emit seekRequested(std::clamp((int)m_add, 0, 86399));
}
