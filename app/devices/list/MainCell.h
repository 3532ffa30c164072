#pragma once
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include "shell/TableView.h"

// A device card: picture with a state badge, three lines of text and a delete-style button
// that the owner places and connects. Every value is the owner's to fill.
class MainCell : public TableViewCell {
    Q_OBJECT
public:
    explicit MainCell(const QString& reuseIdentifier, QWidget* parent = nullptr);
    ~MainCell() override;
    QLabel* Headerphoto;
    QLabel* StateView;
    QLabel* nameLabel;
    QLabel* infoLabel;
    QLabel* userName;
    // Not added to any view by the cell; deleted with it unless the owner reparents it.
    QPointer<QPushButton> btnEdit;
};

// A picture with a title and a detail line.
class DeviceMainTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    explicit DeviceMainTableViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr);
    QLabel* leftImg;
    QLabel* titleLabel;
    QLabel* detailLabel;
};
