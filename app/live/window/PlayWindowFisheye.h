#pragma once
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include "VRFunctionView.h"
#include "shell/GestureRecognizer.h"

class DisplayView;
class GestureRecognizer;
class HardVRViewController;
class QEvent;
class QGridLayout;
class QPushButton;
class QWidget;
class VRGLViewController;

// The fisheye views of one play window: the hardware dewarp view (kind 3) and the VR view
// (kinds 4 and 5) over the display view, the VR shape picker, the lens circle the stream
// reports, the pinch and double tap of the window, and the touches handed to the views. The
// play window decides which kind shows; this class makes, places and feeds the views.
class PlayWindowFisheye : public QObject, public VRFunctionViewDelegate {
    Q_OBJECT
public:
    // hardware: whether the window shows the dewarp kind (3), which takes the pinch's velocity.
    PlayWindowFisheye(DisplayView* view, std::function<bool()> hardware);

    // Makes the view of a kind (3 dewarp, 4 or 5 VR) unless it is there.
    void createFeye(int kind);
    // The VR shape picker for a lens mount (0 ceiling: the taller picker).
    void createVRFunctionView(int mount);
    void ShowVRFunctionView();
    void closeFunctionViewAndShowFunctionVRButton();
    void changeVRFunctionMode(int shape, int mount) override;
    // The lens circle of the stream (the VR view takes it when it is made or asked to).
    void setLensCircle(int16_t x, int16_t y, int16_t radius, int16_t width, int16_t height);
    void passLensCircle();
    // One I420 picture to the view that shows.
    void pushPicture(int width, int height, const uint8_t* yuv);
    // Pictures handed to a shown view since the window's play began (counted from any thread).
    uint64_t picturesShown() const { return m_shown.load(); }
    void forgetPictures() { m_shown = 0; }
    // An analysis frame's rectangle drawn by the VR view.
    void showAnalysis(int length, int site, const uint8_t* data);
    void DoubleTapGesture();
    // The pinch of a fisheye window: its scale and its velocity in scale per second; the
    // dewarp view takes the velocity, the VR view the scale.
    void touchesPinch(double scale, double velocity);
    // The recogniser of the window's pinch and double tap (made once).
    void installGestures();
    void forgetGestures() { m_gestures = nullptr; }
    // The views cover the display view; the picker sits at its bottom.
    void place();
    // Mouse presses, moves and releases over the display view go to the views.
    void forwardTouch(QEvent* e);

    bool hasViews() const { return m_hardV || m_softV; }
    HardVRViewController* hardV() const { return m_hardV; }
    VRGLViewController* softV() const { return m_softV; }
    VRFunctionView* functionView() const { return m_functionView; }
    QPushButton* VRFunction() const { return m_VRFunction; }
    GestureRecognizer* fisheyeGestures() const { return m_gestures; }

private:
    // The play view's layout for the fisheye views.
    QGridLayout* grid();
    DisplayView* m_view;
    std::function<bool()> m_hardware;
    HardVRViewController* m_hardV = nullptr;
    VRGLViewController* m_softV = nullptr;
    VRFunctionView* m_functionView = nullptr;
    QPushButton* m_VRFunction = nullptr;
    QGridLayout* m_grid = nullptr;
    QPointer<GestureRecognizer> m_gestures;
    int16_t m_centerOffsetX = 0, m_centerOffsetY = 0, m_imgradius = 0, m_imageWidth = 0, m_imageHeight = 0;
    double m_lastPinchScale = 1;
    std::atomic<uint64_t> m_shown{0};
    int64_t m_lastPinchMs = 0;
};
