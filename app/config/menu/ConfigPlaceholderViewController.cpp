#include "menu/ConfigPlaceholderViewController.h"
#include <QLabel>
#include "shell/GUI.h"
#include "shell/Points.h"

ConfigPlaceholderViewController::ConfigPlaceholderViewController(const QString& entryKey, QWidget* parent)
    : ConfigScreen(parent), m_key(entryKey) {
    setObjectName(QStringLiteral("ConfigPlaceholderViewController"));
}

void ConfigPlaceholderViewController::viewDidLoad() {
    ConfigScreen::viewDidLoad();
    const QByteArray key = m_key.toUtf8();
    createConfigBar({.titleKey = key.constData(), .titleWidth = 220, .background = Qt::white, .boldTitle = false});
    auto* l = new QLabel(GUI::GUI_TS("Function_Not_Available"), this);
    l->setObjectName(QStringLiteral("placeholderText"));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: black;"));
    l->setGeometry(Points::rect(0, 120, Points::fromPx(width()), 40));
    l->show();
}
