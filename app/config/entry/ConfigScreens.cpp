#include "entry/ConfigScreens.h"
#include <QMenu>
#include "analysis/SmartAnalyticsViewController.h"
#include "image/ImageSettingViewController.h"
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

SmartAnalyticsViewController* openSmartAnalytics(QWidget* from, const QString& devId, int channel) {
    auto* vc = new SmartAnalyticsViewController();
    vc->setDevID(devId);
    vc->setChannelNum(channel);
    return Present(from, vc);
}

QMenu* showDeviceMenu(QWidget* from, const QString& devId, const QPoint& globalPos) {
    auto* menu = new QMenu(from);
    menu->setObjectName(QStringLiteral("deviceConfigMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> origin(from);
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
    QAction* analyze = menu->addAction(GUI::GUI_TS("Video_Analyze"));
    analyze->setObjectName(QStringLiteral("Video_Analyze"));
    QObject::connect(analyze, &QAction::triggered, menu, [origin, devId] {
        if (origin) openSmartAnalytics(origin, devId, 0);
    });
    menu->popup(globalPos);
    return menu;
}

} // namespace ConfigScreens
