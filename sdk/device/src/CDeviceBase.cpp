/*
 * Ties a device session to the message driver, stores its id, and frees its handle before
 * stopping.
 */
#include "device/CDeviceBase.h"
#include "base/XBasic.h"

CDeviceBase::CDeviceBase(const char* devId) : XBASIC::CMSGObject(XBASIC::GetRunDriver(), 0, 0) {
    StoreStrAttr(ATTR_DEVICE_ID, devId ? devId : "");
}

CDeviceBase::~CDeviceBase() {
    if (m_handle != -1) {
        XBASIC::FreeHandle(m_handle);
        m_handle = -1;
    }
    Stop();
}
