#include "main/LiveViewHook.h"
#include <QObject>
#include <cstring>
#include "list/DeviceListViewController.h"
#include "DisplayViewController.h"
#include "list/TableItemInfo.h"
#include "shell/DevPlayInfo.h"

DisplayViewController* OpenLiveView(QWidget* from, const QString& devId, int firstChannel, int count) {
    PlayItemList items;
    for (int c = firstChannel; c < firstChannel + count && items.size() < DisplayViewController::kMaxChannels; c++)
        items.append(std::make_shared<PlayItem>(devId, c));
    DevPlayInfo* p = DevPlayInfo::getInstance();
    p->setPlayMode(0);
    p->setPlayArray(items);
    return DisplayViewController::openOver(from);
}

void InstallLiveViewHook(DeviceListViewController* list) {
    if (!list) return;
    QObject::connect(list, &DeviceListViewController::rowSelected, list, [list](int row) {
        TableItemInfoPtr item = list->GetTableItemInfoAt(row);
        const SDBDeviceInfo* rec = item ? item->getUserData() : nullptr;
        if (!rec) return;
        const QString dev = QString::fromUtf8(rec->Devmac, (int)strnlen(rec->Devmac, sizeof rec->Devmac));
        // A device row unfolds its channels (the list's own handling); a channel row plays.
        if (item->type == TableItemInfo::TypeChannel) OpenLiveView(list, dev, item->nChannelNum, 1);
    });
}
