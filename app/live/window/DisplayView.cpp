#include "DisplayView.h"
#include <QFile>
#include <algorithm>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/PlayStateWords.h"
#include "shell/Points.h"
#include "shell/Images.h"
#include "shell/NoticePlace.h"
#include "shell/RenderViewWidget.h"

namespace {

// One border line. It paints its own colour ("lineColor"), so a style sheet of a view it sits
// in (the paging view's grey background) cannot paint over it.
class BorderLine : public QWidget {
public:
    explicit BorderLine(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), property("lineColor").value<QColor>());
    }
};

} // namespace

ActivityIndicator::ActivityIndicator(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

void ActivityIndicator::startAnimating() {
    m_running = true;
    show();
}

void ActivityIndicator::stopAnimating() {
    m_running = false;
    hide();
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 220), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(rect().adjusted(3, 3, -3, -3), 90 * 16, 270 * 16);
}

DisplayView::DisplayView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(false);
    m_video = new RenderViewWidget(this);
    m_video->setObjectName(QStringLiteral("videoSurface"));
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("image_View"));
    m_image->resize(60, 60);
    m_image->setScaledContents(true);
    m_image->setAttribute(Qt::WA_TranslucentBackground);
    NoticePlace::keepClear(m_image);
    setImageName(QString::fromLatin1(kIdlePicture));
    m_activity = new ActivityIndicator(this);
    m_activity->setObjectName(QStringLiteral("activityView"));
    m_activity->resize(30, 30);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label_Disconnected"));
    m_label->setAlignment(Qt::AlignCenter);
    QFont f = m_label->font();
    f.setPixelSize(14);
    m_label->setFont(f);
    PlayStateWords::look(m_label);
    m_label->resize(150, 30);
    m_label->setText(GUI::GUI_TS("Reconnecting_on_loss"));
    m_label->hide();
    // A toast never lies over the window's words; over its picture it may, where nothing else is free.
    NoticePlace::keepClear(m_label);
    NoticePlace::mayCover(this);
    static const char* kNames[4] = {"borderTop", "borderLeft", "borderBottom", "borderRight"};
    for (int i = 0; i < 4; ++i) {
        m_borders[i] = new BorderLine(this);
        m_borders[i]->setObjectName(QString::fromLatin1(kNames[i]));
    }
    setBorderColor(Qt::white);
    resize(375, 281);
    refreshStatu();
}

TESK_VIEW DisplayView::renderView() { return m_video->renderView(); }

void DisplayView::setImageName(const QString& name) {
    m_image->setProperty("imageName", name);
    drawImage();
}

void DisplayView::drawImage() {
    // Drawn at the size it is shown at: a small picture scaled up has stair-stepped edges.
    m_image->setPixmap(Images::sized(imageName(), m_image->size()));
}

void DisplayView::placeImage(int side) {
    side = std::max(1, std::min(side, Points::pt(kMaxImageSide)));
    m_imageSide = side;
    m_image->setGeometry((width() - side) / 2, (room() - side) / 2, side, side);
    drawImage();
    if (m_label->isVisibleTo(this) && !playState().isEmpty()) placeStateAndImage();
}

QString DisplayView::imageName() const { return m_image->property("imageName").toString(); }

void DisplayView::setFootInset(int px) {
    px = std::max(0, px);
    if (px == m_footInset) return;
    m_footInset = px;
    refreshStatu();
}

int DisplayView::room() const { return std::max(0, height() - m_footInset); }

void DisplayView::refreshStatu() {
    const int w = width(), full = height(), h = room();
    m_video->setGeometry(0, 0, w, full);
    if (m_imageSide > 0 && m_image->width() != m_imageSide) {
        m_image->resize(m_imageSide, m_imageSide);
        drawImage();
    }
    m_image->move((w - m_image->width()) / 2, (h - m_image->height()) / 2);
    m_label->move((w - m_label->width()) / 2, (h - m_label->height()) / 2);
    m_activity->move((w - m_activity->width()) / 2, (h - m_activity->height()) / 2);
    // Lines of half a point (at least a pixel) on the view's edges, the selected window's too:
    // only their colour tells it.
    const int bw = std::max(1, Points::pt(0.5));
    m_borders[0]->setGeometry(0, 0, w, bw);
    m_borders[1]->setGeometry(0, 0, bw, full);
    m_borders[2]->setGeometry(0, full - bw, w, bw);
    m_borders[3]->setGeometry(w - bw, 0, bw, full);
    for (QWidget* b : m_borders) b->raise();
    const QString state = playState();
    if (!state.isEmpty() && m_label->isVisibleTo(this)) showState(state, m_label->property("fullText").toString());
}

void DisplayView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    refreshStatu();
}

void DisplayView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void DisplayView::fitLabel() {
    m_label->adjustSize();
    m_label->resize(m_label->width() + 16, std::max(30, m_label->height()));
    const int cx = m_activity->x() + m_activity->width() / 2;
    m_label->move(cx - m_label->width() / 2, m_label->y());
}

void DisplayView::playViewBufferIng(bool buffering) {
    if (buffering) {
        m_activity->startAnimating();
        m_label->setText(GUI::GUI_TS("Open_channel_s"));
        m_label->show();
        fitLabel();
    } else {
        // Pictures of the stream again (after a loss, those of the new one).
        m_video->unblankPicture();
        m_image->hide();
        m_label->setText(GUI::GUI_TS("Reconnecting_on_loss"));
        fitLabel();
        m_label->hide();
    }
}

void DisplayView::startPlayStatus(int result) {
    if (result < 0) {
        // The stream is gone: no last picture stays, so the window looks the same at every
        // window count (its words under the placeholder, on the empty colour). The player may
        // come back by itself (a device that returns), so its view stays.
        m_video->blankPicture();
        m_image->show();
        m_activity->stopAnimating();
    }
    setImageName(QString::fromLatin1(kPlayStatePicture));
    // Words said before the picture came back (a lost device) move under it.
    if (m_label->isVisibleTo(this) && !playState().isEmpty()) placeStateAndImage();
}

void DisplayView::stopPlayStatus() {
    m_video->clearPicture();
    // A stopped window waits for nothing: no spinner (one left from a resume ran on).
    m_activity->stopAnimating();
    setImageName(QString::fromLatin1(m_isPlayBack ? kPlayStatePicture : kIdlePicture));
    m_image->show();
    m_image->raise();
    if (m_label->isVisibleTo(this) && !playState().isEmpty()) placeStateAndImage();
}

void DisplayView::setPlayBack(bool playBack) {
    if (playBack) setImageName(QString::fromLatin1(kPlayStatePicture));
    m_isPlayBack = playBack;
}

void DisplayView::setPlayState() { setImageName(QString::fromLatin1(kPlayStatePicture)); }

void DisplayView::pausePlay() {
    m_image->show();
    m_activity->stopAnimating();
    m_label->hide();
}

void DisplayView::resumePlay() {
    m_image->hide();
    m_activity->startAnimating();
    m_label->hide();
}

void DisplayView::showState(const QString& key, const QString& text) {
    setProperty("playState", key);
    if (key.isEmpty()) {
        m_label->hide();
        // The picture takes its own size and place again; an idle window shows its "+" again.
        if (m_imageSide > 0 && m_image->width() != m_imageSide) m_image->resize(m_imageSide, m_imageSide);
        m_image->move((width() - m_image->width()) / 2, (room() - m_image->height()) / 2);
        drawImage();
        if (m_idleHidden && imageName() == QLatin1String(kIdlePicture)) m_image->show();
        m_idleHidden = false;
        NoticePlace::changed();
        return;
    }
    // A window that says what it is (stopped, lost) is not an empty one: no "+" of a window
    // waiting for a channel beside its words.
    if (!m_isPlayBack && imageName() == QLatin1String(kIdlePicture) && m_image->isVisibleTo(this)) {
        m_image->hide();
        m_idleHidden = true;
    }
    m_label->setProperty("fullText", text);
    placeStateAndImage();
    m_label->show();
    m_label->raise();
    for (QWidget* b : m_borders) b->raise();
    NoticePlace::changed();
}

void DisplayView::placeStateAndImage() {
    const QString text = m_label->property("fullText").toString();
    const bool picture = m_image->isVisibleTo(this);
    const int side = m_imageSide > 0 ? m_imageSide : m_image->width();
    // Below the placeholder picture and the spinner, inside the window however small; in the
    // middle when neither shows.
    const int below = picture || m_activity->isAnimating() ? side / 2 + 2 : -15;
    PlayStateWords::place(m_label, text, QSize(width(), room()), below);
    if (!picture) return;
    // The words and the picture as one group in the middle; where the window is too low for
    // both, the picture gets smaller: the words never lie over it.
    const int gap = 4, h = room(), lh = m_label->height();
    const int s = std::max(0, std::min(side, h - lh - gap - 4));
    const int top = std::max(0, (h - s - gap - lh) / 2);
    if (m_image->size() != QSize(s, s)) {
        m_image->resize(s, s);
        drawImage();
    }
    m_image->move((width() - s) / 2, top);
    m_label->move(m_label->x(), std::min(h - lh, top + s + gap));
}

void DisplayView::setBorderColor(const QColor& c) {
    for (QWidget* b : m_borders) {
        b->setProperty("lineColor", c);
        b->update();
    }
    m_layerBorderColor = c;
    update();
}

void DisplayView::setPlayViewSelect(bool selected) {
    setBorderColor(selected ? QColor(66, 210, 87) : QColor(Qt::white));
    refreshStatu();
}
