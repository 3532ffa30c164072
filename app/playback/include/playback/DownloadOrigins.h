#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// Which device and channel each downloaded recording came from. The recording index holds
// paths only, and a file is named after its start second, which a recording of another device
// or channel can share: the download list hides a file as downloaded only when a recording of
// the same second came from the same device and channel. Kept beside the index in the
// recordings folder as "downloads.plist" (a dictionary from the full path to {"device",
// "channel"}), every change a locked read-modify-write, written atomically.
namespace DownloadOrigins {

struct Origin {
    QString device;
    int channel = -1;
};

QString file();
// The origins of the recordings (blocking: off the GUI thread).
QHash<QString, Origin> read();
// Records the origin of a downloaded file (blocking, locked); false when it cannot be written.
bool record(const QString& path, const QString& device, int channel);
// The same off the GUI thread.
void recordLater(QObject* ctx, const QString& path, const QString& device, int channel);

// Whether the index entry path is the download of a recording of device and channel that began
// at begin ("yyyy-MM-dd HH:mm:ss"): its name is that second's (".mp4" or ".fvideo", also in the
// form with the device and channel in front that a second file of one second gets) and its
// recorded origin is that device and channel. A file without a recorded origin counts only in
// the form that names its device and channel.
bool isDownloadOf(const QString& path, const QHash<QString, Origin>& origins, const QString& device, int channel,
                  const QString& begin);

}  // namespace DownloadOrigins
