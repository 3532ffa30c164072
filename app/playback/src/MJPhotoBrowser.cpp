/*
 * Shows a list of photos as pages in a horizontal scroll area laid over the presenter's window,
 * with a bottom bar for the counter and saving. The scroll bar's value is the source of truth:
 * each change reaches showPhotos, which creates or recycles the pages in view, and
 * updateTollbarState, which derives the current index from it. Pages handle the mouse and call
 * back into the browser to scroll, snap or close. The photo list has to be set before show(),
 * because the bar takes its copy of it when the views are first built. The browser deletes itself
 * when it closes.
 */
#include "playback/MJPhotoBrowser.h"
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardPaths>
#include <cmath>
#include "TeskSDK/TeskSDK.h"
#include "playback/FishEyeVideoVC.h"
#include "playback/LocalMediaFiles.h"
#include "shell/BackgroundWork.h"
#include "shell/BaseViewController.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/PictureFit.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"

namespace {
constexpr int kToolbarH = 44;
constexpr int kDoubleTapMs = 200, kCloseMs = 250, kOpenMs = 300;
} // namespace

// ---- page ----

MJPhotoView::MJPhotoView(MJPhotoBrowser* browser) : QWidget(nullptr), m_browser(browser) {
    setObjectName(QStringLiteral("MJPhotoView"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Fits the picture's width and never enlarges it: 4000 pixels on a page 1000 wide give 0.25, while
// a picture of 500 gives 1. Height is not considered, so a tall picture can run past the page's
// foot.
double MJPhotoView::minimumZoomScale() const {
    if (!m_photo || m_photo->image.isNull() || m_photo->image.width() <= 0) return 1;
    return std::min(1.0, double(width()) / m_photo->image.width());
}

// Three device pixels per picture pixel at most: a device pixel ratio of 2 gives 1.5.
double MJPhotoView::maximumZoomScale() const {
    const double scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
    return 3.0 / scale;
}

// A recycled page still carries the last photo's zoom and centre, so both are reset here. The page
// must already have its final width, since the starting zoom is computed from it.
void MJPhotoView::setPhoto(const MJPhotoPtr& photo) {
    m_photo = photo;
    m_zoom = minimumZoomScale();
    m_center = QPointF();
    if (photo && photo->firstShow) {
        // The picture flies out of its source view: the source is empty meanwhile.
        if (photo->srcImageView) photo->srcImageView->setPixmap(QPixmap());
        QPointer<MJPhotoView> self(this);
        MJPhotoPtr p = photo;
        // The callback works on the captured photo and not on m_photo, because the page may have
        // been given another photo by the time it fires. The source view gets its placeholder back
        // even if the page is gone.
        TimerHost()->start(kOpenMs, [self, p] {
            if (p->srcImageView) p->srcImageView->setPixmap(p->placeholder);
            p->firstShow = false;
            if (self) self->update();
        });
    }
    update();
}

// A page that grows lifts the zoom to the new fit: for a picture of 4000 pixels, going from 1000
// to 2000 wide raises 0.25 to 0.5. A zoom above the maximum drops back to the fit.
void MJPhotoView::resizeEvent(QResizeEvent*) { m_zoom = std::max(m_zoom, minimumZoomScale()); if (m_zoom > maximumZoomScale()) m_zoom = minimumZoomScale(); }

void MJPhotoView::paintEvent(QPaintEvent*) {
    if (!m_photo) return;
    QPainter p(this);
    const QImage& img = m_photo->image;
    if (img.isNull()) {
        // Without a picture the placeholder stands in.
        if (!m_photo->placeholder.isNull()) PictureFit::paint(p, rect(), m_photo->placeholder, Qt::transparent);
        return;
    }
    const QSizeF s(img.width() * m_zoom, img.height() * m_zoom);
    QPointF origin((width() - s.width()) / 2, (height() - s.height()) / 2);
    if (s.height() > height()) origin.setY(0);
    // A null m_center means that no point was chosen and the placement above stands. Otherwise
    // that picture point is put in the page's middle: centre (100, 50) at zoom 3 on a 400 by 300
    // page puts the origin at (-100, 0).
    if (!m_center.isNull()) origin = QPointF(width() / 2.0, height() / 2.0) - m_center * m_zoom;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(origin, s), img);
}

void MJPhotoView::mousePressEvent(QMouseEvent* e) {
    // Global coordinates are needed because the page moves under the mouse while it is dragged; a
    // local position would shift along with it.
    m_pressAt = e->globalPosition();
    m_pressValue = m_browser->photoScrollView()->horizontalScrollBar()->value();
    m_dragging = false;
}

void MJPhotoView::mouseMoveEvent(QMouseEvent* e) {
    const double dx = e->globalPosition().x() - m_pressAt.x();
    if (!m_dragging && std::abs(dx) < 10) return;
    m_dragging = true;
    // The target is computed from the press position and the scroll value at that time, so
    // rounding does not add up over many moves. Movement under 10 pixels is not yet a drag; moving
    // left raises the scroll value.
    m_browser->scrollTo(m_pressValue - int(dx));
}

void MJPhotoView::mouseReleaseEvent(QMouseEvent* e) {
    if (m_dragging) {
        m_dragging = false;
        const int pw = m_browser->pageWidth();
        const int v = m_browser->photoScrollView()->horizontalScrollBar()->value();
        // Snaps to the nearest page by adding half a page before dividing. With a page step of
        // 1040, a value of 500 returns to page 0 and 600 goes on to page 1.
        m_browser->scrollToPage(pw > 0 ? (v + pw / 2) / pw : 0);
        return;
    }
    if (!rect().contains(e->position().toPoint()) || m_pendingTap) return;
    QPointer<MJPhotoView> self(this);
    m_pendingTap = TimerHost()->start(kDoubleTapMs, [self] {
        if (!self) return;
        self->m_pendingTap = 0;
        self->handleSingleTap();
    });
}

void MJPhotoView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (m_pendingTap) TimerHost()->cancel(m_pendingTap);
    m_pendingTap = 0;
    handleDoubleTap(e->position());
}

void MJPhotoView::handleDoubleTap(const QPointF& at) {
    if (!m_photo || m_photo->image.isNull()) return;
    // The small tolerance keeps rounding in the double from hiding that the maximum is already
    // reached.
    if (m_zoom >= maximumZoomScale() - 1e-9) {
        m_zoom = minimumZoomScale();
        m_center = QPointF();
    } else {
        // The tapped point of the picture comes to the middle.
        const QSizeF s(m_photo->image.width() * m_zoom, m_photo->image.height() * m_zoom);
        const QPointF origin((width() - s.width()) / 2, (height() - s.height()) / 2);
        // Converts the tap from page to picture coordinates, the unit paintEvent expects. A 2000
        // by 1000 picture at zoom 0.5 on a 1000 by 600 page has its origin at (0, 50), so a tap at
        // (250, 300) becomes (500, 500).
        m_center = (at - origin) / m_zoom;
        m_zoom = maximumZoomScale();
    }
    update();
}

// Closing has two stages. The bar and the black background go at once through photoViewSingleTap;
// after kCloseMs the source view gets its placeholder back and the browser is removed. Page and
// browser are held by QPointer because either may be destroyed during the wait.
void MJPhotoView::handleSingleTap() {
    if (m_photo && m_photo->srcImageView) m_photo->srcImageView->setPixmap(QPixmap());
    QPointer<MJPhotoView> self(this);
    QPointer<MJPhotoBrowser> browser(m_browser);
    MJPhotoPtr p = m_photo;
    m_browser->photoViewSingleTap(this);
    // The picture moves back into its source view; the browser goes when it arrives.
    TimerHost()->start(kCloseMs, [self, browser, p] {
        if (p && p->srcImageView) p->srcImageView->setPixmap(p->placeholder);
        if (browser) browser->photoViewDidEndZoom(self);
    });
}

// ---- bottom bar ----

MJPhotoToolbar::MJPhotoToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MJPhotoToolbar"));
    m_album = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

// Can be called repeatedly: the label and button are created once, and later calls only store the
// list and place the button again. The counter label is made only when there are at least two
// photos.
void MJPhotoToolbar::setPhotos(const std::vector<MJPhotoPtr>& photos) {
    m_photos = photos;
    if (m_photos.size() >= 2 && !m_indexLabel) {
        m_indexLabel = new QLabel(this);
        m_indexLabel->setObjectName(QStringLiteral("indexLabel"));
        m_indexLabel->setAlignment(Qt::AlignCenter);
        m_indexLabel->setStyleSheet(QStringLiteral("background: transparent; color: white; font-weight: bold; font-size: 20px;"));
        m_indexLabel->setGeometry(rect());
        m_indexLabel->show();
    }
    if (!m_saveImageBtn) {
        m_saveImageBtn = new QPushButton(this);
        m_saveImageBtn->setObjectName(QStringLiteral("saveImageBtn"));
        Images::setBackground(m_saveImageBtn, QStringLiteral("MJPhotoBrowser.bundle/save_icon.png"));
        m_saveImageBtn->setProperty("imageName", QStringLiteral("MJPhotoBrowser.bundle/save_icon.png"));
        m_saveImageBtn->setText(GUI::GUI_TS("Save"));
        m_saveImageBtn->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; background: transparent; } QPushButton:disabled { color: gray; }"));
        connect(m_saveImageBtn, &QPushButton::clicked, this, [this] { saveImage(); });
        m_saveImageBtn->show();
    }
    const int h = height() > 0 ? height() : kToolbarH;
    // The picture at 70 % of the bar's height and the word beside it, all inside the button.
    const int icon = h * 7 / 10;
    m_saveImageBtn->setIconSize(QSize(icon, icon));
    const int words = m_saveImageBtn->fontMetrics().horizontalAdvance(m_saveImageBtn->text());
    // A bar 44 high gives an icon of 30; with a word 40 wide the button is 30 + 4 + 40 + 8 = 82
    // wide. Short words still get 60.
    m_saveImageBtn->setGeometry(20, 0, std::max(60, icon + 4 + words + 8), h);
}

void MJPhotoToolbar::setCurrentPhotoIndex(int index) {
    m_current = index;
    if (m_indexLabel) {
        m_indexLabel->setGeometry(rect());
        m_indexLabel->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(m_photos.size()));
    }
    if (m_saveImageBtn && index >= 0 && index < int(m_photos.size())) {
        const MJPhotoPtr& p = m_photos[size_t(index)];
        // A photo without a decoded picture cannot be saved, and one already saved in this session
        // of browsing is not offered again.
        m_saveImageBtn->setEnabled(!p->image.isNull() && !p->save);
    }
    // This passes the bar's own list, so the assignment inside setPhotos leaves it unchanged and
    // only the placing has an effect.
    if (m_saveImageBtn) setPhotos(m_photos);  // keeps the buttons placed at the bar's width
}

// Copies the photo's file, not the decoded picture. The photo is captured so that the result is
// recorded on it even if the user has paged on. If the bar is gone when the copy ends, the result
// is dropped without a message.
void MJPhotoToolbar::saveImage() {
    if (m_current < 0 || m_current >= int(m_photos.size())) return;
    MJPhotoPtr photo = m_photos[size_t(m_current)];
    if (photo->image.isNull()) return;
    QPointer<MJPhotoToolbar> self(this);
    const QString album = m_album;
    // The album write runs off the GUI thread; its result comes back to it.
    const QString file = photo->addr;
    BackgroundWork::Run<bool>(
        this, [file, album] { return LocalMedia::CopyToAlbum(file, album); },
        [self, photo](bool ok) {
            if (self) self->saveFinished(photo, ok);
        });
}

void MJPhotoToolbar::saveFinished(const MJPhotoPtr& photo, bool ok) {
    if (!ok) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Save_Failed"));
    } else {
        photo->save = true;
        // The button belongs to whichever photo is current now, so it is disabled only if that is
        // still the saved one. Otherwise the save flag takes effect when the user pages back.
        if (m_current >= 0 && m_current < int(m_photos.size()) && m_photos[size_t(m_current)] == photo)
            m_saveImageBtn->setEnabled(false);
        ProgressHUD::instance().showSuccess(GUI::GUI_TS("Save_Success"));
    }
    // Runs after failure as well as success.
    if (onSaved) onSaved();
}

// ---- browser ----

MJPhotoBrowser::MJPhotoBrowser() : QWidget(nullptr) { setObjectName(QStringLiteral("MJPhotoBrowser")); }

MJPhotoBrowser::~MJPhotoBrowser() {
    if (m_window) m_window->removeEventFilter(this);
    // Pages in the reuse pool were detached from their parent, so Qt's child deletion does not
    // reach them.
    qDeleteAll(m_reusable);
}

// The step from one page to the next, including the gap on both sides. With a padding of 20 and a
// browser 1000 wide it is 1040, and page 2 starts at 2 * 1040 + 20 = 2100.
int MJPhotoBrowser::pageWidth() const { return width() + 2 * kPadding; }

void MJPhotoBrowser::setPhotos(const std::vector<MJPhotoPtr>& photos) {
    m_photos = photos;
    if (m_photos.size() > 1) {
        m_visible.clear();
        m_reusable.clear();
    }
    for (size_t i = 0; i < m_photos.size(); ++i) {
        m_photos[i]->index = int(i);
        // Only the photo the browser opens on gets the opening movement.
        m_photos[i]->firstShow = int(i) == m_current;
    }
}

void MJPhotoBrowser::setCurrentPhotoIndex(int index) {
    m_current = index;
    for (size_t i = 0; i < m_photos.size(); ++i) m_photos[i]->firstShow = int(i) == index;
    if (m_loaded) {
        scrollTo(pageWidth() * index);
        // Needed besides the scroll signal: if the scroll bar already has this value, no signal is
        // sent and the page would not be created.
        showPhotos();
    }
}

void MJPhotoBrowser::show(BaseViewController* presenter) {
    m_presenter = presenter;
    m_window = presenter ? presenter->window() : nullptr;
    if (!m_window) return;
    setParent(m_window);
    // Parent and size come before loadView, because the layout done there reads the browser's
    // width and height.
    setGeometry(m_window->rect());
    m_window->installEventFilter(this);
    loadView();
    QWidget::show();
    raise();
    if (m_current == 0) showPhotos();
    else setCurrentPhotoIndex(m_current);
    updateTollbarState();
}

void MJPhotoBrowser::loadView() {
    if (m_loaded) return;
    // The phone hides its status bar while browsing; here the browser covers the application
    // window and leaves the window's state alone (a window made full screen covered the desktop).
    m_statusBarHiddenInited = m_window->isFullScreen();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("photoScrollView"));
    // 20 points wider than the browser on each side: the gap between pages, out of sight.
    m_scroll->setProperty("mayLeaveWindow", true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_content = new QWidget();
    m_content->setObjectName(QStringLiteral("pages"));
    m_scroll->setWidget(m_content);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // While layoutViews runs, the scroll value and the page width do not match yet, so the
        // index must not be derived from them.
        if (m_relayout) return;  // a resize places the pages itself
        showPhotos();
        updateTollbarState();
    });
    m_fish = new QPushButton(GUI::GUI_TS("fish_eye_VR"), this);
    m_fish->setObjectName(QStringLiteral("fishButton"));
    m_fish->setStyleSheet(QStringLiteral("QPushButton { background: rgb(123, 178, 235); color: white; border: none; }"));
    m_fish->hide();
    connect(m_fish, &QPushButton::clicked, this, [this] { fishAction(); });
    m_toolbar = new MJPhotoToolbar(this);
    if (!m_album.isEmpty()) m_toolbar->setAlbumFolder(m_album);
    // Set before the calls below, since layoutViews and updateTollbarState return at once while it
    // is false. The bar gets its photos first because the layout also updates its counter and
    // button.
    m_loaded = true;
    m_toolbar->setPhotos(m_photos);
    layoutViews();
    updateTollbarState();
}

void MJPhotoBrowser::layoutViews() {
    if (!m_loaded) return;
    const int w = width(), h = height();
    // Without this flag a resize could change the current photo: page 3 at a step of 1040 lies at
    // 3120, which at a new step of 540 would read as page 5.
    m_relayout = true;
    m_scroll->setGeometry(-kPadding, 0, w + 2 * kPadding, std::max(0, h - 64));
    // Five photos at a step of 1040 make the content 5200 wide and the scroll range 0 to 4160,
    // which is exactly where the last page starts.
    m_content->resize(pageWidth() * int(m_photos.size()), m_scroll->height());
    // The range is set here as well: a hidden scroll view learns its content's size late.
    m_scroll->horizontalScrollBar()->setRange(0, std::max(0, m_content->width() - pageWidth()));
    m_scroll->horizontalScrollBar()->setValue(pageWidth() * m_current);
    m_relayout = false;
    for (MJPhotoView* v : std::as_const(m_visible)) {
        const int i = v->property("tag").toInt() - kTagBase;
        v->setGeometry(i * pageWidth() + kPadding, 0, pageWidth() - 2 * kPadding, m_scroll->height());
    }
    // Ends at h - 64, the foot of the scroll area, so the button lies over the lower part of the
    // page.
    m_fish->setGeometry(40, h - 108, std::max(0, w - 80), 44);
    if (m_toolbar) {
        m_toolbar->setGeometry(0, h - kToolbarH, w, kToolbarH);
        m_toolbar->setCurrentPhotoIndex(m_current);
    }
}

void MJPhotoBrowser::resizeEvent(QResizeEvent*) {
    layoutViews();
    showPhotos();
}

bool MJPhotoBrowser::eventFilter(QObject* o, QEvent* e) {
    // As a plain child the browser does not follow its window's size. Setting the geometry leads
    // to resizeEvent and so to a new layout; the event itself is passed on.
    if (o == m_window && e->type() == QEvent::Resize) setGeometry(m_window->rect());
    return QWidget::eventFilter(o, e);
}

void MJPhotoBrowser::scrollTo(int x) {
    if (m_scroll) m_scroll->horizontalScrollBar()->setValue(x);
}

void MJPhotoBrowser::scrollToPage(int index) {
    // The inner max keeps the upper bound at 0 for an empty list, as std::clamp requires the
    // bounds to be in order.
    index = std::clamp(index, 0, std::max(0, int(m_photos.size()) - 1));
    scrollTo(index * pageWidth());
}

MJPhotoView* MJPhotoBrowser::pageWithTag(int tag) const {
    for (MJPhotoView* v : m_visible)
        if (v->property("tag").toInt() == tag) return v;
    return nullptr;
}

// Brings the set of pages in line with the scroll position: pages out of view are retired to the
// pool first, so that those coming into view can reuse them.
void MJPhotoBrowser::showPhotos() {
    if (!m_loaded || m_photos.empty()) return;
    if (m_photos.size() == 1) {
        if (!isShowingPhotoViewAtIndex(0)) showPhotoViewAtIndex(0);
        return;
    }
    const int pw = pageWidth();
    const int left = m_scroll->horizontalScrollBar()->value();
    const int right = left + m_scroll->viewport()->width();
    const int last = int(m_photos.size()) - 1;
    const int first = std::clamp(int(std::floor(double(left + 2 * kPadding) / pw)), 0, last);
    // The padding is left out on both sides so that a gap does not count as a page. With a step
    // and viewport of 1040 and a padding of 20, value 1040 gives page 1 alone, while 1100 gives
    // pages 1 and 2.
    const int lastShown = std::clamp(int(std::floor(double(right - 2 * kPadding - 1) / pw)), 0, last);
    for (MJPhotoView* v : m_visible.values()) {
        const int i = v->property("tag").toInt() - kTagBase;
        if (i < first || i > lastShown) {
            m_reusable.insert(v);
            v->hide();
            v->setParent(nullptr);
        }
    }
    // Retired pages keep their tag, so one left in m_visible would pass for a page on show when
    // the user scrolls back. It could also be deleted by the loop below while still listed.
    for (MJPhotoView* v : std::as_const(m_reusable)) m_visible.remove(v);
    while (m_reusable.size() > 2) {
        MJPhotoView* v = *m_reusable.begin();
        m_reusable.remove(v);
        delete v;
    }
    for (int i = first; i <= lastShown; ++i)
        if (!isShowingPhotoViewAtIndex(i)) showPhotoViewAtIndex(i);
}

bool MJPhotoBrowser::isShowingPhotoViewAtIndex(int index) const { return pageWithTag(index + kTagBase) != nullptr; }

// Expects an index within the list. Parent and geometry are set before setPhoto, which needs the
// page's width for the zoom.
void MJPhotoBrowser::showPhotoViewAtIndex(int index) {
    MJPhotoView* v = nullptr;
    if (!m_reusable.isEmpty()) {
        v = *m_reusable.begin();
        m_reusable.remove(v);
    } else {
        v = new MJPhotoView(this);
    }
    v->setProperty("tag", index + kTagBase);
    v->setParent(m_content);
    v->setGeometry(index * pageWidth() + kPadding, 0, pageWidth() - 2 * kPadding, m_scroll->height());
    v->setPhoto(m_photos[size_t(index)]);
    m_visible.insert(v);
    // Needed for recycled pages too, since they were hidden when retired and changing the parent
    // hides a widget.
    v->show();
}

void MJPhotoBrowser::updateTollbarState() {
    if (!m_loaded) return;
    const int pw = pageWidth();
    // Rounds down, unlike the snap on release: at a step of 1040, value 2079 is still photo 1 and
    // 2080 is photo 2, while moving back from 1040 to 1039 switches to photo 0 at once.
    m_current = pw > 0 ? m_scroll->horizontalScrollBar()->value() / pw : 0;
    if (m_toolbar) m_toolbar->setCurrentPhotoIndex(m_current);
    showFishButton();
}

void MJPhotoBrowser::showFishButton() {
    if (!m_fish || m_current < 0 || m_current >= int(m_photos.size())) return;
    // The lens record is read from the file each time: nothing is cached.
    alignas(8) unsigned char params[40] = {};
    const QByteArray path = m_photos[size_t(m_current)]->addr.toUtf8();
    const int rc = TESK_GetFishParamFromJpeg(path.constData(), reinterpret_cast<FisheyeExifParams*>(params));
    // Only the return code decides whether the button shows; the contents of params are not read.
    m_fish->setVisible(rc == 0);
}

// Leaves full screen only if the window was not already in it when the browser's views were built.
void MJPhotoBrowser::restoreWindow() {
    if (m_window && !m_statusBarHiddenInited && m_window->isFullScreen())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowFullScreen);
}

void MJPhotoBrowser::fishAction() {
    if (m_current < 0 || m_current >= int(m_photos.size())) return;
    const MJPhotoPtr photo = m_photos[size_t(m_current)];
    if (m_presenter) {
        auto* player = new FishEyeVideoVC();
        player->setFileName(photo->addr);
        player->setFisheyephotoOrvideo(FishEyeVideoVC::ModeSnapshot);
        m_presenter->presentViewController(player, true);
    }
    // The browser goes at once, without the closing movement.
    restoreWindow();
    setAutoFillBackground(false);
    // The bar can be deleted directly because the click came from the fisheye button. The browser
    // owns that button, whose signal is still being handled, so it has to wait for deleteLater.
    delete m_toolbar;
    m_toolbar = nullptr;
    hide();
    deleteLater();
}

void MJPhotoBrowser::photoViewSingleTap(MJPhotoView*) {
    restoreWindow();
    setAutoFillBackground(false);  // the gallery shows through
    if (m_toolbar) m_toolbar->deleteLater();
    // Cleared at once although the bar is deleted later: layout and scroll updates can still run
    // before the browser goes, and they test this pointer.
    m_toolbar = nullptr;
}

void MJPhotoBrowser::photoViewDidEndZoom(MJPhotoView*) {
    hide();
    deleteLater();
}
