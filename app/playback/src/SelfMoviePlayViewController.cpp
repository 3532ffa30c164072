/*
 * Plays a movie under two translucent control bars and steps through the list in m_moviePath. The
 * first show event builds the player and its controls and starts playback. From then on a
 * repeating timer calls getCurrentTime, which copies the player's position to the labels and
 * slider and decides when the movie has finished. The buttons act on the player and record the
 * result in m_state and in m_direction, where 1 is forward and 2 backward.
 */
#include "playback/SelfMoviePlayViewController.h"
#include <QPointer>
#include <cmath>
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/NavigationStack.h"
#include "shell/UiTimer.h"

SelfMoviePlayViewController::SelfMoviePlayViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SelfMoviePlayViewController"));
    resize(375, 667);
}

SelfMoviePlayViewController::~SelfMoviePlayViewController() {
    // The timer goes first because its tick reads m_player.
    m_timer.reset();
    m_player.reset();
}

// 3725 seconds give 01:02:05.
QString SelfMoviePlayViewController::translateTimeWithSecond(int s) {
    return QString::asprintf("%.2d:%.2d:%.2d", s / 3600, s % 3600 / 60, s % 60);
}

// The button becomes a child of m_foot, so the foot bar must exist before the first call.
QPushButton* SelfMoviePlayViewController::makeButton(const char* name, const QString& picture, QSize size) {
    auto* b = new QPushButton(m_foot);
    b->setObjectName(QString::fromLatin1(name));
    b->resize(size);
    Images::setBackground(b, picture);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return b;
}

// Builds everything in order of need: the player, whose view is the parent of the bars, then the
// controls, and last the timer, whose tick writes to them.
void SelfMoviePlayViewController::shown() {
    m_player = MoviePlayer::make();
    m_player->open(m_path);
    QWidget* pv = m_player->view();
    pv->setParent(this);
    pv->setProperty("tag", 101);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(242, 245, 249));
    setPalette(pal);

    m_top = new QWidget(pv);
    m_top->setObjectName(QStringLiteral("topControlView"));
    m_top->setAttribute(Qt::WA_StyledBackground);
    m_top->setStyleSheet(QStringLiteral("#topControlView { background: rgba(239, 239, 239, 230); }"));
    m_slider = new QSlider(Qt::Horizontal, m_top);
    m_slider->setObjectName(QStringLiteral("playSlider"));
    m_slider->setRange(0, kSliderSteps);
    m_slider->setTracking(false);
    connect(m_slider, &QSlider::sliderPressed, this, [this] { touchDown(); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { touchUp(); });
    QFont small = font();
    small.setPixelSize(8);
    m_current_l = new QLabel(QStringLiteral("00:00:00"), m_top);
    m_current_l->setObjectName(QStringLiteral("currentTimeLabel"));
    m_total = new QLabel(QStringLiteral("00:00:00"), m_top);
    m_total->setObjectName(QStringLiteral("totalTimeLabel"));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {m_current_l, m_total}) l->setFont(small);
    m_back = new QPushButton(GUI::GUI_TS("Back"), m_top);
    m_back->setObjectName(QStringLiteral("backBtn"));
    // Dark blue on the bars, which let only a tenth of the picture through: 5:1 or better over
    // any picture (the light blue on bars twice as clear read at 1.5:1 over a dark one).
    m_back->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: rgb(0, 80, 180); }"));
    connect(m_back, &QPushButton::clicked, this, [this] { btnBackClicked(); });

    m_foot = new QWidget(pv);
    m_foot->setObjectName(QStringLiteral("footControlView"));
    m_foot->setAttribute(Qt::WA_StyledBackground);
    m_foot->setStyleSheet(QStringLiteral("#footControlView { background: rgba(239, 239, 239, 230); }"));
    m_previous = makeButton("previousBtn", QStringLiteral("movieBackward.png"), QSize(36, 25));
    m_backward = makeButton("backwardBtn", QStringLiteral("slow.png"), QSize(40, 25));
    m_backward->setProperty("tag", int(TagBackward));
    m_pause = makeButton("pauseBtn", QStringLiteral("moviePlay.png"), QSize(30, 30));
    m_pause->setCheckable(true);
    QIcon icon;
    icon.addPixmap(Images::named(QStringLiteral("moviePlay.png")), QIcon::Normal, QIcon::Off);
    icon.addPixmap(Images::named(QStringLiteral("moviePause.png")), QIcon::Normal, QIcon::On);
    m_pause->setIcon(icon);
    m_forward = makeButton("forwardBtn", QStringLiteral("speed.png"), QSize(40, 25));
    m_forward->setProperty("tag", int(TagForward));
    m_next = makeButton("nextBtn", QStringLiteral("movieForward.png"), QSize(36, 25));
    connect(m_previous, &QPushButton::clicked, this, [this] { btnPreviousClicked(); });
    connect(m_next, &QPushButton::clicked, this, [this] { btnNextClicked(); });
    // The look follows the state, not the click.
    connect(m_pause, &QPushButton::clicked, this, [this] { pauserBtnClicked(); });
    for (QPushButton* b : {m_backward, m_forward}) {
        // Fast play lasts only while the button is down: the press sets the rate and the release
        // brings back normal speed.
        connect(b, &QPushButton::pressed, this, [this, b] { btnTouchDown(b->property("tag").toInt()); });
        connect(b, &QPushButton::released, this, [this] { resetPlayDirection(); });
    }

    m_message = new QWidget(pv);
    m_message->setObjectName(QStringLiteral("messageView"));
    m_message->setAttribute(Qt::WA_StyledBackground);
    // Clicks reach whatever lies beneath the message.
    m_message->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_message->setStyleSheet(QStringLiteral("#messageView { background: rgba(68, 68, 68, 204); border-radius: 5px; }"));
    m_message->resize(150, 80);
    auto* crying = new QLabel(m_message);
    crying->setGeometry(60, 15, 30, 30);
    Images::setOn(crying, QStringLiteral("crying.png"));
    m_msgLabel = new QLabel(m_message);
    m_msgLabel->setObjectName(QStringLiteral("labelMessage"));
    m_msgLabel->setGeometry(0, 43, 150, 35);
    m_msgLabel->setAlignment(Qt::AlignCenter);
    m_msgLabel->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    m_message->hide();
    // Shown once built, so the bars come up with it.
    pv->show();
    layoutViews();
    m_timer = std::make_unique<UiTimer>(kTickMs, true, [this] { getCurrentTime(); });
}

void SelfMoviePlayViewController::layoutViews() {
    // A resize can come before the first show, when there is nothing to lay out.
    if (!m_player) return;
    const int w = width(), h = height();
    QWidget* pv = m_player->view();
    // The whole window: it has no status bar whose strip the phone kept clear above the bar.
    pv->setGeometry(0, 0, w, h);
    const int ph = pv->height();
    m_top->setGeometry(0, 0, w, 50);
    m_slider->setGeometry(50, 15, std::max(0, w - 100), 10);
    m_current_l->setGeometry(10, 35, 75, 12);
    m_total->setGeometry(w - 85, 35, 75, 12);
    m_back->setGeometry(5, 5, 45, 30);
    m_foot->setGeometry(0, ph - 40, w, 40);
    QPushButton* row[] = {m_previous, m_backward, m_pause, m_forward, m_next};
    // Centres the five buttons on the sixths of the width, at half the bar's height of 40. At a
    // width of 375 the first, 36 by 25, goes to x = 62 - 18 = 44 and y = 20 - 12 = 8.
    for (int i = 0; i < 5; ++i) row[i]->move(w * (i + 1) / 6 - row[i]->width() / 2, 20 - row[i]->height() / 2);
    m_message->move((w - 150) / 2, (ph - 80) / 2);
    m_slider->raise();
}

void SelfMoviePlayViewController::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutViews();
}

void SelfMoviePlayViewController::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!m_player) shown();
    // Playback starts by itself on the first show only.
    if (!m_appeared) {
        m_appeared = true;
        m_player->play();
        setPlayState(StatePlaying);
    }
}

void SelfMoviePlayViewController::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (m_timer) m_timer->invalidate();
}

// Keeps the button's picture in step with m_state: checked, the pause picture, means playing. A
// change of state should go through here.
void SelfMoviePlayViewController::setPlayState(int s) {
    m_state = s;
    if (m_pause) m_pause->setChecked(s == StatePlaying);
}

double SelfMoviePlayViewController::sliderValue() const { return m_slider ? double(m_slider->value()) / kSliderSteps : 0; }
void SelfMoviePlayViewController::setSliderValue(double v) {
    // Takes a fraction from 0 to 1 and rounds to the nearest step; the slider itself limits values
    // outside its range.
    if (m_slider) m_slider->setValue(int(std::lround(v * kSliderSteps)));
}

void SelfMoviePlayViewController::getCurrentTime() {
    if (!m_player) return;
    const double p = m_player->currentPlaybackTime(), d = m_player->duration();
    m_total->setText(translateTimeWithSecond(int(d)));
    // No length yet, so there is no fraction to work out and nothing to divide by.
    if (d == 0) {
        m_current_l->setText(QStringLiteral("00:00:00"));
        return;
    }
    if (m_state == StateFinished) {
        setSliderValue(1);
        return;
    }
    const int t = int(p);
    int shown = t;
    // The position is cut to whole seconds, so the end is taken within the last second: with a
    // length of 10.4, t = 10 is past 9.4 and finishes the movie, while t = 9 isn't.
    if (t > d - 1) {
        setPlayState(StateFinished);
        m_player->pause();
        shown = int(d);
    } else if (t < 0 || t > 2 * d) {
        // A negative position, or one beyond twice the length, is taken as no real position, and
        // the display goes back to zero.
        m_player->stop();
        setPlayState(StateFinished);
        shown = 0;
    }
    // Playing backward ends at the start of the movie, as playing forward does at its end.
    if (shown == 0 && m_direction == 2) {
        m_player->pause();
        setPlayState(StateFinished);
    }
    // 30 seconds of 120 put the slider at 0.25.
    setSliderValue(shown / d);
    m_current_l->setText(translateTimeWithSecond(shown));
}

void SelfMoviePlayViewController::touchDown() {
    if (!m_player) return;
    // m_state is left alone, so the button doesn't flicker to its paused look during the drag.
    m_player->pause();
    // The controls freeze until the slider is let go.
    if (m_timer) m_timer->pauseTimer();
}

void SelfMoviePlayViewController::touchUp() {
    if (!m_player) return;
    m_currentPlaybackTime = float(sliderValue() * m_player->duration());
    m_player->setCurrentPlaybackTime(m_currentPlaybackTime);
    m_player->play();
    // Letting go plays whatever the state was before; leaving StateFinished also lets the ticks
    // move the slider again.
    setPlayState(StatePlaying);
    if (m_timer) m_timer->resumeTimerAfterTimeInterval(0);
}

// Returns to normal speed in the direction last chosen; with neither direction set, the rate stays
// as it is.
void SelfMoviePlayViewController::resetPlayDirection() {
    if (!m_player) return;
    if (m_direction == 2) m_player->setCurrentPlaybackRate(-1.0f);
    else if (m_direction == 1) m_player->setCurrentPlaybackRate(1.0f);
}

void SelfMoviePlayViewController::pauserBtnClicked() {
    switch (m_state) {
    case StatePlaying:
        resetPlayDirection();
        m_player->pause();
        setPlayState(StatePaused);
        break;
    case StatePaused:
        resetPlayDirection();
        m_player->play();
        setPlayState(StatePlaying);
        break;
    case StateFinished:
        // Without this, a movie that ended by running backward would be finished again by the next
        // tick, which sees second 0 and direction 2.
        m_direction = 1;
        m_player->stop();
        m_player->setCurrentPlaybackRate(1.0f);
        m_player->play();
        setPlayState(StatePlaying);
        break;
    default:
        // The click has already toggled the checkable button; this puts its look back to the
        // state.
        setPlayState(m_state);
        break;
    }
}

void SelfMoviePlayViewController::btnTouchDown(int tag) {
    if (!m_player) return;
    if (tag == TagForward) {
        m_player->setCurrentPlaybackRate(3.0f);
        // Remembered for resetPlayDirection, which runs on release.
        m_direction = 1;
    } else if (tag == TagBackward) {
        m_player->setCurrentPlaybackRate(-3.0f);
        m_direction = 2;
    }
}

void SelfMoviePlayViewController::btnPreviousClicked() {
    if (m_current <= 0) return showNoMoreVideoMessage();
    m_player->stop();
    --m_current;
    m_player->open(m_moviePath.value(m_current));
    setPlayState(StatePlaying);
    m_player->play();
}

void SelfMoviePlayViewController::btnNextClicked() {
    // In a list of three, index 2 is the last. An empty list gives -1 here, so it too ends in the
    // message.
    if (m_current >= m_moviePath.size() - 1) return showNoMoreVideoMessage();
    m_player->stop();
    ++m_current;
    m_player->open(m_moviePath.value(m_current));
    setPlayState(StatePlaying);
    m_player->play();
}

void SelfMoviePlayViewController::showNoMoreVideoMessage() {
    if (!m_message) return;
    m_msgLabel->setText(GUI::GUI_TS("No_More_Viedo"));
    m_message->show();
    m_message->raise();
    // Each message outdates the timers before it. Asked for again after 500 ms, it stays for a
    // full second more, because the first timer finds an old token.
    const int token = ++m_messageToken;
    RunAfter(1000, this, [this, token] {
        if (token == m_messageToken) m_message->hide();
    });
}

void SelfMoviePlayViewController::btnBackClicked() {
    if (m_player) m_player->stop();
    // The nearest NavigationStack among the parents closes this screen; without one, only the
    // playback stops.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* nav = qobject_cast<NavigationStack*>(w)) return nav->dismiss(this, true);
}
