#pragma once
#include <QString>

class DownLoadViewController;
class QWidget;

// Until the device's configuration menu offers it: a "Download" entry on the device row's
// pop-up opens the download screen of channel 0.
void AddDownloadEntry(QWidget* menu, QWidget* from, const QString& devId);
// Opens the download screen of the device's channel over from's navigation stack.
DownLoadViewController* OpenDownload(QWidget* from, const QString& devId, int channel);
// Registers "DownLoadViewController" with the ScreenRegistry (fields "deviceMac", "channelNum",
// "isFish") for the device configuration menu.
void InstallDownloadScreen();
