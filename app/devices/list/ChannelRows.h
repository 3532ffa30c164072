#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include "list/TableItemInfo.h"

// The channel rows of the device tree, built in one place for the device list and the
// playback picker: a device row that shows its channels is followed by one row per channel
// name, each pointing to its device row and carrying that channel's selection.
namespace ChannelRows {

// Removes the device's channel rows, then inserts a row per name after the device row while
// it shows its channels. A device not in rows, or without names, gets none.
void rebuild(QList<TableItemInfoPtr>& rows, const TableItemInfoPtr& device);
// The channel rows of the device leave rows.
void remove(QList<TableItemInfoPtr>& rows, const TableItemInfoPtr& device);
// Gives the device row these names, shows its channels and sizes its per-channel selection to
// them (each channel as the device row's selection), then rebuilds its rows.
void show(QList<TableItemInfoPtr>& rows, const TableItemInfoPtr& device, const QStringList& names);

// "Channel"+n for n channels (none for 0 or fewer).
QStringList madeNames(int count);
// The stored names of the device ("SDK_ChannelNames_<id>"), else names made from the channel
// count the SDK knows; nullopt when neither gives any.
std::optional<QStringList> known(const QString& devId);

} // namespace ChannelRows
