/*
 * Looks up form entries in the bundled property lists and builds row models with their controls
 * from them. The file chosen with setPlistKey decides what getUIControlDic and
 * getUIControlWithString see, and since the instance is shared, the key must be set before each
 * series of lookups. An entry found this way goes to addDataArray, which appends a filled
 * ConfigMode to the caller's list. getControlUI later finds such a row again by its title.
 */
#include "form/UIControlFromGeneral.h"
#include <QFile>
#include "shell/AppPaths.h"
#include "shell/PlistFile.h"
#include "shell/GUI.h"
#include "shell/Points.h"

// ---- the form descriptions shipped with the application ---------------------------------

UIControlFromGeneral::UIControlFromGeneral() : m_comboxControl(UICommboxCloseControl::getCommboxControlInstance()) {}

UIControlFromGeneral* UIControlFromGeneral::getInstance() {
    static UIControlFromGeneral instance;
    return &instance;
}

// The position of a name here is also its index in m_caches and m_loaded. Both arrays hold eight
// elements and resetCaches loops to eight, so a ninth name needs all three enlarged.
const QStringList& UIControlFromGeneral::plistNames() {
    static const QStringList names{"IntelPEA.plist",      "IntelOSC.plist",          "IntelAVD.plist",
                                   "ControlList.plist",   "SportFunction.plist",     "SportExpert.plist",
                                   "AlarmConfiguration.plist", "Settings.plist"};
    return names;
}

// The chosen key and the combo box control survive a reset; only parsed data and the loaded marks
// go.
void UIControlFromGeneral::resetCaches() {
    for (int i = 0; i < 8; ++i) {
        m_caches[i].clear();
        m_loaded[i] = false;
    }
    m_controlDic.clear();
}

QVariantMap UIControlFromGeneral::getUIControlDic() {
    const int i = (int)plistNames().indexOf(m_plistKey);
    // The match is exact and case-sensitive, so a key that was never set also ends here.
    if (i < 0) return {};
    if (!m_loaded[i]) {
        // Read-only resources: parsed from their bytes (a damaged one is left where it is).
        QFile f(AppPaths::resources() + QLatin1Char('/') + plistNames().at(i));
        if (f.open(QIODevice::ReadOnly)) {
            const QVariant v = PlistFile::parse(f.readAll());
            if (v.typeId() == QMetaType::QVariantMap) m_caches[i] = v.toMap();
        }
        // Marked even when opening or parsing failed: the file then counts as empty and is not
        // tried again until resetCaches.
        m_loaded[i] = true;
    }
    return m_caches[i];
}

QVariantMap UIControlFromGeneral::getUIControlWithString(const QString& key) {
    // The lookup also replaces m_controlDic, so controlDic() returns the dictionary used by the
    // latest call, which is empty for an unknown file name.
    m_controlDic = getUIControlDic();
    const QVariant e = m_controlDic.value(key);
    if (e.typeId() != QMetaType::QVariantMap) return {};
    const QVariantMap entry = e.toMap();
    // A missing "DeviceType" gives an invalid variant, whose toInt() is 0, so such an entry
    // passes.
    if (entry.value(QStringLiteral("DeviceType")).toInt() != 0) return {};
    return entry;
}

QVariantList UIControlFromGeneral::createArrayWithArray(const QVariant& list) {
    const QVariantList in = list.toList();
    QVariantList out;
    for (const QVariant& e : in) {
        // One element that is not text drops the translations made so far: "A", 5 comes back as
        // "A", 5. Lists of numbers, such as integer "intValues", pass through this way.
        if (e.typeId() != QMetaType::QString) return in;
        out << GUI::GUI_TS(e.toString().toUtf8().constData());
    }
    return out;
}

namespace {
// Keeps one text per element, so positions still match the source list; a number 5 becomes "5".
QStringList Texts(const QVariantList& l) {
    QStringList out;
    for (const QVariant& v : l) out << v.toString();
    return out;
}
} // namespace

QList<ConfigMode*>& UIControlFromGeneral::addDataArray(const QVariantMap& entry, QList<ConfigMode*>& list, QObject* owner) {
    // getUIControlWithString returns an empty map for an unknown key, so its result can be passed
    // straight in and simply adds no row.
    if (entry.isEmpty()) return list;
    const double W = Points::screenWidth();
    auto* m = new ConfigMode(owner);
    // The title is stored untranslated, unlike the detail title, and it is this raw text that
    // getControlUI compares.
    m->title = entry.value(QStringLiteral("Title")).toString();
    const QString detail = entry.value(QStringLiteral("DetailTitle")).toString();
    m->detailTitle = detail.isEmpty() ? QString() : GUI::GUI_TS(detail.toUtf8().constData());
    m->style = getStyleWithString(entry.value(QStringLiteral("style")).toString());
    m->CellTypeValid = true;
    m->showArray = Texts(createArrayWithArray(entry.value(QStringLiteral("showArray"))));
    m->strvalues = Texts(createArrayWithArray(entry.value(QStringLiteral("strvalues"))));
    for (const QVariant& v : createArrayWithArray(entry.value(QStringLiteral("intValues")))) m->intValues << v.toInt();
    m->intValueType = getIntValueType(entry.value(QStringLiteral("intValueType")));
    switch (m->style) {
    case CellTypeCommbox: {
        // The width follows the first text only, at 7 per character plus 80. With "Auto" on a
        // screen 375 wide it is 108, and the box starts at 247, leaving 20 free on the right.
        const int w = m->showArray.isEmpty() ? 0 : 7 * (int)m->showArray.first().size() + 80;
        if (!m->combox) {
            auto* box = new UICommbox(QRect((int)W - w - 20, 10, w, 50));
            box->setDropDelegate(m_comboxControl);
            SetViewTag(box, kTagCommbox);
            if (!m->showArray.isEmpty()) box->setShowArray(m->showArray);
            if (!m->intValues.isEmpty()) box->setIntValues(m->intValues);
            if (!m->strvalues.isEmpty()) box->setStrvalues(m->strvalues);
            m->combox = box;
        }
        break;
    }
    case CellTypeSwitch:
        if (!m->swth) {
            auto* sw = new UISwitch();
            sw->setGeometry(Points::rect(W - 70, 10, 70, 40));
            SetViewTag(sw, kTagSwitch);
            m->swth = sw;
        }
        break;
    case CellTypeSlider: {
        // Estimates the room the title needs. Ten characters give 60, so on a width of 375 the
        // slider runs from 90 to 305. Its right end is W - 70 for every title length, 5 short of
        // the value label.
        const double a = m->title.isEmpty() ? 0 : 4.0 * m->title.size() + 20;
        if (!m->slider) {
            auto* sl = new UISlider();
            sl->setGeometry(Points::rect(a + 30, 0, W - a - 100, 50));
            SetViewTag(sl, kTagSlider);
            m->slider = sl;
        }
        // "MainValue" is the lower bound. A missing bound reads as 0.
        m->slider->setMinimumValue(entry.value(QStringLiteral("MainValue")).toInt());
        m->slider->setMaximumValue(entry.value(QStringLiteral("MaxValue")).toInt());
        if (!m->sliderLab) {
            auto* lab = new QLabel(QStringLiteral("0"));
            lab->setGeometry(Points::rect(W - 65, 0, 60, 50));
            SetViewTag(lab, kTagSliderLabel);
            m->sliderLab = lab;
        }
        break;
    }
    case CellTypeButton:
        if (!m->subBtn) {
            auto* b = new QPushButton();
            b->setGeometry(Points::rect(0, 0, W - 20, 50));
            b->setStyleSheet(QStringLiteral("QPushButton{color:black;text-align:right;}"));
            SetViewTag(b, kTagButton);
            m->subBtn = b;
        }
        break;
    // Other styles get no control, but their row is still appended.
    default:
        break;
    }
    list.append(m);
    return list;
}

QList<ConfigMode*>& UIControlFromGeneral::addDataArrayToArray(QList<ConfigMode*>& list, QObject* owner) {
    auto* m = new ConfigMode(owner);
    m->style = CellTypePlaceHolder;
    m->CellTypeValid = true;
    list.append(m);
    return list;
}

// Row order decides, not title order: titles "B", "A" over rows A, B give row A. Sections are
// searched one level deep.
ConfigMode* UIControlFromGeneral::getControlUI(const QStringList& titles, const QVariantList& rows) {
    for (const QVariant& r : rows) {
        // The exact type test keeps out variants that are merely convertible to a model pointer.
        if (r.canConvert<ConfigMode*>() && r.typeId() == qMetaTypeId<ConfigMode*>()) {
            ConfigMode* m = r.value<ConfigMode*>();
            if (m && titles.contains(m->title)) return m;
        } else if (r.typeId() == QMetaType::QVariantList) {
            for (const QVariant& s : r.toList()) {
                ConfigMode* m = s.value<ConfigMode*>();
                if (m && titles.contains(m->title)) return m;
            }
        }
    }
    return nullptr;
}
