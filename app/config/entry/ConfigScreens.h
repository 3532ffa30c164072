#pragma once
#include <QPoint>
#include <QString>

class AboutSettingViewController;
class AlarmViewController;
class MenuViewController;
class ImageSettingViewController;
class RecordSettingViewController;
class NetworkSettingViewController;
class PictureSettingViewController;
class SetPasswordViewController;
class StorageSettingViewController;
class WiFiSettingViewController;
class SmartAnalyticsViewController;
class ActionSheet;
class QWidget;

// Entry of the configuration screens for the rest of the application, until the device's
// configuration menu takes over: each opens a screen on from's navigation stack.
namespace ConfigScreens {
ImageSettingViewController* openImageSettings(QWidget* from, const QString& devId, int channel = 0);
NetworkSettingViewController* openNetworkSettings(QWidget* from, const QString& devId);
AlarmViewController* openAlarmSettings(QWidget* from, const QString& devId, int channel = 0, int totalChannels = 1,
                                       bool support433Alarm = false);
RecordSettingViewController* openRecordSettings(QWidget* from, const QString& devId, int channel = 0);
AboutSettingViewController* openAboutSettings(QWidget* from, const QString& devId, int linkKind = 0);
// The device's configuration menu for a channel.
MenuViewController* openDeviceMenu(QWidget* from, const QString& devId, int channel = 0, int totalChannels = 1,
                                   bool isFish = false, int linkKind = 0);
// Registers "MenuViewController" with the shell's ScreenRegistry (fields "devID", "channelNum",
// "totalCNum", "isFish", "ifP2PFailed"), so a live window opens it by name, and the screens
// the menu opens by name: encode, password, Wi-Fi, storage and "SmartAnalyticsViewController".
void install();
SetPasswordViewController* openPasswordSettings(QWidget* from, const QString& devId);
WiFiSettingViewController* openWifiSettings(QWidget* from, const QString& devId, int channel = 0);
StorageSettingViewController* openStorageSettings(QWidget* from, const QString& devId, int channel = 0);
PictureSettingViewController* openEncodeSettings(QWidget* from, const QString& devId, int channel = 0, int totalCNum = 1);
// The analysis rules of a channel.
SmartAnalyticsViewController* openSmartAnalytics(QWidget* from, const QString& devId, int channel = 0);
// The pop-up list of the screens above for one device: a sheet inside from's window
// (non-modal; it deletes itself). Actions added to it right after become entries of it.
ActionSheet* showDeviceMenu(QWidget* from, const QString& devId);
} // namespace ConfigScreens
