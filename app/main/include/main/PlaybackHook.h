#pragma once
#include <QString>

class PlayBackViewController;
class QWidget;

// Plugs record playback into the application: the playback screen and the device picker it
// opens are registered by class name, windows learn a device's capabilities through the
// configuration area's reader, and the device row's pop-up gets a "Playback" entry.
void InstallPlaybackHook();
void AddPlaybackEntry(QWidget* menu, QWidget* from, const QString& devId);
// Fills the playback source list with the device's channel and opens the playback screen
// over from's navigation stack.
PlayBackViewController* OpenPlayback(QWidget* from, const QString& devId, int channel);
