#pragma once
#include <QPointF>
#include <QWidget>
#include <memory>
#include "FisheyeApi.h"
#include "SYUVData.h"

class GLViewWidget;
class UiTimer;

// The fisheye dewarp view: decoded fisheye pictures dewarped by the dewarp engine, looked
// around in by drags and pinches, with its own small motion model run once per redraw
// (animated zoom into and out of the close-up, spring-back past the upper tilt limit, drift
// after a drag). The play window pushes pictures from any thread and forwards touches.
class HardVRViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr uint32_t kInterfaceVersion = 0x37313133u;
    static constexpr int kRedrawMs = 33;

    explicit HardVRViewController(QWidget* parent = nullptr);
    ~HardVRViewController() override;

    void setMountType(int type);
    void setDewarpType(int type);
    // The lens circle's centre the stream announced, in picture pixels; used for the next
    // picture geometry sent to the engine.
    void setLensCentre(int x, int y);

    void PushData(int width, int height, const uint8_t* yuv);
    std::unique_ptr<SYUVData> PopData();

    // Touches in this view's points.
    void HardTouchbegan(QPointF p);
    void HardTouchMove(QPointF p);
    void HardTouchEnd(QPointF p);
    // The pinch's velocity, in scale per second.
    void HardtouchesPinch(double velocity);
    void HardoutputRotationData(double rx, double ry);
    void MoveStop();

    // One redraw: feed a picture, run the motion model, draw.
    void drawInRect();

    GLViewWidget* glView() const { return m_gl; }
    FisheyeHandle* engine() const { return m_engine; }
    const _FisheyeOption& option() const { return m_option; }
    bool touched() const { return m_touched; }
    bool isTouchMove() const { return m_isTouchMove; }
    bool isZoomK() const { return m_isZoomK; }
    bool isZoomJ() const { return m_isZoomJ; }
    int64_t numbers() const { return m_numbers; }
    float fDeltaPan() const { return m_fDeltaPan; }
    float fDeltaTilt() const { return m_fDeltaTilt; }
    int ZoomNumber() const { return m_zoomNumber; }
    void setZoomNumber(int z) { m_zoomNumber = z; }
    size_t queued() const { return m_queue.size(); }
    // Size of the one reused input buffer.
    size_t inputBufferLength() const { return m_bufferLen; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void viewDidLoad();
    void loadYUVImageFromFile();
    void handleFisheyeInput(int width, int height, uint8_t* buffer);
    void handleDrawLocation();
    void setOption(uint32_t flags);
    void relative(float pan, float tilt, float zoom);
    float readZoom();
    void readPanTiltZoom(float& pan, float& tilt, float& zoom);
    void fishEyeZoomK();
    void FishEyeZoomK();
    void FishEyeZoomJ();
    void fishEyeSpringback();
    void fishEyeinertialsystem();

    GLViewWidget* m_gl;
    std::unique_ptr<UiTimer> m_redraw;
    FisheyeHandle* m_engine = nullptr;
    _FisheyeOption m_option{};
    YuvQueue m_queue;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_bufferLen = 0;
    bool m_hasLensCentre = false;
    QPoint m_lensCentre;
    QPointF m_touchBegPoint, m_touchEndPoint;
    bool m_touched = false;
    bool m_isTouchMove = false;
    int64_t m_begDate = 0, m_endDate = 0;
    int64_t m_numbers = 0;
    float m_fDeltaPan = 0, m_fDeltaTilt = 0;
    float m_pPan = 0, m_pTilt = 0;
    bool m_isZoomK = false, m_isZoomJ = false;
    int m_zoomNumber = 2;
};
