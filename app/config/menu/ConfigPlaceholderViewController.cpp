/*
 * The constructor only keeps the entry key; the title bar and a wrapped black message are built in
 * viewDidLoad, and nothing is asked of the device.
 */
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
    // titleKey is a plain pointer into this array, so the named local keeps the bytes alive
    // through the createConfigBar call.
    const QByteArray key = m_key.toUtf8();
    createConfigBar({.titleKey = key.constData(), .titleWidth = 220, .background = Qt::white, .boldTitle = false});
    auto* l = new QLabel(GUI::GUI_TS("Function_Not_Available"));
    l->setObjectName(QStringLiteral("placeholderText"));
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: black;"));
    l->setContentsMargins(Points::pt(20), Points::pt(54), Points::pt(20), 0);
    setBody(l);
}
