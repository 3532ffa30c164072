#include "form/NetworkSettingTableViewCell.h"
#include "shell/Points.h"

NetworkSettingTableViewCell::NetworkSettingTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent) {
    setObjectName(QStringLiteral("NetworkSettingTableViewCell"));
    resize(Points::pt(Points::screenWidth()), Points::pt(44));
    titleLab();
    detailTF();
}

QLabel* NetworkSettingTableViewCell::titleLab() {
    if (!m_title) {
        m_title = new QLabel(this);
        m_title->setGeometry(Points::pt(10), 0, Points::pt(160), height());
    }
    return m_title;
}

QLineEdit* NetworkSettingTableViewCell::detailTF() {
    if (!m_detail) {
        m_detail = new QLineEdit(this);
        m_detail->setGeometry(Points::pt(Points::screenWidth() - 160), 0, Points::pt(140), height());
        m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont f = m_detail->font();
        f.setPixelSize(Points::pt(15));
        m_detail->setFont(f);
        m_detail->setFrame(false);
    }
    return m_detail;
}
