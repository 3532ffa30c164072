// Channel rows of the device list and where their names come from: memory, the stored copy,
// names made from the channel count the SDK knows, or the device itself (answer 5100).
#include <QVariant>
#include <algorithm>
#include "list/ChannelNames.h"
#include "list/ChannelRows.h"
#include "list/DeviceListViewController.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/MyStringManager.h"
#include "shell/NSDeviceInfo.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"

void DeviceListViewController::onSelectedDeviceItem(const TableItemInfoPtr& row_, bool showChannel, int selected) {
    // A copy: the caller may hand in an element of deviceListArr, which this changes.
    const TableItemInfoPtr item = row_;
    if (!item || item->type != TableItemInfo::TypeDevice || !item->getUserData()) return;
    int s = selected;
    if (s != 0 && checkPlayNumberMax(s)) s = 0;
    if (s == 0 || s == 1) item->setSelect(s == 1);
    item->bShowChannel = showChannel;
    if (item->bShowChannel && !item->devInfo->getChannelNames()) {
        const QString id = item->devInfo->devId();
        std::optional<QStringList> names = getChannleFromUserDB(id);
        if (names && !names->isEmpty()) {
            InsertChnView(item, *names);
            if (item->bNeedUpdateChnNames) {
                item->bNeedUpdateChnNames = false;
                m_adapter->askChannelNames(id, true);
            }
            return;
        }
        // A serial-number device that the cloud reports offline cannot answer: say so now
        // instead of blocking the list until the request times out.
        if (item->devInfo->state() == NSDeviceInfo::StateOffline &&
            MyStringManager::getStrType(id) == MyStringManager::kSerial) {
            ProgressHUD::instance().showError(GUI::GUI_TS("Device_not_online"), 2000);
            item->setSelect(false);
            item->bShowChannel = false;
            updateSelectedInfo();
            reloadData();
            return;
        }
        ProgressHUD::instance().showStatus(GUI::GUI_TS("Get_Channle"), ProgressHUD::MaskBlack);
        m_adapter->askChannelNames(id, false);
    }
    updateDeviceTableItem(item);
}

void DeviceListViewController::updateDeviceTableItem(const TableItemInfoPtr& row_) {
    // A copy: the caller may hand in an element of deviceListArr, which this changes.
    const TableItemInfoPtr item = row_;
    if (!item || item->type != TableItemInfo::TypeDevice || !item->getUserData()) return;
    ChannelRows::rebuild(deviceListArr, item);
    reloadData();
}

void DeviceListViewController::onRemoveChnOfDevice(const TableItemInfoPtr& item) { ChannelRows::remove(deviceListArr, item); }

void DeviceListViewController::InsertChnView(const TableItemInfoPtr& row_, const QStringList& names) {
    // A copy: the caller may hand in an element of deviceListArr, which this changes.
    const TableItemInfoPtr item = row_;
    if (!item || !deviceListArr.contains(item) || names.isEmpty()) return;
    ChannelRows::show(deviceListArr, item, names);
    reloadData();
}

void DeviceListViewController::SetChannelNamesToUserDB(const QString& devId, const QStringList& names) {
    if (devId.isEmpty() || names.isEmpty()) return;
    if (LoginShowControl::getInstance().isLoginByAP()) {
        apDeviceChannlesNames = names;
        return;
    }
    SettingsStore& s = SettingsStore::standard();
    QVariantList list;
    for (const QString& n : names) list.append(n);
    s.setValue(ChannelNames::storeKey(devId), list);
    s.synchronize();
}

std::optional<QStringList> DeviceListViewController::getChannleFromUserDB(const QString& devId) {
    if (devId.isEmpty()) return std::nullopt;
    if (LoginShowControl::getInstance().isLoginByAP()) return apDeviceChannlesNames;
    return ChannelRows::known(devId);
}

void DeviceListViewController::onChannelNamesResult(const ChannelNamesAnswer& answer) {
    const QString& id = answer.devId;
    const QStringList& names = answer.names;
    const bool failed = !answer.result.ok();
    TableItemInfoPtr row = GetTableItemInfoBySN(id);
    ProgressHUD& hud = ProgressHUD::instance();
    if (answer.quiet) {
        if (failed || names.isEmpty()) {
            if (row) row->bNeedUpdateChnNames = true;
            return;
        }
        // The rows shown keep their titles until the device is unfolded again.
        if (row) row->devInfo->setChannelNames(std::make_shared<QStringList>(names));
        SetChannelNamesToUserDB(id, names);
        return;
    }
    if (!row || !row->getUserData()) {
        hud.dismiss();
        return;
    }
    if (failed || names.isEmpty()) {
        hud.showError(ChannelNames::parseError(answer.result.code), 3000);
        row->setSelect(false);
        row->bShowChannel = false;
        // An address device counts as online until it is tried; one that could not be
        // reached shows so on its row from this first failure on.
        if (failed) row->devInfo->setState(NSDeviceInfo::StateOffline);
        reloadData();
        return;
    }
    row->bNeedUpdateChnNames = false;
    row->devInfo->setState(NSDeviceInfo::StateOnline);
    SetChannelNamesToUserDB(row->devInfo->devId(), names);
    InsertChnView(row, names);
    updateSelectedInfo();
    switch (answer.route) {
    case ChannelNamesAnswer::Route::P2P: hud.showSuccess(GUI::GUI_TS("P2P_Suceess"), 1000); break;
    case ChannelNamesAnswer::Route::P2PFailed: hud.showSuccess(GUI::GUI_TS("P2P_Error"), 1000); break;
    case ChannelNamesAnswer::Route::Direct: hud.showSuccess(GUI::GUI_TS("IP_Success"), 1000); break;
    default: hud.dismiss(); break;
    }
}
