#include "shell/XYShowAlertView.h"
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include "shell/GUI.h"
#include "shell/HudView.h"
#include "shell/Images.h"
#include "shell/InWindowOverlays.h"
#include "shell/NoticePlace.h"
#include "shell/Points.h"
#include "shell/UiTimer.h"

namespace {
constexpr int64_t kFrameMs = 16;

// Height in pixels of the text wrapped at width, at most two lines.
int TwoLineHeight(const QFont& font, const QString& text, int width) {
    QFontMetrics fm(font);
    if (text.isEmpty()) return fm.height();
    const QRect r = fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
    const int lines = std::max(1, std::min(2, (r.height() + fm.lineSpacing() / 2) / std::max(1, fm.lineSpacing())));
    return lines * fm.lineSpacing();
}
} // namespace

XYShowAlertView* XYShowAlertView::shareInstance() {
    static QPointer<XYShowAlertView> one;
    if (!one) one = new XYShowAlertView();
    return one;
}

XYShowAlertView::XYShowAlertView() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("XYShowAlertView"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    const double W = Points::screenWidth();
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("imageV"));
    m_icon->setGeometry(Points::rect(15, 10, 20, 20));
    Images::setOn(m_icon, QStringLiteral("Icon.png"));
    auto label = [this](const char* name, int pt, const QString& css) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        QFont f = l->font();
        f.setPixelSize(Points::pt(pt));
        l->setFont(f);
        l->setStyleSheet(css);
        return l;
    };
    m_title = label("lbTitle", 14, QStringLiteral("color:white;background:transparent;"));
    m_title->setGeometry(Points::rect(45, 10, 80, 14));
    m_time = label("timeLabel", 12, QStringLiteral("color:rgb(64,152,238);background:transparent;"));
    m_time->setGeometry(Points::rect(135, 12, 50, 12));
    m_text = label("lbContent", 13, QStringLiteral("color:white;background:transparent;"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_grabber = new QWidget(this);
    m_grabber->setObjectName(QStringLiteral("imageView"));
    m_grabber->setStyleSheet(QStringLiteral("background:white;border-radius:%1px;").arg(Points::pt(2.5)));
    m_grabber->resize(Points::pt(50), Points::pt(5));
    resize(Points::pt(W), Points::pt(kMinHeight));
}

void XYShowAlertView::setShowAlertViewClicked(std::function<void()> action) {
    if (!action) m_clicked = nullptr;
    else m_clicked = [action](int) { action(); };
}

void XYShowAlertView::place(double y) {
    m_y = y;
    setProperty("bannerY", y);
    QPoint origin;
    if (isWindow())
        if (QWidget* key = HudView::keyWindow(); key && key != this) origin = key->mapToGlobal(QPoint(0, 0));
    setGeometry(origin.x() + Points::pt(m_x), origin.y() + Points::pt(y), Points::pt(m_w), Points::pt(m_h));
}

void XYShowAlertView::layOutFor(double W) {
    // The text sits 5 points under the title, sized to at most two lines.
    m_w = W;
    const int textW = Points::pt(std::max(40.0, W - 60));
    const int textH = TwoLineHeight(m_text->font(), m_text->text(), textW);
    const double top = 10 + 14 + 5;
    m_text->setGeometry(Points::pt(45), Points::pt(top), textW, textH);
    const double bottom = top + Points::fromPx(textH);
    m_h = bottom < kMinHeight ? kMinHeight : bottom + 10;
    m_grabber->move((Points::pt(W) - m_grabber->width()) / 2, Points::pt(m_h - 7) - m_grabber->height() / 2);
}

void XYShowAlertView::showAlertViewWithTitle(const QString& title, const QString& detailText) {
    m_title->setText(title);
    m_text->setText(detailText);
    m_time->setText(GUI::GUI_TS("Now"));
    setProperty("title", title);
    setProperty("detailText", detailText);
    const double W = Points::screenWidth();
    layOutFor(W);
    m_x = 0;
    // Inside the application window when there is one, across its top; where that holds a title
    // bar with its back key, or keys, it rests in the nearest free place under them (NoticePlace)
    // and shows there at once: sliding in from the top it would pass over the bar. Where no
    // band across the window is free (a list whose rows hold keys), a shorter banner beside them.
    m_restY = 0;
    if (QWidget* w = InWindowOverlays::window()) {
        if (parentWidget() != w) setParent(w, Qt::Widget);
        long covered = 0;
        QPoint at = NoticePlace::place(w, QSize(Points::pt(W), Points::pt(m_h)), this, NoticePlace::Prefer::Top, &covered);
        double width = W;
        for (const double share : {0.8, 0.66}) {
            if (covered == 0) break;
            layOutFor(std::floor(W * share));
            long shorter = 0;
            const QPoint there = NoticePlace::place(w, QSize(Points::pt(m_w), Points::pt(m_h)), this, NoticePlace::Prefer::Top, &shorter);
            if (shorter < covered) {
                covered = shorter;
                at = there;
                width = m_w;
            }
        }
        layOutFor(width);
        m_x = Points::fromPx(at.x());
        m_restY = Points::fromPx(at.y());
    }
    place(m_restY > 0 ? m_restY : kParkedY);
    show();
    raise();
    // A new banner has its own full time: the previous hide and slide are cancelled.
    ITimerHost* timers = TimerHost();
    // Ids of another timer host (tests swap hosts) must not cancel this host's timers.
    if (timers == m_timerHost) {
        if (m_hideTimer) timers->cancel(m_hideTimer);
        if (m_slideTimer) timers->cancel(m_slideTimer);
    }
    m_timerHost = timers;
    m_shownAt = timers->nowMs();
    QPointer<XYShowAlertView> self(this);
    m_slideTimer = timers->start(kFrameMs, [self] {
        if (self) self->step();
    });
    m_hideTimer = timers->start(kShowMs, [self] {
        if (!self) return;
        self->m_hideTimer = 0;
        if (self->m_slideTimer && TimerHost() == self->m_timerHost) TimerHost()->cancel(self->m_slideTimer);
        self->m_slideTimer = 0;
        self->hide();
        self->place(kParkedY);
    });
}

void XYShowAlertView::step() {
    m_slideTimer = 0;
    if (m_restY > 0) return;
    const double t = std::min(1.0, (double)(TimerHost()->nowMs() - m_shownAt) / (double)kSlideMs);
    const double eased = 1.0 - (1.0 - t) * (1.0 - t);  // ease-out
    place(kParkedY * (1.0 - eased));
    if (t >= 1.0) return;
    // The last frame lands exactly at the end of the slide.
    const int64_t left = m_shownAt + kSlideMs - TimerHost()->nowMs();
    QPointer<XYShowAlertView> self(this);
    m_slideTimer = TimerHost()->start(std::min<int64_t>(kFrameMs, std::max<int64_t>(1, left)), [self] {
        if (self) self->step();
    });
}

QString XYShowAlertView::title() const { return m_title->text(); }
QString XYShowAlertView::detailText() const { return m_text->text(); }

void XYShowAlertView::tapActionHappened() {
    if (m_clicked) m_clicked(1);
    if (isVisible()) hide();
}

void XYShowAlertView::mousePressEvent(QMouseEvent* e) {
    e->accept();
    tapActionHappened();
}
