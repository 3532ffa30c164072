#pragma once
#include <QString>

class QWidget;
class RemoteViewController;
class VideoCloudViewController;

// Debug entries of the remote and cloud playback screens and of the cloud video list, which
// no screen opens: command-line options of the application. device "first" takes the first
// device of the list.
struct RemotePlaybackRequest {
    // -1 none, 0 the device's recordings, 1 cloud storage, 2 the cloud video list, 3 the
    // analysis rules of a device's channel
    int playModel = -1;
    QString device;
    int channel = 0;
    // When set: once the day plays, pause, resume and a snapshot are tried, each result is
    // printed, the screen's picture saved here as "remote_playback.png", and the program ends.
    QString screenshotDir;
    bool check = false;
};

// Opens the screen over from's navigation stack (channel count from the SDK's device record).
RemoteViewController* OpenRemotePlayback(QWidget* from, int playModel, const QString& devId, int channel);
VideoCloudViewController* OpenCloudVideos(QWidget* from);
// Waits (polling, at most timeoutMs raised by the deadline scale of XsDeadline.h) until the account's device list is there (logging in a
// filled-in account once), then opens the requested screen over the application's root.
void OpenRemotePlaybackWhenReady(const RemotePlaybackRequest& req, int timeoutMs = 20000);
