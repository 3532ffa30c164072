#include "shell/RenderViewWidget.h"
#include <QPainter>
#include <QResizeEvent>

RenderViewWidget::RenderViewWidget(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted each time (picture or empty state).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

RenderViewWidget::~RenderViewWidget() { dropView(); }

TESK_VIEW RenderViewWidget::renderView() {
    if (m_view) return m_view;
    const int w = std::max(1, width()), h = std::max(1, height());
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
    dropView();
    m_picture = QImage();
    update();
}

bool RenderViewWidget::hasPicture() const {
    return !m_picture.isNull() ||
           (m_view && TESK_ViewGetFrameInfo(m_view, nullptr, nullptr, nullptr) == TESK_VIEW_OK);
}

QImage RenderViewWidget::picture() {
    fetchPicture();
    return m_picture;
}

bool RenderViewWidget::fetchPicture() {
    if (!m_view) return false;
    int w = 0, h = 0;
    uint64_t frame = 0;
    if (TESK_ViewGetFrameInfo(m_view, &w, &h, &frame) != TESK_VIEW_OK || frame == m_shown) return false;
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
    return true;
}

void RenderViewWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (m_view) TESK_ViewSetSize(m_view, std::max(1, e->size().width()), std::max(1, e->size().height()), 1);
}

void RenderViewWidget::paintEvent(QPaintEvent* e) {
    fetchPicture();
    QPainter p(this);
    if (!m_picture.isNull()) {
        if (m_picture.size() == size()) p.drawImage(QPoint(0, 0), m_picture);
        else p.drawImage(rect(), m_picture);  // until a picture of the new size is drawn
        return;
    }
    p.fillRect(e->rect(), m_emptyColor);
    if (!m_emptyText.isEmpty()) {
        p.setPen(m_emptyColor.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
    }
}
