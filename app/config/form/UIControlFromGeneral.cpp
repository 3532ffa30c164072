#include "form/UIControlFromGeneral.h"
#include "shell/GUI.h"
#include "shell/Points.h"

namespace {
QStringList Translated(const QVariant& v) {
    QStringList out;
    for (const QVariant& e : v.toList()) out << GUI::GUI_TS(e.toString().toUtf8().constData());
    return out;
}
} // namespace

ConfigMode* UIControlFromGeneral::modeFromEntry(const QVariantMap& entry, QObject* owner) {
    auto* m = new ConfigMode(owner);
    m->title = entry.value(QStringLiteral("Title")).toString();
    const QString detail = entry.value(QStringLiteral("DetailTitle")).toString();
    m->detailTitle = detail.isEmpty() ? QString() : GUI::GUI_TS(detail.toUtf8().constData());
    m->style = ConfigStyleFromText(entry.value(QStringLiteral("style")).toString());
    m->showArray = Translated(entry.value(QStringLiteral("showArray")));
    m->strvalues = Translated(entry.value(QStringLiteral("strvalues")));
    for (const QVariant& v : entry.value(QStringLiteral("intValues")).toList()) m->intValues << v.toInt();
    m->intValueType = entry.contains(QStringLiteral("intValueType")) ? entry.value(QStringLiteral("intValueType")).toInt() : 10;
    m->CellTypeValid = true;
    const double w = Points::kScreenWidth;
    switch (m->style) {
    case CellTypeCommbox: {
        auto* box = new UICommbox(QRect((int)w - 165, 10, 150, 30));
        SetViewTag(box, kTagCommbox);
        box->setDropDelegate(UICommboxCloseControl::getCommboxControlInstance());
        box->setShowArray(m->showArray);
        if (!m->strvalues.isEmpty()) box->setStrvalues(m->strvalues);
        if (!m->intValues.isEmpty()) box->setIntValues(m->intValues);
        m->combox = box;
        break;
    }
    case CellTypeSwitch: {
        auto* sw = new UISwitch();
        sw->setGeometry(Points::rect(w - 66, 10, 51, 31));
        SetViewTag(sw, kTagSwitch);
        m->swth = sw;
        break;
    }
    case CellTypeSlider: {
        auto* sl = new UISlider();
        sl->setGeometry(Points::rect(w - 215, 10, 160, 30));
        sl->setMinimumValue(entry.value(QStringLiteral("MainValue")).toDouble());
        sl->setMaximumValue(entry.value(QStringLiteral("MaxValue")).toDouble());
        SetViewTag(sl, kTagSlider);
        auto* lab = new QLabel(QStringLiteral("0"));
        lab->setGeometry(Points::rect(w - 50, 10, 40, 30));
        SetViewTag(lab, kTagSliderLabel);
        m->slider = sl;
        m->sliderLab = lab;
        break;
    }
    case CellTypeButton: {
        auto* b = new QPushButton();
        b->setGeometry(Points::rect(w - 95, 10, 80, 30));
        b->setStyleSheet(QStringLiteral("QPushButton{color:black;text-align:right;}"));
        SetViewTag(b, kTagButton);
        m->subBtn = b;
        break;
    }
    default:
        break;
    }
    return m;
}
