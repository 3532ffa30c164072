#include "menu/ConfigPlaceholderViewController.h"
#include <QLabel>
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"

ConfigPlaceholderViewController::ConfigPlaceholderViewController(const QString& entryKey, QWidget* parent)
    : BaseViewController(parent), m_key(entryKey) {
    setObjectName(QStringLiteral("ConfigPlaceholderViewController"));
}

void ConfigPlaceholderViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    const QByteArray key = m_key.toUtf8();
    m_bar = MyNavigationBar::makeCompactBar(this, key.constData(), 220, 20, [this] { dismissViewController(true); });
    m_bar->showMyNavBar();
    auto* l = new QLabel(GUI::GUI_TS("Function_Not_Available"), this);
    l->setObjectName(QStringLiteral("placeholderText"));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: black;"));
    l->setGeometry(Points::rect(0, 120, Points::fromPx(width()), 40));
    l->show();
}
