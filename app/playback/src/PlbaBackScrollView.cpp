/*
 * Lays out four playback windows in a paging scroll area, one to a page or as a two by two grid on
 * a single page. refreshTransform reads the orientation, sets the frames and the page size, then
 * calls refreshPlayView, which places the windows handed over by refreshView. Page size and page
 * count together give the size of the content widget, so both paths end in setContentSizeNumber.
 * m_screen keeps the upright size, and landscape swaps its sides.
 */
#include "playback/PlbaBackScrollView.h"
#include <QScrollBar>
#include <algorithm>
#include "playback/PlayBackControl.h"
#include "shell/Orientation.h"
#include "shell/Points.h"

PlbaBackScrollView::PlbaBackScrollView(const QSizeF& screen, QWidget* parent) : MyScrollView(parent), m_screen(screen) {
    setObjectName(QStringLiteral("PlbaBackScrollView"));
    setProperty("tag", 101);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    m_content = new QWidget();
    m_content->setObjectName(QStringLiteral("pagerContent"));
    m_content->setAttribute(Qt::WA_StyledBackground, true);
    m_content->setStyleSheet(QStringLiteral("#pagerContent { background: rgb(128, 128, 128); }"));
    setWidget(m_content);
    setStyleSheet(QStringLiteral("PlbaBackScrollView { background: rgb(128, 128, 128); border: none; }"));
    // Needs m_content to exist and sets the page size that setContentSizeNumber multiplies. No
    // controls are known yet, so no window is placed.
    refreshTransform();
    setContentSizeNumber(1);
    setPagingEnabled(true);
}

// The upright picture's height: a share of the width, or what the bars and the ruler leave if that
// is less, and never below 0. A 320 by 568 screen gives min(256, 260) = 256.
double PlbaBackScrollView::pictureHeight(const QSizeF& screen) {
    constexpr double kBar = 64, kToolbar = 60;
    const double W = screen.width(), H = screen.height();
    const double k = H > 480 ? 0.8 : 0.65;
    // The ruler's time line with its labels and the unit switch below them (a screen up to
    // 480 high has room for less: its ruler is 148 high).
    const double ruler = H > 480 ? 184 : 148;
    return std::max(0.0, std::min(W * k, H - kBar - kToolbar - ruler));
}

// The container is this view's parent widget; without a parent only the frame is remembered.
void PlbaBackScrollView::setContainerFrame(const QRectF& f) {
    m_containerFrame = f;
    if (QWidget* c = parentWidget()) c->setGeometry(Points::rect(f.x(), f.y(), f.width(), f.height()));
}

void PlbaBackScrollView::setPagerFrame(const QRectF& f) {
    m_frame = f;
    setGeometry(Points::rect(f.x(), f.y(), f.width(), f.height()));
}

void PlbaBackScrollView::refreshTransform() {
    const double W = m_screen.width(), H = m_screen.height();
    switch (OrientationProvider()->orientation()) {
    case IOrientationProvider::LandscapeLeft: m_mode = 1; break;
    case IOrientationProvider::LandscapeRight: m_mode = 2; break;
    default: m_mode = 0; break;
    }
    if (m_mode == 1 || m_mode == 2) {
        setContainerFrame(QRectF(0, 0, H, W));
        setPagerFrame(QRectF(0, 0, H, W));
        refreshSize(m_mode);
    } else {
        refreshSize(0);
        setContainerFrame(QRectF(0, 64, W, pictureHeight(m_screen)));
        setPagerFrame(QRectF(0, 0, W, pictureHeight(m_screen)));
    }
    refreshPlayView();
}

// Page sizes are cut to whole points. The last call applies the current page count to the new
// size, or the content would keep its old width after a turn.
void PlbaBackScrollView::refreshSize(int mode) {
    const double W = m_screen.width(), H = m_screen.height();
    switch (mode) {
    case 0:
        m_selfWidth = (int)W;
        m_selfHeight = (int)(pictureHeight(m_screen));
        m_rotation = 0;
        break;
    case 1:
        m_selfWidth = (int)H;
        m_selfHeight = (int)W;
        m_rotation = 90;
        break;
    case 2:
        m_selfWidth = (int)H;
        m_selfHeight = (int)W;
        m_rotation = -90;
        break;
    default: m_rotation = 0; break;
    }
    m_center = QPointF(W / 2, H / 2);
    setProperty("containerRotation", m_rotation);
    setContentSizeNumber(m_pages);
}

void PlbaBackScrollView::setContentSizeNumber(int n) {
    m_pages = n;
    m_content->resize(Points::pt(n * m_selfWidth), Points::pt(m_selfHeight));
}

// Takes exactly four controls and ignores other lists. The pointers are kept and used again at
// each turn of the screen, so they must stay valid until replaced.
void PlbaBackScrollView::refreshView(const QList<PlayBackControl*>& controls, int number) {
    if (controls.size() != 4) return;
    m_devArray = controls;
    m_hasArray = true;
    m_playNumber = number;
    refreshPlayView();
}

void PlbaBackScrollView::refreshPlayView() {
    if (!m_hasArray) return;
    const double w = m_selfWidth, h = m_selfHeight;
    auto place = [this](PlayBackControl* c, double cx, double cy, double pw, double ph) {
        PlayBackWindow* win = c ? c->basePlay() : nullptr;
        if (!win) return;
        // Moved only when needed, since setParent hides a widget; show() below brings it back.
        if (win->parentWidget() != m_content) win->setParent(m_content);
        win->setGeometry(Points::rect(cx - pw / 2, cy - ph / 2, pw, ph));
        win->show();
    };
    if (m_playNumber == 1) {
        for (int i = 0; i < m_devArray.size(); ++i) place(m_devArray[i], w / 2 + w * i, h / 2, w, h);
        setContentSizeNumber(4);
    } else if (m_playNumber == 4) {
        // On a 320 by 256 page the first window is centred at 80, 64 and each is 160 by 128.
        const QPointF centres[4] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
        for (int i = 0; i < m_devArray.size(); ++i) place(m_devArray[i], centres[i].x(), centres[i].y(), w / 2, h / 2);
        setContentSizeNumber(1);
    }
    const int o = OrientationProvider()->orientation();
    for (PlayBackControl* c : m_devArray)
        if (c && c->basePlay()) c->basePlay()->setViewTransForm(o);
}

void PlbaBackScrollView::setScrollViewOffset(int page) { setContentOffset(QPoint(Points::pt(page * m_selfWidth), 0)); }

// Counts whole pages passed: an offset of 600 with pages of 320 gives 1. The check avoids dividing
// by zero.
int PlbaBackScrollView::getScrollViewOffset() const {
    if (m_selfWidth <= 0) return 0;
    return (int)(Points::fromPx(contentOffset().x()) / m_selfWidth);
}
