#include "shell/ConfigureViewController.h"
#include "shell/GUI.h"
#include <QMouseEvent>
#include <algorithm>
#include <initializer_list>
#include <utility>
#include "LogBar.h"
#include "shell/ClickPicViewController.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/SettingsStore.h"
#include "shell/TypeScale.h"

namespace {
// In the one type scale of the forms: the captions in the words' size before a value, the
// heading of the outputs bold in the same, the fields' texts in the values' size.
QLabel* Caption(const QString& text, QWidget* parent, bool heading = false) {
    auto* l = new QLabel(text, parent);
    TypeScale::apply(l, TypeScale::Role::Body);
    if (heading) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}
QLineEdit* Field(const QString& text, QWidget* parent, const char* name) {
    auto* f = new QLineEdit(text, parent);
    f->setObjectName(QLatin1String(name));
    TypeScale::apply(f, TypeScale::Role::Value);
    return f;
}
// Each caption as wide as its text, the controls beside them in one column just after the
// widest, so no language or font cuts a caption short and the fields line up.
void FitColumn(std::initializer_list<std::pair<QLabel*, QWidget*>> rows, int gap) {
    int left = 0;
    for (const auto& [caption, control] : rows) {
        QRect c = caption->geometry();
        c.setWidth(caption->fontMetrics().horizontalAdvance(caption->text()) + 2);
        caption->setGeometry(c);
        left = std::max(left, c.right() + 1 + gap);
    }
    for (const auto& [caption, control] : rows) {
        QRect f = control->geometry();
        const int right = f.right();
        f.moveLeft(left);
        // A field keeps its right edge (it ends at the page's margin); a switch its size.
        if (qobject_cast<QLineEdit*>(control)) f.setRight(std::max(right, f.left() + Points::pt(60)));
        control->setGeometry(f);
    }
}
UISwitch* Switch(QWidget* parent, int tag) {
    auto* s = new UISwitch(parent);
    s->setObjectName(QString::number(tag));
    return s;
}
} // namespace

ConfigureViewController::ConfigureViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ConfigureViewController"));
    const double W = Points::screenWidth();
    resize(Points::pt(W), Points::pt(Points::screenHeight()));
    QWidget* bar = LogBar::make(this, W);
    leftbtn = LogBar::button(QStringLiteral("取消"), bar, Points::rect(0, 0, 40, 40), "leftbtn", false);
    rightbtn = LogBar::button(QStringLiteral("保存"), bar, Points::rect(W - 50, 0, 40, 40), "rightbtn", true);
    connect(leftbtn, &QPushButton::clicked, this, [this] { cancel(); });
    connect(rightbtn, &QPushButton::clicked, this, [this] { save(); });

    SettingsStore& s = SettingsStore::standard();
    lab1 = Caption(QStringLiteral("服务器 IP:"), this);
    textfield1 = Field(s.string(QLatin1String(SettingKeys::kLogServerIp)), this, "textfield1");
    lab2 = Caption(QStringLiteral("服务器端口:"), this);
    textfield2 = Field(s.string(QLatin1String(SettingKeys::kLogServerPort)), this, "textfield2");
    lab3 = Caption(QStringLiteral("输出消息:"), this, true);
    lab4 = Caption(QStringLiteral("手机日志:"), this);
    switch3 = Switch(this, 101);
    lab5 = Caption(QStringLiteral("日志文件:"), this);
    switch4 = Switch(this, 102);
    lab6 = Caption(QStringLiteral("服务器打印:"), this);
    switch5 = Switch(this, 103);
    layoutRows();
    setMsgType(s.string(QLatin1String(SettingKeys::kLogServerType)).toInt());
}

// The rows from the page's top, the fields reaching the page's right margin: at every width
// the captions stay where they are and the fields beside them.
void ConfigureViewController::layoutRows() {
    const double W = Points::fromPx(width());
    lab1->setGeometry(Points::rect(10, 80, 110, 30));
    textfield1->setGeometry(Points::rect(125, 80, W - 140, 30));
    lab2->setGeometry(Points::rect(10, 120, 110, 30));
    textfield2->setGeometry(Points::rect(125, 120, W - 140, 30));
    lab3->setGeometry(Points::rect(10, 160, 200, 30));
    const QSize sw = switch3->sizeHint();
    int y = 200;
    const std::pair<QLabel*, UISwitch*> switches[] = {{lab4, switch3}, {lab5, switch4}, {lab6, switch5}};
    for (const auto& [caption, control] : switches) {
        caption->setGeometry(Points::rect(30, y, 120, 30));
        control->setGeometry(Points::pt(160), Points::pt(y + 15) - sw.height() / 2, sw.width(), sw.height());
        y += 40;
    }
    FitColumn({{lab1, textfield1}, {lab2, textfield2}}, Points::pt(5));
    FitColumn({{lab4, switch3}, {lab5, switch4}, {lab6, switch5}}, Points::pt(10));
}

void ConfigureViewController::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutRows();
}

int ConfigureViewController::getMsgType() const {
    return (switch3->isChecked() ? 1 : 0) | (switch4->isChecked() ? 2 : 0) | (switch5->isChecked() ? 4 : 0);
}

void ConfigureViewController::setMsgType(int mask) {
    switch3->setChecked(mask & 1);
    switch4->setChecked(mask & 2);
    switch5->setChecked(mask & 4);
}

void ConfigureViewController::save() {
    SettingsStore& s = SettingsStore::standard();
    s.setValue(QLatin1String(SettingKeys::kLogServerIp), textfield1->text());
    s.setValue(QLatin1String(SettingKeys::kLogServerPort), textfield2->text());
    s.setValue(QLatin1String(SettingKeys::kLogServerType), QString::number(getMsgType()));
    s.synchronize();
    ClickPicViewController::Instance()->initLogServer();
    if (NavigationStack* nav = NavigationStack::of(this)) nav->dismiss(this, true);
}

void ConfigureViewController::cancel() {
    if (NavigationStack* nav = NavigationStack::of(this)) nav->dismiss(this, true);
}

void ConfigureViewController::mousePressEvent(QMouseEvent* e) {
    textfield1->clearFocus();
    textfield2->clearFocus();
    QWidget::mousePressEvent(e);
}
