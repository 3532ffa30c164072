/*
 * Holds its own copy of an SDK device record, zeroed at first, and reads id and name from it as
 * bounded text; a null record leaves the copy unchanged.
 */
#include "shell/NSDeviceInfo.h"
#include <cstring>
#include "shell/GUI.h"

NSDeviceInfo::NSDeviceInfo() { std::memset(&m_obj, 0, sizeof m_obj); }

void NSDeviceInfo::setUserData(const SDBDeviceInfo* rec) {
    if (rec) std::memcpy(&m_obj, rec, sizeof m_obj);
}

QString NSDeviceInfo::devId() const {
    return GUI::ToNSStr(QByteArray(m_obj.Devmac, (qsizetype)strnlen(m_obj.Devmac, sizeof m_obj.Devmac)));
}

QString NSDeviceInfo::name() const {
    return GUI::ToNSStr(QByteArray(m_obj.Devname, (qsizetype)strnlen(m_obj.Devname, sizeof m_obj.Devname)));
}
