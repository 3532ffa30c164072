// Every place the application shows a picture or video keeps the picture's shape: a table of
// surfaces (the live, playback and remote windows' video, the remote fisheye view, the local
// movie player, the photo browser, the alarm picture viewer and list, the download rows, both
// galleries, the start-up advertisement) crossed with landscape, portrait and square sources
// and the sizes the window takes. Each cell puts a picture into the surface the way the
// application does, draws the surface as the toolkit draws it, and measures on the drawn
// pixels: a checkered picture's squares stay square, and a picture shown whole lies inside the
// surface, centred, reaching two opposite edges, in its own proportions.
#include <gtest/gtest.h>
#include <GLES2/gl2.h>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include "DisplayView.h"
#include "RemoteDisplayView.h"
#include "RemoteVRView.h"
#include "TeskSDK/TeskView.h"
#include "XsDeadline.h"
#include "alarm/AlarmImages.h"
#include "alarm/PushWarningCell.h"
#include "alarm/ZQImageViewer.h"
#include "main/ZQAdvertisementViewController.h"
#include "playback/LocalVideoViewController.h"
#include "playback/MJPhotoBrowser.h"
#include "playback/MoviePlayer.h"
#include "playback/MyPictureVC.h"
#include "playback/NewFileTableViewCell.h"
#include "playback/PlayBackWindow.h"
#include "shell/AppPaths.h"
#include "shell/BackgroundWork.h"
#include "shell/NavigationStack.h"
#include "shell/PictureFit.h"
#include "shell/PlistFile.h"
#include "shell/RenderViewWidget.h"
#include "shell/ZQPaths.h"
#include "testing/CApiDouble.h"

namespace {

const QColor kRed(230, 40, 40), kBlue(40, 40, 230);
// The fisheye view draws the picture's brightness: two greys, far from its black bars.
constexpr int kDarkGrey = 100, kLightGrey = 210;

// A picture of squares, seven along its shorter side.
QImage Checker(QSize s) {
    QImage img(s, QImage::Format_RGB32);
    const int cell = std::max(2, std::min(s.width(), s.height()) / 7);
    for (int y = 0; y < s.height(); y++)
        for (int x = 0; x < s.width(); x++) img.setPixelColor(x, y, ((x / cell + y / cell) % 2) ? kBlue : kRed);
    return img;
}

// The same squares as an I420 picture (two greys in the luma plane, grey chroma).
QByteArray CheckerYuv(QSize s) {
    const int cell = std::max(2, std::min(s.width(), s.height()) / 7);
    QByteArray yuv(s.width() * s.height() * 3 / 2, char(128));
    for (int y = 0; y < s.height(); y++)
        for (int x = 0; x < s.width(); x++)
            yuv[y * s.width() + x] = char(((x / cell + y / cell) % 2) ? kLightGrey : kDarkGrey);
    return yuv;
}

// Which of the picture's two colours a drawn pixel is (0: neither: a bar, a border, an overlay).
int Kind(const QColor& c, bool grey) {
    if (grey) {
        if (std::abs(c.red() - c.blue()) > 20) return 0;
        if (std::abs(c.red() - kDarkGrey) < 30) return 1;
        if (std::abs(c.red() - kLightGrey) < 30) return 2;
        return 0;
    }
    if (c.red() > 150 && c.blue() < 110 && c.green() < 110) return 1;
    if (c.blue() > 150 && c.red() < 110 && c.green() < 110) return 2;
    return 0;
}

// The bounding box of the picture's pixels in area of a drawing.
QRect DrawnBox(const QImage& img, const QRect& area, bool grey) {
    int l = INT_MAX, t = INT_MAX, r = -1, b = -1;
    const QRect a = area & img.rect();
    for (int y = a.top(); y <= a.bottom(); y++)
        for (int x = a.left(); x <= a.right(); x++)
            if (Kind(img.pixelColor(x, y), grey)) {
                l = std::min(l, x), r = std::max(r, x);
                t = std::min(t, y), b = std::max(b, y);
            }
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// The typical length of the squares' runs along a line of pixels (the first and last runs may
// be cut: left out); 0 when fewer than three runs cross it.
double RunLength(const std::vector<int>& kinds) {
    std::vector<int> runs;
    int kind = 0, len = 0;
    for (int k : kinds) {
        if (k == kind && k) {
            len++;
            continue;
        }
        if (kind) runs.push_back(len);
        kind = k;
        len = k ? 1 : 0;
    }
    if (kind) runs.push_back(len);
    if (runs.size() < 3) return 0;
    runs.erase(runs.begin());
    runs.pop_back();
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Whether the squares are drawn square: their runs along several lines across and down the
// drawn picture (a line on the border of two rows of squares meets no whole square); the reason
// when not.
QString SquaresFault(const QImage& img, const QRect& box, bool grey) {
    std::vector<double> across, down;
    for (double f : {0.23, 0.37, 0.5, 0.63, 0.77}) {
        std::vector<int> row, column;
        const int y = box.top() + int(f * box.height()), x = box.left() + int(f * box.width());
        for (int i = box.left(); i <= box.right(); i++) row.push_back(Kind(img.pixelColor(i, y), grey));
        for (int i = box.top(); i <= box.bottom(); i++) column.push_back(Kind(img.pixelColor(x, i), grey));
        if (double w = RunLength(row)) across.push_back(w);
        if (double h = RunLength(column)) down.push_back(h);
    }
    if (across.empty() || down.empty()) return QStringLiteral("too few squares to measure");
    std::sort(across.begin(), across.end());
    std::sort(down.begin(), down.end());
    const double w = across[across.size() / 2], h = down[down.size() / 2];
    if (std::abs(w - h) > std::max(1.5, 0.08 * std::max(w, h)))
        return QStringLiteral("squares drawn %1 wide and %2 high").arg(w).arg(h);
    return QString();
}

// A picture shown whole: inside the surface, centred, reaching two opposite edges, in the
// source's proportions.
QString WholeFault(const QRect& box, const QRect& surface, QSize source) {
    if (!surface.adjusted(-1, -1, 1, 1).contains(box)) return QStringLiteral("drawn beyond the surface");
    const int slack = 3;
    const bool acrossFull = box.width() >= surface.width() - slack, downFull = box.height() >= surface.height() - slack;
    if (!acrossFull && !downFull) return QStringLiteral("reaches no two edges (%1x%2)").arg(box.width()).arg(box.height());
    if (std::abs((box.center().x() - surface.center().x())) > slack || std::abs(box.center().y() - surface.center().y()) > slack)
        return QStringLiteral("not centred");
    const double want = double(source.width()) / source.height(), got = double(box.width()) / box.height();
    // One pixel either way on the shorter side.
    const double tol = want * 2.0 / std::min(box.width(), box.height()) + 0.01;
    if (std::abs(got - want) > tol) return QStringLiteral("proportions %1 where the picture has %2").arg(got).arg(want);
    return QString();
}

// Draws one colour into a render view, as a player's thread does.
void DrawOn(TESK_VIEW view, const QColor& c) {
    std::thread([view, c] {
        TESK_GLCONTEXT ctx = nullptr;
        if (TESK_GLContextCreate(&ctx) != TESK_VIEW_OK) return;
        if (TESK_GLMakeCurrent(ctx, view) == TESK_VIEW_OK) {
            int w = 0, h = 0;
            TESK_ViewGetSize(view, nullptr, nullptr, &w, &h);
            glViewport(0, 0, w, h);
            glClearColor(c.redF(), c.greenF(), c.blueF(), 1);
            glClear(GL_COLOR_BUFFER_BIT);
            TESK_GLPresent(ctx);
            TESK_GLDoneCurrent(ctx);
        }
        TESK_GLContextDestroy(ctx);
    }).join();
}

bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
    return QTest::qWaitFor(done, xs::DeadlineMs(ms));
}

// What a cell of the table drew: the drawing, where the surface lies in it, and whether the
// picture is meant to be shown whole (else only its shape is measured).
struct Drawn {
    QImage image;
    QRect surface;
    bool whole = true;
    bool video = false;  // the surface shows a player's video: one colour, its box measured
    bool grey = false;
    QString problem;     // the surface could not be drawn
};

// A video surface (a player draws into its render view): the player's picture size is the
// source's; two pictures are drawn, the second once the surface knows the video's shape.
Drawn VideoCell(QWidget* host, RenderViewWidget* surface, QSize source) {
    Drawn d;
    d.video = true;
    const int wh[2] = {source.width(), source.height()};
    capidouble::SetAttr(10008, std::string((const char*)wh, sizeof wh));
    surface->setPlayer(0);
    surface->setPlayer(7);
    host->show();
    TESK_VIEW view = surface->renderView();
    if (!view) {
        d.problem = QStringLiteral("no render view");
        return d;
    }
    const uint64_t before = surface->frames();
    DrawOn(view, kRed);
    if (!PumpUntil([&] {
            surface->picture();
            return surface->frames() > before && surface->videoSize() == source;
        })) {
        d.problem = QStringLiteral("the video's size never reached the surface");
        return d;
    }
    const uint64_t first = surface->frames();
    DrawOn(view, kRed);
    if (!PumpUntil([&] {
            surface->picture();
            return surface->frames() > first;
        })) {
        d.problem = QStringLiteral("no second picture");
        return d;
    }
    d.image = host->grab().toImage();
    d.surface = QRect(surface->mapTo(host, QPoint(0, 0)), surface->size());
    return d;
}

struct Surface {
    const char* name;
    std::function<Drawn(QSize window, QSize source, QTemporaryDir& dir)> draw;
};

// The sizes a window takes, and what a play area is at the widest window.
const QSize kWindows[] = {{320, 568}, {375, 667}, {1280, 800}, {1280, 420}, {375, 300}};
const QSize kSources[] = {{1920, 1080}, {320, 176}, {1080, 1920}, {600, 600}};

QString Png(QTemporaryDir& dir, const QString& name, const QImage& img) {
    const QString path = dir.path() + QStringLiteral("/") + name;
    // A lossless picture whatever the name says: the drawn squares keep their two colours.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return QString();
    img.save(&f, "PNG");
    return path;
}

// A gallery opened in a window of the given size, once it has listed its files: its first
// cell's picture, or null when it listed none.
template <class Gallery>
QLabel* FirstListed(NavigationStack& nav, QSize win) {
    nav.resize(win);
    auto* g = new Gallery();
    nav.setRoot(g);
    nav.show();
    g->loadViewIfNeeded();
    bool loaded = false;
    g->onLoaded = [&loaded] { loaded = true; };
    g->getData();
    const bool listed = PumpUntil([&] { return loaded; }, 20000);
    g->onLoaded = nullptr;
    return listed && !g->cells().empty() ? g->cells()[0]->imgView() : nullptr;
}

std::vector<Surface> Surfaces() {
    std::vector<Surface> s;
    s.push_back({"live window", [](QSize win, QSize src, QTemporaryDir&) {
                     DisplayView v;
                     v.resize(win);
                     return VideoCell(&v, v.videoSurface(), src);
                 }});
    s.push_back({"playback window", [](QSize win, QSize src, QTemporaryDir&) {
                     PlaybackDisplayView v;
                     v.resize(win);
                     return VideoCell(&v, v.videoSurface(), src);
                 }});
    s.push_back({"remote and cloud playback", [](QSize win, QSize src, QTemporaryDir&) {
                     RemoteDisplayView v;
                     v.resize(win);
                     return VideoCell(&v, v.videoSurface(), src);
                 }});
    s.push_back({"remote fisheye view", [](QSize win, QSize src, QTemporaryDir&) {
                     RemoteVRView v;
                     v.resize(win);
                     const QSize even(src.width() & ~1, src.height() & ~1);
                     const QByteArray yuv = CheckerYuv(even);
                     v.PushData(even.width(), even.height(), (const unsigned char*)yuv.constData());
                     Drawn d;
                     d.grey = true;
                     d.image = v.grab().toImage();
                     d.surface = v.rect();
                     return d;
                 }});
    s.push_back({"local movie player", [](QSize win, QSize src, QTemporaryDir&) {
                     std::unique_ptr<IMoviePlayer> player = MoviePlayer::make();
                     Drawn d;
                     auto* view = qobject_cast<PictureFitView*>(player->view());
                     if (!view) {
                         d.problem = QStringLiteral("the player's view is not a picture view");
                         return d;
                     }
                     view->resize(win);
                     view->setPicture(Checker(src));
                     d.image = view->grab().toImage();
                     d.surface = view->rect();
                     return d;
                 }});
    s.push_back({"photo browser page", [](QSize win, QSize src, QTemporaryDir&) {
                     // Fitted to the page's width (a taller picture scrolls): its shape only.
                     MJPhotoView page(nullptr);
                     page.resize(win);
                     auto photo = std::make_shared<MJPhoto>();
                     photo->image = Checker(src);
                     page.setPhoto(photo);
                     Drawn d;
                     d.whole = false;
                     d.image = page.grab().toImage();
                     d.surface = page.rect();
                     return d;
                 }});
    s.push_back({"alarm picture viewer", [](QSize win, QSize src, QTemporaryDir&) {
                     ZQZoomingImageView page;
                     page.resize(win);
                     auto* picture = new QLabel;
                     AlarmImages::show(picture, Checker(src), QStringLiteral("alarm.jpg"));
                     // A view of the window's size: the page's picture keeps its shape in it.
                     picture->resize(win);
                     page.setImageView(picture);
                     page.show();
                     Drawn d;
                     d.image = page.grab().toImage();
                     d.surface = QRect(picture->mapTo(&page, QPoint(0, 0)), picture->size());
                     return d;
                 }});
    s.push_back({"alarm list thumbnail", [](QSize win, QSize src, QTemporaryDir&) {
                     PushWarningCell cell(false);
                     cell.resize(win.width(), 90);
                     AlarmImages::show(cell.pushImageView(), Checker(src), QStringLiteral("alarm.jpg"));
                     cell.show();
                     Drawn d;
                     d.image = cell.grab().toImage();
                     d.surface = cell.pushImageView()->geometry();
                     return d;
                 }});
    s.push_back({"download row thumbnail", [](QSize win, QSize src, QTemporaryDir&) {
                     NewFileTableViewCell row;
                     row.resize(win.width(), row.height());
                     row.setImage(QPixmap::fromImage(Checker(src)));
                     row.show();
                     Drawn d;
                     d.image = row.grab().toImage();
                     d.surface = row.ZQ_imageView()->geometry();
                     return d;
                 }});
    s.push_back({"snapshot gallery", [](QSize win, QSize src, QTemporaryDir& dir) {
                     Drawn d;
                     QDir().mkpath(ZQPaths::getPhotoPath());
                     QTemporaryDir pics(ZQPaths::getPhotoPath() + QStringLiteral("/XXXXXX"));
                     const QString name = QStringLiteral("2017-05-01 10:00:00.jpg");
                     QFile::remove(ZQPaths::getPhotoPath() + QStringLiteral("/") + name);
                     QFile::copy(Png(dir, QStringLiteral("shot.png"), Checker(src)), ZQPaths::getPhotoPath() + QStringLiteral("/") + name);
                     PlistFile::write(ZQPaths::pictureFilePath(), QVariantList{QStringLiteral("/p/") + name});
                     NavigationStack nav;
                     QLabel* img = FirstListed<MyPictureVC>(nav, win);
                     if (!img) {
                         d.problem = QStringLiteral("the gallery never listed the snapshot");
                         return d;
                     }
                     d.image = nav.grab().toImage();
                     d.surface = QRect(img->mapTo(&nav, QPoint(0, 0)), img->size());
                     return d;
                 }});
    s.push_back({"recordings gallery", [](QSize win, QSize src, QTemporaryDir& dir) {
                     Drawn d;
                     QDir().mkpath(ZQPaths::getVideoPath());
                     // A file whose first picture is the squares: what the thumbnail reader takes
                     // from a recording.
                     const QString name = QStringLiteral("2017-05-01 10:20:30.mp4");
                     const QString path = ZQPaths::getVideoPath() + QStringLiteral("/") + name;
                     QFile::remove(path);
                     QFile::copy(Png(dir, QStringLiteral("first.png"), Checker(src)), path);
                     PlistFile::write(ZQPaths::movieFilePath(), QVariantList{QStringLiteral("/v/") + name});
                     NavigationStack nav;
                     QLabel* img = FirstListed<LocalVideoViewController>(nav, win);
                     if (!img) {
                         d.problem = QStringLiteral("the gallery never listed the recording");
                         return d;
                     }
                     d.image = nav.grab().toImage();
                     // The picture lies above the caption strip at the cell's foot.
                     d.surface = img->contentsRect().translated(img->mapTo(&nav, QPoint(0, 0)));
                     if (img->pixmap().isNull()) d.problem = QStringLiteral("no thumbnail was read");
                     return d;
                 }});
    s.push_back({"start-up advertisement", [](QSize win, QSize src, QTemporaryDir& dir) {
                     ZQAdvertisementViewController ad;
                     ad.adImagePath = Png(dir, QStringLiteral("ad.png"), Checker(src));
                     ad.resize(win);
                     ad.loadViewIfNeeded();
                     ad.show();
                     QApplication::processEvents();
                     Drawn d;
                     d.image = ad.grab().toImage();
                     d.surface = ad.adImageView()->geometry();
                     return d;
                 }});
    return s;
}

class PictureShape : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        AppPaths::setBase(home.path());
        capidouble::Reset();
    }
    void TearDown() override {
        BackgroundWork::WaitForIdle();
        AppPaths::setBase(QString());
    }
    QTemporaryDir home;
};

TEST_F(PictureShape, EverySurfaceKeepsThePicturesShapeAtEverySize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Surface& surface : Surfaces()) {
        for (QSize win : kWindows) {
            for (QSize src : kSources) {
                const QString where = QStringLiteral("%1, %2x%3 picture in %4x%5").arg(QLatin1String(surface.name))
                                          .arg(src.width()).arg(src.height()).arg(win.width()).arg(win.height());
                SCOPED_TRACE(where.toStdString());
                const Drawn d = surface.draw(win, src, dir);
                ASSERT_TRUE(d.problem.isEmpty()) << d.problem.toStdString();
                const QRect box = DrawnBox(d.image, d.surface, d.grey);
                ASSERT_FALSE(box.isEmpty()) << "no picture drawn";
                if (!d.video) {
                    const QString squares = SquaresFault(d.image, box, d.grey);
                    EXPECT_TRUE(squares.isEmpty()) << squares.toStdString();
                }
                if (d.whole) {
                    const QString whole = WholeFault(box, d.surface, src);
                    EXPECT_TRUE(whole.isEmpty()) << whole.toStdString() << " (drawn at " << box.x() << "," << box.y() << " "
                                                 << box.width() << "x" << box.height() << " in " << d.surface.width() << "x"
                                                 << d.surface.height() << ")";
                }
            }
        }
    }
}

} // namespace
