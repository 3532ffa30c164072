#pragma once
#include <QWidget>

namespace XGL {
class CRenderView;
}

// The surface the SDK draws video into: a widget that owns an EGL render view and hands it
// to the media entry points (their view parameter). Under a window system it is a native
// child window with a window surface; on the offscreen platform (tests) a pbuffer of the
// widget's size. It paints nothing itself but black.
class RenderViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit RenderViewWidget(QWidget* parent = nullptr);
    ~RenderViewWidget() override;

    // The render view, made on first use; null when EGL is unusable here.
    XGL::CRenderView* renderView();
    // True when the surface is a window of the window system (overlays must then be native
    // windows too to stay above it).
    static bool drawsToWindow();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    QPaintEngine* paintEngine() const override;

private:
    XGL::CRenderView* m_view = nullptr;
};
