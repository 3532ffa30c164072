#include "PlayWindowFisheye.h"
#include <QBoxLayout>
#include <QGridLayout>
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
    made->setMinimumSize(0, 0);
    made->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    grid()->addWidget(made, 0, 0);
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
    else return;
    ++m_shown;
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
    m_VRFunction = new QPushButton(m_view);
    m_VRFunction->setObjectName(QStringLiteral("VRFunction"));
    m_VRFunction->setFixedSize(30, 30);
    Images::setBackground(m_VRFunction, QStringLiteral("360VR-ins_default.png"));
    m_VRFunction->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_VRFunction, &QPushButton::clicked, this, [this] { ShowVRFunctionView(); });
    if (m_softV) m_softV->setVRShowMode(1);
    m_functionView = new VRFunctionView(QRect(0, H - h, m_view->width(), h), v, m_view);
    m_functionView->setFixedHeight(h);
    m_functionView->setMinimumWidth(0);
    m_functionView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Along the window's foot at any size: the strip across it, the key (while the strip is
    // closed) in the middle of the strip's first 45 pixels, the row as high as the strip.
    auto* foot = new QGridLayout();
    foot->setContentsMargins(0, 0, 0, 0);
    foot->setRowMinimumHeight(0, h);
    foot->addWidget(m_functionView, 0, 0);
    auto* key = new QHBoxLayout();
    key->setContentsMargins((45 - 30) / 2, 0, 0, 0);
    key->addWidget(m_VRFunction, 0, Qt::AlignVCenter);
    key->addStretch(1);
    foot->addLayout(key, 0, 0);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addLayout(foot);
    grid()->addLayout(column, 0, 0);
    m_VRFunction->show();
    m_VRFunction->raise();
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
    // The window's words and pictures keep above the strip.
    m_view->setFootInset(m_functionView->height());
}

void PlayWindowFisheye::closeFunctionViewAndShowFunctionVRButton() {
    m_view->setFootInset(0);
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

QGridLayout* PlayWindowFisheye::grid() {
    if (m_grid) return m_grid;
    // The views fill the play view, whatever size the page gives it; the play view's other
    // parts (its picture, words and frame) keep their own places. The layout asks the play view
    // for no size of its own: a window of a sixteen-way split is smaller than the strip.
    m_grid = new QGridLayout(m_view);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    m_grid->setSizeConstraint(QLayout::SetNoConstraint);
    return m_grid;
}

void PlayWindowFisheye::place() {
    // Only the order: the layout keeps the places.
    if (m_functionView) m_functionView->raise();
    if (m_VRFunction) m_VRFunction->raise();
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
