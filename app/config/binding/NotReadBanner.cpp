#include "binding/NotReadBanner.h"
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include "shell/GUI.h"
#include "shell/Points.h"

NotReadBanner::NotReadBanner(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("notReadBanner"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QFrame#notReadBanner { background: rgb(255,236,179); border-bottom: 1px solid rgb(230,180,60); }"));
    m_label = new QLabel(GUI::GUI_TS("Config_Not_Read"), this);
    m_label->setObjectName(QStringLiteral("notReadLabel"));
    m_label->setWordWrap(true);
    m_label->setStyleSheet(QStringLiteral("color: rgb(94,64,0); background: transparent;"));
    QFont f = m_label->font();
    f.setPixelSize(Points::pt(13));
    m_label->setFont(f);
    m_button = new QPushButton(GUI::GUI_TS("Config_Read_Again"), this);
    m_button->setObjectName(QStringLiteral("readAgainButton"));
    m_button->setFont(f);
    m_button->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgb(94,64,0); background: white; border: 1px solid rgb(230,180,60); border-radius: 4px; }"
        "QPushButton:disabled { color: rgb(170,150,110); }"));
    connect(m_button, &QPushButton::clicked, this, &NotReadBanner::readAgainClicked);
}

void NotReadBanner::place(int top) {
    const int width = parentWidget() ? parentWidget()->width() : this->width();
    const int pad = Points::pt(8);
    const int btnW = std::max(Points::pt(90), m_button->sizeHint().width() + pad);
    const int btnH = Points::pt(32);
    const int labelW = std::max(1, width - 3 * pad - btnW);
    const int h = std::max(Points::pt(48), m_label->heightForWidth(labelW) + 2 * pad);
    setGeometry(0, top, width, h);
    m_label->setGeometry(pad, pad, labelW, h - 2 * pad);
    m_button->setGeometry(width - pad - btnW, (h - btnH) / 2, btnW, btnH);
}
