/*
 * Keeps copies of the latest decoded pictures and paints the newest one in grey, or black before
 * any has come. PushData stores and asks for a repaint; paintEvent only reads.
 */
#include "RemoteVRView.h"
#include <QImage>
#include <QPainter>
#include "shell/PictureFit.h"

RemoteVRView::RemoteVRView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SoftVR"));
    // Qt no longer clears the widget before painting, so paintEvent has to fill it when the queue
    // is empty.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RemoteVRView::setVRFecParams(int xCenter, int yCenter, int radius, int width, int height) {
    // The square around the lens circle: centre 640, 480 with radius 400 starts at 240, 80 and is
    // 800 wide.
    m_circle = QRect(xCenter - radius, yCenter - radius, 2 * radius, 2 * radius);
    m_picture = QSize(width, height);
}

bool RemoteVRView::PushData(int width, int height, const unsigned char* yuv) {
    if (!yuv || width <= 0 || height <= 0 || (width & 1) || (height & 1) || width > 8192 || height > 8192) return false;
    const int size = width * height * 3 / 2;
    m_frames.push_back({width, height, QByteArray((const char*)yuv, size)});
    while (m_frames.size() > kQueue) m_frames.pop_front();
    update();
    return true;
}

void RemoteVRView::reloadInitView(const QRect& frame) { setGeometry(frame); }

void RemoteVRView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_frames.empty()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    const Frame& f = m_frames.back();
    // The luma plane is enough to see the picture here.
    QImage img((const uchar*)f.data.constData(), f.w, f.h, f.w, QImage::Format_Grayscale8);
    PictureFit::paint(p, rect(), img);
}
