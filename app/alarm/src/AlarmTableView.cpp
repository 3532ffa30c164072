/*
 * A scrolling list that keeps cells for the rows on show, with a pull-to-refresh strip at its top.
 * Three callbacks supply the row count, heights and cells; reloadData turns the heights into
 * running row tops, and layoutCells places what the offset uncovers and recycles the rest. Drags,
 * wheel turns and refresh changes come down to setting one offset, negative while the list is
 * pulled below its top. After a change of data reloadData must run, as scrolling does not
 * recompute the tops.
 */
#include "alarm/AlarmTableView.h"
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include "shell/GUI.h"

RefreshControl::RefreshControl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("refreshControl"));
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    m_busy = new QProgressBar(this);
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedHeight(6);
    m_busy->hide();
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(40, 8, 40, 8);
    l->addWidget(m_busy);
    l->addWidget(m_title);
}

void RefreshControl::setTitleKey(const char* key) {
    m_title->setText(GUI::GUI_TS(key));
    m_title->setProperty("textKey", QString::fromLatin1(key));
}

void RefreshControl::beginRefreshing() {
    if (m_refreshing) return;
    m_refreshing = true;
    m_busy->show();
}

void RefreshControl::endRefreshing() {
    // Cleared before the offset is set: the layout that follows reads it and would otherwise keep
    // the strip open. An offset of -60 goes to 0, one of 120 stays.
    m_refreshing = false;
    m_busy->hide();
    if (auto* t = qobject_cast<AlarmTableView*>(parentWidget())) t->setContentOffsetY(std::max(0.0, t->contentOffsetY()));
}

AlarmTableView::AlarmTableView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tableView"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("tableContent"));
}

void AlarmTableView::setRefreshControl(RefreshControl* rc) {
    m_refresh = rc;
    if (!rc) return;
    rc->setParent(this);
    rc->lower();
    rc->hide();
    layoutCells();
}

QWidget* AlarmTableView::dequeueReusableCell() {
    if (m_free.empty()) return nullptr;
    QWidget* c = m_free.back();
    m_free.pop_back();
    return c;
}

// Rows already on show stay until the next reloadData, which then counts none; rows scrolled in
// before that stay blank.
void AlarmTableView::clearDataSource() {
    numberOfRows = nullptr;
    heightForRow = nullptr;
    cellForRow = nullptr;
}

double AlarmTableView::contentHeight() const { return m_tops.empty() ? 0 : m_tops.back(); }

double AlarmTableView::maxOffset() const { return std::max(0.0, contentHeight() - height()); }

void AlarmTableView::reloadData() {
    for (auto& [row, cell] : m_visible) {
        cell->hide();
        m_free.push_back(cell);
    }
    m_visible.clear();
    // Heights of 44, 44 and 60 give the tops 0, 44, 88 and 148: one entry more than rows, the last
    // being the content height.
    m_tops.assign(1, 0.0);
    const int n = numberOfRows ? numberOfRows() : 0;
    for (int r = 0; r < n; ++r) m_tops.push_back(m_tops.back() + (heightForRow ? heightForRow(r) : 44.0));
    m_offset = std::min(m_offset, maxOffset());
    layoutCells();
}

void AlarmTableView::setContentOffsetY(double y) {
    m_offset = y;
    layoutCells();
}

void AlarmTableView::layoutCells() {
    // With m_tops still empty n is -1 and the row loops do nothing. With tops 0, 44, 88, 132,
    // offset 50 and height 60, row 0 ends at 44 and is skipped, and rows 1 and 2 start above 110,
    // so first is 1 and last is 3.
    const int n = (int)m_tops.size() - 1;
    int first = 0;
    while (first < n && m_tops[(size_t)first + 1] <= m_offset) ++first;
    int last = first;
    while (last < n && m_tops[(size_t)last] < m_offset + height()) ++last;
    // Cells that left the view are free for reuse.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (it->first < first || it->first >= last) {
            it->second->hide();
            m_free.push_back(it->second);
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    m_content->setGeometry(0, (int)-m_offset, width(), (int)std::max<double>(contentHeight(), height()));
    for (int r = first; r < last; ++r) {
        QWidget* cell = nullptr;
        auto have = m_visible.find(r);
        if (have != m_visible.end()) {
            cell = have->second;
        } else if (cellForRow) {
            // Shown anew: the data source fills it (and may ask for its picture again).
            cell = cellForRow(r);
            if (!cell) continue;
            cell->setParent(m_content);
            // The children need the filter too, as a press lands on the innermost widget. For a
            // reused cell Qt moves the filter already there instead of adding a second.
            cell->installEventFilter(this);
            for (QWidget* w : cell->findChildren<QWidget*>()) w->installEventFilter(this);
            m_visible[r] = cell;
        }
        if (!cell) continue;
        cell->setGeometry(0, (int)m_tops[(size_t)r], width(), (int)(m_tops[(size_t)r + 1] - m_tops[(size_t)r]));
        cell->show();
    }
    if (m_refresh) {
        const double shown = m_refresh->isRefreshing() ? std::max(-m_offset, 60.0) : -m_offset;
        m_refresh->setGeometry(0, 0, width(), (int)std::max(0.0, shown));
        m_refresh->setVisible(shown > 0);
    }
}

void AlarmTableView::resizeEvent(QResizeEvent*) { layoutCells(); }

void AlarmTableView::mousePressEvent(QMouseEvent* e) {
    m_dragging = true;
    m_pressY = e->position().y();
    m_pressOffset = m_offset;
}

void AlarmTableView::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragging) return;
    double y = m_pressOffset - (e->position().y() - m_pressY);
    // Past the top the list follows the finger (to pull the refresh control); not past the end.
    setContentOffsetY(std::min(y, maxOffset()));
}

void AlarmTableView::mouseReleaseEvent(QMouseEvent*) {
    if (!m_dragging) return;
    m_dragging = false;
    if (m_refresh && m_offset <= -RefreshControl::kTrigger && !m_refresh->isRefreshing()) {
        // The order matters: the refreshing state first, so that the layout holds the strip open,
        // and the callback last, so that a handler that ends the refresh at once still brings the
        // offset back to 0.
        m_refresh->beginRefreshing();
        setContentOffsetY(-60);
        if (m_refresh->valueChanged) m_refresh->valueChanged();
        return;
    }
    setContentOffsetY(m_refresh && m_refresh->isRefreshing() ? std::min(m_offset, -60.0) : std::max(0.0, m_offset));
    if (m_offset < 0 && !(m_refresh && m_refresh->isRefreshing())) setContentOffsetY(0);
}

void AlarmTableView::wheelEvent(QWheelEvent* e) {
    // A usual wheel notch of 120 moves 60 pixels. The lower limit of 0 keeps the wheel from
    // pulling the refresh strip out.
    setContentOffsetY(std::clamp(m_offset - e->angleDelta().y() / 2.0, 0.0, maxOffset()));
}

bool AlarmTableView::eventFilter(QObject* o, QEvent* e) {
    // Drags that start on a cell scroll the list; taps still reach the cell.
    auto* w = qobject_cast<QWidget*>(o);
    if (!w) return false;
    if (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (m_dragging) {
            QMouseEvent mapped(e->type(), mapFromGlobal(me->globalPosition()), me->globalPosition(), me->button(),
                               me->buttons(), me->modifiers());
            if (e->type() == QEvent::MouseMove) mouseMoveEvent(&mapped);
            else mouseReleaseEvent(&mapped);
        }
    } else if (e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        // Positions go through global coordinates because the cell itself moves while the list
        // scrolls. An event that Qt passes on to a parent may arrive more than once without
        // scrolling twice: the offset is worked out from the press point, not added up.
        QMouseEvent mapped(e->type(), mapFromGlobal(me->globalPosition()), me->globalPosition(), me->button(),
                           me->buttons(), me->modifiers());
        mousePressEvent(&mapped);
    }
    return false;
}
