#pragma once
#include <QImage>
#include "shell/RenderViewWidget.h"

// A video surface with an OpenGL ES 2 context of its own, for views that draw with GL
// themselves (the fisheye and VR views) rather than through the media entry points.
// beginDraw makes the context current on the view's surface until endDraw, which presents
// the picture (the widget then paints it like any other); the previous binding comes back
// afterwards. GUI thread only.
class GLViewWidget : public RenderViewWidget {
    Q_OBJECT
public:
    explicit GLViewWidget(QWidget* parent = nullptr);
    ~GLViewWidget() override;

    // False when GL is unusable here (no display, no surface, no context).
    bool beginDraw();
    // Shows what was drawn (when drawing began) and ends the scope.
    void endDraw();
    // Makes the context current for calls that create or free GL objects, without showing
    // anything; pair with doneCurrent.
    bool makeCurrent();
    void doneCurrent();
    bool isCurrent() const;
    // Drawable size in pixels.
    QSize drawableSize() const;
    // The last picture shown (endDraw); null before the first or when GL is unusable.
    QImage grabPicture();

private:
    TESK_GLCONTEXT m_ctx = nullptr;
    bool m_glFailed = false;
    bool m_drawing = false;
};
