/*
 * Builds table rows that pair a title with a text field, and moves one shared switch among them.
 * makeAddressTable sets up the table around the caller's cell function, and addressRow can serve
 * such a function by dequeuing and filling a row. Both work on the field's mouse transparency:
 * addressRow turns it on, and a tap on the row turns it off and starts editing. The switch begins
 * as a hidden child of the screen and changes parent as rows are reused.
 */
#include "form/NetworkSettingTableViewCell.h"
#include <QStringListModel>
#include <QVBoxLayout>
#include "form/FormRow.h"
#include "shell/UISwitch.h"
#include "shell/FormLabel.h"
#include "shell/Points.h"

NetworkSettingTableViewCell::NetworkSettingTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent) {
    setObjectName(QStringLiteral("NetworkSettingTableViewCell"));
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    m_row = new FormRow(QString(), this);
    m_row->setSeparator(true);
    fill->addWidget(m_row);
    m_detail = new QLineEdit();
    m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FormLabel::setPoints(m_detail, FormLabel::kValuePoints);
    m_detail->setFrame(false);
    m_detail->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // Stretch 1 gives the field the room beside the title, so its right-aligned text ends at the
    // row's far side.
    m_row->addControl(m_detail, 1);
}

QLabel* NetworkSettingTableViewCell::titleLab() { return m_row->titleLabel(); }

QLineEdit* NetworkSettingTableViewCell::detailTF() { return m_detail; }

TableView* NetworkSettingTableViewCell::makeAddressTable(QWidget* screen, const QString& objectName,
                                                         const QStringList& titles, TableView::CellFn cell) {
    // The table keeps its height at the top of the body; the screen's background below it.
    auto* body = new QWidget(screen);
    body->setObjectName(objectName + QStringLiteral("Body"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* table = new TableView(body);
    table->setObjectName(objectName);
    table->setFixedHeight(Points::pt(kAddressTableHeight));
    column->addWidget(table);
    column->addStretch(1);
    table->setRowHeight(50);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->registerCell(QStringLiteral("cell"), [] { return new NetworkSettingTableViewCell(QStringLiteral("cell")); });
    table->setCellFunction(std::move(cell));
    // The field lets clicks through until its row is tapped, so the tap has to make it accept them
    // before giving it focus. A hidden field marks the switch row, which has nothing to edit.
    table->setDidSelectRow([table](int row) {
        NetworkSettingTableViewCell* c = at(table, row);
        if (!c || c->detailTF()->isHidden()) return;
        c->detailTF()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        c->detailTF()->setFocus(Qt::OtherFocusReason);
    });
    // Parented to the table, the model is destroyed with it.
    table->setModel(new QStringListModel(titles, table));
    return table;
}

NetworkSettingTableViewCell* NetworkSettingTableViewCell::at(const TableView* table, int row) {
    return table ? qobject_cast<NetworkSettingTableViewCell*>(table->cellForRow(row)) : nullptr;
}

UISwitch* NetworkSettingTableViewCell::makeAutoSwitch(QWidget* screen) {
    auto* sw = new UISwitch(screen);
    sw->setObjectName(QStringLiteral("autoGetSwitch"));
    sw->resize(Points::pt(50), Points::pt(30));
    sw->hide();
    return sw;
}

NetworkSettingTableViewCell* NetworkSettingTableViewCell::addressRow(TableView* table, int row, const QString& title,
                                                                     UISwitch* sw, bool switchRow, std::optional<bool> on) {
    // The cast is unchecked: the table must have a NetworkSettingTableViewCell registered under
    // "cell", as makeAddressTable does.
    auto* cell = static_cast<NetworkSettingTableViewCell*>(table->dequeueReusableCell(QStringLiteral("cell")));
    cell->setTag(row);
    cell->titleLab()->setText(FormLabel::text(title));
    if (switchRow) {
        cell->detailTF()->hide();
        // At the far side of the row, as the other forms' switches.
        cell->row()->addControl(sw, 1, Qt::AlignRight | Qt::AlignVCenter);
        // With no value given the switch is set to off and then marked as not known, so that off
        // isn't taken for a setting that was read.
        sw->setOn(on.value_or(false));
        sw->setValueKnown(on.has_value());
        sw->show();
        return cell;
    }
    // Only the cell that holds the switch gives it up; a switch sitting in another row stays
    // there. Without this, a reused cell would show it beside an address field.
    if (cell->isAncestorOf(sw)) {
        sw->hide();
        sw->setParent(table->parentWidget());
    }
    cell->detailTF()->show();
    cell->detailTF()->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    return cell;
}
