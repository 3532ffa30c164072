#include "capability/CapabilityControl.h"

CapabilityControl::CapabilityControl() : ConfigControllerBase(nullptr), m_functionCfg(nullptr, "SystemFunction") {
    handleinit(); // its view never loads
}

void CapabilityControl::getCapability() {
    const QString name = QString::fromUtf8(m_functionCfg.GetName());
    // The query always asks for the whole device; the channel is the caller's.
    AddConfig(std::make_shared<CfgParam>(name, m_deviceMac, -1, &m_functionCfg, true, false));
    GetConfig(name);
}

void CapabilityControl::OnGetConfig(CfgParam* p) {
    ConfigControllerBase::OnGetConfig(p);
    if (!p || p->name != QString::fromUtf8(m_functionCfg.GetName())) return;
    if (m_functionCfg.mAlarmFunction.NewVideoAnalyze.ToBool()) m_newVideoAnalyze = true;
    if (m_functionCfg.mOtherFunction.SupportIntelligentPlayBack.ToBool()) m_supportIntelligentPlayBack = true;
    if (m_functionCfg.mOtherFunction.SupportSetDigIP.ToBool()) m_supportSetDigIP = true;
    if (m_delegate) m_delegate->CapabilityControlGetResult();
}
