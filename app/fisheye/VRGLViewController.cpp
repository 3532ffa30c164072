/*
 * Shows fisheye pictures through the Panomira library in a child GL widget and hands touches and
 * pinches on to it. PushData queues pictures; while the view is shown a repeating timer runs
 * drawInRect, which takes one from the queue, copies it into m_buffer and lets the library draw.
 * The library handle is made in the constructor and sized by Init when the view is shown or
 * resized. Double taps walk m_shapeNum through a table of shapes chosen by m_vrType and post the
 * new position.
 */
#include "VRGLViewController.h"
#include <GLES2/gl2.h>
#include <QDebug>
#include <QMouseEvent>
#include <QVariantMap>
#include <cstring>
#include "shell/GLViewWidget.h"
#include "shell/NotificationCenter.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"
#include "shell/AppLog.h"

namespace {

// Positions of the double-tap cycle and the shapes they show.
constexpr int k360Shapes[] = {0, 5, 2, 1, 3, 7, 6};
// DoubleTap wraps at 5 for this table, so the length and that modulus must change together.
constexpr int k180Shapes[] = {0, 5, 3, 7, 10};

// A GL scope that is a no-op when GL is unusable: the library calls go on regardless.
struct Current {
    // Remembers whether the context was obtained, so that the destructor releases only what this
    // scope took.
    explicit Current(GLViewWidget* gl) : gl(gl), ok(gl->makeCurrent()) {}
    ~Current() {
        if (ok) gl->doneCurrent();
    }
    GLViewWidget* gl;
    bool ok;
};

} // namespace

VRGLViewController::VRGLViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VRGLViewController"));
    m_gl = new GLViewWidget(this);
    m_gl->setObjectName(QStringLiteral("vrGLView"));
    // Presses must reach this widget's own mouse handlers, not the GL child that covers it.
    m_gl->setAttribute(Qt::WA_TransparentForMouseEvents);
    setVRShowMode(-1);
    viewDidLoad();
}

// The timer goes first, so no redraw can run on a destroyed handle. The handle is destroyed with
// the context current, while m_gl, a child deleted later by QWidget, still exists.
VRGLViewController::~VRGLViewController() {
    m_redraw.reset();
    Current c(m_gl);
    if (m_handle) Panomira().Destroy(m_handle);
    m_handle = nullptr;
}

void VRGLViewController::viewDidLoad() {
    // Orange until the first picture is drawn.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 165, 0));
    setPalette(pal);
    Current c(m_gl);
    if (!c.ok) qCWarning(lcApp).noquote() << "Failed to create ES context";
    Panomira().Create(&m_handle);
    Panomira().Prepare(m_handle);
    qDebug().noquote() << QString::asprintf("\n\n-------> mVRType = %d\n\n", m_vrType);
    Panomira().SetType(m_handle, m_vrType);
}

void VRGLViewController::viewWillAppear() {
    qDebug().noquote() << QString::asprintf("\n---------> vrview width : %f\n", double(width()));
    qDebug().noquote() << QString::asprintf("\n---------> vrview height : %f\n", double(height()));
    Current c(m_gl);
    Panomira().Init(m_handle, unsigned(std::max(0, width())), unsigned(std::max(0, height())));
    qDebug().noquote() << QString::asprintf("%f,%f", double(width()), double(height()));
    // The ratio is cut to a whole number, at least 1: a 1.5 display gives 1.
    Panomira().SetScreenScale(std::max(1, int(devicePixelRatioF())));
}

// Also selects the table DoubleTap uses. The cycle position stays as it was; setChangeModel(true)
// restarts it.
void VRGLViewController::setVRType(int type) {
    m_vrType = type;
    qDebug().noquote() << QString::asprintf("\n\n-------> setVRType = %d\n\n", type);
    if (!m_handle) return;
    Current c(m_gl);
    Panomira().SetType(m_handle, type);
    // A type change always starts with mount 0.
    Panomira().SetMount(m_handle, 0);
}

// Leaves m_shapeNum alone, so the next double tap goes on from the old cycle position, not from
// this shape.
void VRGLViewController::setVRShapeType(int shape) {
    qDebug().noquote() << QString::asprintf("\n\n-------> setVRType = %d\n\n", m_vrType);
    if (!m_handle) return;
    Current c(m_gl);
    Panomira().SetShape(m_handle, shape);
}

void VRGLViewController::setVRVRCameraMount(int mount) {
    Current c(m_gl);
    Panomira().SetMount(m_handle, mount);
}

void VRGLViewController::setVRFecParams(int xCenter, int yCenter, int radius, int width, int height) {
    if (!m_handle) return;
    Current c(m_gl);
    Panomira().SetFecParams(m_handle, xCenter, yCenter, radius, width, height);
}

void VRGLViewController::setAnalyzeWithXL(int xl, int yl, int xr, int yr, int width, int height) {
    Current c(m_gl);
    Panomira().DisplayRect(m_handle, xl, yl, xr, yr, unsigned(width), unsigned(height));
}

void VRGLViewController::reloadInitView(const QRect& r) {
    Current c(m_gl);
    Panomira().Init(m_handle, unsigned(std::max(0, r.width())), unsigned(std::max(0, r.height())));
}

// Sets the length of the type 0 double-tap cycle: 1 gives seven shapes, 2 gives two, and another
// value such as the initial -1 leaves it to the stored "VRShowMode". The cycle starts over.
void VRGLViewController::setVRShowMode(int mode) {
    m_showMode = mode;
    m_shapeNum = 0;
}

void VRGLViewController::setChangeModel(bool change) {
    if (change) m_shapeNum = 0;
    else qDebug().noquote() << "the type no change";
}

void VRGLViewController::PushData(int width, int height, const uint8_t* yuv) { m_queue.push(width, height, yuv); }

std::unique_ptr<SYUVData> VRGLViewController::PopData() { return m_queue.pop(); }

void VRGLViewController::loadYUVImageFromFile() {
    std::unique_ptr<SYUVData> f = PopData();
    if (!f) return;
    // One and a half bytes a pixel: 1280 x 720 needs 1382400. The product is taken in 64 bits, and
    // a picture with fewer bytes is dropped, or the copy below would read past its end.
    const size_t needed = size_t(int64_t(f->width) * int64_t(f->height) * 3 / 2);
    if (needed == 0 || f->data.size() < needed) return;
    // The buffer only grows, so m_bufferLen can exceed what a later, smaller picture needs.
    if (!m_buffer || m_bufferLen < needed) {
        m_buffer.reset();
        m_buffer.reset(new uint8_t[needed]);
        m_bufferLen = needed;
    }
    std::memcpy(m_buffer.get(), f->data.data(), needed);
    const int w = f->width, h = f->height;
    f.reset();
    Panomira().PushYUVFrame(m_handle, m_buffer.get(), int(m_bufferLen), w, h);
}

void VRGLViewController::drawInRect() {
    if (m_gl->geometry() != rect()) {
        // A hidden view hears of its new size only here.
        m_gl->setGeometry(rect());
        // This takes and releases the context itself, so it has to come before beginDraw; later,
        // it would release the context in the middle of the drawing.
        reloadInitView(rect());
    }
    const bool current = m_gl->beginDraw();
    if (current) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The picture is fed before Drawself so that it shows in this same pass. With an empty queue
    // Drawself still runs.
    loadYUVImageFromFile();
    Panomira().Drawself(m_handle);
    if (current) m_gl->endDraw();
}

int64_t VRGLViewController::getTimeMS() { return TimerHost()->wallMs(); }

void VRGLViewController::touchesBegan(QPointF p) {
    qDebug().noquote() << "---> touchesBegan";
    {
        Current c(m_gl);
        Panomira().TouchBegan(m_handle, float(p.x()), float(p.y()));
    }
    m_touchDownX = p.x();
    m_touchDownY = p.y();
    m_timeTouchDown = getTimeMS();
}

void VRGLViewController::touchesMoved(QPointF p, int fingers) {
    // Two fingers belong to the pinch.
    if (fingers != 1) return;
    Current c(m_gl);
    Panomira().TouchMoved(m_handle, float(p.x()), float(p.y()));
}

void VRGLViewController::touchesEnded(QPointF p) {
    Current c(m_gl);
    Panomira().TouchEnded(m_handle, float(p.x()), float(p.y()));
    const int64_t dt = getTimeMS() - m_timeTouchDown;
    // A fling is a press shorter than 200 ms. The lower bound keeps out a zero, which is a divisor
    // below, and a clock that went backwards.
    if (dt >= 1 && dt <= 199) {
        const double dx = p.x() - m_touchDownX, dy = p.y() - m_touchDownY;
        qDebug().noquote() << QString::asprintf("---> timeOffset = %llu, dx = %f, dy = %f", (unsigned long long)dt, dx, dy);
        if (!(dx > -10 && dx < 10 && dy > -10 && dy < 10)) {
            // Points per second: 30 points in 100 ms make 300, and the library is given twice
            // that, 600.
            const double vx = dx * 1000 / double(dt), vy = dy * 1000 / double(dt);
            qDebug().noquote() << QString::asprintf("---> velocityX = %f, velocityY = %f", vx, vy);
            Panomira().TouchFling(m_handle, float(2 * vx), float(2 * vy));
        }
    }
    RunAfter(kAutoAdjustMs, this, [this] { delayAutoAdjust(); });
}

void VRGLViewController::SoftTouchesPinch(double scale) {
    Current c(m_gl);
    Panomira().Pinch(m_handle, float(scale));
}

void VRGLViewController::delayAutoAdjust() {
    Current c(m_gl);
    Panomira().AutoAdjust(m_handle);
}

// Types other than 0 and 1 keep their shape, but the message is still posted.
void VRGLViewController::DoubleTap() {
    if (m_vrType == 1) {
        m_shapeNum = (m_shapeNum + 1) % 5;
        setVRShapeType(k180Shapes[m_shapeNum]);
    } else if (m_vrType == 0) {
        int length;
        if (m_showMode == 1) length = 7;
        else if (m_showMode == 2) length = 2;
        else length = SettingsStore::standard().integer(QStringLiteral("VRShowMode")) == 1 ? 7 : 2;
        // Comparing with >= also brings back a position beyond a cycle that has become shorter:
        // from 5 with length 2 it goes to 0.
        if (++m_shapeNum >= length) m_shapeNum = 0;
        setVRShapeType(k360Shapes[m_shapeNum]);
    }
    NSMessage msg;
    msg.obj = this;
    // The position in the cycle is sent, not the shape: type 1 at position 4 sends "4" while shape
    // 10 shows.
    msg.nsObj = QVariantMap{{QStringLiteral("parameter1"), QString::number(m_shapeNum)}};
    NotificationCenter::defaultCenter().post(QString::fromLatin1(Notify::AcceptDelegate), &msg);
}

void VRGLViewController::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_gl->setGeometry(rect());
    reloadInitView(rect());
}

void VRGLViewController::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    viewWillAppear();
    // The timer lives only between show and hide; the test keeps a repeated show event from
    // replacing it.
    if (!m_redraw) m_redraw = std::make_unique<UiTimer>(kRedrawMs, true, [this] { drawInRect(); });
}

void VRGLViewController::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    m_redraw.reset();
}

void VRGLViewController::mousePressEvent(QMouseEvent* e) { touchesBegan(e->position()); }
void VRGLViewController::mouseMoveEvent(QMouseEvent* e) { touchesMoved(e->position(), 1); }
void VRGLViewController::mouseReleaseEvent(QMouseEvent* e) { touchesEnded(e->position()); }
// Qt sends this in place of the second press, so touchesBegan does not run for it.
void VRGLViewController::mouseDoubleClickEvent(QMouseEvent* e) {
    DoubleTap();
    e->accept();
}
