#pragma once
#include <QPoint>
#include <QString>

class ImageSettingViewController;
class NetworkSettingViewController;
class PictureSettingViewController;
class SetPasswordViewController;
class StorageSettingViewController;
class WiFiSettingViewController;
class QMenu;
class QWidget;

// Entry of the configuration screens for the rest of the application, until the device's
// configuration menu takes over: each opens a screen on from's navigation stack.
namespace ConfigScreens {
ImageSettingViewController* openImageSettings(QWidget* from, const QString& devId, int channel = 0);
NetworkSettingViewController* openNetworkSettings(QWidget* from, const QString& devId);
SetPasswordViewController* openPasswordSettings(QWidget* from, const QString& devId);
WiFiSettingViewController* openWifiSettings(QWidget* from, const QString& devId, int channel = 0);
StorageSettingViewController* openStorageSettings(QWidget* from, const QString& devId, int channel = 0);
PictureSettingViewController* openEncodeSettings(QWidget* from, const QString& devId, int channel = 0, int totalCNum = 1);
// A small pop-up list of the screens above for one device (non-modal; it deletes itself).
QMenu* showDeviceMenu(QWidget* from, const QString& devId, const QPoint& globalPos);
} // namespace ConfigScreens
