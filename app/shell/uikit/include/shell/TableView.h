#pragma once
#include <QAbstractItemModel>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <functional>
#include <vector>

// A row view of a table: made by the table's owner, reused by its identifier. Mouse
// presses that its own buttons do not take go on to the table (tap and pull).
class TableViewCell : public QWidget {
    Q_OBJECT
public:
    explicit TableViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr);
    QString reuseIdentifier() const { return m_reuseId; }
    int tag() const { return property("tag").toInt(); }
    void setTag(int t) { setProperty("tag", t); }
    // Called before a pooled cell is handed out again.
    virtual void prepareForReuse() {}

private:
    QString m_reuseId;
};

// The phone's table view on a Qt item model: the model says how many rows there are and
// announces changes; the owner's cell function fills a (reused) cell per visible row. Only
// the rows in sight have cells. An optional pull-to-refresh header runs an action when the
// list is pulled down past its top.
class TableView : public QScrollArea {
    Q_OBJECT
public:
    using CellFn = std::function<TableViewCell*(TableView*, int row)>;
    using HeightFn = std::function<double(int row)>;
    static constexpr double kPullTrigger = 65;  // points pulled before release refreshes
    static constexpr double kHeaderHeight = 44;

    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    void setModel(QAbstractItemModel* m);
    QAbstractItemModel* model() const { return m_model; }
    void setCellFunction(CellFn fn) { m_cellFn = std::move(fn); }
    void setHeightFunction(HeightFn fn) { m_heightFn = std::move(fn); }
    void setDidSelectRow(std::function<void(int)> fn) { m_didSelect = std::move(fn); }

    // Cells of an identifier are made by the registered factory when the pool is empty.
    void registerCell(const QString& reuseId, std::function<TableViewCell*()> make);
    TableViewCell* dequeueReusableCell(const QString& reuseId);

    void reloadData();
    int reloadCount() const { return m_reloads; }
    int numberOfRows() const;
    void setRowHeight(double pts) { m_rowHeight = pts; }
    double rowHeight() const { return m_rowHeight; }
    double rowTop(int row) const; // points from the top of the content
    // The cell shown for a row, or null when the row is out of sight.
    TableViewCell* cellForRow(int row) const;
    QList<TableViewCell*> visibleCells() const;
    void setAllowsSelection(bool on) { m_allowsSelection = on; }
    bool allowsSelection() const { return m_allowsSelection; }
    // A tap on the row as a user's tap would do it.
    void tapRow(int row);

    // Pull to refresh: texts by key (pulling, release, refreshing).
    void setRefreshAction(std::function<void()> fn, const char* pullKey, const char* releaseKey,
                          const char* loadingKey);
    bool hasRefreshHeader() const { return (bool)m_refreshAction; }
    bool isRefreshing() const { return m_refreshing; }
    // Shows the header spinning and runs the action (what a pull past the trigger does).
    void beginRefreshing();
    void endRefreshing();
    QWidget* refreshHeader() const { return m_header; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void layoutRows();
    void recycle(TableViewCell* c);
    void setPull(double pts);
    void updateHeader();
    int rowAt(double y) const;

    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_modelConns;
    CellFn m_cellFn;
    HeightFn m_heightFn;
    std::function<void(int)> m_didSelect;
    QHash<QString, std::function<TableViewCell*()>> m_factories;
    QHash<QString, QList<TableViewCell*>> m_pool;
    QHash<int, TableViewCell*> m_visible;
    QWidget* m_content;
    double m_rowHeight = 44;
    bool m_allowsSelection = true;
    int m_reloads = 0;

    std::function<void()> m_refreshAction;
    QWidget* m_header = nullptr;
    QLabel* m_headerText = nullptr;
    QProgressBar* m_headerSpin = nullptr;
    QByteArray m_pullKey, m_releaseKey, m_loadingKey;
    bool m_refreshing = false;
    double m_pull = 0;
    bool m_pressed = false;
    bool m_moved = false;
    QPointF m_pressPos;
    int m_pressScroll = 0;
};
