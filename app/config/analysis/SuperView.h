#pragma once
#include <QPointF>
#include <QWidget>
#include <functional>
#include "analysis/DrawControl.h"
#include "shell/GestureRecognizer.h"

class DrawContext;

// Told when a freely drawn figure is completed. The view does not own its delegate.
class SuperViewSelectPointDelegate {
public:
    virtual ~SuperViewSelectPointDelegate() {}
    virtual void SuperViewSelectPointArray(const DrawControl::Points& points) = 0;
};

// The transparent view over the live picture that draws an analysis rule figure (points,
// outline, area fill, a tripwire's crossing arrow) and turns taps and drags into figure edits.
class SuperView : public QWidget {
    Q_OBJECT
public:
    // frame in points; its width is the drawing square's, in which the figure's points are held.
    explicit SuperView(const QRectF& frame, QWidget* parent = nullptr);
    // Shows the square side points wide (the figure's points keep their square; drawing and
    // touches are scaled between the two).
    void setShownSide(double side);
    double zoom() const { return m_zoom; }

    DrawControl& control() { return m_control; }
    void setControl(const DrawControl& c) { m_control = c; }
    SuperViewSelectPointDelegate* delegate() const { return m_delegate; }
    void setDelegate(SuperViewSelectPointDelegate* d) { m_delegate = d; }
    bool drawDnd() const { return m_drawDnd; }

    void setDrawType(int kind);
    // The crossing direction (101 or 102) a line from a to c shows: that of its normal, the
    // line turned a quarter turn clockwise, as the arrow is drawn.
    static int normalDirection(QPointF a, QPointF c);
    void setSelectSceneType(int sceneType);
    void toTheBeforeStep();

    // Gesture handlers, locations in points of the view.
    void singleTap(QPointF location);
    void swipeTap(GestureRecognizer::State state, QPointF location);
    int dragMode() const { return m_mode; }

    // The draw pass; the paint event runs it on a QPainter, tests on a recorder.
    void draw(DrawContext& ctx);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void drawArrow(DrawContext& ctx);
    static void arrowDirection(DrawContext& ctx, QPointF begin, QPointF end);

    DrawControl m_control;
    SuperViewSelectPointDelegate* m_delegate = nullptr;
    bool m_drawDnd = true;
    int m_mode = 0; // 0 nothing, 1 moving the grabbed point, 2 moving the figure
    QPointF m_last;
    GestureRecognizer* m_gestures = nullptr;
    double m_zoom = 1;
};
