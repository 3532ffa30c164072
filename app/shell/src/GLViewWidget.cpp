/*
 * Holds one GL context for a RenderViewWidget and makes it current only for as long as drawing or
 * reading needs it. beginDraw and endDraw bracket a frame: the first makes the context current and
 * sets m_drawing, the second presents and lets go. When the widget does not draw to its window,
 * endDraw asks for a repaint and paintEvent shows the picture read back by grabPicture.
 */
#include "shell/GLViewWidget.h"
#include <QPainter>
#include "media/gl/CGLContext.h"
#include "media/gl/CRenderView.h"
#include "media/gl/XGLReadback.h"

struct GLViewWidget::Gl {
    XGL::CGLContext ctx;
    std::unique_ptr<XGL::CGLCurrent> current;
    bool failed = false;
};

GLViewWidget::GLViewWidget(QWidget* parent) : RenderViewWidget(parent), m_gl(std::make_unique<Gl>()) {}

GLViewWidget::~GLViewWidget() {
    // The current binding was made from ctx, so it has to go before the context is destroyed.
    m_gl->current.reset();
    m_gl->ctx.Destroy();
}

bool GLViewWidget::makeCurrent() {
    if (m_gl->current) return m_gl->current->Ok();
    XGL::CRenderView* view = renderView();
    if (!view || m_gl->failed) return false;
    // A hidden widget gets its resize event only when shown: follow its size here.
    const QSize sz = drawableSize();
    if (view->WidthPt() != sz.width() || view->HeightPt() != sz.height()) view->SetSize(sz.width(), sz.height(), 1);
    if (!m_gl->ctx.Valid() && m_gl->ctx.Create() != XGL::XGL_OK) {
        // Asking again every frame would only repeat the failure.
        m_gl->failed = true;
        return false;
    }
    m_gl->current = std::make_unique<XGL::CGLCurrent>(m_gl->ctx, view);
    if (!m_gl->current->Ok()) {
        m_gl->current.reset();
        return false;
    }
    return true;
}

// During a frame this does nothing, so a helper that calls makeCurrent and doneCurrent cannot end
// the drawing begun by beginDraw.
void GLViewWidget::doneCurrent() {
    if (!m_drawing) m_gl->current.reset();
}

bool GLViewWidget::isCurrent() const { return m_gl->current && m_gl->current->Ok(); }

bool GLViewWidget::beginDraw() {
    if (!makeCurrent()) return false;
    m_drawing = true;
    return true;
}

void GLViewWidget::endDraw() {
    if (m_drawing && m_gl->current && renderView()) renderView()->Present();
    m_drawing = false;
    m_gl->current.reset();
    // Off screen nothing shows the pbuffer: the widget paints the read-back picture.
    if (!drawsToWindow()) update();
}

QSize GLViewWidget::drawableSize() const {
    return QSize(std::max(1, width()), std::max(1, height()));
}

QImage GLViewWidget::grabPicture() {
    const bool was = isCurrent();
    if (!was && !makeCurrent()) return QImage();
    XGL::CRenderView* view = renderView();
    const int w = view->PixelWidth(), h = view->PixelHeight();
    std::vector<uint8_t> px = XGL::ReadPixelsTopDown(0, 0, w, h);
    if (!was) doneCurrent();
    if (px.size() != size_t(w) * size_t(h) * 4) return QImage();
    // The QImage wraps px without owning it, so copy() is needed before px goes out of scope.
    return QImage(px.data(), w, h, w * 4, QImage::Format_RGBA8888).copy();
}

void GLViewWidget::paintEvent(QPaintEvent* e) {
    if (drawsToWindow()) return;
    QPainter p(this);
    const QImage img = grabPicture();
    if (img.isNull()) p.fillRect(rect(), Qt::black);
    else p.drawImage(rect(), img);
    (void)e;
}
