/*
 * Opens the download screen for one device channel, from a menu entry or by screen id. The menu
 * entry leads to OpenDownload with channel 0, which presents the screen on the navigation stack of
 * the widget it came from and returns null when there is none. The registered factory fills the
 * same three fields from a map instead and leaves the presenting to its caller.
 */
#include "main/DownloadHook.h"
#include <QAction>
#include <QWidget>
#include <QPointer>
#include "playback/DownLoadViewController.h"
#include "shell/GUI.h"
#include "shell/NavigationStack.h"
#include "shell/ScreenRegistry.h"

void AddDownloadEntry(QWidget* menu, QWidget* from, const QString& devId) {
    if (!menu) return;
    QAction* a = menu->addAction(GUI::GUI_TS("Download"));
    a->setObjectName(QStringLiteral("Download"));
    // The menu can outlive this widget; a click after that does nothing.
    QPointer<QWidget> origin(from);
    QObject::connect(a, &QAction::triggered, menu, [origin, devId] {
        if (origin) OpenDownload(origin, devId, 0);
    });
}

DownLoadViewController* OpenDownload(QWidget* from, const QString& devId, int channel) {
    NavigationStack* nav = from ? NavigationStack::of(from) : nullptr;
    if (!nav) return nullptr;
    auto* vc = new DownLoadViewController();
    vc->setDeviceMac(devId);
    vc->setChannelNum(channel);
    vc->setIsFish(false);
    vc->resize(nav->size());
    nav->present(vc, true);
    return vc;
}

template <>
void ScreenRegistry::provide<ScreenId::DownLoadViewController>() {
    // Fields missing from the map become an empty id, channel 0 and false.
    ScreenRegistry::registerScreenWithFields(ScreenId::DownLoadViewController, [](const QVariantMap& f) -> QWidget* {
        auto* vc = new DownLoadViewController();
        vc->setDeviceMac(f.value(QStringLiteral("deviceMac")).toString());
        vc->setChannelNum(f.value(QStringLiteral("channelNum")).toInt());
        vc->setIsFish(f.value(QStringLiteral("isFish")).toBool());
        return vc;
    });
}

void InstallDownloadScreen() {
    ScreenRegistry::provide<ScreenId::DownLoadViewController>();
}
