#pragma once
#include <QString>

class QWidget;
class RemoteViewController;

// Debug entries of the remote and cloud playback screens, which no screen opens: command-line
// options of the application. device "first" takes the first device of the list.
struct RemotePlaybackRequest {
    int playModel = -1;  // -1 none, 0 the device's recordings, 1 cloud storage
    QString device;
    int channel = 0;
    // When set: 10 s after opening, the screen's state is printed and its picture saved here
    // as "remote_playback.png".
    QString screenshotDir;
};

// Opens the screen over from's navigation stack (channel count from the SDK's device record).
RemoteViewController* OpenRemotePlayback(QWidget* from, int playModel, const QString& devId, int channel);
// Waits (polling, at most timeoutMs) until the account's device list is there, then opens the
// requested screen over the application's root.
void OpenRemotePlaybackWhenReady(const RemotePlaybackRequest& req, int timeoutMs = 20000);
