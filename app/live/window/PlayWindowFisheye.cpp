#include "PlayWindowFisheye.h"
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include "AnalysisRecord.h"
#include "DisplayView.h"
#include "HardVRViewController.h"
#include "VRGLViewController.h"
#include "shell/GestureRecognizer.h"
#include "shell/Images.h"
#include "shell/UiTimer.h"

PlayWindowFisheye::PlayWindowFisheye(DisplayView* view, std::function<bool()> hardware)
    : QObject(view), m_view(view), m_hardware(std::move(hardware)) {}

void PlayWindowFisheye::createFeye(int kind) {
    QWidget* made = nullptr;
    if (kind == 3 && !m_hardV) {
        m_hardV = new HardVRViewController(m_view);
        made = m_hardV;
    } else if ((kind == 4 || kind == 5) && !m_softV) {
        m_softV = new VRGLViewController(m_view);
        made = m_softV;
    }
    if (!made) return;
    // The window takes the touches itself and hands them on.
    made->setAttribute(Qt::WA_TransparentForMouseEvents);
    made->hide();
    made->setGeometry(m_view->rect());
    made->stackUnder(m_view->image_View());
    if (m_functionView) m_functionView->setObservedView(m_softV);
}

void PlayWindowFisheye::setLensCircle(int16_t x, int16_t y, int16_t radius, int16_t width, int16_t height) {
    m_centerOffsetX = x;
    m_centerOffsetY = y;
    m_imgradius = radius;
    m_imageWidth = width;
    m_imageHeight = height;
    // The dewarp engine centres on the lens circle too, when the stream gives one.
    if (m_hardV && radius > 0) m_hardV->setLensCentre(x, y);
}

void PlayWindowFisheye::passLensCircle() {
    if (m_softV) m_softV->setVRFecParams(m_centerOffsetX, m_centerOffsetY, m_imgradius, m_imageWidth, m_imageHeight);
}

void PlayWindowFisheye::pushPicture(int width, int height, const uint8_t* yuv) {
    if (m_hardV && !m_hardV->isHidden()) m_hardV->PushData(width, height, yuv);
    else if (m_softV && !m_softV->isHidden()) m_softV->PushData(width, height, yuv);
}

void PlayWindowFisheye::showAnalysis(int length, int site, const uint8_t* data) {
    if (!m_softV) return;
    int r[4];
    // The model hands over the whole information frame: its length is the data's size.
    if (!AnalysisRect(length, site, data, data ? size_t(std::max(length, 0)) : 0, r)) return;
    m_softV->setAnalyzeWithXL(r[0], r[1], r[2], r[3], 8192, 8192);
}

void PlayWindowFisheye::createVRFunctionView(int v) {
    if (m_VRFunction) return;
    const int h = v == 0 ? 72 : 40;
    const int H = m_view->height();
    m_vrHolder = new QWidget(m_view);
    m_vrHolder->setObjectName(QStringLiteral("VRFunctionHolder"));
    m_vrHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_vrHolder->setGeometry(0, H - h, 45, h);
    m_VRFunction = new QPushButton(m_view);
    m_VRFunction->setObjectName(QStringLiteral("VRFunction"));
    m_VRFunction->resize(30, 30);
    Images::setBackground(m_VRFunction, QStringLiteral("360VR-ins_default.png"));
    m_VRFunction->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_VRFunction->move(m_vrHolder->geometry().center() - QPoint(15, 15));
    connect(m_VRFunction, &QPushButton::clicked, this, [this] { ShowVRFunctionView(); });
    m_VRFunction->show();
    if (m_softV) m_softV->setVRShowMode(1);
    m_functionView = new VRFunctionView(QRect(0, H - h, m_view->width(), h), v, m_view);
    connect(m_functionView, &VRFunctionView::closed, this, [this] { closeFunctionViewAndShowFunctionVRButton(); });
    m_functionView->ceiling()->setChecked(true);
    m_functionView->Ball()->setChecked(true);
    m_functionView->setDelegate(this);
    m_functionView->setObservedView(m_softV);
}

void PlayWindowFisheye::ShowVRFunctionView() {
    if (!m_functionView) return;
    m_VRFunction->hide();
    m_functionView->show();
    m_functionView->raise();
}

void PlayWindowFisheye::closeFunctionViewAndShowFunctionVRButton() {
    if (m_VRFunction) m_VRFunction->show();
}

void PlayWindowFisheye::changeVRFunctionMode(int shape, int mount) {
    if (!m_softV) return;
    m_softV->setVRShowMode(mount);
    m_softV->setVRShapeType(shape);
}

void PlayWindowFisheye::DoubleTapGesture() {
    if (m_softV) m_softV->DoubleTap();
}

void PlayWindowFisheye::touchesPinch(double scale, double velocity) {
    if (m_hardware && m_hardware()) {
        if (m_hardV) m_hardV->HardtouchesPinch(velocity);
    } else if (m_softV) {
        m_softV->SoftTouchesPinch(scale);
    }
}

void PlayWindowFisheye::installGestures() {
    if (m_gestures) return;
    // One recogniser for the fisheye window's pinch and double tap.
    m_gestures = new GestureRecognizer(m_view);
    m_gestures->setObjectName(QStringLiteral("fisheyePinch"));
    m_gestures->onPinch = [this](GestureRecognizer::State st, double scale, QPointF) {
        const int64_t now = TimerHost()->nowMs();
        if (st == GestureRecognizer::Began) {
            m_lastPinchScale = 1;
            m_lastPinchMs = now;
        }
        const double dt = std::max<int64_t>(1, now - m_lastPinchMs) / 1000.0;
        const double velocity = (scale - m_lastPinchScale) / dt;
        m_lastPinchScale = scale;
        m_lastPinchMs = now;
        touchesPinch(scale, velocity);
    };
    m_gestures->onDoubleTap = [this](QPointF) { DoubleTapGesture(); };
}

void PlayWindowFisheye::place() {
    const QRect r = m_view->rect();
    if (m_hardV) m_hardV->setGeometry(r);
    if (m_softV) m_softV->setGeometry(r);
    if (m_functionView) {
        const int h = m_functionView->height();
        m_functionView->setGeometry(0, r.height() - h, r.width(), h);
        m_functionView->raise();
        if (m_vrHolder) m_vrHolder->setGeometry(0, r.height() - h, 45, h);
        if (m_VRFunction) {
            m_VRFunction->move(m_vrHolder->geometry().center() - QPoint(15, 15));
            m_VRFunction->raise();
        }
    }
}

void PlayWindowFisheye::forwardTouch(QEvent* e) {
    if (!hasViews()) return;
    const bool vr = m_softV && !m_softV->isHidden();
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        const QPointF p = static_cast<QMouseEvent*>(e)->position();
        if (m_hardV) m_hardV->HardTouchbegan(p);
        if (vr) m_softV->touchesBegan(p);
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (!(me->buttons() & Qt::LeftButton)) break;
        if (m_hardV) m_hardV->HardTouchMove(me->position());
        if (vr) m_softV->touchesMoved(me->position(), 1);
        break;
    }
    case QEvent::MouseButtonRelease: {
        const QPointF p = static_cast<QMouseEvent*>(e)->position();
        if (m_hardV) m_hardV->HardTouchEnd(p);
        if (vr) m_softV->touchesEnded(p);
        break;
    }
    default: break;
    }
}
