#include "playback/LocalVideoViewController.h"
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include "playback/FishEyeVideoVC.h"
#include "playback/LocalMediaFiles.h"
#include "playback/MoviePlayer.h"
#include "playback/SelfMoviePlayViewController.h"
#include "shell/BackgroundWork.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/LabelFit.h"
#include "shell/PictureFit.h"
#include "shell/ProgressHUD.h"
#include "shell/ZQPaths.h"

namespace {

constexpr int kCellW = 150, kCellH = 200, kGap = 5;
// The caption strip's record mark and the room kept on either side of the date.
constexpr int kCaptionH = 25, kCaptionIcon = 25, kCaptionGap = 5;
constexpr LocalGalleryController::Look kLook{"Local_Records", kCellW, kCellH, kGap, 3, nullptr, "No_Local_Records"};
constexpr qint64 kTooShortKiB = 19;

bool IsPlainFile(const QString& path) { return LocalMedia::IsPlainFile(path); }

} // namespace

VideoCollectionViewCell::VideoCollectionViewCell(QWidget* parent)
    : LocalGalleryCell(QStringLiteral("VideoCell"), kCellW, kCellH, parent) {
    m_img->setStyleSheet(QStringLiteral("background: black;"));
    // The picture is shown whole above the caption strip that lies over the cell's foot.
    m_img->setContentsMargins(0, 0, 0, kCaptionH);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setGeometry(0, kCellH - kCaptionH, kCellW, kCaptionH);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label->setStyleSheet(QStringLiteral("background: rgba(75, 75, 75, 204); color: white;"));
    // The date keeps clear of the record mark at the strip's left and of the cell's right edge.
    m_label->setContentsMargins(kCaptionIcon + kCaptionGap, 0, kCaptionGap, 0);
    m_icon = new QLabel(m_label);
    m_icon->setGeometry(0, 0, kCaptionIcon, kCaptionIcon);
    Images::setOn(m_icon, QStringLiteral("btn_tool_record.png"));
    m_select->setGeometry(kCellW / 2 - 12, (kCellH - kCaptionH) / 2 - 12, 24, 24);
    m_select->raise();
}

LocalVideoViewController::LocalVideoViewController(QWidget* parent)
    : LocalGalleryController(kLook, QStandardPaths::writableLocation(QStandardPaths::MoviesLocation), parent) {
    setObjectName(QStringLiteral("LocalVideoViewController"));
}

QString LocalVideoViewController::getAbsolutePathWithPath(const QString& entry) {
    return LocalMedia::ResolveEntry(entry, ZQPaths::getVideoPath());
}

QString LocalVideoViewController::caption(const QString& entry) {
    const int back = entry.endsWith(QLatin1String("fvideo")) ? 26 : 23;
    if (entry.size() >= back) return entry.mid(entry.size() - back, 19);
    return entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1);
}

qint64 LocalVideoViewController::getCacheFileSize(const QString& path) {
    if (path.isEmpty() || !IsPlainFile(path)) return 0;
    return QFileInfo(path).size() / 1024;
}

void LocalVideoViewController::viewDidAppear() {
    BaseViewController::viewDidAppear();
    getData();
}

void LocalVideoViewController::viewDidDisappear() {
    BaseViewController::viewDidDisappear();
    checkVideoExist();
}

void LocalVideoViewController::getData() {
    const int gen = nextLoad();
    QPointer<LocalVideoViewController> self(this);
    const QString index = ZQPaths::movieFilePath();
    struct Loaded {
        QStringList entries, paths;
        QList<QImage> thumbs;
    };
    // The disk is read off the GUI thread.
    BackgroundWork::Run<Loaded>(
        this,
        [index] {
            Loaded out;
            out.entries = LocalMedia::ReadIndex(index);
            QStringList missing;
            for (const QString& e : out.entries) {
                const QString p = getAbsolutePathWithPath(e);
                if (!p.isEmpty() && IsPlainFile(p)) out.paths.append(p);
                else missing.append(e);
            }
            for (const QString& m : missing) out.entries.removeAll(m);
            // First pictures of ordinary recordings, decoded here rather than on the GUI thread.
            for (const QString& p : out.paths)
                out.thumbs.append(p.endsWith(QLatin1String("fvideo")) ? QImage() : MoviePlayer::thumbnail(p, 0));
            return out;
        },
        [self, gen](Loaded loaded) {
            if (!self || !self->isCurrentLoad(gen)) return;
            self->m_thumbs = loaded.thumbs;
            self->install(loaded.entries, loaded.paths);
        });
}

void LocalVideoViewController::install(const QStringList& data, const QStringList& paths) {
    m_data = data;
    m_paths = paths;
    m_selected.assign(size_t(m_data.size()), 0);
    reloadData();
    runOnLoaded();
}

void LocalVideoViewController::reloadData() {
    for (auto* c : m_cells) delete c;
    m_cells.clear();
    const int n = std::min(m_data.size(), m_paths.size());
    for (int row = 0; row < n; ++row) {
        auto* cell = new VideoCollectionViewCell(m_grid);
        const QString& entry = m_data[row];
        // The date read whole in the strip: smaller type where a font draws it wider.
        LabelFit::setText(cell->label(), caption(entry), 10, 7);
        // Fisheye recordings show a fixed picture; ordinary ones have none yet.
        if (entry.endsWith(QLatin1String("fvideo"))) PictureFit::show(cell->imgView(), Images::named(QStringLiteral("bg.png")), QStringLiteral("bg.png"));
        else if (row < m_thumbs.size() && !m_thumbs[row].isNull())
            PictureFit::show(cell->imgView(), QPixmap::fromImage(m_thumbs[row]), QStringLiteral("thumbnail"));
        cell->setShouldHiden(m_selected[size_t(row)] != 1);
        connect(cell, &VideoCollectionViewCell::tapped, this, [this, row] { tapRow(row); });
        cell->show();
        m_cells.push_back(cell);
    }
    layoutGrid();
}

void LocalVideoViewController::tapRow(int row) {
    if (row < 0 || row >= int(m_cells.size())) return;
    if (m_editing) {
        const bool on = m_selected[size_t(row)] != 1;
        m_selected[size_t(row)] = on ? 1 : 0;
        m_cells[size_t(row)]->setShouldHiden(!on);
        return;
    }
    play(m_paths[row], row);
}

qint64 LocalVideoViewController::playability(const QString& path) {
    const qint64 kib = getCacheFileSize(path);
    if (kib == 0 || path.endsWith(QLatin1String("fvideo"))) return kib;
    // An ordinary recording with a picture at 2 s plays whatever its size.
    return MoviePlayer::thumbnail(path, 2.0).isNull() ? kib : 100;
}

void LocalVideoViewController::play(const QString& path, int row) {
    QPointer<LocalVideoViewController> self(this);
    // The file is measured off the GUI thread; the answer comes back to it.
    BackgroundWork::Run<qint64>(
        this, [path] { return playability(path); },
        [self, path, row](qint64 measure) {
            if (self) self->openPlayer(path, row, measure);
        });
}

void LocalVideoViewController::openPlayer(const QString& path, int row, qint64 measure) {
    if (measure <= kTooShortKiB) {
        ProgressHUD::instance().showError(QStringLiteral("%1,%2").arg(GUI::GUI_TS("Record_Time_Too_Short"),
                                                                       GUI::GUI_TS("EE_DVR_SDK_OPEN_FILE_ERROR")),
                                          2000);
    } else if (!navigationStack()) {
    } else if (path.contains(QLatin1String(".fvideo"))) {
        auto* player = new FishEyeVideoVC();
        player->setFileName(path);
        player->setFisheyephotoOrvideo(FishEyeVideoVC::ModeRecording);
        presentViewController(player, true);
    } else {
        // The movie player steps through ordinary recordings only; it cannot read fisheye ones.
        QStringList movies;
        int at = 0;
        for (int i = 0; i < m_paths.size(); ++i) {
            if (m_paths[i].contains(QLatin1String(".fvideo"))) continue;
            if (i == row) at = movies.size();
            movies.append(m_paths[i]);
        }
        auto* player = new SelfMoviePlayViewController();
        player->setPath(path);
        player->setCurrentPlayVideoNum(at);
        player->setMoviePath(movies);
        presentViewController(player, true);
    }
    if (onPlayDecided) onPlayDecided();
}

QStringList LocalVideoViewController::selectedFiles() const {
    QStringList files;
    for (int row = 0; row < int(m_selected.size()) && row < m_paths.size(); ++row)
        if (m_selected[size_t(row)] == 1) files.append(m_paths[row]);
    return files;
}

void LocalVideoViewController::saveReported(const QString& file, bool ok) {
    qInfo().noquote() << QStringLiteral("save %1: %2").arg(QFileInfo(file).fileName(), ok ? QStringLiteral("saved") : QStringLiteral("failed"));
}

void LocalVideoViewController::savesFinished(int failed) {
    // Each file's own result: a failed copy is not a success.
    if (failed == 0) ProgressHUD::instance().showSuccess(GUI::GUI_TS("Save_Success"));
    else ProgressHUD::instance().showError(GUI::GUI_TS("Save_Failed"));
}

void LocalVideoViewController::deleteSelected() {
    QStringList selected;
    for (int row = 0; row < int(m_selected.size()) && row < m_data.size(); ++row)
        if (m_selected[size_t(row)] == 1) selected.append(m_data[row]);
    // One plain file each, never a link or a folder; one index entry per removed file.
    deleteEntries(selected, m_data, ZQPaths::getVideoPath(), ZQPaths::movieFilePath(), false);
}

void LocalVideoViewController::entriesDeleted(const QStringList& kept) {
    m_data = kept;
    getData();
}

void LocalVideoViewController::checkVideoExist() {
    struct Checked {
        bool dropped = false;
        QStringList kept;
    };
    QPointer<LocalVideoViewController> self(this);
    const QString index = ZQPaths::movieFilePath();
    // The disk is scanned off the GUI thread; the index is reread there, so an entry added or
    // removed since the gallery loaded is neither lost nor brought back. The index is rewritten
    // even when the gallery is gone by then.
    BackgroundWork::Run<Checked>(
        this,
        [index] {
            Checked c;
            for (const QString& e : LocalMedia::ReadIndex(index)) {
                const QString p = getAbsolutePathWithPath(e);
                if (!p.isEmpty() && IsPlainFile(p)) c.kept.append(e);
                else c.dropped = true;
            }
            if (c.dropped) LocalMedia::WriteIndex(index, c.kept);
            return c;
        },
        [self](Checked c) {
            if (self && c.dropped) self->m_data = c.kept;
        });
}
