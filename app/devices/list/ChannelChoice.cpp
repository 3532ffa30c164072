/*
 * Turns the selection held on device rows into counts, play items and button text, without
 * changing a row. The selection is read from device rows alone, so channel rows that mirror it are
 * not counted a second time.
 */
#include "list/ChannelChoice.h"
#include <algorithm>
#include <cstring>
#include "shell/GUI.h"

namespace ChannelChoice {

namespace {
// The length is bounded by the field, so an id that fills Devmac without a NUL is not read past
// its end.
QString DeviceText(const SDBDeviceInfo* rec) {
    return GUI::ToNSStr(QByteArray(rec->Devmac, (qsizetype)strnlen(rec->Devmac, sizeof rec->Devmac)));
}
} // namespace

int selectedCount(const QList<TableItemInfoPtr>& rows) {
    int n = 0;
    for (const TableItemInfoPtr& row : rows) {
        if (row->type != TableItemInfo::TypeDevice || !row->devInfo) continue;
        const int count = row->devInfo->getChannelCount();
        for (int j = 0; j < count; ++j)
            if (row->getSelect(j)) ++n;
    }
    return n;
}

PlayItemList chosen(const QList<TableItemInfoPtr>& rows, int limit) {
    PlayItemList list;
    for (const TableItemInfoPtr& dev : rows) {
        if (dev->type != TableItemInfo::TypeDevice || !dev->devInfo) continue;
        const SDBDeviceInfo* rec = dev->getUserData();
        if (!rec) continue;
        const int count = dev->devInfo->getChannelCount();
        // A full list stops the appending, not the loops: with a limit of 4 and 6 chosen channels,
        // the first 4 are taken.
        for (int j = 0; j < count; ++j)
            if (dev->getSelect(j) && list.size() < limit) list.append(std::make_shared<PlayItem>(DeviceText(rec), j));
    }
    return list;
}

PlayItemList single(const TableItemInfoPtr& row) {
    PlayItemList list;
    const SDBDeviceInfo* rec = row ? row->getUserData() : nullptr;
    if (row && row->type == TableItemInfo::TypeChannel && rec)
        list.append(std::make_shared<PlayItem>(DeviceText(rec), row->nChannelNum));
    return list;
}

QString summary(int selected, int limit) {
    if (selected < 1) return GUI::GUI_TS("Please_check_channel");
    // With 6 selected and a limit of 4 the text ends in "(4)".
    return QStringLiteral("%1(%2)").arg(GUI::GUI_TS("start_preview")).arg(std::min(selected, limit));
}

} // namespace ChannelChoice
