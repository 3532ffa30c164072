/*
 * Remembers which device and channel each downloaded file came from, in a property list in the
 * video folder, and decides whether a file is the download of a given recording. Reads and writes
 * of the list share one lock, as they may run on worker threads. The matching takes no lock: it
 * works on a map read earlier.
 */
#include "playback/DownloadOrigins.h"
#include <QRegularExpression>
#include <QVariantMap>
#include <mutex>
#include "shell/BackgroundWork.h"
#include "shell/PathComponent.h"
#include "shell/PlistFile.h"
#include "shell/ZQPaths.h"

namespace DownloadOrigins {

namespace {
std::mutex& Lock() {
    // Never destroyed: a worker may still write as the process ends.
    static std::mutex* m = new std::mutex;
    return *m;
}

// The caller holds the lock; taking it again here would deadlock, as the mutex is not recursive.
QHash<QString, Origin> ReadLocked(const QString& f) {
    QHash<QString, Origin> out;
    const QVariantMap map = PlistFile::readMap(f);
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QVariantMap o = it.value().toMap();
        bool ok = false;
        const int channel = o.value(QStringLiteral("channel")).toInt(&ok);
        // An entry lacking a device or a numeric channel is dropped, so its path counts as one of
        // unknown origin.
        if (!ok || !o.contains(QStringLiteral("device"))) continue;
        out.insert(it.key(), Origin{o.value(QStringLiteral("device")).toString(), channel});
    }
    return out;
}
}  // namespace

QString file() { return ZQPaths::getVideoPath() + QStringLiteral("/downloads.plist"); }

QHash<QString, Origin> read() {
    std::lock_guard<std::mutex> g(Lock());
    return ReadLocked(file());
}

bool record(const QString& path, const QString& device, int channel) {
    // Held from the read to the write: otherwise two records made at once could each save a map
    // without the other's entry.
    std::lock_guard<std::mutex> g(Lock());
    const QString f = file();
    QVariantMap map = PlistFile::readMap(f);
    map.insert(path, QVariantMap{{QStringLiteral("device"), device}, {QStringLiteral("channel"), channel}});
    return PlistFile::write(f, map);
}

void recordLater(QObject* ctx, const QString& path, const QString& device, int channel) {
    BackgroundWork::Run(ctx, [path, device, channel] { record(path, device, channel); });
}

bool isDownloadOf(const QString& path, const QHash<QString, Origin>& origins, const QString& device, int channel,
                  const QString& begin) {
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QString ext;
    for (const char* e : {".mp4", ".fvideo"})
        if (last.endsWith(QLatin1String(e))) ext = QLatin1String(e);
    if (ext.isEmpty()) return false;
    const QString stem = last.left(last.size() - ext.size());
    const auto it = origins.constFind(path);
    const bool known = it != origins.constEnd();
    if (known && (it->device != device || it->channel != channel)) return false;
    // A name that is only the begin time names no device, so it counts only with a recorded
    // origin, already found to match above.
    if (stem == begin) return known;
    // "<device>_<channel> <begin>" or "<device>_<channel>_<n> <begin>": the name says whose it is.
    const QString who = PathComponent::encode(device) + QStringLiteral("_%1").arg(channel);
    static const QRegularExpression numbered(QStringLiteral("^_[0-9]+$"));
    if (!stem.endsWith(u' ' + begin) || !stem.startsWith(who)) return false;
    // What stands between the channel and the space before the time. For channel 1, a name with
    // "_1_2" leaves "_2" and matches, while "_12" leaves "2" and is refused as another channel.
    const QString rest = stem.mid(who.size(), stem.size() - who.size() - begin.size() - 1);
    return rest.isEmpty() || numbered.match(rest).hasMatch();
}

}  // namespace DownloadOrigins
