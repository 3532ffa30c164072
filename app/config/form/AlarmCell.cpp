#include "form/AlarmCell.h"
#include <QHBoxLayout>
#include <QStackedLayout>
#include "form/ConfigMode.h"
#include "shell/Points.h"

AlarmCell::AlarmCell(int tag, const QString& reuseIdentifier, QWidget* parent) : TableViewCell(reuseIdentifier, parent) {
    setObjectName(QStringLiteral("AlarmCell"));
    setTag(tag);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("AlarmCell{background:black;}"));
    // The row's insides, and the cover over all of it.
    auto* layers = new QStackedLayout(this);
    layers->setStackingMode(QStackedLayout::StackAll);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("alarmCellBody"));
    auto* line = new QHBoxLayout(body);
    line->setContentsMargins(Points::pt(10), Points::pt(10), Points::pt(10), 0);
    m_text = new QLabel(body);
    m_text->setObjectName(QStringLiteral("textLabel"));
    m_text->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    line->addWidget(m_text, 1, Qt::AlignLeft | Qt::AlignTop);
    m_swch = new UISwitch(body);
    m_swch->setFixedSize(Points::pt(50), Points::pt(30));
    SetViewTag(m_swch, 130 + tag);
    line->addWidget(m_swch, 0, Qt::AlignRight | Qt::AlignTop);
    layers->addWidget(body);
    m_cover = new QWidget(this);
    m_cover->setObjectName(QStringLiteral("coverVeiw"));
    m_cover->setAttribute(Qt::WA_StyledBackground);
    m_cover->setStyleSheet(QStringLiteral("background:rgba(128,128,128,178);"));
    m_cover->setProperty("alpha", 0.7);
    layers->addWidget(m_cover);
    m_cover->hide();
    m_cover->raise();
}
