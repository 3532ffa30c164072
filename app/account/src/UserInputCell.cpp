#include "account/UserInputCell.h"
#include "shell/Images.h"
#include "shell/PlaceholderFit.h"
#include "shell/Points.h"
#include <QFontMetrics>

UserInputCell::UserInputCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QLatin1String(kReuseIdentifier));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("UserInputCell{background:white;}"));
    makeUI();
}

void UserInputCell::makeUI() {
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("customTitle"));
    QFont f = m_title->font();
    f.setPointSize(14);
    f.setWeight(QFont::Light);
    m_title->setFont(f);
    m_title->setStyleSheet(QStringLiteral("color:black;"));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("inputTextField"));
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("color:black;background:transparent;"));
    PlaceholderFit::install(m_field);
    m_toggle = new QPushButton(this);
    m_toggle->setObjectName(QStringLiteral("toggleBtn"));
    m_toggle->setFocusPolicy(Qt::NoFocus);
    setToggleSelected(false);
}

void UserInputCell::setToggleSelected(bool selected) {
    m_selected = selected;
    const QString name = selected ? QStringLiteral("icon_hide_sel.png") : QStringLiteral("icon_hide_nor.png");
    Images::setBackground(m_toggle, name);
    if (Images::named(name).isNull())  // a plain mark where the resources lack the picture
        m_toggle->setStyleSheet(selected ? QStringLiteral("QPushButton{border:2px solid #1e6fd9;border-radius:10px;background:#1e6fd9;}")
                                         : QStringLiteral("QPushButton{border:2px solid #8a8f99;border-radius:10px;background:white;}"));
    m_toggle->setProperty("selected", selected);
}

void UserInputCell::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const double w = Points::fromPx(width());
    m_title->setGeometry(Points::rect(10, 0, 70, 48));
    m_field->setGeometry(Points::rect(90, 0, std::max(0.0, w - 125), 48));
    m_toggle->setGeometry(Points::rect(w - 45, 14, 20, 20));
    fitTitle();
}

void UserInputCell::fitTitle() {
    // Long titles (other languages) shrink to the label's width; what still does not fit
    // takes two lines.
    QFont f = m_title->font();
    const int room = m_title->width();
    f.setPointSize(14);
    while (f.pointSize() > 11 && QFontMetrics(f).horizontalAdvance(m_title->text()) > room) f.setPointSize(f.pointSize() - 1);
    const bool wrap = QFontMetrics(f).horizontalAdvance(m_title->text()) > room;
    if (wrap) f.setPointSize(10);
    m_title->setWordWrap(wrap);
    m_title->setFont(f);
}
