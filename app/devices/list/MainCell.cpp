/*
 * Builds two kinds of device row in code, with frames given in points. The constructors create the
 * labels, name them and place them, but set no texts or device pictures. The labels are children
 * of their cell, or of the picture inside it, and go with it; the card's button starts without a
 * parent, which is why MainCell needs a destructor.
 */
#include "list/MainCell.h"
#include "shell/Images.h"
#include "shell/Points.h"

MainCell::MainCell(const QString& reuseIdentifier, QWidget* parent) : TableViewCell(reuseIdentifier, parent) {
    setObjectName(QStringLiteral("MainCell"));
    resize(Points::pt(Points::screenWidth()), Points::pt(90));
    Headerphoto = new QLabel(this);
    Headerphoto->setObjectName(QStringLiteral("Headerphoto"));
    Headerphoto->setGeometry(Points::rect(10, 10, 112, 70));
    StateView = new QLabel(Headerphoto);
    StateView->setObjectName(QStringLiteral("StateView"));
    // Relative to the picture, its parent: 112 - 22 = 90 and 70 - 22 = 48 leave a margin of 2
    // points to the right of and below the 20-point badge.
    StateView->setGeometry(Points::rect(112 - 22, 70 - 22, 20, 20));
    nameLabel = new QLabel(this);
    infoLabel = new QLabel(this);
    userName = new QLabel(this);
    int i = 0;
    for (QLabel* l : {nameLabel, infoLabel, userName}) {
        // The lines start at 12, 34 and 56. Each ends 50 points before the right edge, clear of
        // the 44-point button column.
        l->setGeometry(Points::rect(132, 12 + 22.0 * i++, Points::screenWidth() - 132 - 50, 20));
        l->setAttribute(Qt::WA_TranslucentBackground);
    }
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    infoLabel->setObjectName(QStringLiteral("infoLabel"));
    userName->setObjectName(QStringLiteral("userName"));
    for (QLabel* l : {infoLabel, userName}) l->setStyleSheet(QStringLiteral("color: rgb(112,112,112)"));
    btnEdit = new QPushButton();
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnEdit->setGeometry(Points::rect(Points::screenWidth() - 44, 0, 44, 90));
    Images::setBackground(btnEdit, QStringLiteral("btn_delete_normal.png"));
    btnEdit->setProperty("highlightedImageName", QStringLiteral("btn_delete_highlighted.png"));
}

MainCell::~MainCell() {
    // The QPointer is null once the button was deleted elsewhere, and a button that has a parent
    // is left for that parent to delete.
    if (btnEdit && !btnEdit->parent()) delete btnEdit.data();
}

DeviceMainTableViewCell::DeviceMainTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent) {
    setObjectName(QStringLiteral("DeviceMainTableViewCell"));
    resize(Points::pt(Points::screenWidth()), Points::pt(80));
    leftImg = new QLabel(this);
    leftImg->setObjectName(QStringLiteral("leftImg"));
    leftImg->setGeometry(Points::rect(10, 5, 52, 70));
    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setGeometry(Points::rect(72, 10, Points::screenWidth() - 72, 24));
    detailLabel = new QLabel(this);
    detailLabel->setObjectName(QStringLiteral("detailLabel"));
    detailLabel->setGeometry(Points::rect(72, 40, Points::screenWidth() - 72, 20));
}
