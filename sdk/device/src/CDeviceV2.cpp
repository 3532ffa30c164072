#include "device/CDeviceV2.h"

CDeviceV2::CDeviceV2(const char* devId, int mainObject) : CDeviceBase(devId), m_mainObject(mainObject) {}
CDeviceV2::~CDeviceV2() {}
int CDeviceV2::OnMsg(XMSG* msg) { return CDeviceBase::OnMsg(msg); }
