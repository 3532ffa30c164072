/*
 * Shows queued fisheye pictures through the dewarp engine and moves its pan, tilt and zoom. Pushed
 * pictures wait in a locked queue; a timer that lives while the view is shown takes one per
 * redraw, hands it to the engine, advances the motion and draws. Touch handlers send their own
 * steps to the engine at once and leave deltas and flags behind, which later redraws turn into
 * drift, spring-back or an animated zoom. The engine holds the real position, so it is read back
 * before each decision.
 */
#include "HardVRViewController.h"
#include <GLES2/gl2.h>
#include <QDebug>
#include <QMouseEvent>
#include <cmath>
#include <cstring>
#include "shell/GLViewWidget.h"
#include "shell/UiTimer.h"
#include "shell/AppLog.h"

namespace {

constexpr double kDegPerRad = 57.29578;
// The zoom-out ends when the tilt has come to rest at the lower limit; the engine's float
// arithmetic may leave it a hair away from it.
constexpr float kTiltRestTolerance = 0.01f;
// Below this the drift step is not worth a redraw: the picture comes to rest.
constexpr float kDriftRest = 0.1f;

} // namespace

HardVRViewController::HardVRViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HardVRViewController"));
    m_gl = new GLViewWidget(this);
    m_gl->setObjectName(QStringLiteral("hardGLView"));
    // Mouse events fall through to this widget, whose own handlers turn them into touches.
    m_gl->setAttribute(Qt::WA_TransparentForMouseEvents);
    viewDidLoad();
}

HardVRViewController::~HardVRViewController() {
    // The timer goes first, so no redraw can reach the engine while it is being released.
    m_redraw.reset();
    // The engine's programs and textures belong to this view's context.
    const bool current = m_gl->makeCurrent();
    if (m_engine) Fisheye().Release(&m_engine);
    if (current) m_gl->doneCurrent();
}

void HardVRViewController::viewDidLoad() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // The context must be current before the engine starts, because its programs and textures are
    // created in it.
    const bool current = m_gl->makeCurrent();
    if (!current) qCWarning(lcApp).noquote() << "Failed to create ES context";
    const int64_t rc = Fisheye().Initial(&m_engine, kInterfaceVersion);
    if (rc != 0) {
        qCWarning(lcApp).noquote() << QString::asprintf("Fisheye_Initial Failed. (%lx)", (unsigned long)rc);
        m_engine = nullptr;
    }
    setDewarpType(6);
    setMountType(1);
    // Mode 0 sets the position itself; relative() passes 1 for a step from the present one.
    Fisheye().SetPanTiltZoom(m_engine, 0, 0, 0, 1);
    loadYUVImageFromFile();
    m_zoomNumber = 2;
    if (current) m_gl->doneCurrent();
}

// The whole option record is handed over each time, and the flags name the fields that changed.
// m_option therefore also serves as the memory of what was last sent.
void HardVRViewController::setOption(uint32_t flags) {
    m_option.Flags = flags;
    Fisheye().SetOption(m_engine, &m_option);
}

void HardVRViewController::setMountType(int type) {
    m_option.MountType = type;
    setOption(FISHEYE_OPT_MOUNT);
}

void HardVRViewController::setDewarpType(int type) {
    m_option.DewarpType = type;
    setOption(FISHEYE_OPT_DEWARP);
}

void HardVRViewController::setLensCentre(int x, int y) {
    // An unchanged centre must not reset the geometry, or each repeated announcement would send it
    // again.
    if (m_hasLensCentre && m_lensCentre == QPoint(x, y)) return;
    m_hasLensCentre = true;
    m_lensCentre = QPoint(x, y);
    // The next picture sends its geometry again, with this centre.
    m_option.InVPicture.Width = 0;
}

void HardVRViewController::PushData(int width, int height, const uint8_t* yuv) { m_queue.push(width, height, yuv); }

std::unique_ptr<SYUVData> HardVRViewController::PopData() { return m_queue.pop(); }

void HardVRViewController::loadYUVImageFromFile() {
    std::unique_ptr<SYUVData> f = PopData();
    if (!f) return;
    const int64_t area = int64_t(f->width) * int64_t(f->height);
    // I420 takes one and a half bytes per pixel: 1920 x 1080 needs 3110400. A negative area turns
    // into a huge size here and fails the length test below.
    const size_t needed = size_t(area * 3 / 2);
    // A picture without pixels gives the engine nothing to show.
    if (needed == 0 || f->data.size() < needed) return;
    // The buffer only grows, so smaller pictures reuse it and its address stays the same. The old
    // block is freed before the new one is allocated, so the two are not held together.
    if (!m_buffer || m_bufferLen < needed) {
        m_buffer.reset();
        m_buffer.reset(new uint8_t[needed]);
        m_bufferLen = needed;
    }
    std::memcpy(m_buffer.get(), f->data.data(), needed);
    const int w = f->width, h = f->height;
    f.reset();
    handleFisheyeInput(w, h, m_buffer.get());
}

void HardVRViewController::handleFisheyeInput(int width, int height, uint8_t* buffer) {
    _FisheyeVPicture& in = m_option.InVPicture;
    // Geometry is sent only when it changes. A width zeroed by setLensCentre matches no picture
    // that gets here, since empty ones were turned away. Without an announced centre, 1280 x 960
    // gives centre 640, 480 and radius 640.
    if (in.Width != uint32_t(width) || in.Height != uint32_t(height) || in.Format != 0) {
        in.Width = uint32_t(width);
        in.Height = uint32_t(height);
        in.Stride = uint32_t(width);
        in.Format = 0;
        // The lens circle's own centre when the stream gave one, else the picture's middle.
        m_option.FOVCenter.X = m_hasLensCentre ? m_lensCentre.x() : width / 2;
        m_option.FOVCenter.Y = m_hasLensCentre ? m_lensCentre.y() : height / 2;
        m_option.FOVRadius = uint32_t(width / 2);
        setOption(FISHEYE_OPT_IN_PICTURE | FISHEYE_OPT_FOV_CENTER | FISHEYE_OPT_FOV_RADIUS);
    }
    // The engine is given the address, not the bytes: later pictures copied into the same buffer
    // need no further call.
    if (in.Buffer != buffer) {
        in.Buffer = buffer;
        setOption(FISHEYE_OPT_IN_BUFFER);
    }
}

void HardVRViewController::handleDrawLocation() {
    const QSize px = m_gl->drawableSize();
    _FisheyeVPicture& out = m_option.OutVPicture;
    // The output size is sent again only after the drawable changed, in device pixels rather than
    // view points.
    if (out.Width == uint32_t(px.width()) && out.Height == uint32_t(px.height())) return;
    out.Width = uint32_t(px.width());
    out.Height = uint32_t(px.height());
    out.Stride = uint32_t(px.width());
    out.Format = 1;
    m_option.OutRoi = {0, 0, px.width(), px.height()};
    setOption(FISHEYE_OPT_OUT_PICTURE | FISHEYE_OPT_OUT_ROI);
}

void HardVRViewController::relative(float pan, float tilt, float zoom) {
    Fisheye().SetPanTiltZoom(m_engine, 1, pan, tilt, zoom);
}

float HardVRViewController::readZoom() {
    // The zeros stand if the engine writes nothing, so callers that divide by the zoom must expect
    // 0.
    float pan = 0, tilt = 0, zoom = 0;
    Fisheye().GetPanTiltZoom(m_engine, &pan, &tilt, &zoom);
    return zoom;
}

void HardVRViewController::readPanTiltZoom(float& pan, float& tilt, float& zoom) {
    pan = tilt = zoom = 0;
    Fisheye().GetPanTiltZoom(m_engine, &pan, &tilt, &zoom);
}

void HardVRViewController::drawInRect() {
    if (m_gl->geometry() != rect()) m_gl->setGeometry(rect());
    const bool current = m_gl->beginDraw();
    if (current) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Picture and output size reach the engine before the motion steps, and the steps before Draw,
    // so one redraw shows all of them.
    loadYUVImageFromFile();
    handleDrawLocation();
    if (m_isZoomK) FishEyeZoomK();
    if (m_isZoomJ) FishEyeZoomJ();
    // The idle motion waits until the finger is up and runs only if the last touch lasted under
    // two seconds: 1999 ms counts as 1 and moves on, 2000 ms counts as 2 and holds the picture
    // still.
    if (!m_touched && m_numbers <= 1) {
        float pan, tilt, zoom;
        readPanTiltZoom(pan, tilt, zoom);
        m_pPan = pan;
        m_pTilt = tilt;
        // Below the close-up zoom a drag leads into the close-up; at or above it the view either
        // springs back from the upper tilt limit or drifts.
        if (zoom < float(m_zoomNumber)) {
            if (m_isTouchMove) fishEyeZoomK();
        } else {
            float lower = 0, upper = 0;
            Fisheye().GetTiltRange(m_engine, &lower, &upper);
            if (m_pTilt > upper) fishEyeSpringback();
            else fishEyeinertialsystem();
        }
    }
    Fisheye().Draw(m_engine);
    if (current) m_gl->endDraw();
}

// The zoom-in after a drag, one step per redraw: 1 of tilt in two halves and 0.02 of zoom, so
// going from zoom 1 to 2 takes about 50 redraws. FishEyeZoomK, the pinch's zoom-in, differs in
// name only by its capital.
void HardVRViewController::fishEyeZoomK() {
    if (readZoom() < float(m_zoomNumber)) {
        relative(0, 0.5f, 0);
        relative(0, 0.5f, 0.02f);
        float pan, tilt, zoom;
        readPanTiltZoom(pan, tilt, zoom);
        qDebug().noquote() << QString::asprintf("Fisheye_GetPanTiltZoom---------------->%f", tilt);
    } else {
        m_touched = true;
        m_isTouchMove = false;
    }
}

void HardVRViewController::FishEyeZoomK() {
    float pan, tilt, zoom;
    // The pinch's zoom-in always aims at 2, whatever m_zoomNumber says. A pinch made above that
    // ends here on the next redraw, without a step.
    if (readZoom() < 2) {
        relative(0, 0.5f, 0.0015f);
        readPanTiltZoom(pan, tilt, zoom);
        qDebug().noquote() << QString::asprintf("this is-----------------pTlit%f", tilt);
        // While the tilt is above -60 a second step joins the first, making 0.8 of tilt and 0.0215
        // of zoom per redraw.
        if (tilt > -60) relative(0, 0.3f, 0.02f);
    } else {
        m_isTouchMove = false;
        m_isZoomK = false;
        m_touched = false;
    }
    readPanTiltZoom(pan, tilt, zoom);
}

void HardVRViewController::FishEyeZoomJ() {
    const float z = readZoom();
    qDebug().noquote() << QString::asprintf("================================%f", z);
    // Each redraw asks for 1.2 less tilt and 0.05 less zoom, so zoom 1.5 needs about ten redraws
    // to reach 1.
    if (z < 2) {
        relative(0, -0.6f, 0);
        relative(0, -0.6f, -0.05f);
    }
    float pan, tilt, zoom;
    readPanTiltZoom(pan, tilt, zoom);
    // Both tilt and zoom must have arrived. Clearing m_isTouchMove matters as much as ending the
    // animation: left set, it would make the idle motion zoom straight back in.
    if (std::fabs(tilt + 90) <= kTiltRestTolerance && zoom <= 1.01f) {
        m_isZoomJ = false;
        m_isTouchMove = false;
    }
}

void HardVRViewController::fishEyeSpringback() {
    // Pulls the tilt back by 3 per redraw while the rest of the drag's pan fades by a third each
    // time: 9, 6, 4. Once the tilt is within the limit, the drift takes over what pan is left.
    relative(-m_fDeltaPan, -3, 0);
    m_fDeltaPan = m_fDeltaPan * 2 / 3;
}

void HardVRViewController::fishEyeinertialsystem() {
    // Halving alone would take very long to reach zero. A pan of 8 is sent as 8, 4, 2 and so on
    // down to 0.125, and the next value, 0.0625, counts as rest.
    if (std::fabs(m_fDeltaPan) < kDriftRest) m_fDeltaPan = 0;
    if (std::fabs(m_fDeltaTilt) < kDriftRest) m_fDeltaTilt = 0;
    if (m_fDeltaPan == 0 && m_fDeltaTilt == 0) return;
    relative(-m_fDeltaPan, 0, 0);
    m_fDeltaPan /= 2;
    m_fDeltaTilt /= 2;
}

void HardVRViewController::HardTouchbegan(QPointF p) {
    m_begDate = TimerHost()->wallMs();
    m_touchBegPoint = p;
    m_touched = true;
}

void HardVRViewController::HardTouchMove(QPointF p) {
    // A move without a touch before it has no starting point to measure from.
    if (!m_touched) return;
    m_touchEndPoint = p;
    m_isTouchMove = true;
    m_fDeltaPan = m_fDeltaTilt = 0;
    const double dx = p.x() - m_touchBegPoint.x(), dy = p.y() - m_touchBegPoint.y();
    const _FisheyeRect& roi = m_option.OutRoi;
    const _FisheyeVPicture& out = m_option.OutVPicture;
    // The output region in view points (the whole view before the first redraw).
    const double Wr = out.Width ? double(roi.Right - roi.Left) * width() / out.Width : double(width());
    const double Hr = out.Height ? double(roi.Bottom - roi.Top) * height() / out.Height : double(height());
    switch (m_option.DewarpType) {
    case 0: {
        float z = readZoom();
        if (z <= 0) z = 1; // a failed read must not divide by zero
        // With a mount other than 0 the drag becomes the angle it spans at this zoom: 18 points in
        // a view 360 wide give atan(0.1), about 5.7 degrees, at zoom 1 and about 2.9 at zoom 2.
        if (m_option.MountType != 0) {
            m_fDeltaPan = float(std::atan(dx / (Wr / 2 * z)) * kDegPerRad);
        } else {
            // Here the pan is the difference between the angles of the two points, each placed
            // from -1 at the left edge to 1 at the right and scaled by the aspect ratio, so the
            // same drag turns less near the edges.
            const double k = Hr != 0 ? Wr / Hr : 1;
            m_fDeltaPan = float((std::atan(k * (2 * p.x() / Wr - 1) / z) -
                                std::atan(k * (2 * m_touchBegPoint.x() / Wr - 1) / z)) * kDegPerRad);
        }
        m_fDeltaTilt = float(std::atan(dy / (Hr / 2 * z)) * kDegPerRad);
        break;
    }
    // The full width stands for 360 degrees here and 180 in the next case: 36 points of 360 give
    // 36 and 18.
    case 1: m_fDeltaPan = float(dx / Wr * 360); break;
    case 2: m_fDeltaPan = float(dx / Wr * 180); break;
    case 6:
        // This type takes the drag in points as it is, so 10 points send a pan of -5.
        m_fDeltaPan = float(dx);
        m_fDeltaTilt = float(dy);
        break;
    default: break;
    }
    // Half of the delta is sent now; the whole delta stays in the members as the starting speed of
    // the drift.
    relative(-m_fDeltaPan / 2, m_fDeltaTilt / 2, 0);
    // The next move is measured from here, so each delta covers one move and not the whole drag.
    m_touchBegPoint = p;
}

void HardVRViewController::HardTouchEnd(QPointF) {
    m_endDate = TimerHost()->wallMs();
    // Whole seconds of the touch, minutes included: a long hold must not read as a short one.
    m_numbers = (m_endDate - m_begDate) / 1000;
    m_touched = false;
}

void HardVRViewController::HardtouchesPinch(double v) {
    const float z = readZoom();
    const double t = z + v / 20;
    // The limit depends on where the pinch starts. From zoom 3 a velocity of 8 leads to 3.4 and
    // passes, while 12 would give 3.6 and is dropped; from zoom 1 only results below 1.1 pass, and
    // the animation does the rest.
    const bool go = z > float(m_zoomNumber) ? t < 3.5 : t < 1.1;
    if (!go) return;
    relative(0, 0, float(v / 20));
    // The direction comes from what the engine reports, so a step it did not take starts no
    // animation.
    const float z2 = readZoom();
    if (z2 > z) m_isZoomK = true;
    if (z2 < z) m_isZoomJ = true;
}

void HardVRViewController::HardoutputRotationData(double rx, double ry) {
    const float z = readZoom();
    // Small movements are ignored when both axes are below 10. If only the horizontal one is small
    // it is dropped, but a small vertical one still counts.
    if (std::fabs(rx) < 10 && std::fabs(ry) < 10) return;
    if (std::fabs(rx) < 10) rx = 0;
    double a = -rx, b = ry;
    // Outside the close-up the movement is cut to a third: rx 30 at zoom 1 becomes -10, which in a
    // view 200 points wide with a mount other than 0 makes a pan step of about 5.7 degrees.
    if (z < 2) {
        a /= 3;
        b /= 3;
    }
    const _FisheyeRect& roi = m_option.OutRoi;
    const _FisheyeVPicture& out = m_option.OutVPicture;
    const double Wr = out.Width ? double(roi.Right - roi.Left) * width() / out.Width : double(width());
    const double Hr = out.Height ? double(roi.Bottom - roi.Top) * height() / out.Height : double(height());
    double pan = 0, tilt = 0;
    switch (m_option.DewarpType) {
    case 0:
    case 6: {
        const double zz = z > 0 ? z : 1;
        if (m_option.MountType != 0) {
            pan = std::atan(a / (Wr / 2 * zz)) * kDegPerRad;
        } else {
            const double k = Hr != 0 ? Wr / Hr : 1;
            pan = (std::atan(k * (2 * m_touchEndPoint.x() / Wr - 1) / zz) -
                   std::atan(k * (2 * m_touchBegPoint.x() / Wr - 1) / zz)) * kDegPerRad;
        }
        tilt = std::atan(b / (Hr / 2 * zz)) * kDegPerRad;
        break;
    }
    case 1: pan = a / Wr * 360; break;
    case 2: pan = a / Wr * 180; break;
    default: break;
    }
    relative(float(-pan), float(tilt), 0);
}

// Without deltas the next redraw has nothing to drift with; a running zoom animation goes on.
void HardVRViewController::MoveStop() { m_fDeltaPan = m_fDeltaTilt = 0; }

void HardVRViewController::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_gl->setGeometry(rect());
}

void HardVRViewController::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A repeated show event keeps the running timer instead of starting its period anew.
    if (!m_redraw) m_redraw = std::make_unique<UiTimer>(kRedrawMs, true, [this] { drawInRect(); });
}

void HardVRViewController::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // Hidden, the view draws nothing; pushed pictures wait in the queue, which keeps only the
    // newest few.
    m_redraw.reset();
}

void HardVRViewController::mousePressEvent(QMouseEvent* e) { HardTouchbegan(e->position()); }
void HardVRViewController::mouseMoveEvent(QMouseEvent* e) { HardTouchMove(e->position()); }
void HardVRViewController::mouseReleaseEvent(QMouseEvent* e) { HardTouchEnd(e->position()); }
