/*
 * Gives the view layer a surface: the widget's own native window when the X11 display was
 * accepted, otherwise an offscreen view. The view is created on the first renderView() call,
 * follows later resizes and is destroyed with the widget. Construction, creation and painting all
 * ask drawsToWindow(), so they agree on the mode.
 */
#include "shell/RenderViewWidget.h"
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>

namespace {

// The X display is handed to the view layer once per process, before its first view.
bool UseX11() {
    // A refusal is remembered too, so later widgets go offscreen without another attempt.
    static const bool x11 = [] {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) return false;
        auto* x = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x || !x->display()) return false;
        return TESK_ViewUseNativeDisplay(TESK_VIEW_PLATFORM_X11, x->display()) == TESK_VIEW_OK;
    }();
    return x11;
}

} // namespace

RenderViewWidget::RenderViewWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    if (drawsToWindow()) {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
    }
}

RenderViewWidget::~RenderViewWidget() {
    if (m_view) TESK_ViewDestroy(m_view);
}

bool RenderViewWidget::drawsToWindow() { return UseX11(); }

TESK_VIEW RenderViewWidget::renderView() {
    if (m_view) return m_view;
    const int w = std::max(1, width()), h = std::max(1, height());
    TESK_VIEW v = nullptr;
    const int rc = drawsToWindow() ? TESK_ViewCreateWindow(uintptr_t(winId()), w, h, 1, &v)
                                   : TESK_ViewCreateOffscreen(w, h, 1, &v);
    // A failed creation leaves m_view null, so the next call tries again.
    if (rc == TESK_VIEW_OK) m_view = v;
    return m_view;
}

void RenderViewWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (m_view) TESK_ViewSetSize(m_view, std::max(1, e->size().width()), std::max(1, e->size().height()), 1);
}

QPaintEngine* RenderViewWidget::paintEngine() const {
    // EGL owns the window's pixels.
    return drawsToWindow() ? nullptr : QWidget::paintEngine();
}

void RenderViewWidget::paintEvent(QPaintEvent*) {
    if (drawsToWindow()) return;
    QPainter p(this);
    // With the system background switched off, nothing else clears the widget in offscreen mode.
    p.fillRect(rect(), Qt::black);
}
