/*
 * Builds the rule list of one channel from the model held by the analysis control and turns taps
 * into changes of that model. Loading draws blank rows, then starts a read; the delegate calls
 * that answer it either unlock the list or put up the banner. Expansion, ticks and the last
 * selection live in members, and reloadData rebuilds every row from them, so a change of state
 * shows after the next rebuild. Rule rows hand the same control to an editor, while
 * video-diagnosis rows save directly.
 */
#include "analysis/SmartAnalyticsViewController.h"
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include "analysis/IntelViewController.h"
#include "binding/NotReadBanner.h"
#include "form/FormValues.h"
#include "form/ExpansionTableViewCell.h"
#include <QMouseEvent>
#include "shell/UISwitch.h"
#include "shell/GUI.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"

namespace {

// For sections 1 to 3 the first text is the header; section 0 has plain rows only. The texts also
// serve as the object names of the rows.
const char* const kTexts[4][5] = {
    {"SmartAnalytics", "Show_traces", "Alert_type", nullptr, nullptr},
    {"Perimeter_alert", "Alert_line", "Alert_area", nullptr, nullptr},
    {"Item_care", "Items_stay", "Items_stolen", nullptr, nullptr},
    {"Video_diagnosis", "Scene_change_detection", "Signal_loss_detection", "Clarity_detection",
     "Human_disturbance_detection"},
};
// Row counts with the header included. Each must match the number of texts that are not null in
// the same line of kTexts, or reloadData would reach a null text.
constexpr int kExpandedRows[4] = {3, 3, 3, 5};

} // namespace

SmartAnalyticsViewController::SmartAnalyticsViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("SmartAnalyticsViewController"));
    // A QWidget subclass paints its style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("SmartAnalyticsViewController { background: white; }"));
}

SmartAnalyticsViewController::~SmartAnalyticsViewController() = default;

void SmartAnalyticsViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The bar keeps this closure, so the guarded pointer makes a late press harmless once the
    // screen is gone.
    QPointer<SmartAnalyticsViewController> self(this);
    m_navBar = MyNavigationBar::makeFullBar(this, "Video_Analyze", [self] {
        if (self) self->btnBackClicked();
    });
    m_navBar->show();
    // The bar, the not-read banner while it shows, and the rule list under them, laid out for
    // any window size.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Pins the bar at the height it was made with, so the column gives all spare height to the
    // list.
    m_navBar->setFixedHeight(m_navBar->height());
    column->addWidget(m_navBar);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ruleTableView"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent because setWidget hands its ownership to the scroll area.
    m_content = new QWidget();
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    scroll->setWidget(m_content);
    scroll->show();
    // No control exists yet, so this first build takes nothing from a model; the read started next
    // fills the rows through the delegate.
    reloadData();
    getAnalyzeData();
}

// The control is made on the first call and reused when the banner's key reads again. Device and
// channel are copied into it at that moment only, so both must be set before the view loads.
void SmartAnalyticsViewController::getAnalyzeData() {
    if (!m_control) {
        m_control = std::make_unique<InterInterfaceControl>();
        m_control->devID = m_devID;
        m_control->channelNum = m_channelNum;
        m_control->delegate = this;
    }
    m_control->getAnalyzeData();
}

// Section 0 is fixed at three rows; a closed module keeps just its header row.
int SmartAnalyticsViewController::numberOfRowsInSection(int section) const {
    if (section == 0) return 3;
    if (section < 0 || section > 3) return 0;
    return m_expand[section] ? kExpandedRows[section] : 1;
}

QWidget* SmartAnalyticsViewController::row(int section, int r) const {
    if (section < 0 || section >= m_rows.size() || r < 0 || r >= m_rows[section].size()) return nullptr;
    return m_rows[section][r];
}

bool SmartAnalyticsViewController::rowChecked(int section, int r) const {
    return section >= 1 && section <= 3 && r >= 0 && r < 5 && m_checked[section][r];
}

// Throws away all rows and builds them again from m_expand, m_checked and the model. Widget
// pointers taken from row() or the switch getters before a call must not be used after it.
void SmartAnalyticsViewController::reloadData() {
    if (!m_layout) return;
    for (const QList<QWidget*>& sec : m_rows)
        for (QWidget* w : sec) {
            // A rebuild often starts inside a click of one of these rows, so they are deleted
            // later; hiding them at once keeps them from showing beside the new ones.
            w->hide();
            w->deleteLater();
        }
    // Deleting a layout item leaves its widget alone, so the loop below frees just the items and
    // the old stretch.
    m_rows.clear();
    while (QLayoutItem* it = m_layout->takeAt(0)) delete it;
    m_switch1 = m_switch2 = nullptr;
    const IntelData* d = m_control ? &m_control->intelData : nullptr;
    for (int s = 0; s < 4; s++) {
        QList<QWidget*> sec;
        for (int r = 0; r < numberOfRowsInSection(s); r++) {
            if (s != 0 && r == 0) {
                QWidget* header = makeHeader(s);
                m_layout->addWidget(header);
                sec.push_back(header);
                continue;
            }
            auto* w = new QPushButton(m_content);
            w->setObjectName(QString::fromLatin1(kTexts[s][r]));
            w->setFlat(true);
            w->setFixedHeight(Points::pt(44));
            w->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: %1px; border: none; "
                                            "border-bottom: 1px solid rgb(225,225,225); }")
                                 .arg(s != 0 && r > 0 ? Points::pt(50) : Points::pt(15)));
            auto* lay = new QHBoxLayout(w);
            lay->setContentsMargins(Points::pt(8), 0, Points::pt(12), 0);
            lay->addStretch(1);
            QString text = GUI::GUI_TS(kTexts[s][r]);
            if (s == 0 && r < 2) {
                auto* sw = new UISwitch(w);
                sw->setObjectName(QStringLiteral("analySwitch"));
                sw->setProperty("tag", r + 1);
                // The state is set before the signal is connected, so showing the model's value
                // cannot come back as a user change.
                if (d) sw->setOn(r == 0 ? d->AnalyzeEnable : (m_expand[2] ? d->PeaShowTrace : d->OscShowTrace));
                connect(sw, &QAbstractButton::toggled, this, [this, r](bool on) { AnalyzeValueChange(r + 1, on); });
                lay->addWidget(sw);
                (r == 0 ? m_switch1 : m_switch2) = sw;
            } else if (s != 0 && m_checked[s][r]) {
                auto* mark = new QLabel(QStringLiteral("\u2713"), w);
                mark->setObjectName(QStringLiteral("checkmark"));
                lay->addWidget(mark);
            }
            w->setText(text);
            w->setProperty("checked", s != 0 && m_checked[s][r]);
            // Section and row are captured by value, as the loop variables are gone when the click
            // arrives.
            connect(w, &QPushButton::clicked, this, [this, s, r] { didSelectRow(s, r); });
            m_layout->addWidget(w);
            sec.push_back(w);
        }
        m_rows.push_back(sec);
    }
    m_layout->addStretch(1);
    // Until the rules are read, no row shows a setting or a choice of module as the device's.
    FormValues::setBlank(this, !m_read);
}

QWidget* SmartAnalyticsViewController::makeHeader(int s) {
    // The module's header is the expandable check row: its text, its tick while the section is
    // expanded, its expand button; the row itself takes no touches, the list does.
    auto* cell = new ExpansionTableViewCell(QStringLiteral("ExpansionTableViewCell"), m_content);
    cell->setObjectName(QString::fromLatin1(kTexts[s][0]));
    cell->setFixedHeight(Points::pt(44));
    cell->setAttribute(Qt::WA_StyledBackground, true);
    // Selecting by object name keeps the border on the cell itself and off its child widgets.
    cell->setStyleSheet(QStringLiteral("#%1 { border-bottom: 1px solid rgb(225,225,225); }").arg(cell->objectName()));
    cell->setTag(s);
    cell->textLab()->setText(GUI::GUI_TS(kTexts[s][0]));
    cell->selectBtn()->setSelected(m_expand[s]);
    QPushButton* expand = cell->ExpansionBtn();
    // The tag is the section plus 100, the form expandBtnClicked takes apart again: 102 is section
    // 2.
    expand->setProperty("tag", 100 + s);
    expand->setProperty("selected", m_expand[s]);
    connect(expand, &QPushButton::clicked, this, [this, s] { expandBtnClicked(100 + s); });
    cell->installEventFilter(this);
    return cell;
}

bool SmartAnalyticsViewController::eventFilter(QObject* o, QEvent* e) {
    // A tap on a header outside its buttons selects the row (the rebuilt list drops the cell
    // later, not under this event).
    auto* cell = qobject_cast<ExpansionTableViewCell*>(o);
    if (cell && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)) {
        auto* me = static_cast<QMouseEvent*>(e);
        // Other mouse buttons go on to the cell's normal handling.
        if (me->button() != Qt::LeftButton) return false;
        // Letting go outside the cell cancels the tap.
        if (e->type() == QEvent::MouseButtonRelease && cell->rect().contains(me->position().toPoint()))
            didSelectRow(cell->tag(), 0);
        return true;
    }
    return BaseViewController::eventFilter(o, e);
}

// Opens or closes a module so that at most one is open: with section 1 open, tag 102 closes it and
// opens section 2, and a second 102 leaves all closed. Tags outside 101 to 103 are ignored.
void SmartAnalyticsViewController::expandBtnClicked(int tag) {
    const int s = tag - 100;
    if (s < 1 || s > 3) return;
    if (m_expand[s]) {
        m_expand[s] = false;
    } else {
        for (int k = 1; k <= 3; k++) m_expand[k] = false;
        m_expand[s] = true;
    }
    reloadData();
}

// Moves the single tick of a section and remembers it as the last selection; ticks in other
// sections stay. The indexes are not checked, and the caller must rebuild the list to show the
// result.
void SmartAnalyticsViewController::markRow(int section, int r) {
    m_selectSection = section;
    m_selectRow = r;
    for (int k = 0; k < 5; k++) m_checked[section][k] = false;
    m_checked[section][r] = true;
}

// After a header tap, a section other than the last selected one loses its ticks, while the last
// selected one gets its remembered row ticked again.
void SmartAnalyticsViewController::changeBtnSelectState(int section) {
    if (section != m_selectSection)
        for (int k = 0; k < 5; k++) m_checked[section][k] = false;
    else
        m_checked[section][m_selectRow] = true;
    reloadData();
}

// Does nothing for section 0 or until the rules are read. A header tap toggles the section and
// puts its module in the model without saving; a rule row opens the editor; a diagnosis row saves.
void SmartAnalyticsViewController::didSelectRow(int section, int r) {
    if (section <= 0 || section > 3 || !m_control || !m_read) return;
    if (r == 0) {
        expandBtnClicked(100 + section);
        changeBtnSelectState(section);
        // The inverse of the read result, which opens section ModuleType + 1.
        m_control->intelData.ModuleType = section - 1;
        return;
    }
    if (section == 1 || section == 2) {
        if (r > 2) return;
        markRow(section, r);
        reloadData();
        auto* vc = new IntelViewController();
        // Maps to the control's rule kinds: section 1 rows 1 and 2 give 0 and 1, section 2 rows 1
        // and 2 give 2 and 3.
        vc->setDrawType(section == 1 ? r - 1 : r + 1);
        vc->setDevID(m_devID);
        vc->setChannelNum(m_channelNum);
        // The editor gets a plain pointer and works on this screen's model; ownership stays here.
        vc->setInterfaceControl(m_control.get());
        vc->resize(size());
        vc->loadViewIfNeeded();
        m_editor = vc;
        if (NavigationStack* nav = navigationStack()) nav->present(vc, true);
        else vc->show();
        return;
    }
    if (r > 4) return;
    markRow(section, r);
    reloadData();
    saveAnalyzeConfig(r);
}

// Makes the chosen check the one set flag of the four and saves. Before a read, or while the
// progress display is up, neither the model nor the device is touched.
void SmartAnalyticsViewController::saveAnalyzeConfig(int choice) {
    if (!m_control || !m_read || ProgressHUD::instance().isShown()) return;
    IntelData& d = m_control->intelData;
    d.ChangeEnable = choice == 1;
    d.InterfereEnable = choice == 2;
    d.FreezeEnable = choice == 3;
    d.NosignalEnable = choice == 4;
    m_control->saveAnalyzeConfig();
}

// Changes the model alone; nothing is sent from here. Tag 1 is the master switch, and tag 2 sets
// the trace and rule display of both modules together.
void SmartAnalyticsViewController::AnalyzeValueChange(int tag, bool on) {
    if (!m_control || !m_read) return;
    IntelData& d = m_control->intelData;
    if (tag == 1) {
        d.AnalyzeEnable = on;
    } else if (tag == 2) {
        d.PeaShowTrace = d.OscShowTrace = d.PeaShowRule = d.OscShowRule = on;
    }
}

void SmartAnalyticsViewController::btnBackClicked() { dismissViewController(true); }

// Ticks the first enabled rule of the selected section. With TripWireEnable off and
// PerimeterEnable on, section 1 gets row 2; with none enabled the ticks stay as they were.
void SmartAnalyticsViewController::changeUITableViewCellAccessoryType() {
    if (!m_control) return;
    const IntelData& d = m_control->intelData;
    int found = 0;
    if (m_selectSection == 3) {
        found = d.ChangeEnable ? 1 : d.InterfereEnable ? 2 : d.FreezeEnable ? 3 : d.NosignalEnable ? 4 : 0;
    } else if (m_selectSection == 2) {
        found = d.AbandumEnable ? 1 : d.StolenEnable ? 2 : 0;
    } else if (m_selectSection == 1) {
        found = d.TripWireEnable ? 1 : d.PerimeterEnable ? 2 : 0;
    }
    if (found > 0) markRow(m_selectSection, found);
}

void SmartAnalyticsViewController::InterInterfaceControlReadFailedDelegate() {
    // Locks row selection, switch changes and saving again, even if an earlier read had worked.
    m_read = false;
    if (!m_notRead) {
        m_notRead = new NotReadBanner(this, m_navBar);
        connect(m_notRead, &NotReadBanner::readAgainClicked, this, [this] {
            // Held off while the read runs, so presses cannot stack up; a further failure enables
            // it below.
            m_notRead->readAgainButton()->setEnabled(false);
            getAnalyzeData();
        });
    }
    m_notRead->readAgainButton()->setEnabled(true);
    // The same look as on every configuration screen: why, the list under the banner, its
    // rows out of reach with no switch showing a setting.
    m_notRead->setWhy(m_control ? m_control->notReadWhy() : QStringList());
    m_notRead->showOn();
}

void SmartAnalyticsViewController::InterInterfaceControlGetResultDelegate(bool ok) {
    if (!ok) {
        btnBackClicked();
        return;
    }
    // Must come before the rebuild, which blanks the rows while this is false.
    m_read = true;
    if (m_notRead) m_notRead->clear();
    const int module = m_control->intelData.ModuleType;
    // A module outside 0 to 2 leaves the open section and the selection alone. Module 1 opens
    // section 2.
    if (module >= 0 && module <= 2) {
        for (int k = 1; k <= 3; k++) m_expand[k] = false;
        m_expand[module + 1] = true;
        m_selectSection = module + 1;
    }
    reloadData();
    changeUITableViewCellAccessoryType();
    // The ticks have just been set from the model and need a rebuild to appear.
    reloadData();
}
