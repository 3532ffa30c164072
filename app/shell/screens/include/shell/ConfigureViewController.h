#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include "shell/UISwitch.h"

// The hidden log settings page: server address, port and the three log outputs. Laid out from
// its own size, again on every resize.
class ConfigureViewController : public QWidget {
    Q_OBJECT
public:
    explicit ConfigureViewController(QWidget* parent = nullptr);
    int getMsgType() const;
    void setMsgType(int mask);
    void save();
    void cancel();

    QPushButton *rightbtn, *leftbtn;
    QLabel *lab1, *lab2, *lab3, *lab4, *lab5, *lab6;
    QLineEdit *textfield1, *textfield2;
    UISwitch *switch3, *switch4, *switch5;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutRows();
};
