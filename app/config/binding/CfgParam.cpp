/*
 * Copies values between the members of a JSON record and the controls bound to them, in both
 * directions. A CfgParam passes each update to the bindings in its shared list, and each UJObject
 * then picks the getter and setter by the kind fixed when it was created. Controls are watched
 * through QPointer while records are raw pointers, so a record must outlive its bindings.
 */
#include "binding/CfgParam.h"
#include <QLabel>
#include "form/UICommbox.h"
#include "form/UISlider.h"
#include "shell/UISwitch.h"
#include "shell/GUI.h"

CfgParam::CfgParam(const QString& name_, const QString& devId_, qint64 channel_, JObject* cfg_, bool once, bool saveLocal)
    : name(name_), devId(devId_), channel(channel_), cfg(cfg_), isOnce(once) {
    (void)saveLocal; // nothing reads it; it stays NO
}

std::shared_ptr<CfgParam> CfgParam::initWithName(const QString& devId, JObject* cfg, qint64 channel, int cfgType) {
    auto p = std::make_shared<CfgParam>();
    p->devId = devId;
    p->name = cfg ? QString::fromUtf8(cfg->GetName()) : QString();
    p->channel = channel;
    p->cfg = cfg;
    // Two independent bits: 1 gives read only, 2 write only, 3 both, and 0 neither.
    p->isGet = (cfgType & 1) != 0;
    p->isSet = (cfgType & 2) != 0;
    return p;
}

int CfgParam::UpdateToUI() {
    if (!autoUJ) return -1;
    // A copy: a control's own handlers may add bindings while this runs.
    const UJObjectList list = *autoUJ;
    for (const auto& uj : list)
        if (uj) uj->UpdateToUI();
    // The results of single bindings are dropped, so 0 comes back even if one of them had lost its
    // control.
    return 0;
}

int CfgParam::UpdateToJson() {
    if (!autoUJ) return -1;
    const UJObjectList list = *autoUJ;
    for (const auto& uj : list)
        if (uj) uj->UpdateToJson();
    return 0;
}

std::shared_ptr<UJObject> UJObject::init(QWidget* ui, int kind, JObject* member, int valueType) {
    auto u = std::make_shared<UJObject>();
    u->m_ui = ui;
    u->m_json = member;
    // A kind given explicitly is not checked against the control, and the updates cast by it with
    // static_cast, so it must match the control's real class.
    u->m_type = kind == 0 ? getUIType(ui) : kind;
    u->m_intValueType = valueType == 16 ? 16 : 0;
    return u;
}

std::shared_ptr<UJObject> UJObject::init(QWidget* ui, JObject* member, int valueType) {
    return init(ui, 0, member, valueType);
}

std::shared_ptr<UJObject> UJObject::init(QWidget* ui, JObject* member) { return init(ui, 0, member, 0); }

int UJObject::getUIType(QWidget* ui) {
    if (!ui) return 0;
    if (qobject_cast<QLabel*>(ui)) return 1;
    if (qobject_cast<UISwitch*>(ui)) return 2;
    // The combo box is asked only here, at binding time; switching it between text and integer
    // values later leaves the kind as it was.
    if (auto* box = qobject_cast<UICommbox*>(ui)) return box->intValues() ? 4 : 3;
    if (qobject_cast<UISlider*>(ui)) return 5;
    return 0;
}

int UJObject::UpdateToUI() {
    // The QPointer turns null once the control is destroyed, so a binding that outlives its
    // screen's widgets does nothing.
    if (!m_ui || !m_json) return -1;
    switch (m_type) {
    case 1:
        static_cast<QLabel*>(m_ui.data())->setText(GUI::ToNSStr(m_json->ToString()));
        break;
    case 2:
        static_cast<UISwitch*>(m_ui.data())->setOn(m_json->ToBool());
        break;
    case 3:
        static_cast<UICommbox*>(m_ui.data())->SetFromStrValue(GUI::ToNSStr(m_json->ToString()));
        break;
    case 4:
        static_cast<UICommbox*>(m_ui.data())->SetFromIntValue(m_json->ToInt());
        break;
    case 5:
        static_cast<UISlider*>(m_ui.data())->setValue((double)m_json->ToInt());
        break;
    default:
        break;
    }
    return 0;
}

int UJObject::UpdateToJson() {
    if (!m_ui || !m_json) return -1;
    switch (m_type) {
    case 1:
        // A label is written back too, so text altered for display ends up in the record. The
        // UTF-8 temporary lives only until this statement ends.
        m_json->SetStr(static_cast<QLabel*>(m_ui.data())->text().toUtf8().constData());
        break;
    case 2:
        m_json->SetBool(static_cast<UISwitch*>(m_ui.data())->isOn() ? 1 : 0);
        break;
    case 3:
        m_json->SetStr(static_cast<UICommbox*>(m_ui.data())->GetStrValue().toUtf8().constData());
        break;
    case 4:
        m_json->SetInt(static_cast<UICommbox*>(m_ui.data())->GetIntValue());
        break;
    case 5:
        // Cut toward zero, as the device takes whole steps.
        m_json->SetInt((int)static_cast<UISlider*>(m_ui.data())->value());
        break;
    default:
        break;
    }
    return 0;
}
