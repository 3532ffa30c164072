/*
 * Makes the alarm screens reachable from the rest of the program. A one-time setup registers a
 * factory for the peripheral list and subscribes to the notification that asks for the alarm list,
 * whose handler goes through the same opener that other code can call directly.
 */
#include "alarm/AlarmScreens.h"
#include <QCoreApplication>
#include "alarm/PeripheralsManagementViewController.h"
#include "alarm/PushWarningViewController.h"
#include "shell/ScreenRegistry.h"
#include "shell/AlarmShared.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"

template <>
void ScreenRegistry::provide<ScreenId::PeripheralsManagementViewController>() {
    ScreenRegistry::registerScreen(ScreenId::PeripheralsManagementViewController, [] { return new PeripheralsManagementViewController(); });
}

namespace AlarmScreens {

void install() {
    // A second call does nothing; without the flag it would add the observer again.
    static bool done = false;
    if (done) return;
    done = true;
    // The device configuration menu opens the peripheral list through the ScreenRegistry ("devID" and
    // "channelNum" are its properties).
    ScreenRegistry::provide<ScreenId::PeripheralsManagementViewController>();
    NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::OpenAlarmList), nullptr, [](const NSMessage* m) {
        if (m && !m->strParam.isEmpty()) openAlarmList(static_cast<QWidget*>(m->obj), m->strParam);
    });
}

PushWarningViewController* openAlarmList(QWidget* from, const QString& serial) {
    NavigationStack* nav = from ? NavigationStack::of(from) : nullptr;
    // No sender, or one outside a navigation stack: nothing opens.
    if (!nav) return nullptr;
    auto* vc = new PushWarningViewController();
    vc->setDevSerial(serial);
    vc->resize(nav->size());
    nav->present(vc, true);
    return vc;
}

} // namespace AlarmScreens
