/*
 * Adds a blue navigation bar rule to a calendar's style sheet, keeping its other rules and
 * skipping repeats.
 */
#include "shell/Calendars.h"
#include <QCalendarWidget>

namespace Calendars {

void readable(QCalendarWidget* calendar) {
    if (!calendar) return;
    static const QString kRule = QStringLiteral("#qt_calendar_navigationbar { background: rgb(18,115,196); }");
    const QString sheet = calendar->styleSheet();
    if (!sheet.contains(kRule)) calendar->setStyleSheet(sheet + kRule);
}

} // namespace Calendars
