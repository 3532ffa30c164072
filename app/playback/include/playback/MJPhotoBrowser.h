#pragma once
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QWidget>
#include <memory>
#include <vector>

class BaseViewController;
class MJPhotoBrowser;

// One photo of the browser, filled by the opener.
struct MJPhoto {
    QImage image;
    QString addr;                 // full path of the local picture file
    QPointer<QLabel> srcImageView;  // the view the picture flies out of and back into
    QPixmap placeholder;          // the source view's picture when srcImageView was set
    bool firstShow = false;
    bool save = false;            // already written to the album
    int index = 0;
    void setSrcImageView(QLabel* v) {
        srcImageView = v;
        placeholder = v ? v->pixmap() : QPixmap();
    }
};
using MJPhotoPtr = std::shared_ptr<MJPhoto>;

// One page: the photo fitted to the page's width, double tap zooms to the maximum and back,
// a single tap (no second tap within 0.2 s) closes the browser.
class MJPhotoView : public QWidget {
    Q_OBJECT
public:
    explicit MJPhotoView(MJPhotoBrowser* browser);
    void setPhoto(const MJPhotoPtr& photo);
    MJPhotoPtr photo() const { return m_photo; }
    double zoomScale() const { return m_zoom; }
    double minimumZoomScale() const;
    double maximumZoomScale() const;
    void handleSingleTap();
    void handleDoubleTap(const QPointF& at);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    MJPhotoBrowser* m_browser;
    MJPhotoPtr m_photo;
    double m_zoom = 1;
    QPointF m_center;
    int m_pendingTap = 0;
    QPointF m_pressAt;
    int m_pressValue = 0;
    bool m_dragging = false;
};

// The bottom bar: page index ("%li / %li", two or more photos) and the save button.
class MJPhotoToolbar : public QWidget {
    Q_OBJECT
public:
    explicit MJPhotoToolbar(QWidget* parent = nullptr);
    void setPhotos(const std::vector<MJPhotoPtr>& photos);
    void setCurrentPhotoIndex(int index);
    void saveImage();
    QLabel* indexLabel() const { return m_indexLabel; }
    QPushButton* saveImageBtn() const { return m_saveImageBtn; }
    // Where saved pictures go (the user's pictures folder by default).
    void setAlbumFolder(const QString& f) { m_album = f; }
    // Tests: runs when a save has been reported.
    std::function<void()> onSaved;

private:
    void saveFinished(const MJPhotoPtr& photo, bool ok);
    std::vector<MJPhotoPtr> m_photos;
    int m_current = 0;
    QLabel* m_indexLabel = nullptr;
    QPushButton* m_saveImageBtn = nullptr;
    QString m_album;
};

// Full-screen pages of photos laid over the window: sideways paging, zoom, the bottom bar, and
// for fisheye snapshots a button into the local fisheye player.
class MJPhotoBrowser : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 20;
    static constexpr int kTagBase = 1000;

    MJPhotoBrowser();
    ~MJPhotoBrowser() override;

    void setCurrentPhotoIndex(int index);
    void setPhotos(const std::vector<MJPhotoPtr>& photos);
    // Puts the browser over the presenter's window; the presenter opens the fisheye player.
    void show(BaseViewController* presenter);
    // Where the bar's save button writes (the user's pictures folder by default).
    void setAlbumFolder(const QString& f) { m_album = f; }

    int currentPhotoIndex() const { return m_current; }
    const std::vector<MJPhotoPtr>& photos() const { return m_photos; }
    int pageWidth() const;
    QScrollArea* photoScrollView() const { return m_scroll; }
    MJPhotoToolbar* toolbar() const { return m_toolbar; }
    QPushButton* fishButton() const { return m_fish; }
    // The page views placed in the scroll view, and the spare ones.
    QList<MJPhotoView*> visiblePhotoViews() const { return m_visible.values(); }
    int reusableCount() const { return int(m_reusable.size()); }
    MJPhotoView* pageWithTag(int tag) const;
    bool statusBarHiddenInited() const { return m_statusBarHiddenInited; }

    // Scrolls the pages to x (as a drag does) and to a whole page.
    void scrollTo(int x);
    void scrollToPage(int index);

    void showPhotos();
    void updateTollbarState();
    void showFishButton();
    void fishAction();
    void photoViewSingleTap(MJPhotoView* v);
    void photoViewDidEndZoom(MJPhotoView* v);

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void loadView();
    void showPhotoViewAtIndex(int index);
    bool isShowingPhotoViewAtIndex(int index) const;
    void restoreWindow();
    void layoutViews();

    std::vector<MJPhotoPtr> m_photos;
    int m_current = 0;
    bool m_loaded = false;
    bool m_relayout = false;
    bool m_statusBarHiddenInited = false;
    QString m_album;
    QPointer<QWidget> m_window;
    QPointer<BaseViewController> m_presenter;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QSet<MJPhotoView*> m_visible;
    QSet<MJPhotoView*> m_reusable;
    MJPhotoToolbar* m_toolbar = nullptr;
    QPushButton* m_fish = nullptr;
};
