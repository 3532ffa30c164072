#pragma once
#include "base/CMSGObject.h"

// Base of the device sessions: a message object on the shared pool that keeps its device
// id as string attribute 10000.
class CDeviceBase : public XBASIC::CMSGObject {
public:
    enum { ATTR_DEVICE_ID = 10000 };
    explicit CDeviceBase(const char* devId);
    ~CDeviceBase() override;
};
