/*
 * Builds one row of the LAN search list and places its parts. The constructor creates the child
 * widgets once, without geometry; resizeEvent then sets their places in points each time the row's
 * size changes.
 */
#include "add/SearchDevice.h"
#include "shell/GUI.h"
#include "shell/Points.h"

SearchDevice::SearchDevice(QWidget* parent) : TableViewCell(QStringLiteral("MyCell"), parent) {
    setObjectName(QStringLiteral("SearchDevice"));
    // A QWidget subclass paints the background and border of its style sheet only with this
    // attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("SearchDevice { background: white; border-bottom: 1px solid #dddddd; }"));
    checkBox = new QCheckBox(this);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    name = new QLabel(this);
    name->setObjectName(QStringLiteral("name"));
    name->setProperty("tag", 101);
    name->setStyleSheet(QStringLiteral("color: black"));
    port = new QLabel(this);
    port->setObjectName(QStringLiteral("port"));
    port->setProperty("tag", 102);
    port->setStyleSheet(QStringLiteral("color: #555555"));
    userField = new QLineEdit(QStringLiteral("admin"), this);
    userField->setObjectName(QStringLiteral("userField"));
    pswField = new QLineEdit(this);
    pswField->setObjectName(QStringLiteral("pswField"));
    pswField->setEchoMode(QLineEdit::Password);
    pswField->setPlaceholderText(GUI::GUI_TS("Password"));
}

void SearchDevice::resizeEvent(QResizeEvent* e) {
    TableViewCell::resizeEvent(e);
    // The rects below are in points, so the pixel width is converted first. At a width of 320 the
    // labels are 135 wide and end at 180, 5 short of the fields that start at 185.
    const double w = Points::fromPx(width());
    checkBox->setGeometry(Points::rect(10, 25, 30, 30));
    name->setGeometry(Points::rect(45, 10, w - 185, 30));
    port->setGeometry(Points::rect(45, 40, w - 185, 30));
    userField->setGeometry(Points::rect(w - 135, 8, 125, 30));
    pswField->setGeometry(Points::rect(w - 135, 42, 125, 30));
}
