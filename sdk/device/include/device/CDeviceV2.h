#pragma once
#include "device/CDeviceBase.h"

// One session per device: chooses the link, logs in through its network device and turns
// requests into protocol requests.
class CDeviceV2 : public CDeviceBase {
public:
    CDeviceV2(const char* devId, int mainObject);
    ~CDeviceV2() override;
    int OnMsg(XMSG* msg) override;
    int MainObject() const { return m_mainObject; }

private:
    int m_mainObject;
};
