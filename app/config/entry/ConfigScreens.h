#pragma once
#include <QPoint>
#include <QString>

class ImageSettingViewController;
class NetworkSettingViewController;
class SmartAnalyticsViewController;
class QMenu;
class QWidget;

// Entry of the configuration screens for the rest of the application, until the device's
// configuration menu takes over: each opens a screen on from's navigation stack.
namespace ConfigScreens {
ImageSettingViewController* openImageSettings(QWidget* from, const QString& devId, int channel = 0);
NetworkSettingViewController* openNetworkSettings(QWidget* from, const QString& devId);
// The analysis rules of a channel.
SmartAnalyticsViewController* openSmartAnalytics(QWidget* from, const QString& devId, int channel = 0);
// A small pop-up list of the screens above for one device (non-modal; it deletes itself).
QMenu* showDeviceMenu(QWidget* from, const QString& devId, const QPoint& globalPos);
} // namespace ConfigScreens
