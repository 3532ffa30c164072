#include "entry/ConfigScreens.h"
#include <QMenu>
#include "about/AboutSettingViewController.h"
#include "alarm/AlarmViewController.h"
#include "image/ImageSettingViewController.h"
#include "menu/MenuViewController.h"
#include "shell/ScreenRegistry.h"
#include "record/RecordSettingViewController.h"
#include "network/NetworkSettingViewController.h"
#include "shell/GUI.h"
#include "shell/NavigationStack.h"

namespace ConfigScreens {

namespace {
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
} // namespace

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

void install() {
    ScreenRegistry::registerScreenWithFields(QStringLiteral("MenuViewController"), [](const QVariantMap& f) -> QWidget* {
        auto* vc = new MenuViewController();
        vc->setDevID(f.value(QStringLiteral("devID")).toString());
        vc->setChannelNum(f.value(QStringLiteral("channelNum")).toInt());
        vc->setTotalCNum(f.value(QStringLiteral("totalCNum"), 1).toInt());
        vc->setIsFish(f.value(QStringLiteral("isFish")).toBool());
        vc->setIfP2PFailed(f.value(QStringLiteral("ifP2PFailed")).toInt());
        return vc;
    });
}

QMenu* showDeviceMenu(QWidget* from, const QString& devId, const QPoint& globalPos) {
    auto* menu = new QMenu(from);
    menu->setObjectName(QStringLiteral("deviceConfigMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> origin(from);
    QAction* all = menu->addAction(GUI::GUI_TS("Main_Menu"));
    all->setObjectName(QStringLiteral("MenuViewController"));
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
        if (origin) openAlarmSettings(origin, devId, 0);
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
    menu->popup(globalPos);
    return menu;
}

} // namespace ConfigScreens
