#include "alarm/AlarmInfomationViewController.h"
#include <QScrollArea>
#include <QVBoxLayout>
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"

AlarmInfoCell2::AlarmInfoCell2(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Cell_Info"));
    static const char* const names[4] = {"myDevName", "myDate", "myType", "myChNum"};
    static const double frames[4][4] = {{10, 0, 260, 30}, {10, 30, 260, 30}, {10, 60, 120, 30}, {130, 60, 130, 30}};
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(names[i]));
        QFont f = l->font();
        f.setPixelSize(Points::pt(i == 0 ? 15 : 18));
        l->setFont(f);
        l->setStyleSheet(i == 1 ? QStringLiteral("color:rgb(112,112,112);background:transparent;") : QStringLiteral("color:black;background:transparent;"));
        l->setGeometry(Points::rect(frames[i][0], frames[i][1], frames[i][2], frames[i][3]));
        m_labels[i] = l;
    }
    setFixedHeight(Points::pt(kHeight));
}

AlarmInfomationViewController::AlarmInfomationViewController() {
    setObjectName(QStringLiteral("AlarmInfomationViewController"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    QVariantMap sample;
    sample.insert(QStringLiteral("DevName"), QStringLiteral("123456787909876564"));
    sample.insert(QStringLiteral("Date"), QStringLiteral("2010-4-4"));
    sample.insert(QStringLiteral("Type"), QStringLiteral("Motion"));
    sample.insert(QStringLiteral("Channel"), QStringLiteral("3"));
    for (int i = 0; i < 30; ++i) myInfo.push_back(sample);
    auto* bar = MyNavigationBar::makeCompactBar(this, "Alarm_Infomation", 200, 18, [this] { btnBackClicked(); });
    bar->setObjectName(QStringLiteral("navBar"));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Below the title bar (at 64 the list covered the bar's foot).
    const double top = Points::fromPx(bar->geometry().bottom() + 1);
    scroll->setGeometry(Points::rect(0, top, Points::screenWidth(), Points::screenHeight() - top));
    auto* table = new QWidget();
    table->setObjectName(QStringLiteral("tableView"));
    auto* lay = new QVBoxLayout(table);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    const QString fmt = QStringLiteral("%1: %2");
    for (const QVariantMap& r : myInfo) {
        auto* c = new AlarmInfoCell2(table);
        c->myDevName()->setText(fmt.arg(GUI::GUI_TS("DevName"), r.value(QStringLiteral("DevName")).toString()));
        c->myDate()->setText(fmt.arg(GUI::GUI_TS("Date"), r.value(QStringLiteral("Date")).toString()));
        c->myType()->setText(fmt.arg(GUI::GUI_TS("Type"), r.value(QStringLiteral("Type")).toString()));
        c->myChNum()->setText(fmt.arg(GUI::GUI_TS("ChNum"), r.value(QStringLiteral("Channel")).toString()));
        lay->addWidget(c);
        m_cells.push_back(c);
    }
    scroll->setWidget(table);
}

void AlarmInfomationViewController::btnBackClicked() {
    if (NavigationStack* nav = NavigationStack::of(this)) nav->dismiss(this, true);
}
