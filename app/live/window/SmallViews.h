#pragma once
#include <QAbstractButton>
#include <QPointer>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class UiTimer;

// An endless paged carousel: the owner supplies the pages through callbacks; only the
// previous, current and next page are in place, the current one in the middle slot.
class CycleScrollView : public QWidget {
    Q_OBJECT
public:
    explicit CycleScrollView(QWidget* parent = nullptr);
    // With an interval above 0 the carousel advances by itself (paused until pages exist).
    CycleScrollView(double animationDuration, QWidget* parent = nullptr);
    ~CycleScrollView() override;

    void setTotalPagesCount(const std::function<int64_t()>& count);
    void setFetchContentViewAtIndex(std::function<QWidget*(int64_t)> fetch) { m_fetch = std::move(fetch); }
    void setTapActionBlock(std::function<void(int64_t)> tap) { m_tap = std::move(tap); }
    void setPageIndexBlock(std::function<void(int64_t)> page) { m_pageIndex = std::move(page); }

    int64_t getValidNextPageIndexWithPageIndex(int64_t index) const;
    void configContentViews();
    int64_t currentPageIndex() const { return m_current; }
    int64_t totalPageCount() const { return m_total; }
    const std::vector<QWidget*>& contentViews() const { return m_contentViews; }
    QScrollArea* scrollView() const { return m_scroll; }
    UiTimer* animationTimer() const { return m_timer.get(); }

    // The scroll view's delegate steps (a drag, the offset moving, scrolling at rest).
    void scrollViewWillBeginDragging();
    void scrollViewDidEndDragging();
    void scrollViewDidScroll();
    void scrollViewDidEndDecelerating();
    void animationTimerDidFired();
    void contentViewTapAction();
    void setContentOffsetX(int x);
    int contentOffsetX() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void setScrollViewContentDataSource();
    QScrollArea* m_scroll;
    QWidget* m_content;
    std::function<QWidget*(int64_t)> m_fetch;
    std::function<void(int64_t)> m_tap;
    std::function<void(int64_t)> m_pageIndex;
    int64_t m_current = 0;
    int64_t m_total = 0;
    std::vector<QWidget*> m_contentViews;
    std::unique_ptr<UiTimer> m_timer;
    double m_animationDuration = 0;
    // A drag that started on a key inside a page: the key, where it was pressed (global), and
    // whether the drag has become a swipe of the pages (the key's press then taken back).
    bool keyDrag(QAbstractButton* key, QEvent* e);
    void endSwipe(int dx);
    void watchKeys();
    int m_pressX = -1;
    QPointer<QAbstractButton> m_key;
    QPoint m_keyPressAt;
    bool m_keySwipe = false;
    bool m_taking = false;
    bool m_laying = false;
};

// Turns the shared progress overlay by a quarter turn for a play area shown in landscape.
class ZQProgressHUD {
public:
    static ZQProgressHUD& sharedView();
    static void rotationLeft();
    static void rotationRight();
    static void LeftRotation();
    static void RightRotation();
    static void ResetRotation();
    static void showWithLeftRotationStatus(const QString& text);
    static void showWithRightRotationStatus(const QString& text);
    static void showSuccessWithStatusLeftRotation(const QString& text);
    static void showSuccessWithStatusRightRotation(const QString& text);
    // The overlay's current turn in degrees (0, 90 or 270).
    static int rotationDegrees();

    bool isLeftRotation = false;
    bool isRightRotation = false;

private:
    static void setRotation(int degrees);
};

// A caption drawn white with a dark grey outline on a dark translucent plate, readable over
// any video.
class UILabelOutLined : public QLabel {
    Q_OBJECT
public:
    explicit UILabelOutLined(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};
