#pragma once
#include <QString>
#include <memory>
#include "shell/NSDeviceInfo.h"

// One row of the device list: a device row, or one of its channel rows while the device is
// expanded. The channels' selection lives in the device row; a channel row points to its
// device row (never the other way round, so the tree holds no cycle).
class TableItemInfo {
public:
    enum { TypeDevice = 0, TypeChannel = 1 };
    TableItemInfo() = default;
    TableItemInfo(const TableItemInfo&) = delete;
    TableItemInfo& operator=(const TableItemInfo&) = delete;

    bool bShowChannel = false;
    bool bNeedUpdateChnNames = true;
    bool isSelect = false;
    int type = TypeDevice;
    int nChannelNum = 0;
    int nChnCount = 0;
    NSDeviceInfoPtr devInfo;
    QString title;
    std::shared_ptr<TableItemInfo> parent;

    // Every row yields its device's record (a channel row its device row's); null without one.
    SDBDeviceInfo* getUserData() const;
    bool IsSelect() const { return isSelect; }
    // A fresh selection array sized by the device's current channel count (none for 0).
    void InitSelectInfo();
    bool getSelect(int channel);
    void setSelect(int channel, bool selected);
    void setSelect(bool selected);
    void clear();
    std::shared_ptr<TableItemInfo> getParent() const { return parent; }
    bool hasSelectArray() const { return (bool)m_selected; }

private:
    void ensureArray();
    std::unique_ptr<bool[]> m_selected;
};
using TableItemInfoPtr = std::shared_ptr<TableItemInfo>;
