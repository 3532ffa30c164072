/*
 * Shows alarm pictures full-window over the window that holds the tapped view, with zoom, panning
 * and a save button. A showing records the labels it was given, moves the viewer into that window,
 * computes the fitted picture size, loads the named alarm picture and builds a fresh zooming page
 * around one long-lived label. That label and the button are passed from page to page, so both
 * must be moved out before a page is deleted. The page turns gestures into a zoom factor and an
 * offset and resizes plain widgets to match. Saving runs on a pool thread and reports back through
 * the application's event loop.
 */
#include "alarm/ZQImageViewer.h"
#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include "alarm/AlarmImages.h"
#include "alarm/SearchAlarmInfo.h"
#include "shell/PictureFit.h"
#include "shell/GestureRecognizer.h"
#include "shell/GUI.h"
#include "shell/ProgressHUD.h"

// ---- ZQViewState ----

void ZQViewState::setStateWithView(QWidget* v) {
    // Widgets carry no transform of their own: the identity is what there is to record.
    transform = QTransform();
    // With no view just the transform is reset; the other fields keep what they held.
    if (!v) return;
    superview = v->parentWidget();
    frame = v->geometry();
    // A widget can refuse the mouse by being disabled or by letting events through to what lies
    // under it, so both are checked.
    userInterfactionEnable = v->isEnabled() && !v->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// ---- ZQZoomingImageView ----

ZQZoomingImageView::ZQZoomingImageView(QWidget* parent) : QWidget(parent) {
    // Nothing is painted here, so the black of the paging area shows around the picture.
    setAttribute(Qt::WA_NoSystemBackground);
    m_scrollView = new QWidget(this);
    m_scrollView->setObjectName(QStringLiteral("zoomScrollView"));
    m_containerView = new QWidget(m_scrollView);
    m_containerView->setObjectName(QStringLiteral("containerView"));
    m_scrollView->installEventFilter(this);
    m_pinch = new GestureRecognizer(m_scrollView);
    // The scale is applied to the zoom held when the pinch began, not to the last step: from 1.5,
    // a scale of 2 asks for 3, and setZoomScale cuts that to the allowed maximum.
    m_pinch->onPinch = [this](GestureRecognizer::State s, double scale, QPointF) {
        if (s == GestureRecognizer::Began) m_pinchStart = m_zoom;
        setZoomScale(m_pinchStart * scale);
    };
    // The offset is how far the view has moved into the content, so it runs against the finger: a
    // drag of 30 to the right lowers x by 30. Starting from m_panStart keeps earlier steps from
    // adding up.
    m_pinch->onPan = [this](GestureRecognizer::State s, QPointF translation, QPointF) {
        if (s == GestureRecognizer::Began) m_panStart = m_offset;
        m_offset = m_panStart - translation;
        applyZoom();
    };
}

// Takes a label into the page at the size it has now, which becomes the size at zoom 1. Passing
// null gives the label back without a parent, and whoever holds it must then delete it or adopt
// it.
void ZQZoomingImageView::setImageView(QLabel* v) {
    // The same label again is ignored, even if its size has changed; layoutFor therefore detaches
    // it before handing it back.
    if (v == m_imageView) return;
    if (m_imageView) m_imageView->setParent(nullptr);
    m_imageView = v;
    if (!v) return;
    const QSize s = v->size();
    v->setParent(m_containerView);
    v->setGeometry(QRect(QPoint(0, 0), s));
    // Zoomed or not, the picture keeps its shape in the view, whatever size it is given.
    PictureFit::show(v, v->pixmap(), v->property("imageName").toString());
    v->show();
    // Zoom and offset are set directly so that setZoomScale below finds no change of zoom and does
    // not shift the offset around the old centre.
    m_zoom = 1;
    m_offset = QPointF();
    // The scroll view takes the picture's size about the page's centre.
    m_scrollView->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    m_baseSize = s;
    resetZoomScale();
    setZoomScale(m_minZoom);
    scrollViewDidZoom();
}

QImage ZQZoomingImageView::image() const {
    return m_imageView ? m_imageView->pixmap().toImage() : QImage();
}

void ZQZoomingImageView::imageDidChange() {
    if (!m_imageView) return;
    QSizeF size = m_imageView->pixmap().isNull() ? QSizeF(this->size()) : QSizeF(m_imageView->pixmap().size());
    if (size.isEmpty()) return;
    // The smaller ratio fits the whole picture: 800 x 400 in a 320 x 240 scroll view gives
    // min(0.4, 0.6) = 0.4, so a base of 320 x 160, centred 40 from the top.
    const double f = std::min(m_scrollView->width() / size.width(), m_scrollView->height() / size.height());
    m_baseSize = size * f;
    m_imageView->setGeometry(0, 0, (int)std::lround(m_baseSize.width()), (int)std::lround(m_baseSize.height()));
    m_zoom = 1;
    m_offset = QPointF();
    resetZoomScale();
    setZoomScale(m_minZoom);
    scrollViewDidZoom();
}

void ZQZoomingImageView::resetZoomScale() {
    const QSizeF S = m_scrollView->size(), I = m_baseSize;
    const QSizeF P = m_imageView && !m_imageView->pixmap().isNull() ? QSizeF(m_imageView->pixmap().size()) : I;
    m_minZoom = 1;
    m_maxZoom = 1;
    // The range stays 1 to 1 for an empty size, which also keeps zero out of the divisions below.
    if (I.isEmpty() || S.isEmpty()) return;
    // The limit is the largest of filling the view and reaching the picture's own pixels. A 1600 x
    // 1200 pixmap in a 320 x 240 view may grow 5 times; a 160 x 120 one filling the same view
    // stays at 1.
    m_maxZoom = std::max({S.width() / I.width(), P.width() / S.width(), S.height() / I.height(),
                          P.height() / S.height(), 1.0});
}

void ZQZoomingImageView::setZoomScale(double z) {
    z = std::clamp(z, m_minZoom, m_maxZoom);
    if (z != m_zoom) {
        // Keep the point under the view's centre where it is.
        const QPointF c(m_scrollView->width() / 2.0, m_scrollView->height() / 2.0);
        // In a view 320 wide at offset 0, going from zoom 1 to 2 gives (0 + 160) * 2 - 160 = 160,
        // so the middle stays in the middle. applyZoom then clamps the result.
        m_offset = (m_offset + c) * (z / m_zoom) - c;
        m_zoom = z;
    }
    applyZoom();
}

void ZQZoomingImageView::applyZoom() {
    const QSizeF C = m_baseSize * m_zoom;
    // The offset may reach just as far as the content overhangs: 640 in a view of 320 allows 0 to
    // 320. Content that fits is held at 0.
    m_offset.setX(std::clamp(m_offset.x(), 0.0, std::max(0.0, C.width() - m_scrollView->width())));
    m_offset.setY(std::clamp(m_offset.y(), 0.0, std::max(0.0, C.height() - m_scrollView->height())));
    m_containerView->resize((int)std::lround(C.width()), (int)std::lround(C.height()));
    if (m_imageView) m_imageView->setGeometry(QRect(QPoint(0, 0), m_containerView->size()));
    scrollViewDidZoom();
}

// Centres the content along an axis where it is smaller than the view. applyZoom has set the
// offset to 0 on such an axis, so centring and panning do not mix.
void ZQZoomingImageView::scrollViewDidZoom() {
    const double x = std::max(0.0, (m_scrollView->width() - m_containerView->width()) / 2.0);
    const double y = std::max(0.0, (m_scrollView->height() - m_containerView->height()) / 2.0);
    m_containerView->move((int)std::lround(x - m_offset.x()), (int)std::lround(y - m_offset.y()));
}

bool ZQZoomingImageView::eventFilter(QObject* o, QEvent* e) {
    if (o == m_scrollView && e->type() == QEvent::Wheel) {
        const double steps = static_cast<QWheelEvent*>(e)->angleDelta().y() / 120.0;
        // One wheel notch is 120 units, a factor of 1.25. The power makes a notch back undo a
        // notch forward and takes the part steps of fine wheels.
        setZoomScale(m_zoom * std::pow(1.25, steps));
        // Consumed here, so the wheel does not also reach the widgets behind the picture.
        return true;
    }
    return false;
}

// ---- ZQImageViewer ----

ZQImageViewer::ZQImageViewer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ZQImageViewer"));
    // The viewer itself stays transparent; the paging area shows the black.
    setAttribute(Qt::WA_NoSystemBackground);
    configSubView();
    hide();
}

ZQImageViewer::~ZQImageViewer() {
    // The label is taken out of the page first, so the page keeps no pointer to it when it is
    // deleted on the next line.
    if (m_page) m_page->setImageView(nullptr);
    delete m_alarmImageView;
}

void ZQImageViewer::configSubView() {
    // Created without a parent because it moves between the viewer and its pages; the destructor
    // deletes it explicitly.
    m_alarmImageView = new QLabel();
    m_alarmImageView->setObjectName(QStringLiteral("alarmImageView"));
    m_saveBtn = new QPushButton(this);
    m_saveBtn->setObjectName(QStringLiteral("saveBtn"));
    m_saveBtn->setFlat(true);
    m_saveBtn->setIcon(QIcon(AlarmImages::named(QStringLiteral("save_icon.png"))));
    m_saveBtn->setIconSize(QSize(30, 30));
    m_saveBtn->setProperty("imageName", QStringLiteral("save_icon.png"));
    m_saveBtn->setProperty("highlightedImageName", QStringLiteral("save_icon_highlighted.png"));
    m_saveBtn->setProperty("imageFolder", QStringLiteral(":/alarm/images/"));
    m_saveBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_saveBtn, &QPushButton::clicked, this, [this] { saveImage(); });
}

QString ZQImageViewer::path() { return SearchAlarmInfo::path(); }

void ZQImageViewer::setImageViewsForArray(const std::vector<QWidget*>& views) {
    m_imgViews.clear();
    m_states.clear();
    for (QWidget* v : views) {
        auto* l = qobject_cast<QLabel*>(v);
        // Null entries and widgets that are not labels are skipped in both lists, so index i means
        // the same view in each.
        if (!l) continue;
        m_imgViews.emplace_back(l);
        ZQViewState st;
        st.setStateWithView(l);
        m_states.push_back(st);
    }
}

void ZQImageViewer::showWithImageViews(const std::vector<QWidget*>& views, QWidget* selectedView,
                                       const QString& alarmImageName) {
    setImageViewsForArray(views);
    if (m_imgViews.empty()) return;
    bool inList = false;
    for (auto& v : m_imgViews) inList = inList || v == selectedView;
    if (!inList) selectedView = m_imgViews.front();
    showWithSelectedView(selectedView, alarmImageName);
}

void ZQImageViewer::showWithSelectedView(QWidget* selectedView, const QString& alarmImageName) {
    QWidget* window = selectedView ? selectedView->window() : nullptr;
    if (!window) return;
    int index = 0;
    for (size_t i = 0; i < m_imgViews.size(); ++i)
        if (m_imgViews[i] == selectedView) index = (int)i;

    // The image view lives on while the old page goes.
    m_alarmImageView->setParent(this);
    // The button is a child of the old page and would be deleted along with it.
    m_saveBtn->setParent(this);
    if (m_page) {
        m_page->setImageView(nullptr);
        delete m_page;
    }
    if (!m_scrollView) {
        m_scrollView = new QWidget(this);
        m_scrollView->setObjectName(QStringLiteral("pagingScrollView"));
        m_scrollView->setAutoFillBackground(true);
        QPalette pal = m_scrollView->palette();
        pal.setColor(QPalette::Window, Qt::black);
        m_scrollView->setPalette(pal);
        auto* tap = new GestureRecognizer(m_scrollView);
        tap->onTap = [this](QPointF) { tappedScrollView(); };
    }
    if (parentWidget() != window) {
        // Just one window at a time is watched for resizing.
        if (parentWidget()) parentWidget()->removeEventFilter(this);
        setParent(window);
        // The window resized while the viewer is up: the viewer fills it again.
        window->installEventFilter(this);
    }
    // Set before layoutFor, which takes the picture's proportions from this view.
    m_selectedView = selectedView;
    const int W = window->width(), H = window->height();
    layoutFor(QSize(W, H));

    // A null name leaves the picture of the last showing in place; an empty one still enters this
    // branch.
    if (!alarmImageName.isNull()) {
        // A picture of this showing only: an earlier alarm's picture is never the one saved.
        m_alarmImage.reset();
        const QString file = SearchAlarmInfo::pictureFile(path(), alarmImageName);
        const QByteArray bytes = file.isEmpty() ? QByteArray() : AlarmImages::readPicture(file);
        QImage img;
        if (!bytes.isEmpty() && img.loadFromData(bytes) && !img.isNull()) m_alarmImage = img;
        if (m_alarmImage)
            AlarmImages::show(m_alarmImageView, *m_alarmImage, QFileInfo(file).fileName());
        else
            AlarmImages::showStandIn(m_alarmImageView, QStringLiteral("bg.png"));
    }

    m_contentWidth = (double)W * (double)m_imgViews.size();
    // Pages lie side by side: index 1 of 3 views in a window 320 wide is offset 320 of 960.
    m_offsetX = (double)index * W;

    m_page = new ZQZoomingImageView(m_scrollView);
    m_page->setObjectName(QStringLiteral("zoomingPage"));
    m_page->setGeometry(0, 0, W, H);
    m_page->setImageView(m_alarmImageView);
    auto* tap = new GestureRecognizer(m_page->scrollView());
    tap->onTap = [this](QPointF) { tappedScrollView(); };
    m_page->show();
    m_saveBtn->setParent(m_page);
    m_saveBtn->setGeometry(20, H - 60, 30, 30);
    m_saveBtn->setEnabled(m_alarmImage.has_value() && !m_saving);
    m_saveBtn->show();
    m_scrollView->show();
    show();
    raise();
    m_showing = true;
}

void ZQImageViewer::layoutFor(QSize size) {
    const int W = size.width(), H = size.height();
    setGeometry(0, 0, W, H);
    if (m_scrollView) m_scrollView->setGeometry(rect());
    // The picture fitted to the window, its shape kept (aspect fit).
    QSizeF pic = m_selectedView ? QSizeF(m_selectedView->size()) : QSizeF(W, H);
    // The proportions come from the tapped label's pixmap, not from its widget size, which may
    // have another shape.
    if (auto* l = qobject_cast<QLabel*>(m_selectedView.data()); l && !l->pixmap().isNull()) pic = l->pixmap().size();
    if (pic.isEmpty()) pic = QSizeF(W, H);
    const QSize fitted = PictureFit::place(pic.toSize(), QRect(0, 0, W, H)).size();
    if (!m_page) {
        m_alarmImageView->setGeometry((W - fitted.width()) / 2, (H - fitted.height()) / 2, fitted.width(), fitted.height());
        return;
    }
    m_offsetX = (double)pageIndex() * W;
    m_contentWidth = (double)W * (double)m_imgViews.size();
    m_page->setGeometry(0, 0, W, H);
    // The page takes the picture again: its scroll view is the fitted rectangle in the middle.
    m_page->setImageView(nullptr);
    m_alarmImageView->setParent(this);
    // setImageView reads this size as the new zoom 1, so resizing the window also drops the zoom.
    m_alarmImageView->resize(fitted);
    m_page->setImageView(m_alarmImageView);
    // The key in the window's lower left corner at every size, over the picture where the
    // picture reaches there.
    m_saveBtn->setGeometry(20, H - 60, 30, 30);
    m_saveBtn->raise();
}

bool ZQImageViewer::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget() && e->type() == QEvent::Resize && m_showing) layoutFor(static_cast<QWidget*>(o)->size());
    return QWidget::eventFilter(o, e);
}

int ZQImageViewer::pageIndex() const {
    const int W = width();
    // Rounds to the nearest page: at width 320, offset 470 is page 1 and 480 is page 2. A width of
    // 0 gives page 0.
    return W > 0 ? (int)(m_offsetX / W + 0.5) : 0;
}

QWidget* ZQImageViewer::currentView() const {
    const int i = pageIndex();
    return i >= 0 && i < (int)m_imgViews.size() ? m_imgViews[(size_t)i].data() : nullptr;
}

void ZQImageViewer::tappedScrollView() { dismissWithAnimate(); }

void ZQImageViewer::dismissWithAnimate() {
    if (!m_showing) return;
    // Hiding keeps the page and the picture; a save under way goes on.
    m_showing = false;
    hide();
}

void ZQImageViewer::saveImage() {
    if (!m_alarmImage || m_saving) return;
    m_saving = true;
    m_saveBtn->setEnabled(false);
    // The viewer may be destroyed while the worker is writing. The pointer is tested back on the
    // main thread, and the worker uses its own copy of the image, so a new showing can replace
    // m_alarmImage meanwhile.
    QPointer<ZQImageViewer> self(this);
    const QImage img = *m_alarmImage;
    QThreadPool::globalInstance()->start([self, img] {
        const bool ok = PhotoAlbum::save(img);
        QMetaObject::invokeMethod(
            qApp, [self, ok] {
                if (self) self->image_didFinishSavingWithError(!ok);
            },
            Qt::QueuedConnection);
    });
}

void ZQImageViewer::image_didFinishSavingWithError(bool failed) {
    m_saving = false;
    if (failed) {
        m_saveBtn->setEnabled(m_alarmImage.has_value());
        ProgressHUD::instance().showError(GUI::GUI_TS("Save_Failed"), 700);
    } else {
        // Stays off after a success, so another click does not store the picture twice; the next
        // showing sets it anew.
        m_saveBtn->setEnabled(false);
        ProgressHUD::instance().showSuccess(GUI::GUI_TS("Save_Success"), 700);
    }
    emit saveFinished(!failed);
}
