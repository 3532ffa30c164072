/*
 * Gives a widget a GL context on its render view, created at the first makeCurrent and destroyed
 * with the widget. Drawing goes between beginDraw, which must return true, and endDraw, which
 * presents the picture and releases the context.
 */
#include "shell/GLViewWidget.h"

GLViewWidget::GLViewWidget(QWidget* parent) : RenderViewWidget(parent) {}

GLViewWidget::~GLViewWidget() {
    if (m_ctx) TESK_GLContextDestroy(m_ctx);
}

bool GLViewWidget::makeCurrent() {
    if (m_ctx && TESK_GLIsCurrent(m_ctx)) return true;
    TESK_VIEW view = renderView();
    if (!view || m_glFailed) return false;
    // A hidden widget gets its resize event only when shown: follow its size here.
    const QSize sz = drawableSize();
    int w = 0, h = 0;
    if (TESK_ViewGetSize(view, &w, &h, nullptr, nullptr) == TESK_VIEW_OK && (w != sz.width() || h != sz.height()))
        TESK_ViewSetSize(view, sz.width(), sz.height(), 1);
    if (!m_ctx && TESK_GLContextCreate(&m_ctx) != TESK_VIEW_OK) {
        // Asking again every frame would only repeat the failure.
        m_glFailed = true;
        return false;
    }
    return TESK_GLMakeCurrent(m_ctx, view) == TESK_VIEW_OK;
}

void GLViewWidget::doneCurrent() {
    // Ignored between beginDraw and endDraw, so a nested helper cannot take the context away from
    // the running draw.
    if (!m_drawing && m_ctx) TESK_GLDoneCurrent(m_ctx);
}

bool GLViewWidget::isCurrent() const { return m_ctx && TESK_GLIsCurrent(m_ctx); }

bool GLViewWidget::beginDraw() {
    if (!makeCurrent()) return false;
    m_drawing = true;
    return true;
}

void GLViewWidget::endDraw() {
    // If another context became current meanwhile, nothing is presented.
    if (m_drawing && isCurrent()) TESK_GLPresent(m_ctx);
    m_drawing = false;
    if (m_ctx) TESK_GLDoneCurrent(m_ctx);
}

QSize GLViewWidget::drawableSize() const {
    // An empty widget still counts as 1 x 1, so the view is not given a zero size.
    return QSize(std::max(1, width()), std::max(1, height()));
}

QImage GLViewWidget::grabPicture() { return picture(); }
