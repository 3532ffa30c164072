#include "shell/RenderViewWidget.h"
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include "media/gl/CRenderView.h"
#include "media/gl/XEglDisplay.h"

namespace {

// The X display is handed to EGL once per process, before its first view.
bool UseX11() {
    static const bool x11 = [] {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) return false;
        auto* x = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x || !x->display()) return false;
        return XGL::SetNativeDisplay(EGL_PLATFORM_X11_KHR, x->display()) == 0;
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
    if (m_view) m_view->Release();
}

bool RenderViewWidget::drawsToWindow() { return UseX11(); }

XGL::CRenderView* RenderViewWidget::renderView() {
    if (m_view) return m_view;
    const int w = std::max(1, width()), h = std::max(1, height());
    if (drawsToWindow())
        m_view = XGL::CRenderView::CreateWindow((EGLNativeWindowType)winId(), w, h, 1);
    else
        m_view = XGL::CRenderView::CreatePbuffer(w, h, 1);
    if (m_view) m_view->AddRef();
    return m_view;
}

void RenderViewWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (m_view) m_view->SetSize(std::max(1, e->size().width()), std::max(1, e->size().height()), 1);
}

QPaintEngine* RenderViewWidget::paintEngine() const {
    // EGL owns the window's pixels.
    return drawsToWindow() ? nullptr : QWidget::paintEngine();
}

void RenderViewWidget::paintEvent(QPaintEvent*) {
    if (drawsToWindow()) return;
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}
