/*
 * Shows the devices of a LAN search as rows with a check box and an editable login, and repeats
 * the search on a pull. Rows live in resultArray, or in the list apRows returns, and their ticks
 * in stateArray, matched by index; the table model carries a row count only, and the cell function
 * fills each cell from both lists. Whoever changes them must then reset the model or reload the
 * table. The child views are made by the first merge that brings a usable record. A pull posts its
 * request from a background thread, and the outcome is handled in a callback guarded by a
 * QPointer.
 */
#include <QApplication>
#include <QAbstractListModel>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <cstring>
#include "add/AddDeviceRecord.h"
#include "add/LanSearchList.h"
#include "add/SearchDevice.h"
#include "shell/BackgroundWork.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "shell/TableView.h"
#include "shell/UiTimer.h"

namespace {
// How long a repeated search is asked to run. The pull indicator stays 5000 ms, so it outlasts
// these 3000 ms.
constexpr int kRefreshSearchMs = 3000;
constexpr int kRefreshDoneMs = 5000;
// Seen from the posted request's result, the banner waits 2000 ms, slides in for 600, stays 1000
// and slides out for 600: about 4200 ms in all.
constexpr int kBannerDelayMs = 2000, kBannerSlideMs = 600, kBannerStayMs = 1000, kFrameMs = 50;
constexpr double kToolHeight = 40, kRowHeight = 80;

// Tells the table how many rows there are and nothing else; the contents come from the cell
// function, so data() stays empty.
class RowCountModel : public QAbstractListModel {
public:
    // Asked on every rowCount call, so the model keeps no copy that could go stale when the lists
    // change.
    std::function<int()> count;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // A valid parent would ask for the children of a row, and a flat list has none.
        return parent.isValid() || !count ? 0 : count();
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    // The lists change without insert or remove notices, so a full reset is what makes the view
    // ask for the count again.
    void reset() {
        beginResetModel();
        endResetModel();
    }
};

// Moves a widget's top edge in frames on the timer interface, then runs done.
void SlideY(QPointer<QWidget> w, int fromY, int toY, int ms, std::function<void()> done) {
    // At least one frame, so that done also runs for a time under 50 ms. 600 ms gives 12 frames.
    const int frames = std::max(1, ms / kFrameMs);
    // The frames are all scheduled at once, each with its own delay; none starts the next one.
    for (int i = 1; i <= frames; ++i) {
        RunAfter((int64_t)i * kFrameMs, w, [w, fromY, toY, i, frames, done] {
            if (!w) return;
            // Multiplying before dividing keeps the integer steps even, and the last frame lands
            // exactly on toY. From -40 to 5 in 12 frames, frame 6 is at -40 + 45 * 6 / 12 = -18
            // and frame 12 at 5.
            w->move(w->x(), fromY + (toY - fromY) * i / frames);
            if (i == frames && done) done();
        });
    }
}
} // namespace

// Starts hidden and without children; merge builds and shows it.
LanSearchList::LanSearchList(DeviceListAdapter* adapter, QWidget* parent) : QWidget(parent), m_adapter(adapter) {
    setObjectName(QStringLiteral("searchView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background: white"));
    hide();
}

bool& LanSearchList::selectAllFlag() {
    static bool flag = false;
    return flag;
}

// An unset apRows and one that returns null both mean the search's own rows. The reference lets
// the cells' edit handlers write into whichever list is on show.
QList<DeviceInfomation>& LanSearchList::shown() {
    QList<DeviceInfomation>* ap = apRows ? apRows() : nullptr;
    return ap ? *ap : resultArray;
}

int LanSearchList::listCount() const {
    const QList<DeviceInfomation>* ap = apRows ? apRows() : nullptr;
    return (int)(ap ? ap->size() : resultArray.size());
}

// stateArray is sized after resultArray, so it can be shorter than a list from apRows; a row
// without an entry counts as unchecked.
QList<int> LanSearchList::checkedRows() const {
    QList<int> rows;
    const int n = listCount();
    for (int i = 0; i < n; ++i)
        if (i < stateArray.size() && stateArray[i]) rows << i;
    return rows;
}

void LanSearchList::resetRows() {
    // The cast holds because build is the one place that sets m_listModel. Before build there is
    // nothing to reset.
    if (m_listModel) static_cast<RowCountModel*>(m_listModel)->reset();
}

// Runs once and lays the children out from the size the widget has at that moment, so the geometry
// must be set first.
void LanSearchList::build() {
    if (m_tableview) return;
    const double w = Points::fromPx(width()), h = Points::fromPx(height());
    auto* model = new RowCountModel();
    model->setParent(this);
    model->count = [this] { return listCount(); };
    m_listModel = model;
    m_tableview = new TableView(this);
    m_tableview->setObjectName(QStringLiteral("tableview"));
    m_tableview->setGeometry(Points::rect(0, 0, w, h - kToolHeight));
    m_tableview->setRowHeight(kRowHeight);
    m_tableview->setAllowsSelection(false);
    // Connections are made once per cell object, and cells are reused for other rows. The handlers
    // therefore read the row from the tag when the signal comes instead of capturing it.
    // textEdited reports typing only, so filling a field by setText does not write back.
    m_tableview->registerCell(QStringLiteral("MyCell"), [this] {
        auto* c = new SearchDevice();
        connect(c->checkBox, &QCheckBox::toggled, this, [this, c](bool on) {
            // The check box carries its row plus 1000: tag 1003 is row 3.
            didSelectedAction(c->checkBox->property("tag").toInt() - 1000, on);
        });
        // What the user types is what the device is added with.
        connect(c->userField, &QLineEdit::textEdited, this, [this, c](const QString& t) {
            const int row = c->tag();
            QList<DeviceInfomation>& list = shown();
            if (row >= 0 && row < list.size()) list[row].loginName = t;
        });
        // The range is tested at each keystroke because the list may have become shorter since the
        // cell was filled.
        connect(c->pswField, &QLineEdit::textEdited, this, [this, c](const QString& t) {
            const int row = c->tag();
            QList<DeviceInfomation>& list = shown();
            if (row >= 0 && row < list.size()) list[row].loginPsw = t;
        });
        return c;
    });
    // Fills a reused cell completely, since it may still hold another row's texts and tick. A row
    // outside the list gets the cell back unfilled.
    m_tableview->setCellFunction([this](TableView* tv, int row) -> TableViewCell* {
        auto* c = static_cast<SearchDevice*>(tv->dequeueReusableCell(QStringLiteral("MyCell")));
        const QList<DeviceInfomation>& list = shown();
        if (row < 0 || row >= list.size()) return c;
        const DeviceInfomation& d = list[row];
        c->setTag(row);
        c->name->setText(d.deviceSerialNo);
        c->port->setText(QString::number(d.devicePort));
        // Setting the tick below would otherwise emit toggled and reach didSelectedAction as if
        // the user had tapped the box.
        const QSignalBlocker block(c->checkBox);
        c->checkBox->setProperty("tag", row + 1000);
        c->checkBox->setChecked(row < stateArray.size() && stateArray[row]);
        c->userField->setProperty("tag", row + 10000);
        c->userField->setText(d.loginName);
        c->pswField->setProperty("tag", row + 1000);
        c->pswField->setText(d.loginPsw);
        return c;
    });
    m_tableview->setModel(model);
    m_tableview->setRefreshAction([this] { pullToRefresh(); }, "drop_down_refresh", "Loosen can refresh", "loading");

    m_toolView = new QWidget(this);
    m_toolView->setObjectName(QStringLiteral("toolView"));
    m_toolView->setAttribute(Qt::WA_StyledBackground);
    m_toolView->setStyleSheet(QStringLiteral("#toolView { background: rgba(135,206,250,200); }"));
    m_toolView->setGeometry(Points::rect(0, h - kToolHeight, w, kToolHeight));
    // Makes a 70 by 25 button centred on cx in the tool bar. On a width of 320 the centres are 80,
    // 160 and 240, so the left edges are 45, 125 and 205.
    auto makeBtn = [this](const char* key, double cx, std::function<void()> fn) {
        auto* b = new QPushButton(GUI::GUI_TS(key), m_toolView);
        b->setObjectName(QLatin1String(key));
        b->setGeometry(Points::rect(cx - 35, (kToolHeight - 25) / 2, 70, 25));
        connect(b, &QPushButton::clicked, this, std::move(fn));
        return b;
    };
    m_btnSelectAll = makeBtn("Select_All", w / 4, [this] { selectedAction(); });
    m_btnAddChecked = makeBtn("Add", w / 2, [this] { emit addTapped(); });
    m_btnCancelList = makeBtn("Cancel", w * 3 / 4, [this] { emit cancelTapped(); });
}

// Null until build has run. The cast relies on MyCell being registered with SearchDevice cells.
SearchDevice* LanSearchList::cellAt(int row) const {
    return m_tableview ? static_cast<SearchDevice*>(m_tableview->cellForRow(row)) : nullptr;
}

bool LanSearchList::merge(const QList<FoundDevice>& records) {
    bool usable = false;
    for (const FoundDevice& record : records) {
        std::optional<DeviceInfomation> d = AddDeviceRecord::searchResult(record);
        if (!d) continue;
        // Set before the duplicate test: a search that finds only listed devices still shows the
        // list and returns true.
        usable = true;
        // A row per address: a device already listed there keeps its row as it was.
        bool known = false;
        // Rows appended earlier in this same loop are compared too, so two records with one
        // address in a single answer give one row.
        for (const DeviceInfomation& e : resultArray)
            if (e.deviceIp == d->deviceIp) known = true;
        if (!known) resultArray.append(*d);
    }
    if (!usable) return false;
    // Earlier ticks are dropped: 3 old rows and 2 new ones give 5 unchecked ones. This comes
    // before the reset because the cells read it while being filled.
    stateArray = QList<bool>(resultArray.size(), false);
    // Must come before build, which takes its layout from this size.
    if (parentWidget()) setGeometry(parentWidget()->rect());
    build();
    show();
    raise();
    resetRows();
    emit changed();
    return true;
}

void LanSearchList::didSelectedAction(int row, bool checked) {
    if (row >= 0 && row < stateArray.size()) stateArray[row] = checked;
}

// Flips the shared flag and writes it over each tick, whatever was set by hand; the reload brings
// the new ticks into the visible cells.
void LanSearchList::selectedAction() {
    bool& flag = selectAllFlag();
    flag = !flag;
    for (int i = 0; i < stateArray.size(); ++i) stateArray[i] = flag;
    if (m_tableview) m_tableview->reloadData();
}

void LanSearchList::pullToRefresh() {
    _reloading = true;
    QPointer<LanSearchList> self(this);
    // Ends the pull indicator by time alone, whether or not an answer has come.
    RunAfter(kRefreshDoneMs, this, [self] {
        if (self) self->doneLoadingTableViewData();
    });
    // Read here on the GUI thread, so the background task carries a plain number and does not
    // touch the adapter object. Without an adapter it is 0.
    const int handle = m_adapter ? m_adapter->receiver() : 0;
    // Posting the request may wait on the SDK's locks: not on the GUI thread.
    BackgroundWork::Run<int>(
        this, [handle] { return DeviceListAdapter::searchLan(handle, kRefreshSearchMs); },
        [self](int r) {
            if (!self) return;
            // A request that was not posted empties the search's rows. After a posted one they
            // stay, and later answers are merged into them; the ticks go in both cases.
            if (r != 0) self->resultArray.clear();
            self->stateArray = QList<bool>(self->resultArray.size(), false);
            self->resetRows();
            emit self->changed();
            // The banner is made once and reused by later pulls with a new text.
            if (!self->m_barView) {
                // Over the screen, not only the list.
                auto* bar = new QLabel(self->parentWidget() ? self->parentWidget() : self.data());
                bar->setObjectName(QStringLiteral("barView"));
                bar->setProperty("imageName", QStringLiteral("timeline_new_status_background.png"));
                bar->setAttribute(Qt::WA_StyledBackground);
                bar->setStyleSheet(QStringLiteral("#barView { background: rgba(30,30,30,200); border-radius: 5px; }"));
                // Starts wholly above the parent's top edge (top -40, height 40), so show()
                // reveals nothing until updateUI slides it down.
                bar->setGeometry(Points::rect(5, -40, 310, 40));
                auto* label = new QLabel(bar);
                label->setObjectName(QStringLiteral("barLabel"));
                label->setProperty("tag", 100);
                label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
                label->setGeometry(0, 0, bar->width(), bar->height());
                label->setAlignment(Qt::AlignCenter);
                self->m_barView = bar;
            }
            // Says what the refresh does (the banner is otherwise empty): a search that could
            // not be asked says why, as every failed search does, never that nothing is there.
            if (auto* l = self->m_barView->findChild<QLabel*>(QStringLiteral("barLabel")))
                l->setText(r == 0 ? GUI::GUI_TS("Searching2") : ResultWords::searchOutcome(r < 0 ? r : 0, "No_device"));
            self->m_barView->show();
            self->m_barView->raise();
            RunAfter(kBannerDelayMs, self, [self] {
                if (self) self->updateUI();
            });
        });
}

void LanSearchList::waitForRefreshWork() { BackgroundWork::WaitForIdle(); }

void LanSearchList::doneLoadingTableViewData() {
    _reloading = false;
    if (m_tableview) m_tableview->endRefreshing();
}

// Slides the banner in, holds it, slides it out and leaves it above the edge for the next pull.
// The table is reloaded at once, without waiting for the slide.
void LanSearchList::updateUI() {
    if (m_barView) {
        QPointer<QWidget> bar = m_barView;
        // Pixels, as SlideY moves the widget directly: hidden is exactly the banner's own height
        // above the edge.
        const int hidden = -bar->height(), shown = Points::pt(5);
        SlideY(bar, hidden, shown, kBannerSlideMs, [bar, hidden, shown] {
            RunAfter(kBannerStayMs, bar, [bar, hidden, shown] { SlideY(bar, shown, hidden, kBannerSlideMs, nullptr); });
        });
    }
    if (m_tableview) m_tableview->reloadData();
}
