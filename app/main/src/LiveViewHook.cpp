#include "main/LiveViewHook.h"
#include <QObject>
#include "list/DeviceListViewController.h"
#include "DisplayViewController.h"
#include "LiveToolBars.h"
#include "shell/DevPlayInfo.h"
#include "entry/ConfigScreens.h"

DisplayViewController* OpenLiveView(QWidget* from, const QString& devId, int firstChannel, int count) {
    PlayItemList items;
    for (int c = firstChannel; c < firstChannel + count && items.size() < DisplayViewController::kMaxChannels; c++)
        items.append(std::make_shared<PlayItem>(devId, c));
    DevPlayInfo* p = DevPlayInfo::getInstance();
    p->setPlayMode(0);
    p->setPlayArray(items);
    return DisplayViewController::openOver(from);
}

void InstallLiveViewHook(DeviceListViewController*) {
    // The list fills DevPlayInfo with its chosen channels; the live area opens over it.
    DeviceListViewController::presentDisplayHook() = [](QWidget* from) { DisplayViewController::openOver(from); };
    // The live view's menu button opens the device's configuration pop-up.
    DisplayViewController::menuHook() = [](DisplayViewController* from, const QString& devId, int) {
        return ConfigScreens::showDeviceMenu(from, devId) != nullptr;
    };
}
