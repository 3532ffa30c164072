// End to end: a live fisheye stream of the simulated device recorded to a ".fvideo" file
// through the real SDK, then played by the local fisheye player into the VR view, read back
// from its GL surface, and a seek that lands.
#include <gtest/gtest.h>
#include "TeskSDK/TeskMessages.h"
#include <chrono>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include "shell/GUI.h"
#include "TeskSDK/TeskSDK.h"
#include "VRGLViewController.h"
#include "playback/FishEyeVideoVC.h"
#include "playback/LocalFileCheck.h"
#include "playback/MoviePlayer.h"
#include "playback/SelfMoviePlayViewController.h"
#include "shell/AppPaths.h"
#include "shell/GLViewWidget.h"
#include "testing/LiveDevice.h"

namespace {

using testing_e2e::LiveDevice;

bool NonBlackCentre(VRGLViewController* vr) {
    const QImage img = vr->glView()->grabPicture();
    if (img.isNull()) return false;
    const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
    return c.red() + c.green() + c.blue() > 60;
}

// Lets a recording run until the stream has shown `seconds` more seconds, and at least that
// long in real time (the stream's first seconds may come quicker, as a backlog).
bool RecordFor(LiveDevice& live, int seconds) {
    const int from = live.playSeconds;
    const auto earliest = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    return LiveDevice::PumpUntil(
        [&] { return live.playSeconds >= from + seconds && std::chrono::steady_clock::now() >= earliest; }, 60000);
}

TEST(FisheyePlayerE2E, RecordedFisheyeStreamPlaysDewarpedAndSeeks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppPaths::setBase(dir.path());
    LiveDevice live;
    ASSERT_TRUE(live.Start([](simdevice::Behaviour& b) { b.fisheyeLens = 1; }));

    // Record about four seconds of the fisheye stream (two key frames, each after its lens record).
    const int player = TESK_MediaStartRealPlay(live.receiver, live.devId.c_str(), 0, 1, nullptr, 0);
    ASSERT_GT(player, 0);
    // Pictures come to the receiver (no view) from the first decoded frame on.
    live.last = 0;
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return live.last == TeskMsg::EMSG_ON_YUV_PICTURE; }, 15000));
    const QString file = dir.path() + "/2017-05-01 10:20:30.fvideo";
    TESK_MediaStartRecord(player, file.toUtf8().constData(), 0);
    // Six seconds of the stream (the recording starts at a key frame, one every 2 s; the seek
    // below goes to second 2), however long a loaded machine takes to show them.
    ASSERT_TRUE(RecordFor(live, 6));
    TESK_MediaStopRecord(player, 0);
    // The recording is closed off the player's thread, then said.
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return live.seen[TeskMsg::EMSG_STOP_RECORD] > 0; }, 10000, "the recording closed"));
    TESK_MediaStop(player, 0);
    ASSERT_GT(QFileInfo(file).size(), 1000);
    // Kept for a look in the application: tesk_app --open-local <artefacts>/fisheye.fvideo
    QDir().mkpath(XS_TEST_ARTEFACTS);
    QFile::remove(XS_TEST_ARTEFACTS "/fisheye.fvideo");
    QFile::copy(file, XS_TEST_ARTEFACTS "/fisheye.fvideo");

    {
        FishEyeVideoVC vc;
        vc.setFileName(file);
        vc.setFisheyephotoOrvideo(1);
        vc.resize(480, 270);
        vc.show();
        ASSERT_GT(vc.player(), 0);
        ASSERT_TRUE(LiveDevice::PumpUntil([&] { return !vc.SoftVR()->isHidden(); }, 10000));
        EXPECT_EQ(vc.SoftVR()->VRType(), 0);
        ASSERT_TRUE(LiveDevice::PumpUntil([&] { return vc.totalTime()->text() != "00:00"; }, 20000));
        // A seek to second 2 lands: the play reports continue from there. Asked at once, while
        // the file still plays (at its end the slider goes back to 0).
        vc.sliderAction(2);
        EXPECT_TRUE(LiveDevice::PumpUntil([&] { return vc.sliderValue() >= 2; }, 20000)) << vc.sliderValue();
        EXPECT_TRUE(LiveDevice::PumpUntil([&] { return NonBlackCentre(vc.SoftVR()); }, 20000));
    }
    live.Stop();
    AppPaths::setBase(QString());
}

// An MP4 recording the SDK made from the simulated device's stream: the FFmpeg player reads
// its length and pictures, and the movie screen plays it.
TEST(MoviePlayerE2E, RecordedMp4PlaysInTheMovieScreen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppPaths::setBase(dir.path());
    LiveDevice live;
    ASSERT_TRUE(live.Start());
    const int player = TESK_MediaStartRealPlay(live.receiver, live.devId.c_str(), 0, 1, nullptr, 0);
    ASSERT_GT(player, 0);
    live.last = 0;
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return live.last == TeskMsg::EMSG_ON_YUV_PICTURE; }, 15000));
    const QString file = dir.path() + "/2017-05-01 10:20:30.mp4";
    TESK_MediaStartRecord(player, file.toUtf8().constData(), 0);
    // Six seconds of the stream (the recording starts at a key frame, one every 2 s),
    // however long a loaded machine takes to show them.
    ASSERT_TRUE(RecordFor(live, 6));
    TESK_MediaStopRecord(player, 0);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return live.seen[TeskMsg::EMSG_STOP_RECORD] > 0; }, 10000, "the recording closed"));
    TESK_MediaStop(player, 0);
    live.Stop();
    ASSERT_GT(QFileInfo(file).size(), 1000);

    EXPECT_FALSE(MoviePlayer::thumbnail(file, 0).isNull());
    EXPECT_FALSE(MoviePlayer::thumbnail(file, 2.0).isNull());
    SelfMoviePlayViewController vc;
    vc.setPath(file);
    vc.setMoviePath({file});
    vc.resize(375, 667);
    vc.show();
    ASSERT_TRUE(vc.moviePlayer());
    EXPECT_GT(vc.moviePlayer()->duration(), 2.0);
    EXPECT_EQ(vc.playState(), 1);
    // The label moves on with the player's clock: a loaded machine can skip a second between two
    // ticks, so any time past the start and within the recording counts.
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return vc.currentTimeLabel()->text() != "00:00:00"; }, 20000));
    const QStringList hms = vc.currentTimeLabel()->text().split(':');
    ASSERT_EQ(hms.size(), 3);
    const int shown = hms[0].toInt() * 3600 + hms[1].toInt() * 60 + hms[2].toInt();
    EXPECT_GE(shown, 1);
    EXPECT_LE(shown, int(vc.moviePlayer()->duration()));
    vc.moviePlayer()->setCurrentPlaybackRate(-1.0f);
    vc.moviePlayer()->setCurrentPlaybackTime(2.0);
    EXPECT_FALSE(vc.moviePlayer()->thumbnailAt(1.5).isNull());
    AppPaths::setBase(QString());
}


// The offset of the first box of this type (its size field), or -1.
qsizetype BoxAt(const QByteArray& file, const char* type) {
    const qsizetype at = file.indexOf(type);
    return at >= 4 ? at - 4 : -1;
}

// Files that cannot be played say so on the local player, whatever is wrong with them, and do
// not pretend a length: an MP4 the SDK recorded, then cut short, with boxes zeroed, with its
// sample tables garbled; and recordings of the device's own kind that hold no frame.
TEST(FisheyePlayerE2E, DamagedFilesSayTheyCannotBePlayed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppPaths::setBase(dir.path());
    LiveDevice live;
    ASSERT_TRUE(live.Start());
    const int player = TESK_MediaStartRealPlay(live.receiver, live.devId.c_str(), 0, 1, nullptr, 0);
    ASSERT_GT(player, 0);
    live.last = 0;
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return live.last == TeskMsg::EMSG_ON_YUV_PICTURE; }, 15000));
    const QString good = dir.path() + "/good.mp4";
    TESK_MediaStartRecord(player, good.toUtf8().constData(), 0);
    ASSERT_TRUE(RecordFor(live, 3));
    TESK_MediaStopRecord(player, 0);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return live.seen[TeskMsg::EMSG_STOP_RECORD] > 0; }, 10000, "the recording closed"));
    TESK_MediaStop(player, 0);
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray mp4 = in.readAll();
    ASSERT_GT(mp4.size(), 1000);
    ASSERT_GE(BoxAt(mp4, "moov"), 0);
    ASSERT_GE(BoxAt(mp4, "stsz"), 0);

    auto zeroBox = [&](const char* type) {
        QByteArray b = mp4;
        const qsizetype at = BoxAt(b, type);
        for (qsizetype i = at; i < at + 8 && i < b.size(); ++i) b[i] = 0;
        return b;
    };
    auto garble = [&](const char* type) {
        QByteArray b = mp4;
        const qsizetype at = BoxAt(b, type);
        // The entries after the box's header, version, flags and counts.
        for (qsizetype i = at + 12; i < at + 64 && i < b.size(); ++i) b[i] = char(0xFF);
        return b;
    };
    auto zeroFrom = [&](const char* type) {
        QByteArray b = mp4;
        const qsizetype at = BoxAt(b, type);
        const qsizetype end = std::min<qsizetype>(b.size(), at + qFromBigEndian<quint32>(b.constData() + at));
        for (qsizetype i = at + 8; i < end; ++i) b[i] = 0;
        return b;
    };
    const struct {
        const char* what;
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"an empty MP4", "empty.mp4", QByteArray()},
        {"an MP4 cut short to its first box", "cut64.mp4", mp4.left(64)},
        {"an MP4 cut in the middle", "half.mp4", mp4.left(mp4.size() / 2)},
        {"the movie box zeroed", "moov0.mp4", zeroBox("moov")},
        {"the media data zeroed", "mdat0.mp4", zeroFrom("mdat")},
        {"sample sizes garbled", "stsz.mp4", garble("stsz")},
        {"chunk offsets garbled", "stco.mp4", garble(BoxAt(mp4, "stco") >= 0 ? "stco" : "co64")},
        {"an empty recording", "empty.fvideo", QByteArray()},
        {"a recording of noise", "noise.fvideo", QByteArray(4096, char(0x5A))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.path() + "/" + c.name;
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        FishEyeVideoVC vc;
        vc.setFileName(file);
        vc.setFisheyephotoOrvideo(1);
        vc.resize(480, 270);
        vc.show();
        EXPECT_TRUE(LiveDevice::PumpUntil([&] { return !vc.problemText().isEmpty(); }, 20000, "the words"))
            << "shows " << vc.playTime()->text().toStdString() << " of " << vc.totalTime()->text().toStdString();
        EXPECT_EQ(vc.problemText(), GUI::GUI_TS("Local_File_Cannot_Play"));
        EXPECT_TRUE(vc.problemLabel()->isVisible());
        EXPECT_EQ(vc.totalTime()->text(), "00:00") << "no length for a file without a picture";
    }
    // The undamaged file plays without such words.
    {
        FishEyeVideoVC vc;
        vc.setFileName(good);
        vc.setFisheyephotoOrvideo(1);
        vc.resize(480, 270);
        vc.show();
        ASSERT_TRUE(LiveDevice::PumpUntil([&] { return vc.played(); }, 20000, "a picture of the good file"));
        EXPECT_EQ(vc.problemText(), QString());
    }
    live.Stop();
    AppPaths::setBase(QString());
}

// What a run says it made is read back where it landed: a recording gives a picture through the
// player that plays it (the SDK's local player for a fisheye recording, the movie player's
// reader for an ordinary one), a picture decodes, a folder takes a file. Whatever is wrong with
// the file (missing, empty, text, noise, damaged) it is said, never taken as made.
TEST(LocalFileCheckE2E, MadeFilesAreReadBackWhereTheyLanded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppPaths::setBase(dir.path());
    LiveDevice live;
    ASSERT_TRUE(live.Start([](simdevice::Behaviour& b) { b.fisheyeLens = 1; }));
    const int player = TESK_MediaStartRealPlay(live.receiver, live.devId.c_str(), 0, 1, nullptr, 0);
    ASSERT_GT(player, 0);
    live.last = 0;
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return live.last == TeskMsg::EMSG_ON_YUV_PICTURE; }, 15000));
    int stops = 0;
    auto record = [&](const QString& file) {
        TESK_MediaStartRecord(player, file.toUtf8().constData(), 0);
        // Three seconds of the stream: a key frame (one every 2 s) is in it.
        EXPECT_TRUE(RecordFor(live, 3));
        TESK_MediaStopRecord(player, 0);
        ++stops;
        EXPECT_TRUE(LiveDevice::PumpUntil([&] { return live.seen[TeskMsg::EMSG_STOP_RECORD] >= stops; }, 10000,
                                          "the recording closed"));
    };
    const QString fvideo = dir.path() + "/good.fvideo", mp4 = dir.path() + "/good.mp4";
    record(fvideo);
    record(mp4);
    const QString shot = dir.path() + "/shot.jpg";
    TESK_MediaSnapImage(player, shot.toUtf8().constData(), 0);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return live.seen[TeskMsg::EMSG_SNAP_IMAGE] > 0; }, 10000, "the snapshot"));
    TESK_MediaStop(player, 0);

    auto write = [&](const char* name, const QByteArray& bytes) {
        const QString file = dir.path() + "/" + name;
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    };
    const QByteArray text = "this is a note, not a recording\n";
    const struct {
        const char* what;
        QString file;
        const char* why;  // a part of the words, "" for a good file
    } recordings[] = {
        {"a fisheye recording", fvideo, ""},
        {"an MP4 recording", mp4, ""},
        {"a missing recording", dir.path() + "/none.mp4", "is not there"},
        {"an empty MP4", write("empty.mp4", QByteArray()), "is empty"},
        {"a text file named as an MP4", write("note.mp4", text), "no picture could be read"},
        {"a text file named as a fisheye recording", write("note.fvideo", text), "no picture"},
        {"a fisheye recording of noise", write("noise.fvideo", QByteArray(4096, char(0x5A))), "no picture"},
        {"an empty fisheye recording", write("empty.fvideo", QByteArray()), "is empty"},
        {"a folder", dir.path(), "is not a file"},
    };
    for (const auto& c : recordings) {
        SCOPED_TRACE(c.what);
        bool answered = false;
        QString why;
        QObject context;
        LocalFileCheck::recording(c.file, &context, [&](QString w) {
            answered = true;
            why = w;
        }, 20000);
        EXPECT_FALSE(answered) << "answered before the call returned";
        ASSERT_TRUE(LiveDevice::PumpUntil([&] { return answered; }, 30000, "the check's answer"));
        if (*c.why) EXPECT_TRUE(why.contains(QLatin1String(c.why))) << why.toStdString();
        else EXPECT_EQ(why, QString());
    }
    live.Stop();

    // Pictures: the snapshot decodes; anything else is said.
    EXPECT_EQ(LocalFileCheck::pictureProblem(shot), QString());
    EXPECT_TRUE(LocalFileCheck::pictureProblem(write("note.png", text)).contains("does not decode"));
    EXPECT_TRUE(LocalFileCheck::pictureProblem(dir.path() + "/none.png").contains("is not there"));
    // A picture saved whole reads back; one whose folder takes nothing is said, and leaves nothing.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::red);
    EXPECT_EQ(LocalFileCheck::savePicture(img, dir.path() + "/saved.png"), QString());
    EXPECT_FALSE(LocalFileCheck::savePicture(img, "/proc/saved.png").isEmpty());
    EXPECT_FALSE(LocalFileCheck::savePicture(QImage(), dir.path() + "/nothing.png").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/nothing.png"));
    // Folders: one that takes files (made when missing), a pseudo file system, a file in the
    // folder's place, a folder under a file.
    EXPECT_EQ(LocalFileCheck::folderRefuses(dir.path() + "/new/shots"), QString());
    EXPECT_TRUE(QFileInfo(dir.path() + "/new/shots").isDir());
    EXPECT_TRUE(LocalFileCheck::folderRefuses("/proc").contains("cannot be written"));
    EXPECT_TRUE(LocalFileCheck::folderRefuses(write("plain", text)).contains("is not a folder"));
    EXPECT_TRUE(LocalFileCheck::folderRefuses(dir.path() + "/plain/under").contains("cannot be made"));
    AppPaths::setBase(QString());
}

} // namespace
