#pragma once

// Drives the SDK's main run loop from Qt's event loop: a block posted from any thread wakes
// the GUI thread, which runs what is queued, so SDK results arrive on the GUI thread.
namespace QtMainLoopDriver {
void install();
void uninstall();
} // namespace QtMainLoopDriver
