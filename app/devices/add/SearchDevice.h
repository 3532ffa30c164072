#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include "shell/TableView.h"

// A row of the LAN search list: serial number and port, a check box, and the user name and
// password the device is added with (pre-filled "admin" and empty).
class SearchDevice : public TableViewCell {
    Q_OBJECT
public:
    explicit SearchDevice(QWidget* parent = nullptr);
    QLabel* name;       // tag 101
    QLabel* port;       // tag 102
    QCheckBox* checkBox;
    QLineEdit* userField;
    QLineEdit* pswField;

protected:
    void resizeEvent(QResizeEvent* e) override;
};
