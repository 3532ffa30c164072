/*
 * Stacks a placeholder picture, a spinner and a status label over the video surface. There is no
 * layout: centreOverlays places all four by hand, on each resize and whenever new words are shown.
 * The label's "fullText" and the spinner's "animating" property hold their state, which other
 * methods read back.
 */
#include "RemoteDisplayView.h"
#include <QPainter>
#include <QResizeEvent>
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/PlayStateWords.h"
#include "shell/RenderViewWidget.h"

namespace {

class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 220), 3, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree: from twelve o'clock, three quarters of a circle
        // anticlockwise. The inset of 3 keeps the 3-pixel pen inside the widget; at 30 by 30 the
        // arc's box is 24 by 24.
        p.drawArc(rect().adjusted(3, 3, -3, -3), 90 * 16, 270 * 16);
    }
};

} // namespace

RemoteDisplayView::RemoteDisplayView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("disPlayView"));
    m_video = new RenderViewWidget(this);
    m_video->setObjectName(QStringLiteral("videoSurface"));
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("image_View"));
    m_image->resize(60, 60);
    m_image->setScaledContents(true);
    m_image->setAttribute(Qt::WA_TranslucentBackground);
    Images::setOn(m_image, QStringLiteral("addPlayDev.png"));
    m_activity = new Spinner(this);
    m_activity->setObjectName(QStringLiteral("activityView"));
    m_activity->resize(30, 30);
    m_activity->setProperty("animating", false);
    m_activity->hide();
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label_Disconnected"));
    m_label->setAlignment(Qt::AlignCenter);
    PlayStateWords::look(m_label);
    m_label->resize(150, 30);
    m_label->setText(GUI::GUI_TS("Reconnecting_on_loss"));
    m_label->hide();
    // Places the overlays once now, before any resize event has come.
    centreOverlays();
}

TESK_VIEW RemoteDisplayView::renderView() { return m_video->renderView(); }

void RemoteDisplayView::startSpinner() {
    m_activity->setProperty("animating", true);
    m_activity->show();
    m_activity->raise();
}

void RemoteDisplayView::stopSpinner() {
    m_activity->setProperty("animating", false);
    m_activity->hide();
}

// Read from the property and not from visibility, so it holds while the whole view is off screen.
bool RemoteDisplayView::spinning() const { return m_activity->property("animating").toBool(); }

void RemoteDisplayView::showPlaceholder(bool on) {
    m_image->setVisible(on);
    if (on) m_image->raise();
}

void RemoteDisplayView::setPlayBack(bool on) {
    // Turning it off changes nothing: the playback picture stays once set.
    if (on) Images::setOn(m_image, QStringLiteral("play_state.png"));
}

void RemoteDisplayView::centreOverlays() {
    const int w = width(), h = height();
    m_video->setGeometry(0, 0, w, h);
    m_image->move((w - m_image->width()) / 2, (h - m_image->height()) / 2);
    // Without words the label is centred by its own size. With words, PlayStateWords places it and
    // is given half the picture's height plus 2, which is 32 for the 60-pixel picture.
    const QString words = m_label->property("fullText").toString();
    if (words.isEmpty()) m_label->move((w - m_label->width()) / 2, (h - m_label->height()) / 2);
    else PlayStateWords::place(m_label, words, size(), m_image->height() / 2 + 2);
    m_activity->move((w - m_activity->width()) / 2, (h - m_activity->height()) / 2);
}

void RemoteDisplayView::showWords(const QString& text) {
    // Stored before centreOverlays, which reads the words from here. An empty text is stored too,
    // so the old words do not come back at the next resize.
    m_label->setProperty("fullText", text);
    if (text.isEmpty()) {
        m_label->hide();
        return;
    }
    // Saying the same words again counts again; hiding them with an empty text does not.
    ++m_said[text];
    centreOverlays();
    m_label->show();
    m_label->raise();
}

void RemoteDisplayView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    centreOverlays();
}
