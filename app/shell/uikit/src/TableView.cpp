/*
 * A scrolling list that keeps cell widgets only for the rows in sight and reuses them through one
 * pool per identifier. Reloading, scrolling and resizing all end in layoutRows(), which returns
 * cells that left the view and asks the owner's function for the new ones. The event filter turns
 * the left mouse button into dragging, tapping and pulling to refresh. Row positions and the pull
 * are kept in points, while widgets and the scroll bar work in pixels, so values pass through
 * Points between them.
 */
#include "shell/TableView.h"
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include "shell/AutoResizing.h"
#include "shell/GUI.h"
#include "shell/Points.h"

TableViewCell::TableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : QWidget(parent), m_reuseId(reuseIdentifier) {
    setObjectName(QStringLiteral("TableViewCell"));
}

TableView::TableView(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("TableView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutRows() sizes the content itself.
    setWidgetResizable(false);
    m_content = new QWidget();
    m_content->setObjectName(QStringLiteral("TableContent"));
    setWidget(m_content);
    // White rows whatever style sheet the window carries (a sheet overrides palettes).
    viewport()->setObjectName(QStringLiteral("TableViewport"));
    for (QWidget* w : {viewport(), m_content}) {
        w->setAttribute(Qt::WA_StyledBackground);
        w->setStyleSheet(QStringLiteral("#%1 { background-color: white; }").arg(w->objectName()));
    }
    // Both need the filter: the content gets the mouse where it lies, along with events its cells
    // leave unhandled, and the viewport gets the rest.
    viewport()->installEventFilter(this);
    m_content->installEventFilter(this);
}

// Qt would cut these connections only in the QObject destructor, after this class's members are
// gone; a model signal in between would reload a half-destroyed view.
TableView::~TableView() {
    for (auto& conn : m_modelConns) disconnect(conn);
}

// The old model is disconnected first, so its changes no longer reach this view. Any change in the
// new one reloads everything rather than single rows. A null model counts as zero rows.
void TableView::setModel(QAbstractItemModel* m) {
    for (auto& conn : m_modelConns) disconnect(conn);
    m_modelConns.clear();
    m_model = m;
    if (m) {
        auto reload = [this] { reloadData(); };
        m_modelConns << connect(m, &QAbstractItemModel::modelReset, this, reload)
                     << connect(m, &QAbstractItemModel::rowsInserted, this, reload)
                     << connect(m, &QAbstractItemModel::rowsRemoved, this, reload)
                     << connect(m, &QAbstractItemModel::dataChanged, this, reload)
                     << connect(m, &QAbstractItemModel::layoutChanged, this, reload);
    }
    reloadData();
}

void TableView::registerCell(const QString& reuseId, std::function<TableViewCell*()> make) {
    m_factories.insert(reuseId, std::move(make));
}

// A pooled cell is reset before it is handed out; a cell fresh from its factory is not. Null when
// the pool is empty and nothing was registered under the identifier.
TableViewCell* TableView::dequeueReusableCell(const QString& reuseId) {
    auto& pool = m_pool[reuseId];
    if (!pool.isEmpty()) {
        TableViewCell* c = pool.takeLast();
        c->prepareForReuse();
        return c;
    }
    auto f = m_factories.find(reuseId);
    return f == m_factories.end() ? nullptr : (*f)();
}

int TableView::numberOfRows() const { return m_model ? m_model->rowCount() : 0; }

// The top edge of a row in points. With heights 40, 60 and 50, row 2 starts at 100, and rowTop(3)
// is 150, the height of the whole list. With a height function the cost grows with the row number.
double TableView::rowTop(int row) const {
    if (!m_heightFn) return row * m_rowHeight;
    double y = 0;
    for (int r = 0; r < row; ++r) y += m_heightFn(r);
    return y;
}

// A row owns its top edge but not its bottom one: with heights 40, 60 and 50, y = 40 is row 1, and
// 150 lies past the end and gives -1.
int TableView::rowAt(double y) const {
    int n = numberOfRows();
    double top = 0;
    for (int r = 0; r < n; ++r) {
        double h = m_heightFn ? m_heightFn(r) : m_rowHeight;
        if (y >= top && y < top + h) return r;
        top += h;
    }
    return -1;
}

TableViewCell* TableView::cellForRow(int row) const { return m_visible.value(row, nullptr); }

QList<TableViewCell*> TableView::visibleCells() const {
    QList<int> rows = m_visible.keys();
    std::sort(rows.begin(), rows.end());
    QList<TableViewCell*> out;
    for (int r : rows) out << m_visible.value(r);
    return out;
}

// The cell stays a hidden child of the content while it waits in the pool, so it still has an
// owner.
void TableView::recycle(TableViewCell* c) {
    c->hide();
    m_pool[c->reuseIdentifier()] << c;
}

void TableView::reloadData() {
    ++m_reloads;
    // All cells go to the pools before the layout, so the refill can draw on them. The owner is
    // asked for every row in sight again.
    for (TableViewCell* c : std::as_const(m_visible)) recycle(c);
    m_visible.clear();
    layoutRows();
}

// Works in two passes: first cells out of sight are recycled, then the rows in sight are filled or
// moved. With rows of 44 points, a scroll of 100 and a view of 200, the band is 100 to 300, which
// rows 2 (88 to 132) to 6 (264 to 308) touch.
void TableView::layoutRows() {
    const int n = numberOfRows();
    // The view's own size: a hidden view's viewport gets its size only when shown.
    const QSize vs = maximumViewportSize();
    const int width = vs.width();
    double total = rowTop(n);
    // Never shorter than the view, so the empty area below a short list belongs to the content
    // too.
    m_content->resize(width, std::max(Points::pt(total), vs.height()));
    const double firstY = Points::fromPx(verticalScrollBar()->value());
    const double lastY = firstY + Points::fromPx(vs.height());
    // Rows that left the sight go back to the pool first, so they can be reused at once.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        double top = rowTop(it.key());
        double h = m_heightFn ? m_heightFn(it.key()) : m_rowHeight;
        // The row count is tested as well, since the model may have shrunk since the cell was
        // placed.
        if (it.key() >= n || top + h <= firstY || top >= lastY) {
            recycle(it.value());
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    if (!m_cellFn) return;
    double top = 0;
    for (int r = 0; r < n && top < lastY; ++r) {
        double h = m_heightFn ? m_heightFn(r) : m_rowHeight;
        if (top + h > firstY && !m_visible.contains(r)) {
            TableViewCell* c = m_cellFn(this, r);
            // A null cell leaves its row blank and is not recorded, so the next layout asks for
            // that row again.
            if (c) {
                c->setParent(m_content);
                // The pull shifts where cells are drawn, but not the test of which rows are in
                // sight.
                c->setGeometry(0, Points::pt(top + m_pull), width, Points::pt(h));
                // Needed for reused cells, which recycle() hid, and for new ones, which
                // setParent() hides.
                c->show();
                m_visible.insert(r, c);
            }
        } else if (m_visible.contains(r)) {
            TableViewCell* c = m_visible.value(r);
            const QRect next(0, Points::pt(top + m_pull), width, Points::pt(h));
            // The owner placed the row's insides for the width it was filled at: at a new width
            // they follow by the window's spring rule (a value at the right edge stays there),
            // before the cell's own resize handling, and what the user typed in a row stays.
            if (c->size() != next.size() && !AutoResizing::isInstalled(c)) AutoResizing::relayout(c, c->size(), next.size());
            c->setGeometry(next);
        }
        top += h;
    }
    // Cells shown or moved here must not end up covering the refresh header.
    if (m_header) m_header->raise();
}

void TableView::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    layoutRows();
    updateHeader();
}

void TableView::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    layoutRows();
}

void TableView::tapRow(int row) {
    if (!m_allowsSelection || row < 0 || row >= numberOfRows()) return;
    if (m_didSelect) m_didSelect(row);
}

// May be called again: the action and the text keys are replaced, while the header is built only
// once. It belongs to the viewport, not the content, so it does not scroll away with the rows.
void TableView::setRefreshAction(std::function<void()> fn, const char* pullKey, const char* releaseKey,
                                 const char* loadingKey) {
    m_refreshAction = std::move(fn);
    m_pullKey = pullKey;
    m_releaseKey = releaseKey;
    m_loadingKey = loadingKey;
    if (!m_header) {
        m_header = new QWidget(viewport());
        m_header->setObjectName(QStringLiteral("RefreshHeader"));
        auto* lay = new QVBoxLayout(m_header);
        lay->setContentsMargins(0, 4, 0, 4);
        m_headerText = new QLabel(m_header);
        m_headerText->setAlignment(Qt::AlignCenter);
        m_headerSpin = new QProgressBar(m_header);
        // An empty range makes the bar a busy indicator without a percentage.
        m_headerSpin->setRange(0, 0);
        m_headerSpin->setTextVisible(false);
        m_headerSpin->setFixedHeight(4);
        lay->addWidget(m_headerText);
        lay->addWidget(m_headerSpin);
    }
    updateHeader();
}

void TableView::updateHeader() {
    if (!m_header) return;
    // While refreshing, at least the full header stays in view. It slides in from above: with
    // nothing pulled it sits just over the top edge, and at half its height its lower half shows.
    const double shown = m_refreshing ? std::max(m_pull, kHeaderHeight) : m_pull;
    m_header->setVisible(shown > 0);
    m_header->setGeometry(0, Points::pt(shown - kHeaderHeight), maximumViewportSize().width(),
                          Points::pt(kHeaderHeight));
    const QByteArray& key = m_refreshing ? m_loadingKey : (m_pull >= kPullTrigger ? m_releaseKey : m_pullKey);
    m_headerText->setText(GUI::GUI_TS(key.constData()));
    m_headerText->setProperty("textKey", QString::fromLatin1(key));
    m_headerSpin->setVisible(m_refreshing);
    m_header->raise();
}

// Moves the cells already laid out instead of doing a full layout. Negative values count as no
// pull.
void TableView::setPull(double pts) {
    m_pull = std::max(0.0, pts);
    for (auto it = m_visible.begin(); it != m_visible.end(); ++it)
        it.value()->move(0, Points::pt(rowTop(it.key()) + m_pull));
    updateHeader();
}

void TableView::beginRefreshing() {
    if (!m_refreshAction || m_refreshing) return;
    // Set before the action runs, so an action that finishes at once can call endRefreshing() and
    // have it take effect.
    m_refreshing = true;
    setPull(kHeaderHeight);
    m_refreshAction();
}

// The owner has to call this when loading is done; until then further pulls do not start another
// refresh.
void TableView::endRefreshing() {
    if (!m_refreshing) return;
    m_refreshing = false;
    setPull(0);
}

bool TableView::eventFilter(QObject* o, QEvent* e) {
    if (o != viewport() && o != m_content) return QScrollArea::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton) break;
        m_pressed = true;
        m_moved = false;
        // Global positions, because the content moves under the pointer during a drag and local
        // ones would move with it.
        m_pressPos = me->globalPosition();
        m_pressScroll = verticalScrollBar()->value();
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_pressed) break;
        auto* me = static_cast<QMouseEvent*>(e);
        double dy = me->globalPosition().y() - m_pressPos.y();
        // More than 8 pixels of vertical travel makes it a drag, and it stays one even if the
        // pointer comes back, so no tap follows.
        if (std::abs(dy) > 8) m_moved = true;
        // Pressed at scroll 100, a move of 30 pixels down gives 70. A move of 130 gives -30: the
        // bar stops at 0 and the other 30 pixels become the pull.
        int wanted = m_pressScroll - (int)dy;
        verticalScrollBar()->setValue(wanted);
        // Pulled past the top: the rows follow the finger under the header.
        if (!m_refreshing && m_refreshAction) setPull(wanted < 0 ? Points::fromPx(-wanted) : 0);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_pressed) break;
        auto* me = static_cast<QMouseEvent*>(e);
        m_pressed = false;
        if (!m_moved) {
            QPoint p = m_content->mapFromGlobal(me->globalPosition().toPoint());
            // Cells are drawn lower by the pull, so it is taken off before looking up the row. A
            // tap below the last row gives -1, which tapRow() ignores.
            tapRow(rowAt(Points::fromPx(p.y()) - m_pull));
        } else if (!m_refreshing && m_refreshAction) {
            // Read before setPull(0) clears the distance it depends on.
            bool trigger = m_pull >= kPullTrigger;
            setPull(0);
            if (trigger) beginRefreshing();
        }
        return true;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(o, e);
}
