#pragma once
#include <QByteArray>
#include <QRect>
#include <QWidget>
#include <deque>

// The software fisheye view of remote playback: it keeps the decoded I420 pictures the player
// sends (at most 4, the oldest dropped), the lens circle and the display model (0 360-degree,
// 1 180-degree), and shows the newest picture.
class RemoteVRView : public QWidget {
    Q_OBJECT
public:
    static constexpr size_t kQueue = 4;
    explicit RemoteVRView(QWidget* parent = nullptr);

    void setVRShowMode(int mode) { m_showMode = mode; m_shape = 0; }
    int showMode() const { return m_showMode; }
    void setVRType(int type) { m_type = type; }
    int vrType() const { return m_type; }
    void setVRFecParams(int xCenter, int yCenter, int radius, int width, int height);
    QRect fecCircle() const { return m_circle; }
    QSize fecPicture() const { return m_picture; }
    // Copies width x height x 3 / 2 bytes; false (nothing kept) for a size that is not a
    // whole I420 picture.
    bool PushData(int width, int height, const unsigned char* yuv);
    size_t queued() const { return m_frames.size(); }
    void reloadInitView(const QRect& frame);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Frame {
        int w, h;
        QByteArray data;
    };
    std::deque<Frame> m_frames;
    int m_showMode = -1;
    int m_shape = 0;
    int m_type = 0;
    QRect m_circle;
    QSize m_picture;
};
