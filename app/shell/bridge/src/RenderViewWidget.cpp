#include "shell/RenderViewWidget.h"
#include <QPainter>
#include <QResizeEvent>
#include "TeskSDK/TeskSDK.h"
#include "shell/PictureFit.h"

namespace {
// The player attribute with the picture's width and height.
constexpr int kVideoSizeAttr = 10008;
// The size is asked again after this many pictures (a stream may change its resolution).
constexpr uint64_t kSizeEvery = 25;
} // namespace

RenderViewWidget::RenderViewWidget(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted each time (picture or empty state).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

RenderViewWidget::~RenderViewWidget() { dropView(); }

QRect RenderViewWidget::fitted(QSize video, const QRect& area) {
    if (!video.isValid()) return area;
    return PictureFit::place(video, area);
}

QRect RenderViewWidget::pictureRect() const { return fitted(m_videoSize, rect()); }

void RenderViewWidget::setPlayer(int player) {
    if (player == m_player) return;
    m_player = player;
    m_videoSize = QSize();
    m_newShape = false;
    if (m_view) TESK_ViewSetSize(m_view, std::max(1, width()), std::max(1, height()), 1);
    update();
}

void RenderViewWidget::readVideoSize() {
    if (m_player <= 0) return;
    int wh[2] = {0, 0};
    TESK_GetAttr(m_player, kVideoSizeAttr, wh);
    // Sizes a player cannot have are not taken (the shape stays as it was).
    if (wh[0] <= 0 || wh[1] <= 0 || wh[0] > 16384 || wh[1] > 16384) return;
    const QSize s(wh[0], wh[1]);
    if (s == m_videoSize) return;
    m_videoSize = s;
    m_newShape = true;
    const QRect r = pictureRect();
    if (m_view) TESK_ViewSetSize(m_view, r.width(), r.height(), 1);
    update();
}

TESK_VIEW RenderViewWidget::renderView() {
    if (m_view) return m_view;
    const QRect r = pictureRect();
    const int w = std::max(1, r.width()), h = std::max(1, r.height());
    TESK_VIEW v = nullptr;
    if (TESK_ViewCreateOffscreen(w, h, 1, &v) != TESK_VIEW_OK) return nullptr;
    if (TESK_ViewSetFrameCallback(v, &RenderViewWidget::OnFrame, this) != TESK_VIEW_OK) {
        TESK_ViewDestroy(v);
        return nullptr;
    }
    m_view = v;
    m_shown = 0;
    return m_view;
}

void RenderViewWidget::OnFrame(TESK_VIEW, uint64_t, void* user) {
    // The drawing thread: only wake the GUI thread, once per burst of pictures. The widget
    // outlives this call (its destructor ends the calls first) and Qt drops the posted call
    // if the widget goes before it runs.
    auto* self = static_cast<RenderViewWidget*>(user);
    if (self->m_updatePending.exchange(true)) return;
    QMetaObject::invokeMethod(
        self,
        [self] {
            self->m_updatePending = false;
            self->update();
        },
        Qt::QueuedConnection);
}

void RenderViewWidget::dropView() {
    if (!m_view) return;
    TESK_ViewDestroy(m_view);  // also ends the frame calls, waiting for one in progress
    m_view = nullptr;
    m_shown = 0;
    m_blankedFrame = 0;
}

void RenderViewWidget::setEmptyColor(const QColor& c) {
    m_emptyColor = c;
    if (m_picture.isNull()) update();
}

void RenderViewWidget::setEmptyText(const QString& text) {
    m_emptyText = text;
    if (m_picture.isNull()) update();
}

void RenderViewWidget::clearPicture() {
    m_blank = false;
    m_unblankOnNew = false;
    dropView();
    m_picture = QImage();
    update();
}

void RenderViewWidget::blankPicture() {
    if (!m_blank) {
        uint64_t frame = 0;
        if (m_view && TESK_ViewGetFrameInfo(m_view, nullptr, nullptr, &frame) == TESK_VIEW_OK)
            m_blankedFrame = std::max(m_blankedFrame, frame);
    }
    m_blank = true;
    m_picture = QImage();
    update();
}

void RenderViewWidget::blankUntilNewPicture() {
    // Blanked again: pictures presented meanwhile are of before it too.
    m_blank = false;
    blankPicture();
    m_unblankOnNew = true;
}

void RenderViewWidget::unblankPicture() {
    if (!m_blank) return;
    m_blank = false;
    m_unblankOnNew = false;
    m_shown = 0;  // the view's latest picture is taken at the next paint
    update();
}

bool RenderViewWidget::hasPicture() const {
    if (m_blank && !m_unblankOnNew) return false;
    uint64_t frame = 0;
    return !m_picture.isNull() ||
           (m_view && TESK_ViewGetFrameInfo(m_view, nullptr, nullptr, &frame) == TESK_VIEW_OK && frame > m_blankedFrame);
}

QImage RenderViewWidget::picture() {
    fetchPicture();
    return m_picture;
}

bool RenderViewWidget::fetchPicture() {
    if (!m_view || (m_blank && !m_unblankOnNew)) return false;
    int w = 0, h = 0;
    uint64_t frame = 0;
    if (TESK_ViewGetFrameInfo(m_view, &w, &h, &frame) != TESK_VIEW_OK || frame == m_shown) return false;
    if (frame <= m_blankedFrame) return false;
    if (!m_videoSize.isValid()) readVideoSize();
    // A picture the player drew before the view took the video's shape (the first ones, in the
    // widget's shape) is the video bent out of its shape: the next one, drawn in it, is shown.
    if (m_newShape) {
        if (QSize(w, h) != pictureRect().size()) {
            m_shown = frame;
            return false;
        }
        m_newShape = false;
    }
    if (m_blank) {
        // A new picture: the blank is over.
        m_blank = false;
        m_unblankOnNew = false;
    }
    if (m_picture.width() != w || m_picture.height() != h || !m_picture.isDetached())
        m_picture = QImage(w, h, QImage::Format_RGB32);
    if (m_picture.isNull()) return false;
    // The view's bytes are blue, green, red, alpha: RGB32 on this (little-endian) machine.
    if (TESK_ViewReadFrame(m_view, m_picture.bits(), size_t(m_picture.sizeInBytes()), &w, &h, &frame) !=
        TESK_VIEW_OK) {
        update();  // it changed size meanwhile: the next paint takes the next one
        return false;
    }
    m_shown = frame;
    if (frame % kSizeEvery == 0) readVideoSize();
    return true;
}

void RenderViewWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const QRect r = pictureRect();
    if (m_view) TESK_ViewSetSize(m_view, std::max(1, r.width()), std::max(1, r.height()), 1);
}

void RenderViewWidget::paintEvent(QPaintEvent* e) {
    fetchPicture();
    QPainter p(this);
    if (!m_picture.isNull()) {
        const QRect r = pictureRect();
        if (r != rect()) {
            // The bars beside or above and below the picture.
            const QRegion bars = QRegion(e->rect()) - QRegion(r);
            for (const QRect& b : bars) p.fillRect(b, Qt::black);
        }
        if (m_picture.size() == r.size()) p.drawImage(r.topLeft(), m_picture);
        else PictureFit::paint(p, r, m_picture);  // until a picture of the new size is drawn
        return;
    }
    p.fillRect(e->rect(), m_emptyColor);
    if (!m_emptyText.isEmpty()) {
        p.setPen(m_emptyColor.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
    }
}
