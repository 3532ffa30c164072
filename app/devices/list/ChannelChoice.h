#pragma once
#include <QList>
#include <QString>
#include "list/TableItemInfo.h"
#include "shell/DevPlayInfo.h"

// The channels chosen on the device tree and what opening them plays, worked out from the
// rows alone (the list screen and the playback picker show and act on it).
namespace ChannelChoice {

// Chosen channels over every device row.
int selectedCount(const QList<TableItemInfoPtr>& rows);
// Every chosen channel as a play item, in row then channel order, at most limit of them.
PlayItemList chosen(const QList<TableItemInfoPtr>& rows, int limit);
// The one channel of a channel row; empty for a device row or a row without a record.
PlayItemList single(const TableItemInfoPtr& row);
// The confirm bar's text: a request to choose, or the start text with the count to play.
QString summary(int selected, int limit);

} // namespace ChannelChoice
