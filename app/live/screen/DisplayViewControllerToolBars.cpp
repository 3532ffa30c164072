// The live view's fixed controls: navigation bar, tool bar, the three menu pages, the floating
// tool bar, and the landscape full screen that the device's turning (or the full-screen
// button) drives.
#include <QLabel>
#include <cmath>
#include <QPushButton>
#include "DisplayViewController.h"
#include "LiveTalk.h"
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

namespace {

// A button showing a named picture; without the picture among the resources it shows the
// text of textKey instead, so the control stays usable. The selected and highlighted
// pictures are kept as properties for whoever draws or checks them.
QPushButton* PicButton(QWidget* parent, const char* objectName, const char* normal, const char* selected,
                       const char* highlighted, const char* textKey, bool checkable = false) {
    auto* b = new QPushButton(parent);
    if (objectName) b->setObjectName(QLatin1String(objectName));
    b->setFocusPolicy(Qt::NoFocus);
    b->setCheckable(checkable);
    Images::setBackground(b, QLatin1String(normal));
    if (selected) b->setProperty("selectedImageName", QLatin1String(selected));
    if (highlighted) b->setProperty("highlightedImageName", QLatin1String(highlighted));
    if (Images::named(QLatin1String(normal)).isNull() && textKey) {
        b->setText(GUI::GUI_TS(textKey));
        QFont f = b->font();
        f.setPixelSize(11);
        b->setFont(f);
    }
    return b;
}

// Places w with its centre at (x, y).
void CentreAt(QWidget* w, double x, double y, int width, int height) {
    w->setGeometry((int)std::lround(x - width / 2.0), (int)std::lround(y - height / 2.0), width, height);
}

constexpr int kMenuTag = 1010;

} // namespace

// ---- navigation bar and tool bar ----

void DisplayViewController::createNavigationBar() {
    const int W = screenWidth();
    m_navBar = new QWidget(this);
    m_navBar->setObjectName(QStringLiteral("navigationBar"));
    m_navBar->setGeometry(0, 20, W, 44);
    m_navBar->setAutoFillBackground(true);
    QPalette pal = m_navBar->palette();
    pal.setColor(QPalette::Window, QColor(40, 120, 200));
    m_navBar->setPalette(pal);
    auto* bg = new QLabel(m_navBar);
    bg->setObjectName(QStringLiteral("navBackground"));
    bg->setGeometry(0, 0, W, 44);
    Images::setOn(bg, QStringLiteral("top.png"));
    m_title = new QLabel(m_navBar);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setBold(true);
    f.setPixelSize(25);
    m_title->setFont(f);
    m_title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_title->setText(GUI::GUI_TS("Real_Time_Video"));
    CentreAt(m_title, W / 2.0, 22, 200, 44);
    m_backButton = PicButton(m_navBar, "backButton", "back.png", nullptr, nullptr, "Back");
    m_backButton->setGeometry(10, 2, 40, 40);
    connect(m_backButton, &QPushButton::clicked, this, [this] { backAction(m_backButton); });
    m_rightButton = PicButton(m_navBar, "btnFullScreen", "btn_fullscreen.png", nullptr, nullptr, "Full_Screen");
    m_rightButton->setGeometry(W - 50, 2, 40, 40);
    connect(m_rightButton, &QPushButton::clicked, this, [this] { rightAction(m_rightButton); });
}

void DisplayViewController::createToolView() {
    _toolView = new QWidget(this);
    _toolView->setObjectName(QStringLiteral("toolView"));
    _toolView->setAutoFillBackground(true);
    QPalette pal = _toolView->palette();
    pal.setColor(QPalette::Window, QColor(225, 225, 225));
    _toolView->setPalette(pal);
    _btn_Play = PicButton(_toolView, "btnPlay", "btn_stop.png", "btn_stop_select.png", nullptr, "Stop", true);
    connect(_btn_Play, &QPushButton::clicked, this, [this] {
        _btn_Play->setChecked(false);
        btnStopClicked();
    });
    _btn_Voice = PicButton(_toolView, "btnVoice", "btn_voice_normal.png", "btn_voice_selected.png", nullptr, "Sound", true);
    connect(_btn_Voice, &QPushButton::clicked, this, [this] {
        _btn_Voice->setChecked(_openSound);  // the action sets it
        btnVoiceClicked(_btn_Voice);
    });
    auto* menu = PicButton(_toolView, "btnMenu", "btn_menu_normal.png", nullptr, nullptr, "Menu");
    connect(menu, &QPushButton::clicked, this, [this, menu] { btnMenuClicked(menu); });
    auto* capture = PicButton(_toolView, "btnCapture", "btn_camera_normal.png", nullptr, nullptr, "Snapshot");
    connect(capture, &QPushButton::clicked, this, [this, capture] { btnCaptureClicked(capture); });
    _btn_Record = PicButton(_toolView, "btnRecord", "btn_record.png", nullptr, nullptr, "Record");
    connect(_btn_Record, &QPushButton::clicked, this, [this] { btnRecordClicked(_btn_Record); });
}

void DisplayViewController::layoutChrome() {
    const int W = screenWidth();
    const int H = screenHeight();
    const int P = playAreaHeight();
    if (m_navBar) {
        m_navBar->setGeometry(0, 20, W, 44);
        CentreAt(m_title, W / 2.0, 22, 200, 44);
        m_rightButton->setGeometry(W - 50, 2, 40, 40);
    }
    const int y = (int)std::lround(64 + P + 2 * _average);
    _toolView->setGeometry(0, y, W, 60);
    const QList<QPushButton*> tools = _toolView->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < tools.size() && i < 5; i++) CentreAt(tools[i], W * (i + 1) / 6.0, 30, 50, 50);
    if (_menuView) {
        const int top = y + 60;
        _menuView->setGeometry(0, top, W, qMax(0, H - top));
        CentreAt(_page, W / 2.0, H - 10, 80, 20);
        _page->raise();
    }
}

// ---- menu pages ----

void DisplayViewController::createMenuView() {
    _menuView = new CycleScrollView(0, this);
    _menuView->setObjectName(QStringLiteral("menuView"));
    _menuView->setProperty("tag", kMenuTag);
    _menuView->setAutoFillBackground(true);
    QPalette pal = _menuView->palette();
    pal.setColor(QPalette::Window, Qt::white);
    _menuView->setPalette(pal);
    const int W = screenWidth();
    const int top = (int)std::lround(64 + playAreaHeight() + 2 * _average) + 60;
    _menuView->setGeometry(0, top, W, qMax(0, screenHeight() - top));
    createTool();
    _page = new PageControl(this);
    _page->setObjectName(QStringLiteral("pageControl"));
    _page->setNumberOfPages(3);
    _page->setCurrentPage(0);
    _page->currentPageIndicatorTintColor = QColor(40, 120, 200);
    // 20 high about its centre 10 above the foot: 30 reached past the window.
    CentreAt(_page, W / 2.0, screenHeight() - 10, 80, 20);
}

void DisplayViewController::createTool() { createMoreChnTool(); }

void DisplayViewController::createMoreChnTool() {
    const int h = _menuView->height();
    viewMenu3 = makeSplitPage(h);
    viewMenu1 = makePTZPage(h);
    viewMenu2 = makeThirdPage(h);
    setDPIBtnImage(1);
    m_menuList = {viewMenu3, viewMenu1, viewMenu2};
    _menuView->setFetchContentViewAtIndex([this](int64_t i) -> QWidget* {
        return i >= 0 && i < (int64_t)m_menuList.size() ? m_menuList[(size_t)i] : nullptr;
    });
    _menuView->setPageIndexBlock([this](int64_t i) {
        if (_page) _page->setCurrentPage((int)i);
    });
    _menuView->setTotalPagesCount([] { return int64_t(3); });
}

void DisplayViewController::createOneChnTool() {
    const int h = _menuView->height();
    viewMenu1 = makePTZPage(h);
    viewMenu2 = makeThirdPage(h);
    setDPIBtnImage(1);
    if (SettingsStore::standard().integer(SettingKeys::kMainStream, 0) == 1) btnDPIClicked(nullptr);
    m_menuList = {viewMenu1, viewMenu2};
    _menuView->setFetchContentViewAtIndex([this](int64_t i) -> QWidget* {
        return i >= 0 && i < (int64_t)m_menuList.size() ? m_menuList[(size_t)i] : nullptr;
    });
    _menuView->setPageIndexBlock([this](int64_t i) {
        if (_page) _page->setCurrentPage((int)i);
    });
    _menuView->setTotalPagesCount([] { return int64_t(2); });
}

QWidget* DisplayViewController::makeSplitPage(int h) {
    const int W = screenWidth();
    auto* page = new QWidget(_menuView);
    page->setObjectName(QStringLiteral("viewMenu3"));
    page->resize(W, h);
    const char* names[4] = {"btnOne", "btnFour", "btnNine", "btnSixteen"};
    const char* normal[4] = {"btn_one_normal.png", "btn_four_normal.png", "btn_nine_normal.png", "btn_sixteen_normal.png"};
    const char* sel[4] = {"btn_one_select.png", "btn_four_select.png", "btn_nine_select.png", "btn_sixteen_select.png"};
    const char* keys[4] = {"Split_1", "Split_4", "Split_9", "Split_16"};
    for (int i = 0; i < 4; i++) {
        m_splitButtons[i] = PicButton(page, names[i], normal[i], sel[i], nullptr, keys[i], true);
        CentreAt(m_splitButtons[i], W * (i + 1) / 5.0, h / 2.0, 60, 60);
    }
    connect(m_splitButtons[0], &QPushButton::clicked, this, [this] { btnOneClicked(m_splitButtons[0]); });
    connect(m_splitButtons[1], &QPushButton::clicked, this, [this] { btnFourClicked(m_splitButtons[1]); });
    connect(m_splitButtons[2], &QPushButton::clicked, this, [this] { btnNineClicked(m_splitButtons[2]); });
    connect(m_splitButtons[3], &QPushButton::clicked, this, [this] { btnSixteenClicked(m_splitButtons[3]); });
    return page;
}

QWidget* DisplayViewController::makePTZPage(int h) {
    const int W = screenWidth();
    auto* page = new QWidget(_menuView);
    page->setObjectName(QStringLiteral("viewMenu1"));
    page->resize(W, h);
    _img = new QLabel(page);
    _img->setObjectName(QStringLiteral("ptzPad"));
    CentreAt(_img, W / 2.0 - 90, h / 2.0, 120, 120);
    Images::setOn(_img, QStringLiteral("btn_control_normal.png"));
    _img->setStyleSheet(QStringLiteral("QLabel#ptzPad { background: rgb(235,235,235); border-radius: 60px; }"));
    struct Key {
        const char* name;
        int x, y;
        const char* glyph;
        PtzSteering::Direction direction;
    };
    const Key keys[4] = {
        {"ptzUp", 40, 0, "\u25B2", PtzSteering::Up},
        {"ptzDown", 40, 80, "\u25BC", PtzSteering::Down},
        {"ptzLeft", 0, 40, "\u25C0", PtzSteering::Left},
        {"ptzRight", 80, 40, "\u25B6", PtzSteering::Right},
    };
    m_ptz->setPad(_img);
    for (const Key& k : keys) {
        auto* b = new QPushButton(_img);
        b->setObjectName(QLatin1String(k.name));
        b->setFocusPolicy(Qt::NoFocus);
        b->setFlat(true);
        b->setGeometry(k.x, k.y, 40, 40);
        // Without the pad's picture the arrows show where to press.
        if (Images::named(QStringLiteral("btn_control_normal.png")).isNull()) b->setText(QString::fromUtf8(k.glyph));
        const PtzSteering::Direction d = k.direction;
        b->setProperty("ptzKey", true);
        b->installEventFilter(this);
        b->setAttribute(Qt::WA_AcceptTouchEvents);
        connect(b, &QPushButton::pressed, m_ptz, [this, d] { m_ptz->pressKey(d); });
        // Released covers the lift inside and outside the key alike, so every press ends.
        connect(b, &QPushButton::released, m_ptz, &PtzSteering::releaseKey);
    }
    const char* labels[3] = {"Zoom", "Focus", "Iris"};
    for (int col = 0; col < 3; col++) {
        // Columns 48 apart with 46-wide labels: at 40 apart "Zoom" and "Focus" ran together.
        const double x = W / 2.0 + 30 + 48 * col;
        auto* plus = PicButton(page, nullptr, "btn_plus_normal.png", nullptr, "btn_plus_highlighted.png", nullptr);
        plus->setObjectName(QStringLiteral("ptzPlus%1").arg(col));
        plus->setProperty("tag", col);
        if (plus->text().isEmpty() && Images::named(QStringLiteral("btn_plus_normal.png")).isNull()) plus->setText(QStringLiteral("+"));
        CentreAt(plus, x, h / 2.0 - 30, 30, 30);
        plus->setProperty("ptzKey", true);
        plus->installEventFilter(this);
        plus->setAttribute(Qt::WA_AcceptTouchEvents);
        connect(plus, &QPushButton::pressed, m_ptz, [this, col] { m_ptz->pressLens(col, true); });
        connect(plus, &QPushButton::released, m_ptz, &PtzSteering::releaseLens);
        auto* minus = PicButton(page, nullptr, "btn_minus_normal.png", nullptr, "btn_minus_highlighted.png", nullptr);
        minus->setObjectName(QStringLiteral("ptzMinus%1").arg(col));
        minus->setProperty("tag", col);
        if (Images::named(QStringLiteral("btn_minus_normal.png")).isNull()) minus->setText(QStringLiteral("-"));
        CentreAt(minus, x, h / 2.0 + 30, 30, 30);
        minus->setProperty("ptzKey", true);
        minus->installEventFilter(this);
        minus->setAttribute(Qt::WA_AcceptTouchEvents);
        connect(minus, &QPushButton::pressed, m_ptz, [this, col] { m_ptz->pressLens(col, false); });
        connect(minus, &QPushButton::released, m_ptz, &PtzSteering::releaseLens);
        auto* l = new QLabel(GUI::GUI_TS(labels[col]), page);
        l->setObjectName(QStringLiteral("ptzLabel%1").arg(col));
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setPixelSize(12);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        CentreAt(l, x, h / 2.0, 46, 25);
    }
    return page;
}

QWidget* DisplayViewController::makeThirdPage(int h) {
    const int W = screenWidth();
    auto* page = new QWidget(_menuView);
    page->setObjectName(QStringLiteral("viewMenu2"));
    page->resize(W, h);
    _btnTalk = PicButton(page, "btnTalk", "btn_talk_normal.png", "btn_talk_normal.png", nullptr, "Talk", true);
    CentreAt(_btnTalk, W / 5.0, h / 2.0, 60, 60);
    connect(_btnTalk, &QPushButton::clicked, this, [this] {
        _btnTalk->setChecked(false);
        m_talk->btnTalkClicked();
    });
    _btnDPI = PicButton(page, "btnDPI", "btn_SD_E.png", nullptr, nullptr, nullptr, true);
    CentreAt(_btnDPI, 2 * W / 5.0, h / 2.0, 60, 60);
    connect(_btnDPI, &QPushButton::clicked, this, [this] { btnDPIClicked(_btnDPI); });
    auto* refresh = PicButton(page, "btnRefresh", "btn_refresh.png", nullptr, nullptr, "Refresh");
    CentreAt(refresh, 3 * W / 5.0, h / 2.0, 60, 60);
    connect(refresh, &QPushButton::clicked, this, [this, refresh] { btnPTZClicked(refresh); });
    auto* playback = PicButton(page, "btnPlayback", "record_temp_normal.png", nullptr, nullptr, "Playback");
    CentreAt(playback, 4 * W / 5.0, h / 2.0, 60, 60);
    connect(playback, &QPushButton::clicked, this, [this, playback] { btnRefreshClicked(playback); });
    return page;
}

void DisplayViewController::createFullScreenToolView() {
    _fsTool = new QWidget(this);
    _fsTool->setObjectName(QStringLiteral("fsTool"));
    _fsTool->resize(300, 40);
    _fsTool->setStyleSheet(QStringLiteral("QWidget#fsTool { background: rgba(128,128,128,180); border-radius: 5px; }"));
    _fsTool->setAttribute(Qt::WA_StyledBackground);
    _btnTPlay = PicButton(_fsTool, "btnTPlay", "btn_tool_pause_normal.png", "btn_tool_play_normal.png",
                          "btn_tool_pause_highlighted.png", "Pause", true);
    connect(_btnTPlay, &QPushButton::clicked, this, [this] {
        _btnTPlay->setChecked(!_btnTPlay->isChecked());  // the answer sets it
        _lastTime = 0;
        btnPauseClicked(_btnTPlay);
    });
    _btnTVoice = PicButton(_fsTool, "btnTVoice", "btn_tool_voice_normal.png", "btn_tool_voice_highlighted.png", nullptr,
                           "Sound", true);
    connect(_btnTVoice, &QPushButton::clicked, this, [this] {
        _btnTVoice->setChecked(_openSound);
        _lastTime = 0;
        btnVoiceClicked(_btnTVoice);
    });
    auto* capture = PicButton(_fsTool, "btnTCapture", "btn_tool_capture_normal.png", nullptr,
                              "btn_tool_capture_highlighted.png", "Snapshot");
    connect(capture, &QPushButton::clicked, this, [this, capture] {
        _lastTime = 0;
        btnCaptureClicked(capture);
    });
    _btnTRecord = PicButton(_fsTool, "btnTRecord", "btn_tool_record.png", nullptr, nullptr, "Record");
    connect(_btnTRecord, &QPushButton::clicked, this, [this] {
        _lastTime = 0;
        btnRecordClicked(_btnTRecord);
    });
    _btnReversal = PicButton(_fsTool, "btnReversal", "btn_tool_reversal", nullptr, "btn_tool_reversal_highlighted", "Flip");
    connect(_btnReversal, &QPushButton::clicked, this, [this] { btnReversalClicked(_btnReversal); });
    _btnflPTZ = PicButton(_fsTool, "btnflPTZ", "fl_ptz", nullptr, nullptr, "PTZ");
    connect(_btnflPTZ, &QPushButton::clicked, this, [this] { btnflPTZClicked(_btnflPTZ); });
    QPushButton* order[6] = {_btnTPlay, _btnTVoice, capture, _btnTRecord, _btnReversal, _btnflPTZ};
    for (int i = 0; i < 6; i++) {
        CentreAt(order[i], 25 + 50 * i, 20, 40, 40);
        QFont f = order[i]->font();
        f.setPixelSize(9);
        order[i]->setFont(f);
    }
    // The landscape layout places the bar; until then it waits hidden.
    _fsTool->hide();
    // The full screen's stream button; each landscape entry makes a new one.
    _hdButton = new QPushButton(this);
    _hdButton->setObjectName(QStringLiteral("hdButton"));
    _hdButton->setCheckable(true);
    _hdButton->hide();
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
    if (side == 0 || side == 1) {
        if (!_btnFull) {
            _btnFull = PicButton(_backgroundView, "btnFull", "btn_fullscreen.png", nullptr, nullptr, "Back");
            _btnFull->setGeometry(10, 10, 40, 40);
            _btnFull->setStyleSheet(QStringLiteral("color: white;"));
            connect(_btnFull, &QPushButton::clicked, this, [this] { btnFullClicked(); });
        }
        _btnFull->setParent(_backgroundView);
        _btnFull->show();
        _btnFull->raise();
    }
    if (n == 1) {
        _fsTool->setParent(_backgroundView);
        CentreAt(_fsTool, H / 2.0, W - 40, 300, 40);
        makeFloatingPTZPad();
        delete _hdButton;
        _hdButton = new QPushButton(_backgroundView);
        _hdButton->setObjectName(QStringLiteral("hdButton"));
        _hdButton->setCheckable(true);
        _hdButton->setFocusPolicy(Qt::NoFocus);
        _hdButton->setGeometry(H - 90, 40, 70, 30);
        const QString sel = GUI::GUI_TS2("btnToolHD_sel", "btnToolHD_sel.png");
        const QString nor = GUI::GUI_TS2("btnToolHD_nor", "btnToolHD_nor.png");
        Images::setBackground(_hdButton, nor);
        _hdButton->setProperty("selectedImageName", sel);
        if (Images::named(nor).isNull()) _hdButton->setText(QStringLiteral("HD"));
        _hdButton->setStyleSheet(QStringLiteral("QPushButton#hdButton { border: 1px solid white; color: white; }"
                                                "QPushButton#hdButton:checked { background: rgb(40,120,200); }"));
        connect(_hdButton, &QPushButton::clicked, this, [this] {
            _hdButton->setChecked(!_hdButton->isChecked());  // the switch sets it
            btnDPIClicked(_hdButton);
        });
        _hdButton->setChecked(_nSelectIndex < (int)_displayDataArray.size() &&
                              _displayDataArray[_nSelectIndex].value("stream").toString() == "Main");
        _hdButton->show();
        _hdButton->raise();
        showFsTool();
        // The bar hides itself after a few idle seconds.
        m_idleTick = std::make_unique<UiTimer>(1000, true, [this] { dealToolView(); });
    }
}

void DisplayViewController::makeFloatingPTZPad() {
    const int W = screenWidth();
    delete _flPTZTool;
    _flPTZTool = new QWidget(_backgroundView);
    _flPTZTool->setObjectName(QStringLiteral("flPTZTool"));
    const int side = 5 * W / 12;
    CentreAt(_flPTZTool, 5 * W / 24.0, W / 2.0, side, side);
    auto* pan = new GestureRecognizer(_flPTZTool);
    pan->onPan = [this](GestureRecognizer::State s, QPointF t, QPointF) { handlePan(s, t); };
    const int b = W / 10;
    struct Key {
        const char* name;
        const char* pic;
        const char* hi;
        double x, y;
        int direction;  // a PtzSteering::Direction, or -1 for the centre
        const char* glyph;
    };
    const Key keys[5] = {
        {"flUp", "fl_up", "fl_up_selected", side / 2.0, b / 2.0, PtzSteering::Up, "\u25B2"},
        {"flDown", "fl_down", "fl_down_selected", side / 2.0, side - b / 2.0, PtzSteering::Down, "\u25BC"},
        {"flLeft", "fl_left", "fl_left_selected", b / 2.0, side / 2.0, PtzSteering::Left, "\u25C0"},
        {"flRight", "fl_right", "fl_right_selected", side - b / 2.0, side / 2.0, PtzSteering::Right, "\u25B6"},
        {"flCenter", "fl_center", nullptr, side / 2.0, side / 2.0, -1, "\u25CF"},
    };
    for (const Key& k : keys) {
        auto* btn = PicButton(_flPTZTool, k.name, k.pic, nullptr, k.hi, nullptr);
        if (Images::named(QLatin1String(k.pic)).isNull()) btn->setText(QString::fromUtf8(k.glyph));
        CentreAt(btn, k.x, k.y, b, b);
        if (k.direction < 0) continue;
        const auto d = PtzSteering::Direction(k.direction);
        btn->setProperty("ptzKey", true);
        btn->installEventFilter(this);
        btn->setAttribute(Qt::WA_AcceptTouchEvents);
        connect(btn, &QPushButton::pressed, m_ptz, [this, d] { m_ptz->pressKey(d); });
        connect(btn, &QPushButton::released, m_ptz, &PtzSteering::releaseKey);
    }
    _flPTZTool->hide();
}

void DisplayViewController::handlePan(GestureRecognizer::State s, QPointF translation) {
    if (!_flPTZTool) return;
    // The recogniser reports the translation from the press; the pad moves by each step.
    if (s == GestureRecognizer::Began) m_padPanLast = QPointF();
    const QPointF step = translation - m_padPanLast;
    m_padPanLast = translation;
    _flPTZTool->move(_flPTZTool->pos() + step.toPoint());
}

void DisplayViewController::btnflPTZClicked(QWidget*) {
    if (!_flPTZTool) return;
    _flPTZTool->setVisible(_flPTZTool->isHidden());
    if (_flPTZTool->isVisible()) _flPTZTool->raise();
}

void DisplayViewController::showFsTool() {
    if (!_fsTool) return;
    if (_fsTool->parentWidget() == _backgroundView && _backgroundView) {
        _fsTool->show();
        _fsTool->raise();
    }
    _lastTime = 0;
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
    m_idleTick.reset();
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
    if (side == 1 && _btnFull) _btnFull->hide();
    if (n == 1 && _fsTool) {
        _fsTool->setParent(this);
        _fsTool->hide();
        _lastTime = 0;
    }
    // The window takes its portrait shape again.
    if (m_windowBeforeFull.isValid()) {
        const QSize back = m_windowBeforeFull;
        m_windowBeforeFull = QSize();
        _ifFullScreen = false;
        QWidget* win = window();
        win->resize(back);
    }
}

void DisplayViewController::dealToolView() {
    const int before = _lastTime++;
    if (_ifFullScreen && _CS_MODEL == 0 && before >= 4 && _fsTool) _fsTool->hide();
}
