#pragma once
#include <QString>

// How long the GUI thread goes without answering, measured from outside it: a watcher thread
// posts an event stamped with its send time, the GUI thread notes when it handles it, and the
// watcher posts the next one a little later. The answer times, each with the place the GUI
// thread said it was at (a walk step and its screen), go to a file when the event loop ends.
// Off unless TESK_STALL_REPORT names that file (bench/gui_stall's bench_walk_stall sets it);
// TESK_STALL_STACKS=1 also samples the GUI thread's stack while an answer is late.
namespace GuiStallProbe {

// Where the GUI thread is now; later answers are counted under it. Cheap when off.
void setPlace(const QString& place);

// Whether the probe runs in this process.
bool running();

}  // namespace GuiStallProbe
