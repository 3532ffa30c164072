#pragma once
#include <QString>

class DeviceListViewController;
class DisplayViewController;
class QWidget;

// Plugs the live view into the device list: its confirm button and channel-row taps open it.
void InstallLiveViewHook(DeviceListViewController* list);
// Fills the live play list with channels 0..count-1 of the device and opens the live view
// over from's navigation stack.
DisplayViewController* OpenLiveView(QWidget* from, const QString& devId, int firstChannel, int count);
