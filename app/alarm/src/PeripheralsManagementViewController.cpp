/*
 * Lists the peripherals of one device and lets the user rename, delete or add them. Reads and
 * commands go out through m_alarms and are answered by signals: onList fills three parallel
 * arrays, and onCommand starts a new read after a success, so the rows show what was read back
 * rather than local edits. The arrays share one index, the table row, which the cells, the rename
 * dialog and the Delete key all use.
 */
#include "alarm/PeripheralsManagementViewController.h"
#include <QBoxLayout>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QStringListModel>
#include <algorithm>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "alarm/AddManagementViewController.h"
#include "alarm/PeripheralCommand.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/MyNavigationBar.h"
#include "shell/LabelFit.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "shell/TableView.h"
#include "shell/TypeScale.h"

PeripheralsManagementViewController::PeripheralsManagementViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("PeripheralsManagementViewController"));
    m_alarms = new AlarmAdapter(this);
    connect(m_alarms, &AlarmAdapter::peripheralsLoaded, this, &PeripheralsManagementViewController::onList);
    connect(m_alarms, &AlarmAdapter::peripheralCommandDone, this, &PeripheralsManagementViewController::onCommand);
}

PeripheralsManagementViewController::~PeripheralsManagementViewController() = default;

void PeripheralsManagementViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(213, 213, 213));
    setPalette(pal);
    // The order matters: createView needs m_bar's geometry, and the answer to refreshData needs
    // the widgets createView makes.
    createNavgationbar();
    createView();
    m_loaded = true;
    refreshData();
}

void PeripheralsManagementViewController::showEvent(QShowEvent* e) {
    BaseViewController::showEvent(e);
    // Back from the pairing screen: what was paired shows after a new read.
    if (m_loaded && property("wasHidden").toBool()) refreshData();
    // The flag is raised in addManagement and cleared here, so one return causes one read and an
    // ordinary show causes none. Before it is first set, the property reads as false.
    setProperty("wasHidden", false);
}

void PeripheralsManagementViewController::createNavgationbar() {
    m_bar = MyNavigationBar::makeCompactBar(this, "Peripherals_Management", 220, 20, [this] { backAction(); });
    QFont tf = m_bar->titleLabel()->font();
    tf.setBold(true);
    m_bar->titleLabel()->setFont(tf);
    // Points::rect takes points, while width() is in pixels. On a screen 320 points wide the key
    // below starts at 270 and ends at 310, leaving 10 at the edge.
    const double W = Points::fromPx(width());
    // The picture, not a "+" standing in for it.
    auto* add = new QPushButton();
    add->setObjectName(QStringLiteral("btn_add"));
    add->setGeometry(Points::rect(W - 50, 2, 40, 40));
    add->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    Images::setBackground(add, QStringLiteral("btn_add"));
    // Taken from the size set above, so it has to follow setGeometry: a key 40 pixels square gets
    // a 28 pixel icon.
    add->setIconSize(add->size() * 0.7);
    add->setAccessibleName(GUI::GUI_TS("Add_Peripherals"));
    connect(add, &QPushButton::clicked, this, [this] { addManagement(); });
    m_bar->setBtnRight(add);
    m_bar->showMyNavBar();
    m_addBtn = add;
}

void PeripheralsManagementViewController::createView() {
    m_table = new TableView(this);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setRowHeight(kRowHeight);
    // Builds an empty row; nothing here depends on which peripheral it will show. The object names
    // are how the cell function finds the parts again, so a name changed here must change there
    // too.
    m_table->registerCell(QStringLiteral("CellIdentifier"), [] {
        // The row lays itself out at any width: the kind's picture at the left, the two lines
        // beside it taking the room there is, the Delete key at the right.
        auto* c = new TableViewCell(QStringLiteral("CellIdentifier"));
        c->setObjectName(QStringLiteral("ManagementTableViewCell"));
        c->setAttribute(Qt::WA_StyledBackground);
        c->setStyleSheet(QStringLiteral("#ManagementTableViewCell { background: white; }"));
        auto* row = new QHBoxLayout(c);
        row->setContentsMargins(Points::pt(20), 0, Points::pt(10), 0);
        row->setSpacing(Points::pt(10));
        auto* img = new QLabel(c);
        img->setObjectName(QStringLiteral("managentimageView"));
        img->setScaledContents(true);
        img->setFixedSize(Points::pt(kRowHeight), Points::pt(kRowHeight));
        row->addWidget(img);
        auto* lines = new QVBoxLayout();
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        // The kind in a row's detail type over the peripheral's name in a name's, at every
        // width: a kind too long for a narrow row takes a second line.
        auto* type = new QLabel(c);
        type->setObjectName(QStringLiteral("managentTypeLab"));
        type->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
        type->setWordWrap(true);
        type->setStyleSheet(QStringLiteral("color: rgb(90,90,90); background: transparent;"));
        TypeScale::apply(type, TypeScale::Role::Detail);
        auto* name = new QLabel(c);
        name->setObjectName(QStringLiteral("managentNameLab"));
        name->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        name->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        TypeScale::apply(name, TypeScale::Role::Name);
        lines->addWidget(type, 1);
        lines->addWidget(name, 1);
        row->addLayout(lines, 1);
        auto* del = new QPushButton(GUI::GUI_TS("Delete"), c);
        del->setObjectName(QStringLiteral("deleteButton"));
        del->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgb(198,40,40); border: none; }"));
        // A translation wider than 70 points widens the key instead of being cut.
        del->setFixedSize(std::max(Points::pt(70), del->sizeHint().width()), Points::pt(30));
        row->addWidget(del, 0, Qt::AlignVCenter);
        return c;
    });
    // The cell handed out may have shown another row before, so whatever varies from row to row is
    // set again on every call.
    m_table->setCellFunction([this](TableView* t, int row) {
        TableViewCell* c = t->dequeueReusableCell(QStringLiteral("CellIdentifier"));
        c->setTag(row);
        auto* img = c->findChild<QLabel*>(QStringLiteral("managentimageView"));
        auto* type = c->findChild<QLabel*>(QStringLiteral("managentTypeLab"));
        auto* name = c->findChild<QLabel*>(QStringLiteral("managentNameLab"));
        auto* del = c->findChild<QPushButton*>(QStringLiteral("deleteButton"));
        const QString devType = row < m_typeArray.size() ? m_typeArray[row] : QString();
        c->setProperty("type", devType);
        const int k = peripheral::KindByDeviceName(devType);
        // An unknown kind gets no picture and the device's own name in the type line.
        const QString kindText = k >= 0 ? GUI::GUI_TS(peripheral::KindAt(k).textKey) : devType;
        if (k >= 0) Images::setOn(img, Images::named(QLatin1String(peripheral::KindAt(k).gridImage)), QLatin1String(peripheral::KindAt(k).gridImage));
        else Images::setOn(img, QPixmap(), QString());
        // A known kind puts its translated text in the brackets. A type X that the table lacks
        // ends as (X), so the user can still tell such rows apart.
        type->setText(QStringLiteral("%1(%2)").arg(GUI::GUI_TS("Peripherals_Management"), kindText));
        // A name is at most ten characters; one from the device that is longer is elided, in
        // its own type.
        const int namePx = Points::pt(TypeScale::points(TypeScale::Role::Name));
        LabelFit::follow(name, row < m_detailArray.size() ? m_detailArray[row] : QString(), namePx, namePx);
        // A cell used again still holds the click handler of its last row. Without this, one click
        // on a cell that showed row 2 and now shows row 5 would delete both.
        del->disconnect();
        connect(del, &QPushButton::clicked, this, [this, row] { deleteManagement(row); });
        return c;
    });
    m_table->setDidSelectRow([this](int row) { openRename(row); });
    // The cell function reads the arrays, not this model; onList puts the names into it so that
    // the row count follows the list. The cast there relies on the model being of this type.
    m_table->setModel(new QStringListModel(m_table));
    m_table->show();
    // A read that failed says why, over the rows it could not renew, with the key that reads
    // again; an answer that lists nothing says so where the rows would be.
    m_notReadBanner = new QFrame(this);
    m_notReadBanner->setObjectName(QStringLiteral("notReadBanner"));
    m_notReadBanner->setStyleSheet(QStringLiteral(
        "QFrame#notReadBanner { background: rgb(255,236,179); border-bottom: 1px solid rgb(230,180,60); }"));
    auto* strip = new QHBoxLayout(m_notReadBanner);
    strip->setContentsMargins(Points::pt(8), Points::pt(8), Points::pt(8), Points::pt(8));
    strip->setSpacing(Points::pt(8));
    m_notReadLabel = new QLabel(m_notReadBanner);
    m_notReadLabel->setObjectName(QStringLiteral("notReadLabel"));
    m_notReadLabel->setWordWrap(true);
    m_notReadLabel->setStyleSheet(QStringLiteral("color: rgb(94,64,0); background: transparent;"));
    QFont f = m_notReadLabel->font();
    f.setPixelSize(Points::pt(13));
    m_notReadLabel->setFont(f);
    auto* again = new QPushButton(GUI::GUI_TS("Config_Read_Again"), m_notReadBanner);
    again->setObjectName(QStringLiteral("readAgainButton"));
    again->setFont(f);
    again->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgb(94,64,0); background: white; border: 1px solid rgb(230,180,60); border-radius: 4px; padding: 4px 8px; }"));
    connect(again, &QPushButton::clicked, this, [this] { refreshData(); });
    strip->addWidget(m_notReadLabel, 1);
    strip->addWidget(again, 0, Qt::AlignVCenter);
    m_notReadBanner->hide();
    m_emptyLabel = new QLabel(GUI::GUI_TS("No_Peripherals"), this);
    m_emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setStyleSheet(QStringLiteral("color: rgb(112,112,112); background: transparent; padding: %1px;").arg(Points::pt(20)));
    m_emptyLabel->hide();
    // Under the title bar: what could not be read (while so), then the rows.
    auto* column = new QVBoxLayout(this);
    // QRect::bottom() is the last pixel row inside the bar, hence the + 1: a bar from 0 with
    // height 66 has its bottom at 65, and the column starts at 66.
    column->setContentsMargins(0, m_bar->geometry().bottom() + 1, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_notReadBanner);
    column->addWidget(m_emptyLabel);
    column->addWidget(m_table, 1);
}

void PeripheralsManagementViewController::refreshData() {
    // The answer comes to onList. A banner already up stays during the new read and goes only when
    // one succeeds.
    m_alarms->listPeripherals(m_devID);
}

void PeripheralsManagementViewController::openRename(int row) {
    // While m_rename holds an open dialog, a second tap opens no other.
    if (row < 0 || row >= m_idarray.size() || m_rename) return;
    auto* d = new QInputDialog(this);
    d->setObjectName(QStringLiteral("renameDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    // Titled, with no message above the field.
    d->setWindowTitle(GUI::GUI_TS("Modify_the_peripherals_name"));
    d->setLabelText(QString());
    // An empty label would still take its share of the dialog's layout, so labels without text are
    // hidden.
    for (QLabel* l : d->findChildren<QLabel*>()) l->setVisible(!l->text().isEmpty());
    d->setOkButtonText(GUI::GUI_TS("OK"));
    d->setCancelButtonText(GUI::GUI_TS("Cancel"));
    d->setTextValue(QString());
    d->setProperty("tag", row);
    // Emitted only when the dialog is accepted, so Cancel sends nothing. open() below does not
    // block, which is why the work is done from this signal.
    connect(d, &QInputDialog::textValueSelected, this, [this, row](const QString& text) { renameRow(row, text); });
    m_rename = d;
    d->open();
}

// True only for a name that may be sent. Too long, a space or a control character each show their
// own message; an empty name is refused in silence.
bool PeripheralsManagementViewController::isExitPM(const QString& name) {
    switch (peripheral::CheckName(name)) {
    case peripheral::NameTooLong:
        ProgressHUD::instance().showError(GUI::GUI_TS("You enter the character is too long"), 1000);
        return false;
    case peripheral::NameHasSpace:
        ProgressHUD::instance().showError(GUI::GUI_TS("Input the name cannot contain Spaces"));
        return false;
    case peripheral::NameHasControl:
        ProgressHUD::instance().showError(GUI::GUI_TS("Input_Name_Invalid_Char"));
        return false;
    case peripheral::NameEmpty:
        return false;
    default:
        return true;
    }
}

void PeripheralsManagementViewController::renameRow(int row, const QString& name) {
    if (name.isEmpty() || row < 0 || row >= m_idarray.size()) return;
    if (!isExitPM(name)) return;
    modifyName(name, m_idarray[row]);
}

void PeripheralsManagementViewController::modifyName(const QString& name, const QString& id) {
    m_alarms->sendPeripheralCommand(m_devID, AlarmAdapter::PeripheralCommand::Rename, id, name);
}

// The row stays in the table until the command succeeds and the read that follows no longer lists
// it.
void PeripheralsManagementViewController::deleteManagement(int row) {
    if (row < 0 || row >= m_idarray.size()) return;
    m_alarms->sendPeripheralCommand(m_devID, AlarmAdapter::PeripheralCommand::Delete, m_idarray[row]);
}

void PeripheralsManagementViewController::addManagement() {
    NavigationStack* nav = NavigationStack::of(this);
    if (!nav) return;
    auto* vc = new AddManagementViewController();
    vc->setPushSerial(m_devID);
    vc->resize(nav->size());
    // Raised only when the pairing screen is about to be presented; without it the showEvent on
    // return would not read the list again.
    setProperty("wasHidden", true);
    nav->present(vc, true);
}

void PeripheralsManagementViewController::backAction() {
    // While a message or progress is up, the back key does nothing.
    if (ProgressHUD::instance().isShown()) return;
    dismissViewController(true);
}

void PeripheralsManagementViewController::onList(SdkResult result, const QList<peripheral::Entry>& list) {
    if (!result.ok()) {
        // The rows shown before stay; the strip says they could not be read again, and why.
        m_notReadLabel->setText(ResultWords::of(result.code));
        m_notReadBanner->setProperty("searchResult", result.code);
        m_notReadBanner->show();
        m_emptyLabel->hide();
        return;
    }
    m_notReadBanner->hide();
    // The three arrays are cleared and filled together, so one row number means the same
    // peripheral in each of them. Rename and delete take their id by that number.
    m_detailArray.clear();
    m_idarray.clear();
    m_typeArray.clear();
    for (const auto& e : list) {
        m_detailArray << e.name;
        m_idarray << e.id;
        m_typeArray << e.type;
    }
    // Comes after the arrays are complete, since a change of model can make the table ask for
    // cells, which read them.
    static_cast<QStringListModel*>(m_table->model())->setStringList(m_detailArray);
    m_table->reloadData();
    m_emptyLabel->setVisible(m_detailArray.isEmpty());
}

// There are two outcomes to pass: result tells whether the exchange worked, ret what was answered.
// ret is looked at only if result is good.
void PeripheralsManagementViewController::onCommand(AlarmAdapter::PeripheralCommand cmd, SdkResult result, int ret,
                                                    const QString& name) {
    if (cmd != AlarmAdapter::PeripheralCommand::Rename && cmd != AlarmAdapter::PeripheralCommand::Delete) return;
    if (!result.ok()) {
        GUI::ShowNError(result.code, name);
        return;
    }
    if (ret == peripheral::kRetOk) refreshData();
    else ProgressHUD::instance().showError(GUI::GUI_TS("Save_Failed"));
}
