/*
 * Switches a download row to waiting for state 1 and running for state 2, ignoring other values.
 */
#include "playback/TimeTableCell.h"

TimeTableCell::TimeTableCell(const QString& reuseId, QWidget* parent) : DownloadRowCell(reuseId, parent) { create(); }

void TimeTableCell::setState(int state) {
    if (state == 1) resetWaitState();
    else if (state == 2) resetRunningState();
}
