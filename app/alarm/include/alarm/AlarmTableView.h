#pragma once
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

// The pull-down refresh control of a table: pulled past its distance and let go it starts
// refreshing and reports it; the owner ends it.
class RefreshControl : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTrigger = 65;
    explicit RefreshControl(QWidget* parent = nullptr);
    void setTitleKey(const char* key);
    bool isRefreshing() const { return m_refreshing; }
    void beginRefreshing();
    void endRefreshing();
    QLabel* titleLabel() const { return m_title; }
    std::function<void()> valueChanged;

private:
    QLabel* m_title;
    QProgressBar* m_busy;
    bool m_refreshing = false;
};

// A plain list with cells made on demand for the rows in view (reused by identifier, as a
// phone's table view does), scrolled by dragging or the wheel, with an optional refresh
// control that a pull past the top starts.
class AlarmTableView : public QWidget {
    Q_OBJECT
public:
    explicit AlarmTableView(QWidget* parent = nullptr);
    std::function<int()> numberOfRows;
    std::function<double(int row)> heightForRow;
    // Returns the cell for row (dequeueReusableCell gives a free one, or null).
    std::function<QWidget*(int row)> cellForRow;

    QWidget* dequeueReusableCell();
    void reloadData();
    void setRefreshControl(RefreshControl* rc);
    RefreshControl* refreshControl() const { return m_refresh; }
    // Cells on screen, by row.
    std::map<int, QWidget*> visibleCells() const { return m_visible; }
    double contentOffsetY() const { return m_offset; }
    void setContentOffsetY(double y);
    double contentHeight() const;
    void clearDataSource();

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void layoutCells();
    double maxOffset() const;
    QWidget* m_content;
    RefreshControl* m_refresh = nullptr;
    std::map<int, QWidget*> m_visible;
    std::vector<QWidget*> m_free;
    std::vector<double> m_tops;
    double m_offset = 0;
    bool m_dragging = false;
    double m_pressY = 0, m_pressOffset = 0;
};
