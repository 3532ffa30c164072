/*
 * Shows a card over a dimmed overlay, with a short title that a sideways swipe replaces by a
 * longer, selectable message. The constructor that takes texts builds the card and calls
 * showWindow(), which creates the overlay, moves the card into it and sizes it again to fit. A
 * swipe goes through swipeContentView() and a timer to finishFlip(), which swaps the page and
 * grows the card. Cancelling deletes the overlay, and the card as its child.
 */
#include "shell/ShowDetailView.h"
#include <QFontMetrics>
#include <QPushButton>
#include <QVBoxLayout>
#include "shell/GUI.h"
#include "shell/GestureRecognizer.h"
#include "shell/HudView.h"
#include "shell/Points.h"
#include "shell/UiTimer.h"

namespace {
constexpr double kSwipePt = 30; // horizontal travel that counts as a swipe

// The overlay's size once there is one, else the whole screen's. The first baseInit() runs in the
// constructor before an overlay exists, so it uses the screen.
QSize ScreenSize(QWidget* overlay) {
    if (overlay) return overlay->size();
    return QSize(Points::pt(Points::screenWidth()), Points::pt(Points::screenHeight()));
}
} // namespace

// Each call makes a new card, which is neither parented nor shown yet.
ShowDetailView* ShowDetailView::instance() { return new ShowDetailView(); }

ShowDetailView::ShowDetailView() {
    setObjectName(QStringLiteral("ShowDetailView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ShowDetailView { background: white; border-radius: 8px; }"
                                 "#errText { color: rgb(21,192,251); }"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 8, 12, 8);
    m_errText = new QLabel(this);
    m_errText->setObjectName(QStringLiteral("errText"));
    m_errText->setAlignment(Qt::AlignCenter);
    QFont f = m_errText->font();
    f.setBold(true);
    m_errText->setFont(f);
    lay->addWidget(m_errText);
    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("1111"));
    m_title = new QLabel(m_content);
    m_title->setObjectName(QStringLiteral("101"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_message = new QLabel(m_content);
    m_message->setObjectName(QStringLiteral("102"));
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_content->addWidget(m_title);
    m_content->addWidget(m_message);
    lay->addWidget(m_content, 1);
    auto* close = new QPushButton(GUI::GUI_TS("Cancel"), this);
    close->setObjectName(QStringLiteral("cancelButton"));
    connect(close, &QPushButton::clicked, this, [this] { cannelView(); });
    lay->addWidget(close, 0, Qt::AlignHCenter);
    m_swipe = new GestureRecognizer(m_content);
    m_swipe->onPan = [this](GestureRecognizer::State s, QPointF t, QPointF) {
        // Judged only when the pan ends, and in either direction: 30 points left or right both
        // count, and vertical travel is not looked at.
        if (s == GestureRecognizer::Ended && std::abs(t.x()) >= Points::pt(kSwipePt)) swipeContentView();
    };
    baseInit();
}

ShowDetailView::ShowDetailView(const QString& title, const QString& message) : ShowDetailView() {
    m_titleString = title;
    m_messageString = message;
    m_title->setText(title);
    showWindow();
}

ShowDetailView::~ShowDetailView() = default;

// Sizes the card to 80% of the width and 30% of the height and centres it: over a 1000 x 600
// overlay it is 800 x 180 at (100, 210). It also clears m_transformed, so a swipe is accepted
// again.
void ShowDetailView::baseInit() {
    m_transformed = false;
    const QSize s = ScreenSize(m_overlay);
    resize(qRound(0.8 * s.width()), qRound(0.3 * s.height()));
    move((s.width() - width()) / 2, (s.height() - height()) / 2);
    m_errText->setText(GUI::GUI_TS("Error_Prompt"));
}

// Created on first use and then kept. It starts hidden and lets the mouse through; showWindow()
// turns both around.
QWidget* ShowDetailView::overlayWindow() {
    if (m_overlay) return m_overlay;
    // Over the application's window when there is one, else a window of the screen's size.
    QWidget* key = HudView::keyWindow();
    auto* w = new QWidget(key, key ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint);
    w->setObjectName(QStringLiteral("overlayWindow"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#overlayWindow { background: rgba(0,0,0,102); }"));
    if (key) w->setGeometry(key->rect());
    else w->resize(Points::pt(Points::screenWidth()), Points::pt(Points::screenHeight()));
    w->setAttribute(Qt::WA_TransparentForMouseEvents); // touches off until shown
    w->hide();
    m_overlay = w;
    return w;
}

void ShowDetailView::showWindow() {
    QWidget* w = overlayWindow();
    // setParent() hides a widget, so the card needs its own show() below. The overlay must exist
    // before baseInit(), which measures it.
    setParent(w);
    baseInit();
    w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    QWidget::show();
    w->show();
    w->raise();
    w->activateWindow();
}

// The flip goes one way and happens once: m_flipping turns away swipes while the timer runs,
// m_transformed those after it.
void ShowDetailView::swipeContentView() {
    if (m_transformed || m_flipping) return;
    m_flipping = true;
    RunAfter(kFlipMs, this, [this] { finishFlip(); });
}

void ShowDetailView::finishFlip() {
    m_flipping = false;
    m_content->setCurrentWidget(m_message);
    m_message->setWordWrap(true);
    m_message->setText(m_messageString);
    const QSize s = ScreenSize(m_overlay);
    // The measured text height plus the 30% share the card had before. Over a 600 pixel high
    // overlay, a text of 200 pixels gives 200 + 180 = 380, and the card moves to y = 110 to stay
    // centred. The width does not change.
    const int h = heightOfContentText() + qRound(0.3 * s.height());
    resize(width(), h);
    move((s.width() - width()) / 2, (s.height() - h) / 2);
    m_transformed = true;
    m_errText->setText(GUI::GUI_TS("err_detail"));
}

QSize ShowDetailView::boundingRectWithSize(QSize size) const {
    QFontMetrics fm(m_message->font());
    const QRect r = fm.boundingRect(QRect(0, 0, size.width(), size.height()), Qt::TextWordWrap, m_messageString);
    return r.size();
}

int ShowDetailView::heightOfContentText() const {
    // The width the message label has on the card (the card less its margins).
    const int w = qMax(1, width() - 24);
    // The height is a bound no ordinary text reaches, so only the width decides where lines wrap.
    // The 24 above is the 12 pixel margin on both sides.
    return boundingRectWithSize(QSize(w, 100000)).height();
}

void ShowDetailView::cannelView() {
    if (m_overlay) {
        m_overlay->hide();
        // Deferred, because this runs from the click of a button inside the card, which must
        // outlive its own signal.
        m_overlay->deleteLater(); // takes this card with it
    } else {
        deleteLater();
    }
}
