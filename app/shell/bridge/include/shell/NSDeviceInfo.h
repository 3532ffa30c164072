#pragma once
#include <QStringList>
#include <memory>
#include "TeskSDK/TeskSDK.h"

// One device of the signed-in account: its record, its channel names once known and its
// online state. Shared by the device list and every screen that looks a device up.
class NSDeviceInfo {
public:
    enum { StateUnknown = 0, StateOnline = 1, StateOffline = 2 };
    NSDeviceInfo();

    void setUserData(const SDBDeviceInfo* rec);
    // The held record; callers may read and write it in place.
    SDBDeviceInfo* getUserData() { return &m_obj; }
    const SDBDeviceInfo* getUserData() const { return &m_obj; }
    SDBDeviceInfo obj() const { return m_obj; }
    void setObj(const SDBDeviceInfo& rec) { m_obj = rec; }

    // The device id text of the record (UTF-8, GB 18030 where that fails).
    QString devId() const;
    // The device name as text (UTF-8, GB 18030 where that fails).
    QString name() const;

    // Null until the names are known; shared, not copied.
    std::shared_ptr<QStringList> getChannelNames() const { return m_nameArray; }
    void setChannelNames(std::shared_ptr<QStringList> names) { m_nameArray = std::move(names); }
    std::shared_ptr<QStringList> nameArray() const { return m_nameArray; }
    void setNameArray(std::shared_ptr<QStringList> names) { m_nameArray = std::move(names); }
    int getChannelCount() const { return m_nameArray ? (int)m_nameArray->size() : 0; }

    int state() const { return m_state; }
    void setState(int s) { m_state = s; }

private:
    int m_state = StateUnknown;
    std::shared_ptr<QStringList> m_nameArray;
    SDBDeviceInfo m_obj;
};
using NSDeviceInfoPtr = std::shared_ptr<NSDeviceInfo>;
