#pragma once
#include <QPointF>
#include <QWidget>
#include <memory>
#include "FisheyeApi.h"
#include "SYUVData.h"

class GLViewWidget;
class UiTimer;

// The VR view: fisheye pictures drawn by the VR display library on a 3D model (360-degree,
// 180-degree, wide or plain) in a chosen shape and mount, turned by touches with fling
// inertia, zoomed by pinches; a double tap steps the shape and tells the mode picker through
// "AcceptDelegate" (sent with this view as the message's object).
class VRGLViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRedrawMs = 16;
    static constexpr int kAutoAdjustMs = 120;

    explicit VRGLViewController(QWidget* parent = nullptr);
    ~VRGLViewController() override;

    void setVRType(int type);
    int VRType() const { return m_vrType; }
    void setVRShapeType(int shape);
    void setVRVRCameraMount(int mount);
    void setVRFecParams(int xCenter, int yCenter, int radius, int width, int height);
    void setAnalyzeWithXL(int xl, int yl, int xr, int yr, int width, int height);
    void reloadInitView(const QRect& r);
    void setVRShowMode(int mode);
    int VRShowMode() const { return m_showMode; }
    void setChangeModel(bool change);
    int shapeNum() const { return m_shapeNum; }

    void PushData(int width, int height, const uint8_t* yuv);
    std::unique_ptr<SYUVData> PopData();
    size_t queued() const { return m_queue.size(); }
    size_t inputBufferLength() const { return m_bufferLen; }

    // Touches in this view's points; fingers is the number of fingers down.
    void touchesBegan(QPointF p);
    void touchesMoved(QPointF p, int fingers = 1);
    void touchesEnded(QPointF p);
    void SoftTouchesPinch(double scale);
    void DoubleTap();
    void delayAutoAdjust();
    static int64_t getTimeMS();

    // One redraw: clear, feed a picture, draw.
    void drawInRect();

    GLViewWidget* glView() const { return m_gl; }
    VRHANDLE handle() const { return m_handle; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void viewDidLoad();
    void viewWillAppear();
    void loadYUVImageFromFile();

    GLViewWidget* m_gl;
    std::unique_ptr<UiTimer> m_redraw;
    VRHANDLE m_handle = nullptr;
    int m_vrType = 0;
    int m_shapeNum = 0;
    int m_showMode = -1;
    double m_touchDownX = 0, m_touchDownY = 0;
    int64_t m_timeTouchDown = 0;
    YuvQueue m_queue;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_bufferLen = 0;
};
