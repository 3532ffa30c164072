#pragma once
#include <QString>

class DeviceListViewController;
class DisplayViewController;
class QWidget;

// Until the channel choice of the device list arrives, a row tap opens the live view: a
// device row with all of its channels (at most 32), a channel row with that channel.
void InstallLiveViewHook(DeviceListViewController* list);
// Fills the live play list with channels 0..count-1 of the device and opens the live view
// over from's navigation stack.
DisplayViewController* OpenLiveView(QWidget* from, const QString& devId, int firstChannel, int count);
