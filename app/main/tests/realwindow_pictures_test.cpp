// Pictures that keep their shape and a ruler that agrees with the player, in the running
// application's window on a real X server with a window manager, against the simulated device
// and cloud (logged in to the cloud's demo account), in the window sizes a user drags through
// (375 x 667, 320 x 568, 375 x 667, 1280 x 800, 320 x 568), in the language of the pass:
// - the local recordings and snapshots galleries: each picture in its shape in its cell, the
//   recording's date inside its strip, the cells in the middle of a wide window;
// - the Playback screen: the ruler marks whole minutes; a seek into a marked minute's gap plays
//   the next recording; the end of the last one is said as such; a seek beyond it says nothing
//   is recorded there over no picture;
// - the remote playback screen of the device, the cloud playback screen and the one the cloud
//   video list opens (a device, a channel): the picture in its shape at every size, at the end
//   the play key changes and the words say so, the minute unit shows the recorded span and a
//   unit chosen is drawn at once.
// Grabs are kept in <build>/test-artefacts/realwindow-pictures/<language>/<case>/.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <vector>
#include "RemoteDayRuler.h"
#include "RemoteDisplayView.h"
#include "RemotePictureArea.h"
#include "RemoteSegments.h"
#include "RemoteToolBars.h"
#include "RemoteViewController.h"
#include "TeskSDK/XMainLoop.h"
#include "VideoCloudViewController.h"
#include "account/UserLoginViewController.h"
#include "main/AppDelegate.h"
#include "main/AppWindow.h"
#include "main/RemotePlaybackHook.h"
#include "playback/LocalVideoViewController.h"
#include "playback/MyPictureVC.h"
#include "playback/MyProgressView.h"
#include "playback/PlayBackControl.h"
#include "playback/PlayBackViewController.h"
#include "playback/PlayBackWindow.h"
#include "playback/ProgressBackView.h"
#include "shell/AppPaths.h"
#include "shell/AppState.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/MediaPlayerModel.h"
#include "shell/PlistFile.h"
#include "shell/QtMainLoopDriver.h"
#include "shell/ProgressHUD.h"
#include "shell/RenderViewWidget.h"
#include "shell/SettingsStore.h"
#include "shell/ZQPaths.h"
#include "simdevice/SimDevice.h"
#include "testing/LocalDeviceAdder.h"
#include "testing/RealWindow.h"

namespace {

using namespace realwindow;

const QSize kSizes[] = {{375, 667}, {320, 568}, {375, 667}, {1280, 800}, {320, 568}};
const QColor kRecorded(22, 159, 244);

QString SizeName(QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

// A picture whose shape shows at a glance: a light field, a dark frame, a 45-degree line from
// corner to corner of its central square and a circle in that square.
QImage ShapePicture(QSize s, QColor field) {
    QImage img(s, QImage::Format_RGB32);
    img.fill(field);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 90), std::max(2, s.width() / 80)));
    p.drawRect(img.rect().adjusted(2, 2, -3, -3));
    const int side = std::min(s.width(), s.height()) * 3 / 4;
    const QRect sq((s.width() - side) / 2, (s.height() - side) / 2, side, side);
    p.drawEllipse(sq);
    p.drawLine(sq.bottomLeft(), sq.topRight());
    return img;
}

// The seconds of the day of a time.
int DaySecond(time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

class RealWindowPictures : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { QtMainLoopDriver::install(); }
    static void TearDownTestSuite() { QtMainLoopDriver::uninstall(); }
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        testing_e2e::BeginApplication(home.path());
        language = QString::fromLatin1(GetParam());
        if (language != QLatin1String("en"))
            SettingsStore::standard().setValue(QLatin1String(SettingKeys::kLanguage), language.toLower());
        artefacts = QStringLiteral(XS_TEST_ARTEFACTS "/realwindow-pictures/%1/%2")
                        .arg(language, QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).section(u'/', 0, 0));
        QDir(artefacts).removeRecursively();
        QDir().mkpath(artefacts);
    }
    void TearDown() override {
        testing_e2e::EndApplication(app, device.get());
        if (cloud) {
            cloud->kill();
            cloud->waitForFinished(10000);
        }
    }

    // The device (three recordings of 4 s from 10:00 today), the cloud that lists it for the
    // demo account and keeps ten seconds of it from 09:00, the application logged in to it.
    void LaunchAndLogIn() {
        simdevice::Options o;
        o.password = "pw";
        o.rsaBits = 1024;
        o.channels = 4;
        videoSize = QSize(o.width, o.height);
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        cloud = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CLOUDSIM_DEVICE_PASSWORD"), QStringLiteral("pw"));
        cloud->setProcessEnvironment(env);
        cloud->start(QStringLiteral(CLOUDSIM_PROGRAM),
                     {QStringLiteral("--http-port"), QStringLiteral("0"), QStringLiteral("--https-port"), QStringLiteral("0"),
                      QStringLiteral("--cert-dir"), home.path(), QStringLiteral("--device-port"),
                      QString::number(device->Port())});
        ASSERT_TRUE(cloud->waitForStarted(10000));
        QString lines;
        ASSERT_TRUE(PumpUntil([&] {
            cloud->waitForReadyRead(50);
            lines += QString::fromUtf8(cloud->readAllStandardOutput());
            return lines.contains(QLatin1String("cloudsim css"));
        }, 30000, "the simulated cloud's addresses")) << lines.toStdString();
        const QRegularExpression https(QStringLiteral("https 127.0.0.1:(\\d+) ca (\\S+)")), css(QStringLiteral("css 127.0.0.1:(\\d+)"));
        const auto h = https.match(lines), c = css.match(lines);
        ASSERT_TRUE(h.hasMatch() && c.hasMatch()) << lines.toStdString();
        const QString conf = home.path() + QStringLiteral("/cloud.conf");
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("CaFile=%1\nScheme.MI_SERVER=https\nServer.MI_SERVER=127.0.0.1:%2\nScheme.VANTOR=https\n"
                               "Server.VANTOR=127.0.0.1:%2\nServer.CSS_SERVER=127.0.0.1:%3\n")
                    .arg(h.captured(2), h.captured(1), c.captured(1))
                    .toUtf8());
        f.close();
        qputenv("TESK_CLOUD_CONF", conf.toUtf8());
        qputenv("TESK_APP_FIRST_USER", "demo");
        qputenv("TESK_APP_FIRST_PASSWORD", "demo-password");
        app = std::make_unique<AppDelegate>();
        app->didFinishLaunching();
        ASSERT_TRUE(app->window);
        window = app->window.get();
        window->resize(kSizes[0]);
        ASSERT_TRUE(ShowAndWait(window));
        UserLoginViewController* login = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (login = qobject_cast<UserLoginViewController*>(Top())) && login->isVisible(); }, 20000,
                              "the login screen"));
        ASSERT_TRUE(Click(ScreenRect(login->loginButton()).center()));
        ASSERT_TRUE(PumpUntil([&] { return Top() == app->deviceController.data() && !app->allDevs.empty(); }, 30000,
                              "the device list after the cloud login"));
        for (const auto& d : app->allDevs)
            if (d->devId().contains(QLatin1Char(':'))) devId = d->devId();
        ASSERT_FALSE(devId.isEmpty()) << "the cloud lists no device reached by address";
    }
    QWidget* Top() { return app && app->menuController ? app->menuController->top() : nullptr; }
    template <class S> S* Present(S* s) {
        s->resize(window->size());
        app->menuController->present(s, false);
        return s;
    }
    void Dismiss(QWidget* s) {
        if (s && app->menuController->contains(s)) app->menuController->dismiss(s, false);
        ProgressHUD::instance().dismiss();
    }
    QImage Grab() { return GrabScreen(ScreenRect(window)); }
    void Keep(const QImage& g, const QString& name) { g.copy(ScreenRect(window)).save(QStringLiteral("%1/%2.png").arg(artefacts, name)); }
    // Drives the window through the sizes; at each, look() names the faults on its grab, which
    // is kept as "<name>-<n>-<size>".
    void DriveSizes(const QString& name, const std::function<QStringList(const QImage&)>& look) {
        int n = 0;
        for (QSize s : kSizes) {
            ++n;
            SCOPED_TRACE((name + QStringLiteral(" at ") + SizeName(s)).toStdString());
            ASSERT_TRUE(ResizeWindow(window, s));
            QImage g;
            QStringList faults;
            // The picture comes at the new size once the player draws again: faults that hold
            // at the last grab count.
            WaitForScreen([&](const QImage& grab) { return (faults = look(grab)).isEmpty(); }, 8000, &g);
            Keep(g, QStringLiteral("%1-%2-%3").arg(name).arg(n).arg(SizeName(s)));
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
        }
    }

    // The surface shows its player's picture in the video's shape, the rest black; a shown
    // picture has detail inside that shape.
    QStringList ShapeFaults(RenderViewWidget* s, const QImage& g, bool picture = true) {
        QStringList out;
        if (s->videoSize() != videoSize)
            out << QStringLiteral("the surface takes the video as %1x%2").arg(s->videoSize().width()).arg(s->videoSize().height());
        const QRect want = RenderViewWidget::fitted(videoSize, s->rect());
        if (s->pictureRect() != want) out << QStringLiteral("the picture is not placed in its shape");
        const QRect all = ScreenRect(s), pic = want.translated(all.topLeft());
        const QRegion bars = QRegion(all.adjusted(4, 4, -4, -4)) - QRegion(pic.adjusted(-2, -2, 2, 2));
        for (const QRect& b : bars) {
            if (b.width() < 3 || b.height() < 3) continue;
            QColor c;
            if (!Uniform(g, b, 24, &c) || c.lightness() > 40) out << QStringLiteral("a bar beside the picture is not black");
        }
        if (!picture) return out;
        if (DistinctColours(g, pic.adjusted(2, 2, -2, -2), 8) < 4) out << QStringLiteral("no picture inside its shape");
        // What is drawn fills that shape: a picture drawn in another shape (before the surface
        // knew the video's) leaves black inside it.
        const QRect drawn = DrawnBox(g, all.adjusted(3, 3, -3, -3), qRgb(0, 0, 0), 40);
        const QRect inner = pic & all.adjusted(3, 3, -3, -3);
        if (std::abs(drawn.width() - inner.width()) > 4 || std::abs(drawn.height() - inner.height()) > 4)
            out << QStringLiteral("the picture is drawn %1x%2 in its place of %3x%4")
                       .arg(drawn.width()).arg(drawn.height()).arg(inner.width()).arg(inner.height());
        return out;
    }
    // The words a view shows, and nothing else over them.
    static QStringList WordsFaults(const QString& shown, const QString& want) {
        if (shown == want) return {};
        return {QStringLiteral("the screen says \"%1\", not \"%2\"").arg(shown, want)};
    }

    QTemporaryDir home;
    QString language, artefacts;
    std::unique_ptr<simdevice::SimDevice> device;
    std::unique_ptr<QProcess> cloud;
    std::unique_ptr<AppDelegate> app;
    QWidget* window = nullptr;
    QString devId;
    QSize videoSize;
};

// The galleries: a recording's first picture and each snapshot in its own shape, the date in
// its strip, the cells in the middle of the window.
TEST_P(RealWindowPictures, GalleriesKeepEachPicturesShape) {
    LaunchAndLogIn();
    if (HasFatalFailure()) return;
    struct Shot {
        QString name;
        QSize size;
    };
    // Recordings as the gallery reads them (their first picture), and snapshots.
    const std::vector<Shot> recordings = {{QStringLiteral("2026-05-01 10:20:30.mp4"), {640, 360}},
                                          {QStringLiteral("2026-05-01 10:25:00.mp4"), {360, 640}}};
    const std::vector<Shot> snapshots = {{QStringLiteral("2026-05-01 11:00:00.jpg"), {640, 360}},
                                         {QStringLiteral("2026-05-01 11:00:01.jpg"), {360, 640}},
                                         {QStringLiteral("2026-05-01 11:00:02.jpg"), {480, 480}}};
    auto store = [](const QString& folder, const QString& index, const std::vector<Shot>& shots, QColor field) {
        QDir().mkpath(folder);
        QVariantList entries;
        for (const Shot& s : shots) {
            QFile f(folder + QStringLiteral("/") + s.name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ShapePicture(s.size, field).save(&f, "PNG");
            entries << QStringLiteral("/old/place/") + s.name;
        }
        ASSERT_TRUE(PlistFile::write(index, entries));
    };
    store(ZQPaths::getVideoPath(), ZQPaths::movieFilePath(), recordings, QColor(250, 220, 120));
    store(ZQPaths::getPhotoPath(), ZQPaths::pictureFilePath(), snapshots, QColor(170, 230, 250));
    // Each cell's picture: the drawn box of what differs from the cell's black, in its shape.
    auto cellFaults = [&](const std::vector<QLabel*>& pictures, const std::vector<Shot>& shots, const QImage& g) {
        QStringList out;
        for (size_t i = 0; i < pictures.size() && i < shots.size(); ++i) {
            const QRect area = pictures[i]->contentsRect().translated(ScreenRect(pictures[i]).topLeft());
            const QRect box = DrawnBox(g, area.adjusted(1, 1, -1, -1), qRgb(0, 0, 0), 40);
            const double want = double(shots[i].size.width()) / shots[i].size.height();
            const double got = box.isEmpty() ? 0 : double(box.width() + 2) / (box.height() + 2);
            if (std::abs(got - want) > want * 0.06)
                out << QStringLiteral("cell %1 shows its picture %2 wide for 1 high, not %3").arg(i + 1).arg(got).arg(want);
        }
        return out;
    };
    auto centred = [&](const std::vector<QWidget*>& cells) {
        QRect all;
        for (QWidget* c : cells) all |= ScreenRect(c);
        const QRect w = ScreenRect(window);
        if (std::abs(all.center().x() - w.center().x()) > 4)
            return QStringList{QStringLiteral("the cells lie at %1..%2 of a window %3 wide").arg(all.left() - w.left()).arg(all.right() - w.left()).arg(w.width())};
        return QStringList();
    };

    QPointer<LocalVideoViewController> videos = Present(new LocalVideoViewController());
    ASSERT_TRUE(PumpUntil([&] { return videos && videos->cells().size() == recordings.size(); }, 20000, "the recordings listed"));
    DriveSizes(QStringLiteral("recordings"), [&](const QImage& g) {
        std::vector<QLabel*> pics;
        std::vector<QWidget*> cells;
        for (VideoCollectionViewCell* c : videos->cells()) pics.push_back(c->imgView()), cells.push_back(c);
        QStringList out = cellFaults(pics, recordings, g) + centred(cells);
        for (VideoCollectionViewCell* c : videos->cells()) {
            // The date whole, clear of the strip's record mark and of its right edge.
            QLabel* strip = c->label();
            const QRect r = ScreenRect(strip);
            const QRect text = DrawnBox(g, r.adjusted(30, 2, -1, -2), CommonColour(g, r.adjusted(30, 2, -1, -2)), 64);
            if (strip->text() != strip->property("fullText").toString()) out << QStringLiteral("the date is cut: %1").arg(strip->text());
            if (text.isEmpty() || text.right() > r.right() - 3) out << QStringLiteral("the date runs to the strip's edge");
        }
        return out;
    });
    Dismiss(videos);

    QPointer<MyPictureVC> album = Present(new MyPictureVC());
    ASSERT_TRUE(PumpUntil([&] { return album && album->cells().size() == snapshots.size(); }, 20000, "the snapshots listed"));
    DriveSizes(QStringLiteral("snapshots"), [&](const QImage& g) {
        std::vector<QLabel*> pics;
        std::vector<QWidget*> cells;
        for (PictureCollectionViewCell* c : album->cells()) pics.push_back(c->imgView()), cells.push_back(c);
        return cellFaults(pics, snapshots, g) + centred(cells);
    });
    Dismiss(album);
}

// The Playback screen: the ruler marks whole minutes; the window says what the player finds
// in them.
TEST_P(RealWindowPictures, PlaybackRulerAndPlayerAgree) {
    LaunchAndLogIn();
    if (HasFatalFailure()) return;
    const auto recs = device->Recordings();
    ASSERT_EQ(recs.size(), 3u);
    DevPlayInfo::getInstance()->setPlayMode(1);
    DevPlayInfo::getInstance()->setPlayArray(PlayItemList{std::make_shared<PlayItem>(devId, 0)});
    QPointer<PlayBackViewController> pb = Present(new PlayBackViewController());
    auto W = [&] { return pb->displayArray()[0]->basePlay(); };
    auto key = [&] { return W()->playStateKey(); };
    auto second = [&] { return (int)pb->pBackView()->add(); };
    ASSERT_TRUE(PumpUntil([&] { return pb && W()->Statues() == PlayBackWindow::Playing; }, 30000, "the day playing"));
    ProgressHUD::instance().dismiss();
    const std::vector<VIDEO_CONTENT>& minutes = pb->pBackView()->MPView()->dataArray();
    ASSERT_EQ(minutes.size(), 1440u);
    const int lastEnd = DaySecond(recs[2].end);
    for (int m = DaySecond(recs[0].begin) / 60; m <= lastEnd / 60; ++m) EXPECT_NE(minutes[(size_t)m].type, 0) << "minute " << m;

    // A gap of a marked minute: the next recording plays; its picture in its shape.
    pb->touchAndSeekToTime(DaySecond(recs[0].end) + 20);
    ASSERT_TRUE(PumpUntil([&] { return second() >= DaySecond(recs[1].begin) && W()->Statues() == PlayBackWindow::Playing; }, 20000,
                          "the next recording playing"));
    Keep(Grab(), QStringLiteral("playback-next-recording"));
    // Its end, inside its marked minute, said as the end of the recording.
    const QString ended = GUI::GUI_TS(PlayBackWindow::kStateEnded);
    ASSERT_TRUE(PumpUntil([&] { return key() == QLatin1String(PlayBackWindow::kStateEnded); }, 60000, "the end of the recording"));
    EXPECT_LE(second(), lastEnd);
    DriveSizes(QStringLiteral("playback-ended"), [&](const QImage& g) {
        return ShapeFaults(W()->playView()->videoSurface(), g) +
               WordsFaults(W()->playView()->label_Disconnected()->property("fullText").toString(), ended);
    });
    // Beyond it in the same marked minute: nothing recorded there, over no picture.
    pb->touchAndSeekToTime(lastEnd + 20);
    ASSERT_TRUE(PumpUntil([&] { return key() == QLatin1String(PlayBackWindow::kStateNoRecord); }, 20000, "nothing recorded there"));
    const QString nothing = GUI::GUI_TS(PlayBackWindow::kStateNoRecord);
    DriveSizes(QStringLiteral("playback-nothing-recorded"), [&](const QImage& g) {
        QStringList out = WordsFaults(W()->playView()->label_Disconnected()->property("fullText").toString(), nothing);
        RenderViewWidget* s = W()->playView()->videoSurface();
        if (s->hasPicture()) out << QStringLiteral("a picture stands under the words");
        // Black but for the play picture and the words in the middle.
        const QRect all = ScreenRect(s).adjusted(4, 4, -4, -4);
        const QRect middle = ScreenRect(W()->playView()->label_Disconnected()) | ScreenRect(W()->playView()->image_View());
        for (const QRect& r : QRegion(all) - QRegion(middle.adjusted(-4, -4, 4, 4)))
            if (r.width() > 3 && r.height() > 3 && ShareNotColour(g, r, Qt::black, 40) > 0.01)
                out << QStringLiteral("the window is not black around its words");
        return out;
    });
    pb->navigationBarEventLeft();
    PumpUntil([&] { return !pb || Top() != pb; }, 10000, "the playback screen left");
}

// The remote and cloud playback screens: the picture in its shape, the end said, the ruler's
// units drawn at once and the recorded span shown in minutes.
TEST_P(RealWindowPictures, RemoteAndCloudPlaybackKeepTheShapeAndSayTheEnd) {
    LaunchAndLogIn();
    if (HasFatalFailure()) return;
    struct Way {
        const char* name;
        std::function<RemoteViewController*()> open;
    } ways[] = {
        {"remote", [&]() -> RemoteViewController* { return OpenRemotePlayback(app->menuController, 0, devId, 0); }},
        {"cloud", [&]() -> RemoteViewController* { return OpenRemotePlayback(app->menuController, 1, QStringLiteral("0123456789abcdef"), 0); }},
        {"cloud-list", [&]() -> RemoteViewController* {
             QPointer<VideoCloudViewController> list = OpenCloudVideos(app->menuController);
             if (!PumpUntil([&] { return list && !list->headers().isEmpty(); }, 20000, "the cloud list's devices")) return nullptr;
             ProgressHUD::instance().dismiss();
             Keep(Grab(), QStringLiteral("cloud-list"));
             list->headers()[0]->myTapAction();
             if (!PumpUntil([&] { return list && !list->rows().isEmpty(); }, 20000, "the device's channel rows")) return nullptr;
             ProgressHUD::instance().dismiss();
             // The row laid out in the window and drawn there before a real click takes it.
             QPointer<QPushButton> row = list->rows()[0];
             WaitLayoutSettled(window);
             if (!PumpUntil([&] { return row && row->isVisible() && ScreenRect(window).contains(ScreenRect(row)); }, 10000,
                            "the channel row in the window"))
                 return nullptr;
             QImage g;
             WaitForScreen([&](const QImage& grab) { return row && !Uniform(grab, ScreenRect(row), 8); }, 10000, &g);
             Keep(g, QStringLiteral("cloud-list-channels"));
             if (!Click(ScreenRect(row).center())) return nullptr;
             PumpUntil([&] { return list && list->lastOpened(); }, 10000, "the channel's playback");
             return list ? list->lastOpened().data() : nullptr;
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const QString name = QString::fromLatin1(way.name);
        ASSERT_TRUE(ResizeWindow(window, kSizes[0]));
        QPointer<RemoteViewController> vc = way.open();
        ASSERT_TRUE(vc);
        RemoteDisplayView* view = vc->pictureArea()->disPlayView();
        RenderViewWidget* surface = view->videoSurface();
        const QString ended = GUI::GUI_TS("Play_State_Ended");
        ASSERT_TRUE(PumpUntil([&] { return vc && vc->handle() != 0 && (surface->frames() > 2 || view->words() == ended); }, 30000,
                              "the day's pictures"));
        ProgressHUD::instance().dismiss();
        // The minute unit at first: the recorded span drawn on the ruler around its marker.
        auto spanFaults = [&](const QImage& g) {
            // Along the middle of the ruler's bars, beside its centre marker.
            const QRect line = ScreenRect(vc->ruler()->progressView());
            int seen = 0;
            for (int x = line.left(); x <= line.right(); ++x) {
                const QColor c = g.pixelColor(x, line.top() + 50);
                seen += std::abs(c.red() - kRecorded.red()) < 30 && std::abs(c.green() - kRecorded.green()) < 30 &&
                        std::abs(c.blue() - kRecorded.blue()) < 30;
            }
            if (seen < 4) return QStringList{QStringLiteral("the ruler shows no recorded span (%1 pixels)").arg(seen)};
            return QStringList();
        };
        DriveSizes(name + QStringLiteral("-playing"), [&](const QImage& g) { return ShapeFaults(surface, g) + spanFaults(g); });
        ASSERT_TRUE(PumpUntil([&] { return vc && view->words() == ended; }, 60000, "the end of the recording"));
        // The seconds unit by a real click: its labels at once.
        ASSERT_TRUE(ResizeWindow(window, kSizes[0]));
        ASSERT_TRUE(Click(ScreenRect(vc->ruler()->unitControl()->segment(2)).center()));
        ASSERT_TRUE(PumpUntil([&] { return vc->ruler()->progressView()->type() == 2; }, 10000, "the seconds unit"));
        DriveSizes(name + QStringLiteral("-ended"), [&](const QImage& g) {
            QStringList out = ShapeFaults(surface, g) + WordsFaults(view->words(), ended) + spanFaults(g);
            if (Images::shownName(vc->toolBars()->btn_Play()) != QLatin1String("btn_play_normal.png"))
                out << QStringLiteral("the play key still shows pause");
            for (const MyProgressView::Label& l : vc->ruler()->progressView()->arrayLab())
                if (l.text.size() != 8) out << QStringLiteral("a label in minutes: %1").arg(l.text);
            return out;
        });
        vc->backAction();
        PumpUntil([&] { return !vc || Top() != vc; }, 10000, "the playback screen left");
        ProgressHUD::instance().dismiss();
        if (QWidget* list = Top(); list && qobject_cast<VideoCloudViewController*>(list)) Dismiss(list);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, RealWindowPictures, ::testing::Values("en", "zh_TW"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

} // namespace
