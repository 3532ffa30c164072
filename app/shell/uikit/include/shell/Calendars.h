#pragma once

class QCalendarWidget;

// The application's day pickers. The toolkit draws a calendar's month and year keys white on
// its lighter highlight blue, which reads at 3.7:1; every calendar of the application goes
// through here, so they all read at 4.5:1 or better.
namespace Calendars {
// The month and year keys white on the title bars' blue (5.1:1); the calendar's own style
// sheet is kept.
void readable(QCalendarWidget* calendar);
} // namespace Calendars
