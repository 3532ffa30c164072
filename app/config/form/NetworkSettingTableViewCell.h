#pragma once
#include <QLabel>
#include <QLineEdit>
#include "shell/TableView.h"

// A row with a title on the left and a text field on the right (network and Wi-Fi settings).
class NetworkSettingTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    explicit NetworkSettingTableViewCell(const QString& reuseIdentifier = QStringLiteral("NetworkSettingCell"),
                                         QWidget* parent = nullptr);
    // Both are made on first use with the row's height at that time.
    QLabel* titleLab();
    QLineEdit* detailTF();

private:
    QLabel* m_title = nullptr;
    QLineEdit* m_detail = nullptr;
};
