/*
 * Shows the app's version in the middle of the page. The text comes from shortVersionString, a
 * helper the settings page also uses, which prefers the version set on the application and falls
 * back to the build's macro.
 */
#include "shell/VersionViewController.h"
#include <QCoreApplication>
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"

#ifndef XS_APP_VERSION
#define XS_APP_VERSION "1.0.0"
#endif

VersionViewController::VersionViewController() {
    setObjectName(QStringLiteral("VersionViewController"));
    // The constructor loads the view itself, so the bar and label exist as soon as the object
    // does.
    viewDidLoad();
}

QString VersionViewController::shortVersionString() {
    const QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? QStringLiteral(XS_APP_VERSION) : v;
}

void VersionViewController::viewDidLoad() {
    const double W = Points::screenWidth(), H = Points::screenHeight();
    resize(Points::pt(W), Points::pt(H));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("VersionViewController { background: white; }"));
    m_bar = MyNavigationBar::makeCompactBar(this, "Version", 120, 25, [this] { backAction(); });
    // The title's 25 is in points, and points are pixels at scale 1.
    QFont tf = m_bar->titleLabel()->font();
    tf.setPixelSize(Points::pt(25));
    m_bar->titleLabel()->setFont(tf);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("versionLabel"));
    m_label->setGeometry(Points::rect(80, 170, W, 30));
    // Only the size from the line above survives this move. For a 320 by 568 page at scale 1 the
    // label is 320 by 30 and lands at (0, 269).
    m_label->move(Points::pt(W / 2) - m_label->width() / 2, Points::pt(H / 2) - m_label->height() / 2);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("background: transparent;"));
    m_label->setText(QStringLiteral("%1 %2").arg(GUI::GUI_TS("Version_is"), shortVersionString()));
}

void VersionViewController::backAction() {
    // Off a stack there is nothing to dismiss from, so the widget closes itself.
    if (NavigationStack* s = NavigationStack::of(this)) s->dismiss(this, true);
    else close();
}
