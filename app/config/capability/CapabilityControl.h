#pragma once
#include "binding/ConfigControllerBase.h"
#include "capability/SystemFunction.h"

class CapabilityControlDelegate {
public:
    virtual ~CapabilityControlDelegate() {}
    // Told once per answer handled; the default does nothing.
    virtual void CapabilityControlGetResult() {}
};

// Reads a device's "SystemFunction" and hands three of its flags to a delegate. Never shown:
// it registers as SDK receiver when it is made. A flag that became YES stays YES.
class CapabilityControl : public ConfigControllerBase {
    Q_OBJECT
public:
    CapabilityControl();

    void getCapability();

    void setDelegate(CapabilityControlDelegate* d) { m_delegate = d; } // not held
    CapabilityControlDelegate* delegate() const { return m_delegate; }
    void setDeviceMac(const QString& id) { m_deviceMac = id; }
    QString deviceMac() const { return m_deviceMac; }
    void setChannel(int c) { m_channel = c; }
    int channel() const { return m_channel; }
    void setIndex(int i) { m_index = i; }
    int index() const { return m_index; }
    bool NewVideoAnalyze() const { return m_newVideoAnalyze; }
    bool SupportIntelligentPlayBack() const { return m_supportIntelligentPlayBack; }
    bool SupportSetDigIP() const { return m_supportSetDigIP; }
    SystemFunction& functionCfg() { return m_functionCfg; }

protected:
    void OnGetConfig(CfgParam* param) override;

private:
    SystemFunction m_functionCfg;
    QString m_deviceMac;
    int m_channel = 0;
    int m_index = 0;
    bool m_newVideoAnalyze = false;
    bool m_supportIntelligentPlayBack = false;
    bool m_supportSetDigIP = false;
    CapabilityControlDelegate* m_delegate = nullptr;
};

// The same three flags as a plain value.
struct CapabilityObject {
    bool NewVideoAnalyze = false;
    bool SupportIntelligentPlayBack = false;
    bool SupportSetDigIP = false;
};
