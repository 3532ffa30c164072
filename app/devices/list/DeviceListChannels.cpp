// Channel rows of the device list and where their names come from: memory, the stored copy,
// names made from the channel count the SDK knows, or the device itself (answer 5100).
#include <QVariant>
#include <algorithm>
#include "list/ChannelNames.h"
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
    onRemoveChnOfDevice(item);
    const int at = (int)deviceListArr.indexOf(item);
    std::shared_ptr<QStringList> names = item->devInfo->getChannelNames();
    if (at >= 0 && item->bShowChannel && names && !names->isEmpty()) {
        for (int i = 0; i < names->size(); ++i) {
            auto ch = std::make_shared<TableItemInfo>();
            ch->type = TableItemInfo::TypeChannel;
            ch->nChannelNum = i;
            ch->title = names->at(i);
            ch->devInfo = item->devInfo;
            ch->parent = item;
            ch->setSelect(item->getSelect(i));
            deviceListArr.insert(at + 1 + i, ch);
        }
    }
    reloadData();
}

void DeviceListViewController::onRemoveChnOfDevice(const TableItemInfoPtr& item) {
    const int at = (int)deviceListArr.indexOf(item);
    if (at < 0) return;
    for (int i = (int)deviceListArr.size() - 1; i > at; --i) {
        const TableItemInfoPtr& r = deviceListArr[i];
        if (r->type == TableItemInfo::TypeChannel && r->parent == item) deviceListArr.removeAt(i);
    }
}

void DeviceListViewController::InsertChnView(const TableItemInfoPtr& row_, const QStringList& names) {
    // A copy: the caller may hand in an element of deviceListArr, which this changes.
    const TableItemInfoPtr item = row_;
    if (!item || !deviceListArr.contains(item) || names.isEmpty()) return;
    item->devInfo->setChannelNames(std::make_shared<QStringList>(names));
    item->bShowChannel = true;
    // The per-channel selection follows the new count.
    if (item->nChnCount != names.size()) item->InitSelectInfo();
    for (int i = 0; i < names.size(); ++i) item->setSelect(i, item->isSelect);
    updateDeviceTableItem(item);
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
    const QVariant stored = SettingsStore::standard().value(ChannelNames::storeKey(devId));
    if (stored.isValid()) {
        QStringList names;
        for (const QVariant& v : stored.toList()) names.append(v.toString());
        if (!names.isEmpty()) return names;
    }
    const int n = DeviceListAdapter::channelCount(devId);
    if (n <= 0) return std::nullopt;
    QStringList made;
    const QString channel = GUI::GUI_TS("Channel");
    for (int i = 1; i <= n; ++i) made.append(QStringLiteral("%1%2").arg(channel).arg(i));
    return made;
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
