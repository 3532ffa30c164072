#pragma once
#include <QObject>
#include <QPointF>
#include <functional>
#include "shell/GestureRecognizer.h"

class DisplayView;
class MyScrollView;
class PtzSteering;
class QWidget;

// The digital zoom of the selected play window in the one-window split: a pinch grows the
// picture about its centre (up to 50 times), a drag then moves it without showing a gap at
// the window's edges; back below 1.2 it fits the window again. Unzoomed, drags over the
// picture steer the head (PtzSteering) when the list holds one channel.
class WindowZoom : public QObject {
    Q_OBJECT
public:
    // What the zoom needs from the screen.
    struct Host {
        std::function<int()> screenWidth, screenHeight, playAreaHeight;
        std::function<int()> selected;                  // the selected window
        std::function<DisplayView*(int)> view;          // a window's display view, or null
        std::function<MyScrollView*()> scroller;        // the paging scroll view
        std::function<bool()> fullScreen;
        std::function<bool()> oneWindowSplit;           // split 1 (zoom works there only)
        std::function<bool()> oneChannel;               // drags steer only then
        PtzSteering* ptz = nullptr;
    };
    explicit WindowZoom(Host host, QObject* parent = nullptr);

    // The digital zoom of a display view (1: none).
    static double zoomOf(const QWidget* v);
    // Sets a view's zoom about its centre.
    static void setZoom(DisplayView* v, double scale);

    void pinch(DisplayView* v, GestureRecognizer::State s, double scale);
    // A drag over a window: moves a zoomed picture, or steers.
    void pan(DisplayView* v, GestureRecognizer::State s, QPointF translation);

    bool isZoomed() const { return m_zoomed; }
    GestureRecognizer* zoomDragRecognizer() const { return m_drag; }

private:
    void moveImage(DisplayView* v, GestureRecognizer::State s, QPointF translation);
    void centreOnPage(DisplayView* v);
    void fitPortrait(DisplayView* v);
    void fitLandscape(DisplayView* v);
    void placePortrait(DisplayView* v);
    void placeLandscape(DisplayView* v);

    Host m_host;
    bool m_zoomed = false;
    bool m_firstTime = true;
    GestureRecognizer* m_drag = nullptr;
    double m_firstX = 0, m_firstY = 0;
    double m_pinchStartScale = 1;
    QPointF m_startPoint;
    QPointF m_dragCentre;
};
