/*
 * Builds the device configuration screens and puts them in front of the user by two routes. The
 * open functions create a screen, set its device and channel, and hand it to Present(), which
 * shows it on the navigation stack of the calling widget. The provide() specializations register
 * factories that fill a screen from a map of named fields and return it without presenting it;
 * install() has to run before those screens can be found by id. showDeviceMenu() offers the open
 * functions as entries of a sheet, with the alarm entry first asking the device for one
 * capability.
 */
#include "entry/ConfigScreens.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QAction>
#include <QPointer>
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/ConfigAdapter.h"
#include "about/AboutSettingViewController.h"
#include "alarm/AlarmViewController.h"
#include "encode/PictureSettingViewController.h"
#include "password/SetPasswordViewController.h"
#include "storage/StorageSettingViewController.h"
#include "wifi/WiFiSettingViewController.h"
#include "analysis/SmartAnalyticsViewController.h"
#include "capability/SystemInfoConfigViewController.h"
#include "image/ImageSettingViewController.h"
#include "menu/MenuViewController.h"
#include "shell/ScreenRegistry.h"
#include "record/RecordSettingViewController.h"
#include "network/NetworkSettingViewController.h"
#include "shell/ActionSheet.h"
#include "shell/GUI.h"
#include "shell/NavigationStack.h"

// An explicit specialization has to be declared before the first call that would instantiate it,
// so the provide() definitions stand above install().
template <>
void ScreenRegistry::provide<ScreenId::PictureSettingViewController>() {
    // The lambda captures nothing and builds a new screen from whatever map it is given, so no
    // state is shared between two openings.
    ScreenRegistry::registerScreenWithFields(ScreenId::PictureSettingViewController, [](const QVariantMap& f) -> QWidget* {
        auto* vc = new PictureSettingViewController();
        vc->setDevID(f.value(QStringLiteral("devID")).toString());
        // A missing "channelNum" gives an invalid QVariant, whose toInt() is 0, so the screen then
        // opens on channel 0.
        vc->setChannelNum(f.value(QStringLiteral("channelNum")).toInt());
        // The fallback of 1 is spelled out because toInt() on a missing field would give 0
        // channels. It matches the default of openEncodeSettings().
        vc->setTotalCNum(f.value(QStringLiteral("totalCNum"), 1).toInt());
        return vc;
    });
}

template <>
void ScreenRegistry::provide<ScreenId::SetPasswordViewController>() {
    // Only "devID" is read here; a channel passed in the map has no effect on this screen.
    ScreenRegistry::registerScreenWithFields(ScreenId::SetPasswordViewController, [](const QVariantMap& f) -> QWidget* {
        auto* vc = new SetPasswordViewController();
        vc->setDevID(f.value(QStringLiteral("devID")).toString());
        return vc;
    });
}

template <>
void ScreenRegistry::provide<ScreenId::WiFiSettingViewController>() {
    ScreenRegistry::registerScreenWithFields(ScreenId::WiFiSettingViewController, [](const QVariantMap& f) -> QWidget* {
        auto* vc = new WiFiSettingViewController();
        vc->setDevID(f.value(QStringLiteral("devID")).toString());
        vc->setChannelNum(f.value(QStringLiteral("channelNum")).toInt());
        return vc;
    });
}

template <>
void ScreenRegistry::provide<ScreenId::StorageSettingViewController>() {
    ScreenRegistry::registerScreenWithFields(ScreenId::StorageSettingViewController, [](const QVariantMap& f) -> QWidget* {
        auto* vc = new StorageSettingViewController();
        vc->setDevID(f.value(QStringLiteral("devID")).toString());
        vc->setChannelNum(f.value(QStringLiteral("channelNum")).toInt());
        return vc;
    });
}

template <>
void ScreenRegistry::provide<ScreenId::SmartAnalyticsViewController>() {
    ScreenRegistry::registerScreenWithFields(ScreenId::SmartAnalyticsViewController, [](const QVariantMap& f) -> QWidget* {
        auto* vc = new SmartAnalyticsViewController();
        vc->setDevID(f.value(QStringLiteral("devID")).toString());
        vc->setChannelNum(f.value(QStringLiteral("channelNum")).toInt());
        return vc;
    });
}

template <>
void ScreenRegistry::provide<ScreenId::MenuViewController>() {
    // Takes the same five values as openDeviceMenu(), so a new menu field has to be added in both
    // places and to the field list in the header.
    ScreenRegistry::registerScreenWithFields(ScreenId::MenuViewController, [](const QVariantMap& f) -> QWidget* {
        auto* vc = new MenuViewController();
        vc->setDevID(f.value(QStringLiteral("devID")).toString());
        vc->setChannelNum(f.value(QStringLiteral("channelNum")).toInt());
        vc->setTotalCNum(f.value(QStringLiteral("totalCNum"), 1).toInt());
        // Absent fields fall back to false here and to 0 on the next line, the same values
        // openDeviceMenu() has as defaults.
        vc->setIsFish(f.value(QStringLiteral("isFish")).toBool());
        vc->setIfP2PFailed(f.value(QStringLiteral("ifP2PFailed")).toInt());
        return vc;
    });
}

template <>
void ScreenRegistry::provide<ScreenId::SystemInfoConfigViewController>() {
    ScreenRegistry::registerScreenWithFields(ScreenId::SystemInfoConfigViewController, [](const QVariantMap& f) -> QWidget* {
        auto* vc = new SystemInfoConfigViewController();
        // The device id arrives under the same "devID" key as for the other screens, though this
        // screen's setter has a different name.
        vc->setDeviceMac(f.value(QStringLiteral("devID")).toString());
        return vc;
    });
}

namespace ConfigScreens {

namespace {
// Takes ownership of vc. Without a widget or a navigation stack the screen is deleted and nullptr
// comes back, so callers must use only the returned pointer afterwards and must expect null.
template <class T>
T* Present(QWidget* from, T* vc) {
    NavigationStack* nav = from ? NavigationStack::of(from) : nullptr;
    if (!nav) {
        delete vc;
        return nullptr;
    }
    // Sized before it loads: the page lays itself out for the width it has then.
    vc->resize(nav->size());
    nav->present(vc, true);
    return vc;
}

// Reads the device's "SystemFunction" once, then opens the alarm screen with its wireless
// alarm flag, the way the configuration menu hands it over: both follow one capability.
class AlarmCapabilityProbe : public QObject {
public:
    // The probe is a child of the calling widget, and the adapter a child of the probe, so closing
    // the caller before the answer arrives ends both and no screen opens.
    AlarmCapabilityProbe(QWidget* from, const QString& devId)
        : QObject(from), m_adapter(new ConfigAdapter(this)), m_from(from), m_devId(devId) {
        // Connected before the request goes out, so that an answer delivered during getConfig()
        // would still reach answered().
        connect(m_adapter, &ConfigAdapter::configRead, this, [this](const ConfigAnswer& a) { answered(a); });
        m_adapter->getConfig(devId, QStringLiteral("SystemFunction"), -1);
    }

private:
    void answered(const ConfigAnswer& a) {
        // An answer with another name is ignored and leaves the probe waiting for its own.
        if (a.name != QLatin1String("SystemFunction")) return;
        bool wireless = false;
        // An answer without the member still opens the alarm screen, with the flag left false.
        if (const std::optional<QJsonObject> m = a.member()) {
            // If "AlarmFunction" is missing or not an object, toObject() gives an empty object and
            // the lookup an undefined value, so no separate checks are needed for the levels.
            const QJsonValue v = m->value(QLatin1String("AlarmFunction")).toObject().value(QLatin1String("Consumer433Alarm"));
            wireless = BaseViewController::JsonValueToInt(v) == 1;
        }
        // Opens channel 0 of a total of 1, the same as the defaults of openAlarmSettings().
        if (m_from) openAlarmSettings(m_from, m_devId, 0, 1, wireless);
        // Deferred because this runs inside a signal of m_adapter, which is a child of the probe:
        // deleting at once would destroy the sender while it is still emitting.
        deleteLater();
    }

    ConfigAdapter* m_adapter;
    QPointer<QWidget> m_from;
    QString m_devId;
};

} // namespace

// The device and channel are set before Present(), as presenting is what loads the page. The other
// open functions keep this order too.
ImageSettingViewController* openImageSettings(QWidget* from, const QString& devId, int channel) {
    auto* vc = new ImageSettingViewController();
    vc->setDevID(devId);
    vc->setChannelNum(channel);
    return Present(from, vc);
}

NetworkSettingViewController* openNetworkSettings(QWidget* from, const QString& devId) {
    auto* vc = new NetworkSettingViewController();
    vc->setDevID(devId);
    return Present(from, vc);
}

PictureSettingViewController* openEncodeSettings(QWidget* from, const QString& devId, int channel, int totalCNum) {
    auto* vc = new PictureSettingViewController();
    vc->setDevID(devId);
    vc->setChannelNum(channel);
    vc->setTotalCNum(totalCNum);
    return Present(from, vc);
}

SetPasswordViewController* openPasswordSettings(QWidget* from, const QString& devId) {
    auto* vc = new SetPasswordViewController();
    vc->setDevID(devId);
    return Present(from, vc);
}

WiFiSettingViewController* openWifiSettings(QWidget* from, const QString& devId, int channel) {
    auto* vc = new WiFiSettingViewController();
    vc->setDevID(devId);
    vc->setChannelNum(channel);
    return Present(from, vc);
}

StorageSettingViewController* openStorageSettings(QWidget* from, const QString& devId, int channel) {
    auto* vc = new StorageSettingViewController();
    vc->setDevID(devId);
    vc->setChannelNum(channel);
    return Present(from, vc);
}

// Does not ask the device about wireless alarms: the caller must already know the flag.
// AlarmCapabilityProbe is the route that reads it first.
AlarmViewController* openAlarmSettings(QWidget* from, const QString& devId, int channel, int totalChannels,
                                       bool support433Alarm) {
    auto* vc = new AlarmViewController();
    vc->setDevID(devId);
    vc->setChannelNum(channel);
    vc->setTotalCNum(totalChannels);
    vc->setSupport433Alarm(support433Alarm);
    return Present(from, vc);
}

RecordSettingViewController* openRecordSettings(QWidget* from, const QString& devId, int channel) {
    auto* vc = new RecordSettingViewController();
    vc->setMyDevID(devId);
    vc->setChannelNum(channel);
    return Present(from, vc);
}

// linkKind is passed on as a number to setIfP2PFailed(), as openDeviceMenu() does; it is not
// reduced to true or false.
AboutSettingViewController* openAboutSettings(QWidget* from, const QString& devId, int linkKind) {
    auto* vc = new AboutSettingViewController();
    vc->setDevSerialNum(devId);
    vc->setIfP2PFailed(linkKind);
    return Present(from, vc);
}

MenuViewController* openDeviceMenu(QWidget* from, const QString& devId, int channel, int totalChannels, bool isFish,
                                   int linkKind) {
    auto* vc = new MenuViewController();
    vc->setDevID(devId);
    vc->setChannelNum(channel);
    vc->setTotalCNum(totalChannels);
    vc->setIsFish(isFish);
    vc->setIfP2PFailed(linkKind);
    return Present(from, vc);
}

// Registers factories only and opens nothing. The image, network, alarm, record and about screens
// are not registered here; in this code they are reached through their open functions.
void install() {
    // The menu's entries for the encode, password, Wi-Fi and storage screens.
    ScreenRegistry::provide<ScreenId::PictureSettingViewController>();
    ScreenRegistry::provide<ScreenId::SetPasswordViewController>();
    ScreenRegistry::provide<ScreenId::WiFiSettingViewController>();
    ScreenRegistry::provide<ScreenId::StorageSettingViewController>();
    // The menu's "Video_Analyze" entry: the channel's analysis rules.
    ScreenRegistry::provide<ScreenId::SmartAnalyticsViewController>();
    ScreenRegistry::provide<ScreenId::MenuViewController>();
    // The firmware check a live window makes at each live start.
    ScreenRegistry::provide<ScreenId::SystemInfoConfigViewController>();
}

SmartAnalyticsViewController* openSmartAnalytics(QWidget* from, const QString& devId, int channel) {
    auto* vc = new SmartAnalyticsViewController();
    vc->setDevID(devId);
    vc->setChannelNum(channel);
    return Present(from, vc);
}

ActionSheet* showDeviceMenu(QWidget* from, const QString& devId) {
    // A sheet inside the window, as every pop-up of the application: no second desktop window.
    auto* menu = new ActionSheet(GUI::GUI_TS("Operating_Device"), nullptr, GUI::GUI_TS("Cancel"), QString(), {});
    menu->setObjectName(QStringLiteral("deviceConfigMenu"));
    // The sheet's entries may be triggered after the calling widget is gone. The QPointer then
    // reads null and the entry does nothing. The lambdas copy it and devId, since the reference
    // parameters end with this call.
    QPointer<QWidget> origin(from);
    QAction* all = menu->addAction(GUI::GUI_TS("Main_Menu"));
    // Object names are fixed strings, while the visible labels go through GUI_TS(), so an entry
    // can be found by name whatever its label says.
    all->setObjectName(QStringLiteral("MenuViewController"));
    // With the menu as context object, the connection ends together with the sheet.
    QObject::connect(all, &QAction::triggered, menu, [origin, devId] {
        if (origin) openDeviceMenu(origin, devId, 0);
    });
    QAction* image = menu->addAction(GUI::GUI_TS("Configure_Image"));
    image->setObjectName(QStringLiteral("Configure_Image"));
    QObject::connect(image, &QAction::triggered, menu, [origin, devId] {
        if (origin) openImageSettings(origin, devId, 0);
    });
    QAction* net = menu->addAction(GUI::GUI_TS("network_set"));
    net->setObjectName(QStringLiteral("network_set"));
    QObject::connect(net, &QAction::triggered, menu, [origin, devId] {
        if (origin) openNetworkSettings(origin, devId);
    });
    QAction* alarm = menu->addAction(GUI::GUI_TS("Configure_Alarm"));
    alarm->setObjectName(QStringLiteral("Configure_Alarm"));
    QObject::connect(alarm, &QAction::triggered, menu, [origin, devId] {
        // Unlike the other entries, this one opens its screen only once the device has answered.
        // The probe is not kept here: it belongs to the calling widget and deletes itself after
        // its answer.
        if (origin) new AlarmCapabilityProbe(origin, devId);
    });
    QAction* record = menu->addAction(GUI::GUI_TS("Configure_Video"));
    record->setObjectName(QStringLiteral("Configure_Video"));
    QObject::connect(record, &QAction::triggered, menu, [origin, devId] {
        if (origin) openRecordSettings(origin, devId, 0);
    });
    QAction* about = menu->addAction(GUI::GUI_TS("About_Quorvi"));
    about->setObjectName(QStringLiteral("About_Quorvi"));
    QObject::connect(about, &QAction::triggered, menu, [origin, devId] {
        if (origin) openAboutSettings(origin, devId);
    });
    QAction* encode = menu->addAction(GUI::GUI_TS("Configure_Encoding"));
    encode->setObjectName(QStringLiteral("Configure_Encoding"));
    QObject::connect(encode, &QAction::triggered, menu, [origin, devId] {
        // The total channel count is left at its default of 1, so a caller that knows the real
        // count should use openEncodeSettings() directly.
        if (origin) openEncodeSettings(origin, devId, 0);
    });
    QAction* pwd = menu->addAction(GUI::GUI_TS("Change_DEVPassword"));
    pwd->setObjectName(QStringLiteral("Change_DEVPassword"));
    QObject::connect(pwd, &QAction::triggered, menu, [origin, devId] {
        if (origin) openPasswordSettings(origin, devId);
    });
    QAction* wifi = menu->addAction(GUI::GUI_TS("networkWifi_set"));
    wifi->setObjectName(QStringLiteral("networkWifi_set"));
    QObject::connect(wifi, &QAction::triggered, menu, [origin, devId] {
        if (origin) openWifiSettings(origin, devId, 0);
    });
    QAction* storage = menu->addAction(GUI::GUI_TS("Configure_Memory"));
    storage->setObjectName(QStringLiteral("Configure_Memory"));
    QObject::connect(storage, &QAction::triggered, menu, [origin, devId] {
        if (origin) openStorageSettings(origin, devId, 0);
    });
    QAction* analyze = menu->addAction(GUI::GUI_TS("Video_Analyze"));
    analyze->setObjectName(QStringLiteral("Video_Analyze"));
    QObject::connect(analyze, &QAction::triggered, menu, [origin, devId] {
        if (origin) openSmartAnalytics(origin, devId, 0);
    });
    menu->showInWindowOf(from);
    return menu;
}

} // namespace ConfigScreens
