#pragma once
#include <QDateTime>
#include <QLabel>
#include <QMarginsF>
#include <QProgressBar>
#include <QWidget>
#include <memory>
#include <optional>

class FootView;

// What the footer asks of the list. Each operation is optional: an empty answer means the
// delegate does not answer it (not loading; no date).
class FootViewDelegate {
public:
    virtual ~FootViewDelegate() {}
    virtual bool answersTrigger() const { return false; }
    virtual void egoRefreshTableFootDidTriggerRefresh(FootView*) {}
    virtual std::optional<bool> egoRefreshTableFootDataSourceIsLoading(FootView*) { return std::nullopt; }
    virtual std::optional<QDateTime> egoRefreshTableFootDataSourceLastUpdated(FootView*) { return std::nullopt; }
};

// The scrolling surface the footer watches (offsets and insets in points).
class IRefreshScrollView {
public:
    virtual ~IRefreshScrollView() {}
    virtual double contentOffsetY() const = 0;
    virtual void setContentOffsetY(double y) = 0;
    virtual bool isDragging() const = 0;
    // top, left, bottom, right as QMarginsF(left, top, right, bottom).
    virtual QMarginsF contentInsets() const = 0;
    virtual void setContentInsets(const QMarginsF& m) = 0;
};

// Pull-up list footer: normal, pulling and loading states, a status text, a last-refresh
// text and an activity indicator.
class FootView : public QWidget {
    Q_OBJECT
public:
    enum State { Pulling = 0, Normal = 1, Loading = 2 };
    static constexpr double kTrigger = 65;
    static constexpr double kLoadingInset = 60;

    explicit FootView(QWidget* parent = nullptr);
    void setDelegate(std::shared_ptr<FootViewDelegate> d) { m_delegate = std::move(d); }
    int state() const { return m_state; }
    void setState(int s);
    void refreshLastUpdatedDate();
    QLabel* statusLabel() const { return m_status; }
    QLabel* lastUpdatedLabel() const { return m_lastUpdated; }
    bool isActivityAnimating() const { return m_activityOn; }

    void egoRefreshScrollViewDidScroll(IRefreshScrollView* sv);
    void egoRefreshScrollViewDidEndDragging(IRefreshScrollView* sv);
    void egoRefreshScrollViewDataSourceDidFinishedLoading(IRefreshScrollView* sv);
    void initLoading(IRefreshScrollView* sv);

private:
    bool delegateLoading();
    std::shared_ptr<FootViewDelegate> m_delegate;
    int m_state = Normal;
    QLabel* m_lastUpdated;
    QLabel* m_status;
    QProgressBar* m_activity;
    bool m_activityOn = false;
};
