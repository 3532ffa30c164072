/*
 * Checks folders, pictures and recordings, and saves pictures, telling the outcome as text: an
 * empty string means all is well, anything else is the reason. Folder and picture checks answer at
 * once. Recordings answer later through a callback, since they must be opened and decoded: fisheye
 * files go through a PictureProbe that plays them until something decides, others through a
 * thumbnail read in background work.
 */
#include "playback/LocalFileCheck.h"
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimer>
#include "TeskSDK/TeskSDK.h"
#include "playback/MoviePlayer.h"
#include "shell/BackgroundWork.h"
#include "shell/PlayerAdapter.h"
#include "shell/ResultWords.h"

namespace {

// Plays a fisheye recording through the SDK's local player without a view (its pictures then
// come to the receiver) until the first picture, the end, a failure or the deadline.
class PictureProbe : public QObject {
public:
    // The signals and the deadline are set up before the player starts, so an early answer is not
    // missed. The probe is a child of context and otherwise deletes itself in finish.
    PictureProbe(const QString& path, int timeoutMs, std::function<void(QString)> done, QObject* context)
        : QObject(context), m_done(std::move(done)) {
        connect(&m_answers, &PlayerAdapter::yuvPicture, this, [this](const YuvPicture&) { finish(QString()); });
        connect(&m_answers, &PlayerAdapter::startAnswered, this, [this](SdkResult r, int) {
            if (!r.ok()) finish(QStringLiteral("it cannot be opened (%1)").arg(ResultWords::of(r.code)));
        });
        connect(&m_answers, &PlayerAdapter::playFailed, this, [this](SdkResult r, int) {
            finish(QStringLiteral("reading it failed (%1)").arg(ResultWords::of(r.code)));
        });
        connect(&m_answers, &PlayerAdapter::playEnded, this,
                [this](SdkResult) { finish(QStringLiteral("it holds no picture (it ended without one)")); });
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this, timeoutMs] {
            // Divided by 1000.0 to keep fractions: 1500 ms reads as 1.5 s.
            finish(QStringLiteral("no picture came from it within %1 s").arg(timeoutMs / 1000.0));
        });
        m_deadline.start(timeoutMs);
        m_player = TESK_MediaPlayLocalFile(m_answers.receiver(), QFile::encodeName(path).constData(), nullptr, 0);
        if (m_player <= 0)
            QTimer::singleShot(0, this, [this] { finish(QStringLiteral("the local player did not start")); });
    }
    // If context goes first, the probe goes with it: the player is stopped while m_answers still
    // exists, and done is not called.
    ~PictureProbe() override { stop(); }

private:
    void stop() {
        // Only a positive handle is a running player; zeroing it below makes a repeated stop
        // harmless.
        if (m_player > 0) TESK_MediaStop(m_player, 0);
        m_player = 0;
    }
    // The first outcome wins: m_done is emptied, so a later end, failure or timeout returns at
    // once. deleteLater is used because this runs inside a signal of the probe's own members. The
    // callback is a local and is called last, so it may even destroy context and the probe with
    // it.
    void finish(const QString& why) {
        if (!m_done) return;
        stop();
        m_deadline.stop();
        auto done = std::move(m_done);
        m_done = nullptr;
        deleteLater();
        done(why);
    }

    PlayerAdapter m_answers;
    QTimer m_deadline;
    std::function<void(QString)> m_done;
    int m_player = 0;
};

} // namespace

namespace LocalFileCheck {

// Not a pure question: a missing folder is made, parents included, and stays. The test file
// removes itself when the function returns.
QString folderRefuses(const QString& dir) {
    if (dir.isEmpty()) return QStringLiteral("no folder was named");
    const QFileInfo fi(dir);
    if (fi.exists() && !fi.isDir()) return QStringLiteral("%1 is not a folder").arg(dir);
    if (!fi.exists() && !QDir().mkpath(dir)) return QStringLiteral("the folder %1 cannot be made").arg(dir);
    // Only a file that was made and took bytes proves the folder takes files (permissions,
    // read-only storage and pseudo file systems all answer here).
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".write-check-XXXXXX")));
    if (!probe.open()) return QStringLiteral("the folder %1 cannot be written (%2)").arg(dir, probe.errorString());
    if (probe.write("x", 1) != 1 || !probe.flush())
        return QStringLiteral("the folder %1 takes no bytes (%2)").arg(dir, probe.errorString());
    return QString();
}

// The cheap checks, run before any decoding so that a missing or empty file gets a plain reason.
QString presenceProblem(const QString& path) {
    const QFileInfo fi(path);
    if (!fi.exists()) return QStringLiteral("%1 is not there").arg(path);
    if (!fi.isFile()) return QStringLiteral("%1 is not a file").arg(path);
    if (fi.size() == 0) return QStringLiteral("%1 is empty").arg(path);
    return QString();
}

QString pictureProblem(const QString& path) {
    if (QString why = presenceProblem(path); !why.isEmpty()) return why;
    QImageReader reader(path);
    if (reader.read().isNull()) return QStringLiteral("%1 does not decode as a picture (%2)").arg(path, reader.errorString());
    return QString();
}

QString savePicture(const QImage& img, const QString& path) {
    if (img.isNull()) return QStringLiteral("there was no picture to save as %1").arg(path);
    // Whole or not at all: a disk that fills leaves no cut picture under the name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("%1 cannot be written (%2)").arg(path, file.errorString());
    // The suffix names the format, so a.jpg is written as jpg; a name without one becomes PNG.
    const QByteArray format = QFileInfo(path).suffix().toLatin1();
    if (!img.save(&file, format.isEmpty() ? "PNG" : format.constData()))
        return QStringLiteral("%1 could not be written (%2)").arg(path, file.errorString());
    if (!file.commit()) return QStringLiteral("%1 could not be kept (%2)").arg(path, file.errorString());
    // Read back only after commit, because until then the new bytes are not under this name.
    return pictureProblem(path);
}

bool isFisheyeRecording(const QString& path) { return path.endsWith(QLatin1String(".fvideo"), Qt::CaseInsensitive); }

// The timeout counts only for fisheye files. A file that fails the first check still answers
// through the event loop, so done does not run before this function returns, and the zero timer is
// dropped if context is destroyed.
void recording(const QString& path, QObject* context, std::function<void(QString)> done, int timeoutMs) {
    if (QString why = presenceProblem(path); !why.isEmpty()) {
        QTimer::singleShot(0, context, [done, why] { done(why); });
        return;
    }
    if (isFisheyeRecording(path)) {
        new PictureProbe(path, timeoutMs, std::move(done), context);
        return;
    }
    // What the movie player would show: the first picture its reader decodes.
    BackgroundWork::Run<QString>(
        context,
        [path] {
            return MoviePlayer::thumbnail(path, 0).isNull()
                       ? QStringLiteral("no picture could be read from %1 (not a recording, or damaged)").arg(path)
                       : QString();
        },
        std::move(done));
}

} // namespace LocalFileCheck
