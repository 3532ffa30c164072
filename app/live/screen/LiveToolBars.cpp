// The live view's fixed controls: navigation bar, tool bar, the three menu pages, the
// floating tool bar and the full screen's buttons.
#include "LiveToolBars.h"
#include "BaseplayViewController.h"
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include "PtzSteering.h"
#include "SmallViews.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/NoticePlace.h"
#include "shell/PageControl.h"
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
    Images::fitIcon(b);
    Images::setBackground(b, QLatin1String(normal));
    if (selected) b->setProperty("selectedImageName", QLatin1String(selected));
    if (highlighted) b->setProperty("highlightedImageName", QLatin1String(highlighted));
    if (!Images::named(QLatin1String(normal)).isNull()) {
        // A checked key shows its selected picture, and no key the style's grey panel of a
        // checked or pressed flat button.
        if (checkable && selected && !Images::named(QLatin1String(selected)).isNull()) {
            // Both pictures drawn at the key's size.
            QIcon icon;
            for (const QSize s : {QSize(40, 40), QSize(60, 60), QSize(120, 120)}) {
                icon.addPixmap(Images::sized(QLatin1String(normal), s), QIcon::Normal, QIcon::Off);
                icon.addPixmap(Images::sized(QLatin1String(selected), s), QIcon::Normal, QIcon::On);
            }
            b->setIcon(icon);
        }
        b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    }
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

LiveToolBars::LiveToolBars(Host host, QObject* parent) : QObject(parent), m_host(std::move(host)) {}

LiveToolBars::~LiveToolBars() = default;

// ---- navigation bar and tool bar ----

void LiveToolBars::buildNavigationBar(int W) {
    m_navBar = new QWidget(m_host.screen);
    m_navBar->setObjectName(QStringLiteral("navigationBar"));
    m_navBar->setGeometry(0, 20, W, 44);
    m_navBar->setAutoFillBackground(true);
    QPalette pal = m_navBar->palette();
    pal.setColor(QPalette::Window, QColor(40, 120, 200));
    m_navBar->setPalette(pal);
    NoticePlace::keepClear(m_navBar);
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
    connect(m_backButton, &QPushButton::clicked, this, [this] { emit backClicked(m_backButton); });
    m_rightButton = PicButton(m_navBar, "btnFullScreen", "btn_fullscreen.png", nullptr, nullptr, "Full_Screen");
    m_rightButton->setGeometry(W - 50, 2, 40, 40);
    connect(m_rightButton, &QPushButton::clicked, this, [this] { emit fullScreenClicked(m_rightButton); });
    // The phone's status bar sat above the bar; a window has none, so the bar's look fills the
    // strip up to the window's top, as on the other screens' bars.
    m_barStrip = new QLabel(m_host.screen);
    m_barStrip->setObjectName(QStringLiteral("barStrip"));
    m_barStrip->setAutoFillBackground(true);
    m_barStrip->setPalette(pal);
    m_barStrip->setScaledContents(true);
    m_barStrip->setGeometry(0, 0, W, 20);
    Images::setOn(m_barStrip, QStringLiteral("top.png"));
}

void LiveToolBars::buildToolView() {
    m_toolView = new QWidget(m_host.screen);
    m_toolView->setObjectName(QStringLiteral("toolView"));
    m_toolView->setAutoFillBackground(true);
    QPalette pal = m_toolView->palette();
    pal.setColor(QPalette::Window, QColor(225, 225, 225));
    m_toolView->setPalette(pal);
    NoticePlace::keepClear(m_toolView);
    m_btnPlay = PicButton(m_toolView, "btnPlay", "btn_stop.png", "btn_stop_select.png", nullptr, "Stop", true);
    connect(m_btnPlay, &QPushButton::clicked, this, [this] {
        m_btnPlay->setChecked(false);
        emit stopClicked();
    });
    m_btnVoice = PicButton(m_toolView, "btnVoice", "btn_voice_normal.png", "btn_voice_selected.png", nullptr, "Sound", true);
    connect(m_btnVoice, &QPushButton::clicked, this, [this] { emit soundClicked(m_btnVoice); });
    auto* menu = PicButton(m_toolView, "btnMenu", "btn_menu_normal.png", nullptr, nullptr, "Menu");
    connect(menu, &QPushButton::clicked, this, [this, menu] { emit menuClicked(menu); });
    auto* capture = PicButton(m_toolView, "btnCapture", "btn_camera_normal.png", nullptr, nullptr, "Snapshot");
    connect(capture, &QPushButton::clicked, this, [this, capture] { emit captureClicked(capture); });
    m_btnRecord = PicButton(m_toolView, "btnRecord", "btn_record.png", nullptr, nullptr, "Record");
    connect(m_btnRecord, &QPushButton::clicked, this, [this] { emit recordClicked(m_btnRecord); });
}

void LiveToolBars::layout(int W, int H, int toolTop) {
    if (m_barStrip) m_barStrip->setGeometry(0, 0, W, 20);
    if (m_navBar) {
        m_navBar->setGeometry(0, 20, W, 44);
        CentreAt(m_title, W / 2.0, 22, 200, 44);
        m_rightButton->setGeometry(W - 50, 2, 40, 40);
    }
    const int y = toolTop;
    m_toolView->setGeometry(0, y, W, 60);
    const QList<QPushButton*> tools = m_toolView->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < tools.size() && i < 5; i++) CentreAt(tools[i], W * (i + 1) / 6.0, 30, 50, 50);
    if (m_menuView) {
        const int top = y + 60;
        m_menuView->setGeometry(0, top, W, qMax(0, H - top));
        placeMenuPages();
        CentreAt(m_page, W / 2.0, H - 10, 80, 20);
        m_page->raise();
    }
}

void LiveToolBars::placeMenuPages() {
    // Every page as wide and high as the carousel, its keys placed again from that size (the
    // carousel itself only moves its pages).
    for (QWidget* page : m_menuList) page->resize(m_menuView->size());
    const int W = m_menuView->width(), h = m_menuView->height();
    if (m_splitPage) placeSplitPage(W, h);
    if (m_ptzPage) placePTZPage(W, h);
    if (m_thirdPage) placeThirdPage(W, h);
}

// ---- menu pages ----

void LiveToolBars::buildMenuPages(int W, int H, int toolTop, const QString& language) {
    m_language = language;
    m_menuView = new CycleScrollView(0, m_host.screen);
    m_menuView->setObjectName(QStringLiteral("menuView"));
    m_menuView->setProperty("tag", kMenuTag);
    m_menuView->setAutoFillBackground(true);
    QPalette pal = m_menuView->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_menuView->setPalette(pal);
    NoticePlace::keepClear(m_menuView);
    const int top = toolTop + 60;
    m_menuView->setGeometry(0, top, W, qMax(0, H - top));
    const int h = m_menuView->height();
    m_splitPage = makeSplitPage(W, h);
    m_ptzPage = makePTZPage(W, h);
    m_thirdPage = makeThirdPage(W, h);
    showStream(1);
    m_menuList = {m_splitPage, m_ptzPage, m_thirdPage};
    placeMenuPages();
    m_menuView->setFetchContentViewAtIndex([this](int64_t i) -> QWidget* {
        return i >= 0 && i < (int64_t)m_menuList.size() ? m_menuList[(size_t)i] : nullptr;
    });
    m_menuView->setPageIndexBlock([this](int64_t i) {
        if (m_page) m_page->setCurrentPage((int)i);
    });
    m_menuView->setTotalPagesCount([] { return int64_t(3); });
    m_page = new PageControl(m_host.screen);
    m_page->setObjectName(QStringLiteral("pageControl"));
    m_page->setNumberOfPages(3);
    m_page->setCurrentPage(0);
    m_page->currentPageIndicatorTintColor = QColor(40, 120, 200);
    // 20 high about its centre 10 above the foot: 30 reached past the window.
    CentreAt(m_page, W / 2.0, H - 10, 80, 20);
}

QWidget* LiveToolBars::makeSplitPage(int W, int h) {
    auto* page = new QWidget(m_menuView);
    page->setObjectName(QStringLiteral("viewMenu3"));
    page->resize(W, h);
    const char* names[4] = {"btnOne", "btnFour", "btnNine", "btnSixteen"};
    const char* normal[4] = {"btn_one_normal.png", "btn_four_normal.png", "btn_nine_normal.png", "btn_sixteen_normal.png"};
    const char* sel[4] = {"btn_one_select.png", "btn_four_select.png", "btn_nine_select.png", "btn_sixteen_select.png"};
    const char* keys[4] = {"Split_1", "Split_4", "Split_9", "Split_16"};
    const int counts[4] = {1, 4, 9, 16};
    for (int i = 0; i < 4; i++) {
        m_splitButtons[i] = PicButton(page, names[i], normal[i], sel[i], nullptr, keys[i], true);
        QPushButton* b = m_splitButtons[i];
        const int n = counts[i];
        connect(b, &QPushButton::clicked, this, [this, n, b] { emit splitClicked(n, b); });
    }
    return page;
}

void LiveToolBars::placeSplitPage(int W, int h) {
    for (int i = 0; i < 4; i++) CentreAt(m_splitButtons[i], W * (i + 1) / 5.0, h / 2.0, 60, 60);
}

void LiveToolBars::makeSteeringKey(QPushButton* b) {
    b->setProperty("ptzKey", true);
    b->installEventFilter(this);
    b->setAttribute(Qt::WA_AcceptTouchEvents);
    // A held key shows its pressed picture (the page's keys: the pad shows the way), never
    // the style's grey panel of a pressed flat button.
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    const QString normal = Images::shownName(b), held = b->property("highlightedImageName").toString();
    if (normal.isEmpty() || held.isEmpty() || Images::named(held).isNull()) return;
    // The picture changes, its size stays.
    auto show = [b](const QString& name) {
        const QSize size = b->iconSize();
        Images::setBackground(b, name);
        b->setIconSize(size);
    };
    connect(b, &QPushButton::pressed, b, [show, held] { show(held); });
    connect(b, &QPushButton::released, b, [show, normal] { show(normal); });
}

QWidget* LiveToolBars::makePTZPage(int W, int h) {
    PtzSteering* ptz = m_host.ptz;
    auto* page = new QWidget(m_menuView);
    page->setObjectName(QStringLiteral("viewMenu1"));
    page->resize(W, h);
    m_pad = new QLabel(page);
    m_pad->setObjectName(QStringLiteral("ptzPad"));
    Images::setOn(m_pad, QStringLiteral("btn_control_normal.png"));
    struct Key {
        const char* name;
        int x, y;
        const char* glyph;
        PtzSteering::Direction direction;
    };
    const Key keys[4] = {
        {"ptzUp", 1, 0, "\u25B2", PtzSteering::Up},
        {"ptzDown", 1, 2, "\u25BC", PtzSteering::Down},
        {"ptzLeft", 0, 1, "\u25C0", PtzSteering::Left},
        {"ptzRight", 2, 1, "\u25B6", PtzSteering::Right},
    };
    ptz->setPad(m_pad);
    for (const Key& k : keys) {
        auto* b = new QPushButton(m_pad);
        b->setObjectName(QLatin1String(k.name));
        b->setFocusPolicy(Qt::NoFocus);
        b->setFlat(true);
        // Without the pad's picture the arrows show where to press.
        if (Images::named(QStringLiteral("btn_control_normal.png")).isNull()) b->setText(QString::fromUtf8(k.glyph));
        b->setProperty("padCell", QPoint(k.x, k.y));
        const PtzSteering::Direction d = k.direction;
        makeSteeringKey(b);
        connect(b, &QPushButton::pressed, ptz, [ptz, d] { ptz->pressKey(d); });
        // Released covers the lift inside and outside the key alike, so every press ends.
        connect(b, &QPushButton::released, ptz, &PtzSteering::releaseKey);
    }
    const char* labels[3] = {"Zoom", "Focus", "Iris"};
    for (int col = 0; col < 3; col++) {
        auto* plus = PicButton(page, nullptr, "btn_plus_normal.png", nullptr, "btn_plus_highlighted.png", nullptr);
        plus->setObjectName(QStringLiteral("ptzPlus%1").arg(col));
        plus->setProperty("tag", col);
        if (plus->text().isEmpty() && Images::named(QStringLiteral("btn_plus_normal.png")).isNull()) plus->setText(QStringLiteral("+"));
        makeSteeringKey(plus);
        connect(plus, &QPushButton::pressed, ptz, [ptz, col] { ptz->pressLens(col, true); });
        connect(plus, &QPushButton::released, ptz, &PtzSteering::releaseLens);
        auto* minus = PicButton(page, nullptr, "btn_minus_normal.png", nullptr, "btn_minus_highlighted.png", nullptr);
        minus->setObjectName(QStringLiteral("ptzMinus%1").arg(col));
        minus->setProperty("tag", col);
        if (Images::named(QStringLiteral("btn_minus_normal.png")).isNull()) minus->setText(QStringLiteral("-"));
        makeSteeringKey(minus);
        connect(minus, &QPushButton::pressed, ptz, [ptz, col] { ptz->pressLens(col, false); });
        connect(minus, &QPushButton::released, ptz, &PtzSteering::releaseLens);
        auto* l = new QLabel(GUI::GUI_TS(labels[col]), page);
        l->setObjectName(QStringLiteral("ptzLabel%1").arg(col));
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setPixelSize(12);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    }
    return page;
}

void LiveToolBars::placePTZPage(int W, int h) {
    // The pad is 120 across where the page is high enough, smaller where it is not (a low
    // page cut its foot); its four keys are the thirds of its sides.
    const int pad = std::clamp(h - 8, 60, 120);
    CentreAt(m_pad, W / 2.0 - 90, h / 2.0, pad, pad);
    m_pad->setStyleSheet(QStringLiteral("QLabel#ptzPad { background: rgb(235,235,235); border-radius: %1px; }").arg(pad / 2));
    const int key = pad / 3;
    for (QPushButton* b : m_pad->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QPoint cell = b->property("padCell").toPoint();
        b->setGeometry(cell.x() * key, cell.y() * key, key, key);
    }
    // The lens keys: "+" over its name over "-", columns 48 apart with 46-wide names (at 40
    // apart "Zoom" and "Focus" ran together), the column 30 high less on a low page.
    const double step = std::min(30.0, (h - 30) / 2.0);
    for (int col = 0; col < 3; col++) {
        const double x = W / 2.0 + 30 + 48 * col;
        auto* plus = m_ptzPage->findChild<QPushButton*>(QStringLiteral("ptzPlus%1").arg(col));
        auto* minus = m_ptzPage->findChild<QPushButton*>(QStringLiteral("ptzMinus%1").arg(col));
        auto* l = m_ptzPage->findChild<QLabel*>(QStringLiteral("ptzLabel%1").arg(col));
        if (plus) CentreAt(plus, x, h / 2.0 - step, 30, 30);
        if (minus) CentreAt(minus, x, h / 2.0 + step, 30, 30);
        if (l) CentreAt(l, x, h / 2.0, 46, 25);
    }
}

QWidget* LiveToolBars::makeThirdPage(int W, int h) {
    auto* page = new QWidget(m_menuView);
    page->setObjectName(QStringLiteral("viewMenu2"));
    page->resize(W, h);
    m_btnTalk = PicButton(page, "btnTalk", "btn_talk_normal.png", "btn_talk_normal.png", nullptr, "Talk", true);
    connect(m_btnTalk, &QPushButton::clicked, this, [this] {
        m_btnTalk->setChecked(false);
        emit talkClicked();
    });
    m_btnDPI = PicButton(page, "btnDPI", "btn_SD_E.png", nullptr, nullptr, nullptr, true);
    connect(m_btnDPI, &QPushButton::clicked, this, [this] { emit streamClicked(m_btnDPI); });
    auto* refresh = PicButton(page, "btnRefresh", "btn_refresh.png", nullptr, nullptr, "Refresh");
    connect(refresh, &QPushButton::clicked, this, [this, refresh] { emit refreshClicked(refresh); });
    auto* playback = PicButton(page, "btnPlayback", "record_temp_normal.png", nullptr, nullptr, "Playback");
    connect(playback, &QPushButton::clicked, this, [this, playback] { emit playbackClicked(playback); });
    return page;
}

void LiveToolBars::placeThirdPage(int W, int h) {
    const char* order[4] = {"btnTalk", "btnDPI", "btnRefresh", "btnPlayback"};
    for (int i = 0; i < 4; i++)
        if (auto* b = m_thirdPage->findChild<QPushButton*>(QLatin1String(order[i])))
            CentreAt(b, W * (i + 1) / 5.0, h / 2.0, 60, 60);
}

// ---- the full screen's bar ----

void LiveToolBars::buildFullScreenBar() {
    m_fsTool = new QWidget(m_host.screen);
    m_fsTool->setObjectName(QStringLiteral("fsTool"));
    m_fsTool->resize(300, 40);
    m_fsTool->setStyleSheet(QStringLiteral("QWidget#fsTool { background: rgba(128,128,128,180); border-radius: 5px; }"));
    m_fsTool->setAttribute(Qt::WA_StyledBackground);
    NoticePlace::keepClear(m_fsTool);
    m_btnTPlay = PicButton(m_fsTool, "btnTPlay", "btn_tool_pause_normal.png", "btn_tool_play_normal.png",
                           "btn_tool_pause_highlighted.png", "Pause", true);
    connect(m_btnTPlay, &QPushButton::clicked, this, [this] {
        m_btnTPlay->setChecked(!m_btnTPlay->isChecked());  // the answer sets it
        m_lastTime = 0;
        emit pauseClicked(m_btnTPlay);
    });
    m_btnTVoice = PicButton(m_fsTool, "btnTVoice", "btn_tool_voice_normal.png", "btn_tool_voice_highlighted.png", nullptr,
                            "Sound", true);
    connect(m_btnTVoice, &QPushButton::clicked, this, [this] {
        m_lastTime = 0;
        emit soundClicked(m_btnTVoice);
    });
    auto* capture = PicButton(m_fsTool, "btnTCapture", "btn_tool_capture_normal.png", nullptr,
                              "btn_tool_capture_highlighted.png", "Snapshot");
    connect(capture, &QPushButton::clicked, this, [this, capture] {
        m_lastTime = 0;
        emit captureClicked(capture);
    });
    m_btnTRecord = PicButton(m_fsTool, "btnTRecord", "btn_tool_record.png", nullptr, nullptr, "Record");
    connect(m_btnTRecord, &QPushButton::clicked, this, [this] {
        m_lastTime = 0;
        emit recordClicked(m_btnTRecord);
    });
    m_btnReversal = PicButton(m_fsTool, "btnReversal", "btn_tool_reversal.png", nullptr, "btn_tool_reversal_highlighted.png", "Flip");
    connect(m_btnReversal, &QPushButton::clicked, this, [this] { emit flipClicked(m_btnReversal); });
    m_btnflPTZ = PicButton(m_fsTool, "btnflPTZ", "fl_ptz.png", nullptr, nullptr, "PTZ");
    connect(m_btnflPTZ, &QPushButton::clicked, this, &LiveToolBars::togglePTZPad);
    m_fsKeys = {m_btnTPlay, m_btnTVoice, capture, m_btnTRecord, m_btnReversal, m_btnflPTZ};
    QList<QPushButton*>& order = m_fsKeys;
    for (int i = 0; i < 6; i++) {
        CentreAt(order[i], 25 + 50 * i, 20, 40, 40);
        QFont f = order[i]->font();
        f.setPixelSize(9);
        order[i]->setFont(f);
    }
    // The landscape layout places the bar; until then it waits hidden.
    m_fsTool->hide();
    // The full screen's stream button; each landscape entry makes a new one.
    m_hdButton = new QPushButton(m_host.screen);
    m_hdButton->setObjectName(QStringLiteral("hdButton"));
    m_hdButton->setCheckable(true);
    m_hdButton->hide();
}

void LiveToolBars::enterLandscape(QWidget* background, int W, int H, bool withBack, bool single, bool hdOn) {
    m_background = background;
    if (withBack) {
        if (!m_btnFull) {
            m_btnFull = PicButton(background, "btnFull", "btn_fullscreen.png", nullptr, nullptr, "Back");
            m_btnFull->setGeometry(10, 10, 40, 40);
            m_btnFull->setStyleSheet(QStringLiteral("color: white;"));
            NoticePlace::keepClear(m_btnFull);
            connect(m_btnFull, &QPushButton::clicked, this, &LiveToolBars::fullScreenBackClicked);
        }
        m_btnFull->setParent(background);
        m_btnFull->show();
        m_btnFull->raise();
    }
    if (!single) return;
    m_fsTool->setParent(background);
    makeFloatingPTZPad(W);
    delete m_hdButton;
    m_hdButton = new QPushButton(background);
    m_hdButton->setObjectName(QStringLiteral("hdButton"));
    m_hdButton->setCheckable(true);
    m_hdButton->setFocusPolicy(Qt::NoFocus);
    Images::fitIcon(m_hdButton);
    NoticePlace::keepClear(m_hdButton);
    const QString sel = GUI::GUI_TS2("btnToolHD_sel", "btnToolHD_sel.png");
    const QString nor = GUI::GUI_TS2("btnToolHD_nor", "btnToolHD_nor.png");
    Images::setBackground(m_hdButton, nor);
    m_hdButton->setProperty("selectedImageName", sel);
    // The picture has its own white edge: a second one round it drew a box about the key. The
    // word alone ("HD", the picture missing) gets the edge.
    {
        QIcon icon;
        for (const QSize s : {QSize(70, 30), QSize(140, 60)}) {
            icon.addPixmap(Images::sized(nor, s), QIcon::Normal, QIcon::Off);
            if (!Images::named(sel).isNull()) icon.addPixmap(Images::sized(sel, s), QIcon::Normal, QIcon::On);
        }
        if (!Images::named(nor).isNull()) m_hdButton->setIcon(icon);
    }
    if (Images::named(nor).isNull()) {
        m_hdButton->setText(QStringLiteral("HD"));
        m_hdButton->setStyleSheet(QStringLiteral("QPushButton#hdButton { border: 1px solid white; color: white; background: transparent; }"
                                                 "QPushButton#hdButton:checked { background: rgb(40,120,200); }"));
    } else {
        m_hdButton->setStyleSheet(QStringLiteral("QPushButton#hdButton { border: none; background: transparent; }"));
    }
    connect(m_hdButton, &QPushButton::clicked, this, [this] {
        m_hdButton->setChecked(!m_hdButton->isChecked());  // the switch sets it
        emit streamClicked(m_hdButton);
    });
    m_hdButton->setChecked(hdOn);
    m_hdButton->show();
    m_hdButton->raise();
    fitLandscape(W, H);
    showFullScreenBar();
}

void LiveToolBars::fitLandscape(int W, int H) {
    // W and H as on entry: the background's height and width.
    if (m_fsTool && m_fsTool->parentWidget() == m_background && m_background) {
        CentreAt(m_fsTool, H / 2.0, W - 40, 300, 40);
        // The keys in their places: resizes of the window while the bar waited hidden on the
        // screen moved them with the bar's edges.
        for (int i = 0; i < (int)m_fsKeys.size(); i++) CentreAt(m_fsKeys[i], 25 + 50 * i, 20, 40, 40);
    }
    if (m_hdButton && m_hdButton->parentWidget() == m_background && m_background) m_hdButton->setGeometry(H - 90, 40, 70, 30);
    // The floating pad stays where it was dragged to, but inside the window.
    if (m_flPTZTool && m_background) {
        const QRect r = m_flPTZTool->geometry();
        const int x = std::clamp(r.x(), 0, std::max(0, H - r.width())), y = std::clamp(r.y(), 0, std::max(0, W - r.height()));
        m_flPTZTool->move(x, y);
    }
}

void LiveToolBars::leaveLandscape(bool hideBack, bool single) {
    if (hideBack && m_btnFull) m_btnFull->hide();
    if (single && m_fsTool) {
        m_fsTool->setParent(m_host.screen);
        m_fsTool->hide();
        m_lastTime = 0;
    }
    // The one window's stream key and floating pad belong to its full screen: they do not stay
    // on the background for the next full screen of several windows.
    if (single && m_hdButton) m_hdButton->hide();
    if (single && m_flPTZTool) m_flPTZTool->hide();
}

void LiveToolBars::makeFloatingPTZPad(int W) {
    PtzSteering* ptz = m_host.ptz;
    delete m_flPTZTool;
    m_flPTZTool = new QWidget(m_background);
    m_flPTZTool->setObjectName(QStringLiteral("flPTZTool"));
    const int side = 5 * W / 12;
    CentreAt(m_flPTZTool, 5 * W / 24.0, W / 2.0, side, side);
    auto* pan = new GestureRecognizer(m_flPTZTool);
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
        {"flUp", "fl_up.png", "fl_up_selected.png", side / 2.0, b / 2.0, PtzSteering::Up, "\u25B2"},
        {"flDown", "fl_down.png", "fl_down_selected.png", side / 2.0, side - b / 2.0, PtzSteering::Down, "\u25BC"},
        {"flLeft", "fl_left.png", "fl_left_selected.png", b / 2.0, side / 2.0, PtzSteering::Left, "\u25C0"},
        {"flRight", "fl_right.png", "fl_right_selected.png", side - b / 2.0, side / 2.0, PtzSteering::Right, "\u25B6"},
        {"flCenter", "fl_center.png", nullptr, side / 2.0, side / 2.0, -1, "\u25CF"},
    };
    for (const Key& k : keys) {
        auto* btn = PicButton(m_flPTZTool, k.name, k.pic, nullptr, k.hi, nullptr);
        if (Images::named(QLatin1String(k.pic)).isNull()) btn->setText(QString::fromUtf8(k.glyph));
        CentreAt(btn, k.x, k.y, b, b);
        // The key's picture takes three quarters of the key.
        Images::fitIcon(btn, 0.75);
        btn->setIconSize(QSize(b * 3 / 4, b * 3 / 4));
        if (k.direction < 0) continue;
        const auto d = PtzSteering::Direction(k.direction);
        makeSteeringKey(btn);
        connect(btn, &QPushButton::pressed, ptz, [ptz, d] { ptz->pressKey(d); });
        connect(btn, &QPushButton::released, ptz, &PtzSteering::releaseKey);
    }
    m_flPTZTool->hide();
}

void LiveToolBars::handlePan(GestureRecognizer::State s, QPointF translation) {
    if (!m_flPTZTool) return;
    // The recogniser reports the translation from the press; the pad moves by each step.
    if (s == GestureRecognizer::Began) m_padPanLast = QPointF();
    const QPointF step = translation - m_padPanLast;
    m_padPanLast = translation;
    m_flPTZTool->move(m_flPTZTool->pos() + step.toPoint());
}

void LiveToolBars::togglePTZPad() {
    if (!m_flPTZTool) return;
    m_flPTZTool->setVisible(m_flPTZTool->isHidden());
    if (m_flPTZTool->isVisible()) m_flPTZTool->raise();
}

void LiveToolBars::showFullScreenBar() {
    if (!m_fsTool) return;
    if (m_fsTool->parentWidget() == m_background && m_background) {
        m_fsTool->show();
        m_fsTool->raise();
    }
    m_lastTime = 0;
}

void LiveToolBars::keepAwake() {
    if (m_fsTool && m_fsTool->isVisible()) m_lastTime = 0;
}

void LiveToolBars::idleTick() {
    const int before = m_lastTime++;
    if (before >= 4 && m_fsTool && m_host.idleMayHide && m_host.idleMayHide()) m_fsTool->hide();
}

// ---- states shown ----

QPushButton* LiveToolBars::splitButton(int n) const {
    switch (n) {
    case 1: return m_splitButtons[0];
    case 4: return m_splitButtons[1];
    case 9: return m_splitButtons[2];
    default: return m_splitButtons[3];
    }
}

void LiveToolBars::showSplit(int n) {
    for (QPushButton* b : m_splitButtons)
        if (b) b->setChecked(false);
    if (QPushButton* b = splitButton(n)) b->setChecked(true);
}

void LiveToolBars::showStream(int n) {
    if (!m_btnDPI) return;
    const QString& lang = m_language;
    QString sd, hd;
    auto pick = [&](const char* s, const char* h) {
        sd = QLatin1String(s);
        hd = QLatin1String(h);
    };
    if (lang == "zh_cn") pick("btn_SD.png", "btn_HD.png");
    else if (lang == "zh_tw") pick("btn_SD_F.png", "btn_HD_F.png");
    else if (lang == "english" || lang == "ko_kr") pick("btn_SD_E.png", "btn_HD_E.png");
    else if (LanguageTools::checkSystemCurrentLanguageIsSimplifiedChinese()) pick("btn_SD.png", "btn_HD.png");
    else if (LanguageTools::checkSystemCurrentLanguageIsTraditionalChinese()) pick("btn_SD_F.png", "btn_HD_F.png");
    else pick("btn_SD_E.png", "btn_HD_E.png");
    // The text table may name another picture.
    const QString name = GUI::GUI_TS((n == 1 ? sd : hd).toUtf8().constData());
    Images::setBackground(m_btnDPI, name);
    // The picture says the stream; the word only when it is missing (both showed a cut "S").
    m_btnDPI->setProperty("stream", n == 1 ? QStringLiteral("SD") : QStringLiteral("HD"));
    m_btnDPI->setText(Images::named(name).isNull() ? m_btnDPI->property("stream").toString() : QString());
}

void LiveToolBars::showSound(bool on) {
    if (m_btnVoice) m_btnVoice->setChecked(on);
    if (m_btnTVoice) m_btnTVoice->setChecked(on);
}

void LiveToolBars::showRecording(bool on, bool fullScreenBarToo) {
    if (m_btnRecord) Images::setBackground(m_btnRecord, on ? QStringLiteral("btn_recording.png") : QStringLiteral("btn_record.png"));
    if (fullScreenBarToo && m_btnTRecord)
        Images::setBackground(m_btnTRecord, on ? QStringLiteral("btn_tool_recording.png") : QStringLiteral("btn_tool_record.png"));
}

bool LiveToolBars::eventFilter(QObject* o, QEvent* e) {
    // A held PTZ key whose touch is taken away (cancelled, or the key hidden under the
    // finger) ends its movement like a release.
    if (!o->property("ptzKey").toBool()) return QObject::eventFilter(o, e);
    auto* b = qobject_cast<QPushButton*>(o);
    switch (e->type()) {
    case QEvent::TouchCancel:
        m_host.ptz->touchCancelled();
        break;
    case QEvent::Hide:
        if (b && b->isDown()) m_host.ptz->touchCancelled();
        break;
    case QEvent::MouseButtonRelease:
        // A lift outside the key ends the press without the key's released signal.
        if (b && b->isDown() && !b->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint()))
            m_host.ptz->touchCancelled();
        break;
    default:
        break;
    }
    return QObject::eventFilter(o, e);
}

void LiveToolBars::showPlayKey(const BaseplayViewController* w) {
    QPushButton* b = m_btnTPlay;
    if (!b || !w) return;
    // The key shows what a press does: pause a playing or starting window, play one that is
    // paused or lost (a press starts it again); a stopped window has nothing to play.
    const bool stopped = w->deviceMac().isEmpty();
    b->setChecked(stopped || w->words().hasLasting() || w->Statues() == BaseplayViewController::Paused);
    b->setEnabled(!stopped);
}
