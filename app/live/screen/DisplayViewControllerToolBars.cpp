// The live view's tool bars' actions (the bars themselves are LiveToolBars) and the landscape
// full screen that the device's turning (or the full-screen button) drives.
#include <QLabel>
#include <cmath>
#include <QPushButton>
#include "DisplayViewController.h"
#include "LiveTalk.h"
#include "LiveToolBars.h"
#include "PtzSteering.h"
#include "WindowZoom.h"
#include "SmallViews.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/NavigationStack.h"
#include "shell/Orientation.h"
#include "shell/PageControl.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenRegistry.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"


// ---- tool bars ----

QWidget* DisplayViewController::navigationBar() const { return m_bars->navigationBar(); }

void DisplayViewController::layoutChrome() {
    m_bars->layout(screenWidth(), screenHeight(), (int)std::lround(64 + playAreaHeight() + 2 * _average));
}

void DisplayViewController::connectToolBars() {
    LiveToolBars* b = m_bars;
    connect(b, &LiveToolBars::backClicked, this, &DisplayViewController::backAction);
    connect(b, &LiveToolBars::fullScreenClicked, this, &DisplayViewController::rightAction);
    connect(b, &LiveToolBars::fullScreenBackClicked, this, &DisplayViewController::btnFullClicked);
    connect(b, &LiveToolBars::stopClicked, this, &DisplayViewController::btnStopClicked);
    connect(b, &LiveToolBars::soundClicked, this, [this](QPushButton* sender) {
        sender->setChecked(_openSound);  // the action sets it
        btnVoiceClicked(sender);
    });
    connect(b, &LiveToolBars::menuClicked, this, &DisplayViewController::btnMenuClicked);
    connect(b, &LiveToolBars::captureClicked, this, &DisplayViewController::btnCaptureClicked);
    connect(b, &LiveToolBars::recordClicked, this, &DisplayViewController::btnRecordClicked);
    connect(b, &LiveToolBars::splitClicked, this, [this](int n, QWidget* sender) {
        switch (n) {
        case 1: btnOneClicked(sender); break;
        case 4: btnFourClicked(sender); break;
        case 9: btnNineClicked(sender); break;
        default: btnSixteenClicked(sender); break;
        }
    });
    connect(b, &LiveToolBars::talkClicked, m_talk, &LiveTalk::btnTalkClicked);
    connect(b, &LiveToolBars::streamClicked, this, &DisplayViewController::btnDPIClicked);
    connect(b, &LiveToolBars::refreshClicked, this, &DisplayViewController::btnPTZClicked);
    connect(b, &LiveToolBars::playbackClicked, this, &DisplayViewController::btnRefreshClicked);
    connect(b, &LiveToolBars::pauseClicked, this, &DisplayViewController::btnPauseClicked);
    connect(b, &LiveToolBars::flipClicked, this, &DisplayViewController::btnReversalClicked);
}

// ---- navigation actions ----

void DisplayViewController::rightAction(QWidget*) {
    shouMainViewPlayRight();
    ZQProgressHUD::RightRotation();
}

void DisplayViewController::btnFullClicked() { backToRealPlayView(); }

bool DisplayViewController::ifChinese() {
    return LanguageTools::checkSystemCurrentLanguageIsSimplifiedChinese() ||
           LanguageTools::checkSystemCurrentLanguageIsTraditionalChinese();
}

DisplayViewController::MenuHook& DisplayViewController::menuHook() {
    static MenuHook hook;
    return hook;
}

void DisplayViewController::btnMenuClicked(QWidget*) {
    m_talk->stopTalk();  // a running talk ends first
    if (openConfigMenu()) return;
    // Without the menu screen: the device's configuration pop-up; its players pause too.
    if (menuHook() && !curDevSN.isEmpty()) {
        _myChange = 1;
        initDevPlayInfo();
        if (menuHook()(this, curDevSN, curChnNum)) return;
        _myChange = 0;
    }
    ProgressHUD::instance().showError(GUI::GUI_TS("Function_Not_Available"), 1500);
}

void DisplayViewController::btnPTZClicked(QWidget*) {
    const int i = _nSelectIndex;
    if (i >= (int)_displayArray.size()) return;
    TESK_MediaRefresh(entryHandle(i), 0);
    _displayArray[i]->playView()->activityView()->startAnimating();
}

void DisplayViewController::btnRefreshClicked(QWidget*) {
    m_talk->stopTalk();
    if (!ScreenRegistry::has(ScreenId::PlayBackViewController)) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Function_Not_Available"), 1500);
        return;
    }
    // The selected window's channel: paging moves the selection without naming it, so it is
    // taken from the window's place in the play list now.
    SetSelect(_nSelectIndex);
    if (curDevSN.isEmpty()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Invalid_Operation"), 1500);
        return;
    }
    initDevPlayInfo();
    // The playback screen reads its one source from the playback list when it is made.
    playInfo->setPlayMode(1);
    playInfo->setPlayArray(PlayItemList{std::make_shared<PlayItem>(curDevSN, curChnNum)});
    QWidget* pb = ScreenRegistry::make(ScreenId::PlayBackViewController);
    if (!pb) return;
    if (NavigationStack* nav = navigationStack()) {
        pb->resize(nav->size());
        presentViewController(pb, true);
    } else {
        pb->setAttribute(Qt::WA_DeleteOnClose);
        pb->resize(size());
        pb->show();
    }
}

// ---- full screen ----

void DisplayViewController::orientationChanged(int o) {
    switch (o) {
    case IOrientationProvider::LandscapeRight:
        if (TransformStatus != 0) backToRealPlayView();
        ZQProgressHUD::RightRotation();
        shouMainViewPlayRight();
        break;
    case IOrientationProvider::LandscapeLeft:
        if (TransformStatus != 0) backToRealPlayView();
        ZQProgressHUD::LeftRotation();
        showMainViewPlayLeft();
        break;
    case IOrientationProvider::Portrait:
        backToRealPlayView();
        ZQProgressHUD::ResetRotation();
        _ifFullScreen = false;
        break;
    default:  // face up, face down, upside down
        break;
    }
}

void DisplayViewController::showMainViewPlayLeft() {
    if (_nSelectIndex < (int)_displayArray.size()) WindowZoom::setZoom(_displayArray[_nSelectIndex]->playView(), 1);
    getViewAndRotateWithScreenNum((int)[&] {
        switch (_CS_MODEL) {
        case 1: return 4;
        case 2: return 9;
        case 3: return 16;
        default: return 1;
        }
    }(), 1);
    TransformStatus = 1;
    _ifFullScreen = true;
}

void DisplayViewController::shouMainViewPlayRight() {
    if (_nSelectIndex < (int)_displayArray.size()) WindowZoom::setZoom(_displayArray[_nSelectIndex]->playView(), 1);
    const int n = _CS_MODEL == 1 ? 4 : _CS_MODEL == 2 ? 9 : _CS_MODEL == 3 ? 16 : 1;
    getViewAndRotateWithScreenNum(n, 0);
    TransformStatus = 2;
    _ifFullScreen = true;
}

void DisplayViewController::setBackgroundRotation(int degrees) {
    if (_backgroundView) _backgroundView->setProperty("rotation", degrees);
}

void DisplayViewController::getViewAndRotateWithScreenNum(int n, int side) {
    if (n <= 0) return;
    const int W = screenWidth(), H = screenHeight();
    // On the desktop the window itself turns: it takes the landscape shape while the full
    // screen is on, and the background view fills it.
    if (!_ifFullScreen) {
        _ifFullScreen = true;  // from here on resizes leave the portrait layout alone
        QWidget* win = window();
        m_windowBeforeFull = win->size();
        if (win == this) resize(H, W);
        else win->resize(m_windowBeforeFull.width() - W + H, m_windowBeforeFull.height() - H + W);
    }
    if (!_backgroundView) {
        _backgroundView = new QWidget(this);
        _backgroundView->setObjectName(QStringLiteral("backgroundView"));
        _backgroundView->setAutoFillBackground(true);
        QPalette pal = _backgroundView->palette();
        pal.setColor(QPalette::Window, QColor(128, 128, 128));
        _backgroundView->setPalette(pal);
    }
    _backgroundView->setGeometry(0, 0, H, W);
    _backgroundView->show();
    _backgroundView->raise();
    const int p = _nSelectIndex / n;
    const int m = (int)std::lround(std::sqrt((double)n));
    for (int i = p * n; i < (p + 1) * n && i < m_nTotalChn && i < (int)_displayArray.size(); i++) {
        const int k = i - p * n, row = k / m, col = k % m;
        BaseplayViewController* w = _displayArray[i];
        DisplayView* v = w->playView();
        const QRect frame(col * H / m, row * W / m, H / m, W / m);
        v->setParent(_backgroundView);
        v->setGeometry(frame);
        v->setProperty("zoom", 1.0);
        w->resize(frame.size());
        const int side0 = qMin(frame.width(), frame.height()) * 3 / 10;
        v->image_View()->setGeometry((frame.width() - side0) / 2, (frame.height() - side0) / 2, side0, side0);
        v->displayViewImageViewTapDelegate = this;
        v->show();
        w->setViewTransForm(4);
    }
    setBackgroundRotation(side == 1 ? 90 : side == 0 ? -90 : 0);
    m_bars->enterLandscape(_backgroundView, W, H, side == 0 || side == 1, n == 1,
                           _nSelectIndex < (int)_displayDataArray.size() &&
                               _displayDataArray[_nSelectIndex].value("stream").toString() == "Main");
}

void DisplayViewController::backToRealPlayView() {
    if (_CS_MODEL >= 0 && _CS_MODEL <= 3) {
        const int n = _CS_MODEL == 1 ? 4 : _CS_MODEL == 2 ? 9 : _CS_MODEL == 3 ? 16 : 1;
        getViewEndRotateWithScreenNum(n, 1);
    }
    _ifFullScreen = false;
    ZQProgressHUD::ResetRotation();
}

void DisplayViewController::getViewEndRotateWithScreenNum(int n, int side) {
    if (n <= 0) return;
    if (_backgroundView) _backgroundView->hide();
    const int W = screenWidth(), P = playAreaHeight();
    const int p = _nSelectIndex / n;
    const int m = (int)std::lround(std::sqrt((double)n));
    for (int i = p * n; i < (p + 1) * n && i < m_nTotalChn && i < (int)_displayArray.size(); i++) {
        const int k = i - p * n, row = k / m, col = k % m;
        BaseplayViewController* w = _displayArray[i];
        DisplayView* v = w->playView();
        const QRect frame(col * W / m + p * W, row * P / m, W / m, P / m);
        v->setParent(m_content);
        v->setGeometry(frame);
        w->resize(frame.size());
        const int side0 = (int)(0.3 * W / m);
        v->image_View()->setGeometry((frame.width() - side0) / 2, (frame.height() - side0) / 2, side0, side0);
        v->displayViewImageViewTapDelegate = this;
        v->show();
        w->setViewTransForm(OrientationProvider()->orientation());
    }
    setBackgroundRotation(0);
    m_bars->leaveLandscape(side == 1, n == 1);
    // The window takes its portrait shape again.
    if (m_windowBeforeFull.isValid()) {
        const QSize back = m_windowBeforeFull;
        m_windowBeforeFull = QSize();
        _ifFullScreen = false;
        QWidget* win = window();
        win->resize(back);
    }
}
