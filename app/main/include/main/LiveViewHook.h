#pragma once
#include <QString>

class DeviceListViewController;
class DisplayViewController;
class QWidget;

// Until the channel choice of the device list arrives, a channel row's tap opens the live view
// of that channel.
void InstallLiveViewHook(DeviceListViewController* list);
// Fills the live play list with channels 0..count-1 of the device and opens the live view
// over from's navigation stack.
DisplayViewController* OpenLiveView(QWidget* from, const QString& devId, int firstChannel, int count);
