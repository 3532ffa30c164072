#pragma once
#include <QWidget>
#include "TeskSDK/TeskView.h"

// The surface the SDK draws video into: a widget that owns a render view (TeskView.h) and
// hands it to the media entry points (their view parameter). Under a window system it is a
// native child window with a window surface; on the offscreen platform (tests) an off-screen
// view of the widget's size. It paints nothing itself but black.
class RenderViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit RenderViewWidget(QWidget* parent = nullptr);
    ~RenderViewWidget() override;

    // The render view, made on first use; null when EGL is unusable here.
    TESK_VIEW renderView();
    // True when the surface is a window of the window system (overlays must then be native
    // windows too to stay above it).
    static bool drawsToWindow();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    QPaintEngine* paintEngine() const override;

private:
    TESK_VIEW m_view = nullptr;
};
