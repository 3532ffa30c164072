#include "form/AlarmCell.h"
#include "form/ConfigMode.h"
#include "shell/Points.h"

AlarmCell::AlarmCell(int tag, const QString& reuseIdentifier, QWidget* parent) : TableViewCell(reuseIdentifier, parent) {
    setObjectName(QStringLiteral("AlarmCell"));
    setTag(tag);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("AlarmCell{background:black;}"));
    m_swch = new UISwitch(this);
    m_swch->setGeometry(Points::rect(140, 10, 50, 30));
    SetViewTag(m_swch, 130 + tag);
    m_cover = new QWidget(this);
    m_cover->setObjectName(QStringLiteral("coverVeiw"));
    m_cover->setAttribute(Qt::WA_StyledBackground);
    m_cover->setStyleSheet(QStringLiteral("background:rgba(128,128,128,178);"));
    m_cover->setProperty("alpha", 0.7);
    m_cover->setGeometry(rect());
    m_cover->hide();
    m_cover->raise();
}

void AlarmCell::resizeEvent(QResizeEvent* e) {
    TableViewCell::resizeEvent(e);
    m_cover->setGeometry(rect());
}
