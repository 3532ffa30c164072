#include "playback/LocalVideoViewController.h"
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QThreadPool>
#include "playback/FishEyeVideoVC.h"
#include "playback/LocalMediaFiles.h"
#include "playback/MoviePlayer.h"
#include "playback/SelfMoviePlayViewController.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/PlistFile.h"
#include "shell/ProgressHUD.h"
#include "shell/SideMenuContainer.h"
#include "shell/ZQPaths.h"

namespace {

constexpr int kCellW = 150, kCellH = 200, kGap = 5;
constexpr int kTagDelete = 50, kTagSave = 51;
constexpr qint64 kTooShortKiB = 19;

bool IsPlainFile(const QString& path) { return LocalMedia::IsPlainFile(path); }

} // namespace

VideoCollectionViewCell::VideoCollectionViewCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VideoCell"));
    resize(kCellW, kCellH);
    m_img = new QLabel(this);
    m_img->setObjectName(QStringLiteral("imgView"));
    m_img->setGeometry(0, 0, kCellW, kCellH);
    m_img->setStyleSheet(QStringLiteral("background: black;"));
    m_img->setScaledContents(true);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setGeometry(0, 175, kCellW, 25);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label->setStyleSheet(QStringLiteral("background: rgba(75, 75, 75, 204); color: white; font-size: 10px;"));
    m_icon = new QLabel(m_label);
    m_icon->setGeometry(0, 0, 25, 25);
    Images::setOn(m_icon, QStringLiteral("btn_tool_record.png"));
    m_select = new QLabel(this);
    m_select->setObjectName(QStringLiteral("selectView"));
    m_select->setGeometry(kCellW / 2 - 12, (kCellH - 25) / 2 - 12, 24, 24);
    Images::setOn(m_select, QStringLiteral("icon_selected.png"));
    m_select->hide();
    m_select->raise();
}

void VideoCollectionViewCell::mouseReleaseEvent(QMouseEvent* e) {
    if (rect().contains(e->position().toPoint())) emit tapped();
}

LocalVideoViewController::LocalVideoViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("LocalVideoViewController"));
    m_album = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

LocalVideoViewController::~LocalVideoViewController() { ++m_loadGeneration; }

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

void LocalVideoViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_nav = new QWidget(this);
    m_nav->setObjectName(QStringLiteral("navigationBar"));
    m_nav->setAttribute(Qt::WA_StyledBackground);
    m_nav->setStyleSheet(QStringLiteral("#navigationBar { background: #2b6cb0; }"));
    m_title = new QLabel(GUI::GUI_TS("Local_Records"), m_nav);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 16px;"));
    m_back = new QPushButton(m_nav);
    m_back->setObjectName(QStringLiteral("btnLeft"));
    Images::setBackground(m_back, QStringLiteral("new_back.png"));
    m_back->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: white; }"));
    if (Images::named(QStringLiteral("new_back.png")).isNull()) Images::setBackground(m_back, QStringLiteral("back.png"));
    connect(m_back, &QPushButton::clicked, this, [this] { backAction(); });
    m_right = new QPushButton(GUI::GUI_TS("Local_Records"), m_nav);
    m_right->setObjectName(QStringLiteral("btnRight"));
    m_right->setProperty("imageName", QStringLiteral("select_btn"));
    m_right->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid white; border-radius: 4px; color: white; background: transparent; }"));
    connect(m_right, &QPushButton::clicked, this, [this] { selectAction(); });
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_save = new QPushButton(m_toolbar);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setText(GUI::GUI_TS("Save"));
    m_save->setProperty("imageName", QStringLiteral("btn_save.png"));
    connect(m_save, &QPushButton::clicked, this, [this] { saveToAblum(); });
    m_delete = new QPushButton(m_toolbar);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_delete->setText(GUI::GUI_TS("Delete"));
    m_delete->setProperty("imageName", QStringLiteral("btn_delete.png"));
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteFromDevice(); });
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_grid = new QWidget();
    m_grid->setObjectName(QStringLiteral("collectionView"));
    m_scroll->setWidget(m_grid);
    layoutGrid();
}

void LocalVideoViewController::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    layoutGrid();
}

void LocalVideoViewController::layoutGrid() {
    if (!m_nav) return;
    const int w = width(), h = height();
    m_nav->setGeometry(0, 0, w, 64);
    m_title->setGeometry(60, 20, std::max(0, w - 120), 44);
    m_back->setGeometry(5, 22, 40, 40);
    m_right->setGeometry(w - 5 - 90, 20, 90, 40);
    m_toolbar->setGeometry(0, h - 44, w, 44);
    m_save->setGeometry(4, 4, 80, 36);
    m_delete->setGeometry(w - 84, 4, 80, 36);
    m_scroll->setGeometry(3, 64, std::max(0, w - 6), std::max(0, h - 110));
    const int cols = std::max(1, (m_scroll->width() + kGap) / (kCellW + kGap));
    for (size_t i = 0; i < m_cells.size(); ++i)
        m_cells[i]->move(int(i % cols) * (kCellW + kGap), int(i / cols) * (kCellH + kGap));
    const int rows = int((m_cells.size() + cols - 1) / cols);
    m_grid->resize(m_scroll->width(), std::max(0, rows * (kCellH + kGap)));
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
    const int gen = ++m_loadGeneration;
    QPointer<LocalVideoViewController> self(this);
    const QString index = ZQPaths::movieFilePath();
    // The disk is read off the GUI thread.
    QThreadPool::globalInstance()->start([self, gen, index] {
        QStringList entries;
        for (const QVariant& v : PlistFile::read(index).toList()) entries.append(v.toString());
        QStringList paths, missing;
        for (const QString& e : entries) {
            const QString p = getAbsolutePathWithPath(e);
            if (!p.isEmpty() && IsPlainFile(p)) paths.append(p);
            else missing.append(e);
        }
        for (const QString& m : missing) entries.removeAll(m);
        // First pictures of ordinary recordings, decoded here rather than on the GUI thread.
        QList<QImage> thumbs;
        for (int i = 0; i < paths.size(); ++i)
            thumbs.append(paths[i].endsWith(QLatin1String("fvideo")) ? QImage() : MoviePlayer::thumbnail(paths[i], 0));
        QMetaObject::invokeMethod(qApp, [self, gen, entries, paths, thumbs] {
            if (!self || gen != self->m_loadGeneration) return;
            self->m_thumbs = thumbs;
            self->install(entries, paths);
        });
    });
}

void LocalVideoViewController::install(const QStringList& data, const QStringList& paths) {
    m_data = data;
    m_paths = paths;
    m_selected.assign(size_t(m_data.size()), 0);
    reloadData();
    if (onLoaded) onLoaded();
}

void LocalVideoViewController::reloadData() {
    for (auto* c : m_cells) delete c;
    m_cells.clear();
    const int n = std::min(m_data.size(), m_paths.size());
    for (int row = 0; row < n; ++row) {
        auto* cell = new VideoCollectionViewCell(m_grid);
        const QString& entry = m_data[row];
        cell->label()->setText(caption(entry));
        // Fisheye recordings show a fixed picture; ordinary ones have none yet.
        if (entry.endsWith(QLatin1String("fvideo"))) Images::setOn(cell->imgView(), QStringLiteral("bg.png"));
        else if (row < m_thumbs.size() && !m_thumbs[row].isNull())
            Images::setOn(cell->imgView(), QPixmap::fromImage(m_thumbs[row]), QStringLiteral("thumbnail"));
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
    QThreadPool::globalInstance()->start([self, path, row] {
        const qint64 measure = playability(path);
        QMetaObject::invokeMethod(qApp, [self, path, row, measure] {
            if (self) self->openPlayer(path, row, measure);
        });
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

void LocalVideoViewController::selectAction() {
    if (!m_editing) {
        m_editing = true;
        m_right->setProperty("imageName", QStringLiteral("cannel_btn"));
        m_right->setText(GUI::GUI_TS("Select_Items"));
    } else {
        m_editing = false;
        m_right->setProperty("imageName", QStringLiteral("select_btn"));
        m_right->setText(GUI::GUI_TS("Local_Records"));
        std::fill(m_selected.begin(), m_selected.end(), 0);
        reloadData();
    }
}

void LocalVideoViewController::askAlert(int tag, const char* message, const char* confirm) {
    if (std::find(m_selected.begin(), m_selected.end(), 1) == m_selected.end()) return;
    delete m_alert;
    m_alert = new QMessageBox(this);
    m_alert->setText(GUI::GUI_TS(message));
    m_alert->setProperty("tag", tag);
    QPushButton* yes = m_alert->addButton(GUI::GUI_TS(confirm), QMessageBox::AcceptRole);
    QPushButton* no = m_alert->addButton(GUI::GUI_TS("Cancel"), QMessageBox::RejectRole);
    connect(yes, &QPushButton::clicked, this, [this, tag] { alertClicked(tag, 0); });
    connect(no, &QPushButton::clicked, this, [this, tag] { alertClicked(tag, 1); });
    m_alert->open();
}

void LocalVideoViewController::saveToAblum() { askAlert(kTagSave, "Save_selected2", "Save"); }
void LocalVideoViewController::deleteFromDevice() { askAlert(kTagDelete, "Delete_selected2", "Delete"); }

void LocalVideoViewController::alertClicked(int tag, int index) {
    qInfo().noquote() << QStringLiteral("alertView.tag = %1").arg(tag);
    if (index != 0) return;
    if (tag == kTagSave) {
        // Each file's own result: a failed copy is not a success.
        int failed = 0, saved = 0;
        QDir().mkpath(m_album);
        for (int row = 0; row < int(m_selected.size()) && row < m_paths.size(); ++row) {
            if (m_selected[size_t(row)] != 1) continue;
            const QString src = m_paths[row];
            const QString dst = m_album + QLatin1Char('/') + QFileInfo(src).fileName();
            const bool ok = IsPlainFile(src) && !QFileInfo::exists(dst) && QFile::copy(src, dst);
            qInfo().noquote() << QStringLiteral("save %1: %2").arg(QFileInfo(src).fileName(), ok ? QStringLiteral("saved") : QStringLiteral("failed"));
            if (ok) ++saved;
            else ++failed;
        }
        if (failed == 0) ProgressHUD::instance().showSuccess(GUI::GUI_TS("Save_Success"));
        else ProgressHUD::instance().showError(GUI::GUI_TS("Save_Failed"));
        (void)saved;
    } else if (tag == kTagDelete) {
        QStringList removed;
        for (int row = 0; row < int(m_selected.size()) && row < m_data.size(); ++row) {
            if (m_selected[size_t(row)] != 1) continue;
            const QString p = getAbsolutePathWithPath(m_data[row]);
            // One plain file, never a link or a folder.
            if (!p.isEmpty() && IsPlainFile(p) && ::unlink(QFile::encodeName(p).constData()) == 0) removed.append(m_data[row]);
        }
        if (removed.isEmpty()) return;
        ProgressHUD::instance().showSuccess(GUI::GUI_TS("Delete_Success"), 2000);
        QStringList keep = m_data;
        for (const QString& r : removed) keep.removeOne(r);
        m_data = keep;
        QVariantList list;
        for (const QString& e : m_data) list.append(e);
        PlistFile::write(ZQPaths::movieFilePath(), list);
        getData();
    }
}

void LocalVideoViewController::checkVideoExist() {
    QStringList keep;
    bool dropped = false;
    for (const QString& e : m_data) {
        const QString p = getAbsolutePathWithPath(e);
        if (!p.isEmpty() && IsPlainFile(p)) keep.append(e);
        else dropped = true;
    }
    if (!dropped) return;
    m_data = keep;
    QVariantList list;
    for (const QString& e : m_data) list.append(e);
    PlistFile::write(ZQPaths::movieFilePath(), list);
}

void LocalVideoViewController::backAction() {
    if (auto* menu = SideMenuContainer::current(this)) menu->showLeftViewController(true);
}
