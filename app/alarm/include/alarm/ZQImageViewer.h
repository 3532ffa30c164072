#pragma once
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTransform>
#include <QWidget>
#include <optional>
#include <vector>

class GestureRecognizer;

// A view's geometry as the viewer found it (kept per showing, never used to move views).
class ZQViewState {
public:
    void setStateWithView(QWidget* v);
    QPointer<QWidget> superview;
    QRect frame;
    QTransform transform;
    bool userInterfactionEnable = false;
};

// One zoomable page: the scroll view (the fitted picture rectangle), the container that
// zooms and the image view inside it. Zoom comes from a two-finger pinch or the wheel.
class ZQZoomingImageView : public QWidget {
    Q_OBJECT
public:
    explicit ZQZoomingImageView(QWidget* parent = nullptr);
    void setImageView(QLabel* v);
    QLabel* imageView() const { return m_imageView; }
    QWidget* scrollView() const { return m_scrollView; }
    QWidget* containerView() const { return m_containerView; }
    QImage image() const;
    bool isViewing() const { return m_zoom != m_minZoom; }

    double zoomScale() const { return m_zoom; }
    double minimumZoomScale() const { return m_minZoom; }
    double maximumZoomScale() const { return m_maxZoom; }
    // Clamped to the limits, about the centre of the scroll view.
    void setZoomScale(double z);
    void resetZoomScale();
    void scrollViewDidZoom();
    // The image view's picture changed: fit it again.
    void imageDidChange();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void applyZoom();
    QWidget* m_scrollView;
    QWidget* m_containerView;
    QPointer<QLabel> m_imageView;
    GestureRecognizer* m_pinch;
    QSizeF m_baseSize;  // the image view's size at zoom 1 (the content size)
    QPointF m_offset;   // content offset when the zoomed picture is larger than the view
    QPointF m_panStart;
    double m_zoom = 1, m_minZoom = 1, m_maxZoom = 1, m_pinchStart = 1;
};

// The full-screen alarm picture over the window: fitted to the opener's picture view,
// zoomable, saved to the photo album with the save button, closed by a tap.
class ZQImageViewer : public QWidget {
    Q_OBJECT
public:
    explicit ZQImageViewer(QWidget* parent = nullptr);
    ~ZQImageViewer() override;

    void showWithImageViews(const std::vector<QWidget*>& views, QWidget* selectedView, const QString& alarmImageName);
    void showWithSelectedView(QWidget* selectedView, const QString& alarmImageName);
    void setImageViewsForArray(const std::vector<QWidget*>& views);
    static QString path();

    void saveImage();
    void image_didFinishSavingWithError(bool failed);
    void tappedScrollView();
    void dismissWithAnimate();
    int pageIndex() const;
    QWidget* currentView() const;

    QLabel* alarmImageView() const { return m_alarmImageView; }
    QPushButton* saveBtn() const { return m_saveBtn; }
    QWidget* scrollView() const { return m_scrollView; }
    ZQZoomingImageView* page() const { return m_page; }
    const std::optional<QImage>& alarmImage() const { return m_alarmImage; }
    const std::vector<QPointer<QLabel>>& imgViews() const { return m_imgViews; }
    const std::vector<ZQViewState>& viewStates() const { return m_states; }
    bool isShowing() const { return m_showing; }

signals:
    void saveFinished(bool ok);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void configSubView();
    // Everything laid out for a window of that size (at each showing and each resize).
    void layoutFor(QSize size);
    QPointer<QWidget> m_selectedView;
    QLabel* m_alarmImageView;
    QPushButton* m_saveBtn;
    QWidget* m_scrollView = nullptr;
    QPointer<ZQZoomingImageView> m_page;
    std::optional<QImage> m_alarmImage;
    std::vector<QPointer<QLabel>> m_imgViews;
    std::vector<ZQViewState> m_states;
    double m_contentWidth = 0, m_offsetX = 0;
    bool m_showing = false;
    bool m_saving = false;
};
