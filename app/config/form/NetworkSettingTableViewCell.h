#pragma once
#include <QLabel>
#include <QLineEdit>
#include "shell/TableView.h"

#include <QStringList>
#include <optional>
class UISwitch;

class FormRow;

// A row with a title on the left and a text field on the right (network and Wi-Fi settings):
// a form row (FormRow) with its separator line, laid out across the table's width.
class NetworkSettingTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    explicit NetworkSettingTableViewCell(const QString& reuseIdentifier = QStringLiteral("NetworkSettingCell"),
                                         QWidget* parent = nullptr);
    QLabel* titleLab();
    QLineEdit* detailTF();
    FormRow* row() const { return m_row; }

    // The address table of the network and Wi-Fi pages: rows of this cell over the titles
    // (model QStringListModel), a tap on a row with a value field starts editing it. As wide as
    // the screen at every size, kAddressTableHeight points high at every size, at the top of a
    // body the screen shows under its bar (the table's parent).
    static constexpr double kAddressTableHeight = 366;
    static TableView* makeAddressTable(QWidget* screen, const QString& objectName, const QStringList& titles,
                                       TableView::CellFn cell);
    static NetworkSettingTableViewCell* at(const TableView* table, int row);
    // The automatic-address switch: one for the table, shown only in its own row.
    static UISwitch* makeAutoSwitch(QWidget* screen);
    // A row laid out for the table's width: the title on the left; the switch in its own row
    // (on as given; none: not read, so it shows no setting), a value field read-only until
    // tapped in the others. The switch goes back to the screen, hidden, when its row is reused
    // for another.
    static NetworkSettingTableViewCell* addressRow(TableView* table, int row, const QString& title, UISwitch* sw,
                                                   bool switchRow, std::optional<bool> on);

private:
    FormRow* m_row;
    QLineEdit* m_detail;
};
