/*
 * Keeps the channel rows of a flat list in step with their device row. show stores names,
 * visibility and selection on the device row and then calls rebuild, which reads them back, so
 * they must be set first. rebuild starts with remove, so repeating it does not double the rows.
 * madeNames and known only supply names and touch no row.
 */
#include "list/ChannelRows.h"
#include <QVariant>
#include <memory>
#include "list/ChannelNames.h"
#include "shell/DeviceListAdapter.h"
#include "shell/GUI.h"
#include "shell/SettingsStore.h"

namespace ChannelRows {

void remove(QList<TableItemInfoPtr>& rows, const TableItemInfoPtr& device) {
    const int at = (int)rows.indexOf(device);
    if (at < 0) return;
    // Runs from the end so that a removal does not shift the rows still to be visited. The parent
    // test spares other devices' channels.
    for (int i = (int)rows.size() - 1; i > at; --i) {
        const TableItemInfoPtr& r = rows[i];
        if (r->type == TableItemInfo::TypeChannel && r->parent == device) rows.removeAt(i);
    }
}

void rebuild(QList<TableItemInfoPtr>& rows, const TableItemInfoPtr& device) {
    remove(rows, device);
    const int at = (int)rows.indexOf(device);
    std::shared_ptr<QStringList> names = device && device->devInfo ? device->devInfo->getChannelNames() : nullptr;
    if (at < 0 || !device->bShowChannel || !names || names->isEmpty()) return;
    for (int i = 0; i < names->size(); ++i) {
        auto ch = std::make_shared<TableItemInfo>();
        ch->type = TableItemInfo::TypeChannel;
        ch->nChannelNum = i;
        ch->title = names->at(i);
        ch->devInfo = device->devInfo;
        ch->parent = device;
        ch->setSelect(device->getSelect(i));
        // With the device at index 2, three names go in at 3, 4 and 5, in name order.
        rows.insert(at + 1 + i, ch);
    }
}

void show(QList<TableItemInfoPtr>& rows, const TableItemInfoPtr& device, const QStringList& names) {
    // An empty name list is turned away here, so the device keeps the names it had.
    if (!device || !device->devInfo || !rows.contains(device) || names.isEmpty()) return;
    device->devInfo->setChannelNames(std::make_shared<QStringList>(names));
    device->bShowChannel = true;
    // The per-channel selection follows the new count.
    if (device->nChnCount != names.size()) device->InitSelectInfo();
    for (int i = 0; i < names.size(); ++i) device->setSelect(i, device->isSelect);
    rebuild(rows, device);
}

QStringList madeNames(int count) {
    QStringList made;
    const QString channel = GUI::GUI_TS("Channel");
    for (int i = 1; i <= count; ++i) made.append(QStringLiteral("%1%2").arg(channel).arg(i));
    return made;
}

std::optional<QStringList> known(const QString& devId) {
    if (devId.isEmpty()) return std::nullopt;
    const QVariant stored = SettingsStore::standard().value(ChannelNames::storeKey(devId));
    if (stored.isValid()) {
        QStringList names;
        for (const QVariant& v : stored.toList()) names.append(v.toString());
        // An empty stored list counts as nothing stored, and the SDK's channel count is tried
        // next.
        if (!names.isEmpty()) return names;
    }
    const int n = DeviceListAdapter::channelCount(devId);
    if (n <= 0) return std::nullopt;
    return madeNames(n);
}

} // namespace ChannelRows
