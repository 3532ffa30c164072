/*
 * Shows a panel with a talk key and a close key and reports to a delegate. Pressing the talk key
 * calls openTalk and lifting it calls closeTalk, while opening and closing the panel are reported
 * only after kSlideMs. Once closed, the panel deletes itself, so it serves for one showing.
 */
#include "TalkView.h"
#include <QMouseEvent>
#include <QPointer>
#include "shell/Covering.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/NoticePlace.h"
#include "shell/UiTimer.h"

TalkView::TalkView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TalkView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_talk = new QPushButton(this);
    m_talk->setObjectName(QStringLiteral("talkButton"));
    m_talk->setFocusPolicy(Qt::NoFocus);
    const QString normal = GUI::GUI_TS("press_talk");
    Images::setBackground(m_talk, normal);
    m_talk->setProperty("highlightedImageName", GUI::GUI_TS("press_talk_selected"));
    // Without the picture the key would be blank, so it carries a text instead.
    if (Images::named(normal).isNull()) m_talk->setText(GUI::GUI_TS("Press_To_Talk"));
    // Pressed starts, and the lift ends it wherever the finger is.
    connect(m_talk, &QPushButton::pressed, this, [this] { talkToOther(m_talk); });
    connect(m_talk, &QPushButton::released, this, [this] { cannelTalk(m_talk); });
    m_talk->installEventFilter(this);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cannelButton"));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    Images::setBackground(m_cancel, QStringLiteral("icon_close"));
    if (Images::named(QStringLiteral("icon_close")).isNull()) m_cancel->setText(QStringLiteral("\u2715"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { cannelTheView(); });
    // Its keys stand where the lower panel's did: a toast keeps off them as off the panel's.
    NoticePlace::keepClear(this);
}

// The filter runs before the button handles the event, so isDown() still tells whether a press is
// waiting to be ended.
bool TalkView::eventFilter(QObject* o, QEvent* e) {
    // A lift outside the button ends the press without the button's released signal.
    if (o == m_talk && e->type() == QEvent::MouseButtonRelease && m_talk->isDown() &&
        !m_talk->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint()))
        cannelTalk(m_talk);
    // The event is passed on, so the button still does its own release handling.
    return QWidget::eventFilter(o, e);
}

void TalkView::placeKeys() {
    const int w = width(), h = height();
    // The key is a centred square, 10 less than the shorter side and never negative: a panel of
    // 300 x 200 gives a side of 190 at (55, 5).
    const int side = qMax(0, qMin(w, h) - 10);
    m_talk->setGeometry((w - side) / 2, (h - side) / 2, side, side);
    m_cancel->setGeometry(w - 50, 0, 50, 50);
}

void TalkView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeKeys();
}

void TalkView::showTheView() {
    m_frame = geometry();
    placeKeys();
    m_cancel->setProperty("rotation", 90);
    show();
    raise();
    // The panel it lies over is out of reach while it stands.
    Covering::hideUnder(this);
    // The panel may be destroyed during the delay, so the callback checks it before reaching the
    // delegate.
    QPointer<TalkView> self(this);
    RunAfter(kSlideMs, this, [self] {
        if (self && self->m_delegate) self->m_delegate->openTalkView();
    });
}

void TalkView::cannelTheView() {
    QPointer<TalkView> self(this);
    RunAfter(kSlideMs, this, [self] {
        if (!self) return;
        Covering::showUnder(self);
        self->hide();
        // The delegate is read out first and called last, when the panel is already hidden and
        // detached. deleteLater leaves the object alive until control returns to the event loop.
        TalKViewDelegate* d = self->m_delegate;
        self->setParent(nullptr);
        self->deleteLater();
        if (d) d->closeTalkView();
    });
}

void TalkView::talkToOther(QPushButton* b) {
    if (b) b->setProperty("highlighted", true);
    if (m_delegate) m_delegate->openTalk();
}

void TalkView::cannelTalk(QPushButton* b) {
    if (b) b->setProperty("highlighted", false);
    if (m_delegate) m_delegate->closeTalk();
}
