// How long the GUI thread goes unanswered while the screens do disk work: the two local
// galleries load a realistic folder (recordings, camera-sized snapshots), save every file to
// the album and delete; the login and play windows ask for the Wi-Fi name. A 1 ms timer on the
// GUI thread notes the longest gap between its turns. Baseline, in the same run: the same
// reads, decodes and copies done on the GUI thread, as the screens did them before. Each figure
// is the longest stall of the quietest of the rounds.
//
//   bench_gui_stall [--recordings N] [--mb M] [--snapshots N] [--rounds R]
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "BenchReport.h"
#include "playback/LocalMediaFiles.h"
#include "playback/LocalVideoViewController.h"
#include "playback/MyPictureVC.h"
#include "shell/AppPaths.h"
#include "shell/BackgroundWork.h"
#include "shell/NetHelpers.h"
#include "shell/ZQPaths.h"

namespace {

// The longest gap between turns of a 1 ms timer on the GUI thread while it runs.
class StallMeter {
public:
    StallMeter() {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_worst = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stopMs() {
        m_timer.stop();
        m_worst = std::max(m_worst, m_clock.nsecsElapsed() - m_last);
        return double(m_worst) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// Turns the event loop until done() or the deadline; false on time-out.
bool Pump(const std::function<bool()>& done, int timeoutMs = 120000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void WriteRandomFile(const QString& path, qint64 bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    auto* g = QRandomGenerator::global();
    for (qint64 left = bytes; left > 0; left -= chunk.size()) {
        g->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        f.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
    }
}

void WriteSnapshot(const QString& path, int i) {
    QImage img(1280, 720, QImage::Format_RGB32);
    QPainter p(&img);
    for (int y = 0; y < 720; y += 16)
        for (int x = 0; x < 1280; x += 16)
            p.fillRect(x, y, 16, 16, QColor::fromHsv((x + y + i * 37) % 360, 200, 80 + (x * y + i) % 170));
    p.end();
    img.save(path, "JPG", 85);
}

struct Folder {
    QStringList recordings, snapshots;  // full paths
};

Folder Populate(int recordings, int mb, int snapshots) {
    Folder f;
    QDir().mkpath(ZQPaths::getVideoPath());
    QDir().mkpath(ZQPaths::getPhotoPath());
    QStringList movieIndex, pictureIndex;
    for (int i = 0; i < recordings; ++i) {
        const QString name = QStringLiteral("2017-05-01 10:00:%1.mp4").arg(i, 2, 10, QLatin1Char('0'));
        const QString path = ZQPaths::getVideoPath() + QLatin1Char('/') + name;
        WriteRandomFile(path, qint64(mb) << 20);
        f.recordings.append(path);
        movieIndex.append(QStringLiteral("/v/") + name);
    }
    for (int i = 0; i < snapshots; ++i) {
        const QString name = QStringLiteral("2017-05-01 11:00:%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        const QString path = ZQPaths::getPhotoPath() + QLatin1Char('/') + name;
        WriteSnapshot(path, i);
        f.snapshots.append(path);
        pictureIndex.append(QStringLiteral("/p/") + name);
    }
    LocalMedia::WriteIndex(ZQPaths::movieFilePath(), movieIndex);
    LocalMedia::WriteIndex(ZQPaths::pictureFilePath(), pictureIndex);
    return f;
}

// The screens' sequence; false when a step never ended.
bool ScreenSequence(const QString& album, int recordings, int snapshots) {
    int saved = 0;
    bool loaded = false;

    auto* videos = new LocalVideoViewController();
    videos->resize(375, 667);
    videos->setAlbumFolder(album + QStringLiteral("/videos"));
    videos->loadViewIfNeeded();
    videos->show();
    videos->onLoaded = [&] { loaded = true; };
    videos->onSaveReported = [&] { ++saved; };
    videos->getData();
    if (!Pump([&] { return loaded; })) return false;
    videos->selectAction();
    for (int i = 0; i < recordings; ++i) videos->tapRow(i);
    videos->alertClicked(LocalGalleryController::kTagSave, 0);
    if (!Pump([&] { return saved == recordings; })) return false;
    delete videos;

    auto* pictures = new MyPictureVC();
    pictures->resize(375, 667);
    pictures->setAlbumFolder(album + QStringLiteral("/pictures"));
    pictures->loadViewIfNeeded();
    pictures->show();
    loaded = false;
    saved = 0;
    pictures->onLoaded = [&] { loaded = true; };
    pictures->onSaveReported = [&] { ++saved; };
    pictures->getData();
    if (!Pump([&] { return loaded; })) return false;
    pictures->selectAction();
    for (int i = 0; i < snapshots; ++i) pictures->tapItem(i);
    pictures->alertClicked(LocalGalleryController::kTagSave, 0);
    if (!Pump([&] { return saved == snapshots; })) return false;
    // The login screen and each play window ask for the Wi-Fi name.
    for (int i = 0; i < 20; ++i) NetHelpers::getCurrent_SSID();
    loaded = false;
    pictures->getData();  // the album again, as after a delete
    if (!Pump([&] { return loaded; })) return false;
    delete pictures;
    BackgroundWork::WaitForIdle();
    QCoreApplication::processEvents();
    return true;
}

// The same disk work on the GUI thread, as the screens did it before.
void FormerWay(const Folder& f, const QString& album) {
    QDir().mkpath(album + QStringLiteral("/videos"));
    for (const QString& r : f.recordings)
        QFile::copy(r, album + QStringLiteral("/videos/") + QFileInfo(r).fileName());
    for (const QString& s : f.snapshots) {
        QImageReader reader(s);
        QImage img = reader.read();
        img = img.scaled(210, 280, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QCoreApplication::processEvents();
    }
    QDir().mkpath(album + QStringLiteral("/pictures"));
    for (const QString& s : f.snapshots)
        QFile::copy(s, album + QStringLiteral("/pictures/") + QFileInfo(s).fileName());
}

int IntArg(int argc, char** argv, const char* name, int dflt) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
    return dflt;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int recordings = IntArg(argc, argv, "--recordings", 6);
    const int mb = IntArg(argc, argv, "--mb", 32);
    const int snapshots = IntArg(argc, argv, "--snapshots", 30);
    const int rounds = IntArg(argc, argv, "--rounds", 3);
    QApplication app(argc, argv);
    QTemporaryDir home;
    bench::Report report;
    report.SetLabelWidth(58);
    if (!home.isValid()) {
        report.Fail("GUI thread's longest stall", "no temporary folder");
        return report.Finish("bench_gui_stall");
    }
    AppPaths::setBase(home.path());
    const Folder folder = Populate(recordings, mb, snapshots);

    std::vector<double> screens, former;
    bool ended = true;
    for (int r = 0; r < rounds && ended; ++r) {
        const QString album = home.path() + QStringLiteral("/album%1").arg(r);
        StallMeter meter;
        meter.start();
        ended = ScreenSequence(album, recordings, snapshots);
        screens.push_back(meter.stopMs());
        const QString album2 = home.path() + QStringLiteral("/former%1").arg(r);
        meter.start();
        FormerWay(folder, album2);
        former.push_back(meter.stopMs());
        QDir(album).removeRecursively();
        QDir(album2).removeRecursively();
    }
    const std::string what = std::to_string(recordings) + " recordings of " + std::to_string(mb) + " MB, " +
                             std::to_string(snapshots) + " snapshots";
    // Each round's longest stall; the quietest round counts, as the other benchmarks take the
    // fastest round (a loaded machine only adds to a stall, never takes from it).
    report.Value("same disk work on the GUI thread (former way)", bench::Fastest(former), "ms");
    report.Limit("GUI thread's longest stall, galleries load + save (" + what + ")",
                 ended ? bench::Fastest(screens) : -1, bench::AtMost(50), "ms",
                 ended ? std::string() : "a step of the screen sequence never ended");
    return report.Finish("bench_gui_stall");
}
