#pragma once
#include <QString>

class QWidget;
class PushWarningViewController;

// Entry of the alarm screens for the rest of the application.
namespace AlarmScreens {
// Observes the notification Notify::OpenAlarmList (shell/AlarmShared.h) for the process.
void install();
// Creates the alarm list of a device and presents it on from's navigation stack.
PushWarningViewController* openAlarmList(QWidget* from, const QString& serial);
} // namespace AlarmScreens
