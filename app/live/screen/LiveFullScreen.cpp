// The live view's landscape full screen.
#include "LiveFullScreen.h"
#include <algorithm>
#include <QWidget>
#include <cmath>
#include "BaseplayViewController.h"
#include "DisplayView.h"
#include "LiveToolBars.h"
#include "SmallViews.h"
#include "WindowZoom.h"
#include "shell/Covering.h"
#include "shell/Orientation.h"

LiveFullScreen::LiveFullScreen(Host host, QObject* parent) : QObject(parent), m_host(std::move(host)) {}

void LiveFullScreen::turnRight() {
    enter(0);
    ZQProgressHUD::RightRotation();
}

void LiveFullScreen::orientationChanged(int o) {
    switch (o) {
    case IOrientationProvider::LandscapeRight:
        if (m_transform != 0) back();
        ZQProgressHUD::RightRotation();
        enter(0);
        break;
    case IOrientationProvider::LandscapeLeft:
        if (m_transform != 0) back();
        ZQProgressHUD::LeftRotation();
        enter(1);
        break;
    case IOrientationProvider::Portrait:
        back();
        ZQProgressHUD::ResetRotation();
        m_on = false;
        break;
    default:  // face up, face down, upside down
        break;
    }
}

void LiveFullScreen::enter(int side) {
    const auto& windows = m_host.windows();
    const int sel = m_host.selected();
    if (sel < (int)windows.size()) WindowZoom::setZoom(windows[sel]->playView(), 1);
    rotateIn(m_host.split(), side);
    m_transform = side == 1 ? 1 : 2;
    m_on = true;
}

void LiveFullScreen::setRotation(int degrees) {
    if (m_background) m_background->setProperty("rotation", degrees);
}

void LiveFullScreen::fitBackground() {
    if (!m_on || !m_background) return;
    m_background->setGeometry(m_host.screen->rect());
    placeWindows(m_host.split());
    // The bar, the stream key and the back key follow the window's new edges.
    m_host.bars->fitLandscape(m_background->height(), m_background->width());
}

// The page's windows in their grid over the whole background.
void LiveFullScreen::placeWindows(int n) {
    if (n <= 0) return;
    const int bw = m_background->width(), bh = m_background->height();
    const auto& windows = m_host.windows();
    const int p = m_host.selected() / n;
    const int m = (int)std::lround(std::sqrt((double)n));
    // Every window of the page, as the split shows it: the empty ones with their "+" (a page
    // of four with one channel showed the bare background where windows 2-4 belong).
    const int last = std::min((p + 1) * n, n == 1 ? m_host.channels() : (int)windows.size());
    for (int i = p * n; i < last && i < (int)windows.size(); i++) {
        const int k = i - p * n, row = k / m, col = k % m;
        BaseplayViewController* w = windows[i];
        DisplayView* v = w->playView();
        const QRect frame(col * bw / m, row * bh / m, bw / m, bh / m);
        v->setParent(m_background);
        v->setGeometry(frame);
        v->setProperty("zoom", 1.0);
        w->resize(frame.size());
        const int side0 = qMin(frame.width(), frame.height()) * 3 / 10;
        v->placeImage(side0);
        v->displayViewImageViewTapDelegate = m_host.taps;
        v->show();
        w->setViewTransForm(4);
    }
}

void LiveFullScreen::rotateIn(int n, int side) {
    if (n <= 0) return;
    QWidget* screen = m_host.screen;
    // A window on the desktop does not turn: the full screen fills it in the shape it has
    // (the turn stays a property of the background for whoever draws it).
    m_on = true;  // from here on resizes leave the portrait layout alone
    if (!m_background) {
        m_background = new QWidget(screen);
        m_background->setObjectName(QStringLiteral("backgroundView"));
        m_background->setAutoFillBackground(true);
        QPalette pal = m_background->palette();
        pal.setColor(QPalette::Window, QColor(128, 128, 128));
        m_background->setPalette(pal);
    }
    m_background->setGeometry(screen->rect());
    m_background->show();
    m_background->raise();
    // The portrait bars and panels under it are out of reach while it stands.
    Covering::hideUnder(m_background);
    placeWindows(n);
    setRotation(side == 1 ? 90 : side == 0 ? -90 : 0);
    // The bars as over a landscape screen whose width and height are the background's.
    m_host.bars->enterLandscape(m_background, m_background->height(), m_background->width(), side == 0 || side == 1, n == 1,
                                m_host.selectedOnMain());
}

void LiveFullScreen::back() {
    const bool was = m_on;
    rotateOut(m_host.split(), 1);
    m_on = false;
    ZQProgressHUD::ResetRotation();
    if (was && m_host.left) m_host.left();
}

void LiveFullScreen::rotateOut(int n, int side) {
    if (n <= 0) return;
    if (m_background) {
        Covering::showUnder(m_background);
        m_background->hide();
    }
    const int W = m_host.portrait().width(), P = m_host.playArea();
    const auto& windows = m_host.windows();
    const int p = m_host.selected() / n;
    const int m = (int)std::lround(std::sqrt((double)n));
    const int last = std::min((p + 1) * n, n == 1 ? m_host.channels() : (int)windows.size());
    for (int i = p * n; i < last && i < (int)windows.size(); i++) {
        const int k = i - p * n, row = k / m, col = k % m;
        BaseplayViewController* w = windows[i];
        DisplayView* v = w->playView();
        const QRect frame(col * W / m + p * W, row * P / m, W / m, P / m);
        v->setParent(m_host.content());
        v->setGeometry(frame);
        w->resize(frame.size());
        const int side0 = (int)(0.3 * W / m);
        v->placeImage(side0);
        v->displayViewImageViewTapDelegate = m_host.taps;
        v->show();
        w->setViewTransForm(OrientationProvider()->orientation());
    }
    setRotation(0);
    m_host.bars->leaveLandscape(side == 1, n == 1);
}
