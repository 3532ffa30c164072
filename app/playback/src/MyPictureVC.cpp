#include "playback/MyPictureVC.h"
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QThreadPool>
#include "playback/LocalMediaFiles.h"
#include "playback/MJPhotoBrowser.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/ProgressHUD.h"
#include "shell/SideMenuContainer.h"
#include "shell/ZQPaths.h"

namespace {

constexpr int kCellW = 105, kCellH = 140, kGap = 1;
constexpr int kTagDelete = 50, kTagSave = 51;

QImage Decode(const QString& path) {
    if (!LocalMedia::IsPlainFile(path)) return QImage();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

PictureCollectionViewCell::PictureCollectionViewCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PhotoCell"));
    resize(kCellW, kCellH);
    m_img = new QLabel(this);
    m_img->setObjectName(QStringLiteral("imgView"));
    m_img->setGeometry(0, 0, kCellW, kCellH);
    m_img->setScaledContents(true);
    m_select = new QLabel(this);
    m_select->setObjectName(QStringLiteral("selectView"));
    m_select->setGeometry(kCellW / 2 - 12, kCellH / 2 - 12, 24, 24);
    Images::setOn(m_select, QStringLiteral("icon_selected.png"));
    auto* fade = new QGraphicsOpacityEffect(m_select);
    fade->setOpacity(0.8);
    m_select->setGraphicsEffect(fade);
    m_select->hide();
    m_select->raise();
}

void PictureCollectionViewCell::mouseReleaseEvent(QMouseEvent* e) {
    if (rect().contains(e->position().toPoint())) emit tapped();
}

MyPictureVC::MyPictureVC(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("MyPictureVC"));
    m_album = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

MyPictureVC::~MyPictureVC() {
    ++m_loadGeneration;
    if (m_browser) delete m_browser.data();
}

QString MyPictureVC::getImagePath(const QString& entry) { return LocalMedia::ResolveEntry(entry, ZQPaths::getPhotoPath()); }

void MyPictureVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_nav = new QWidget(this);
    m_nav->setObjectName(QStringLiteral("navigationBar"));
    m_nav->setAttribute(Qt::WA_StyledBackground);
    m_nav->setStyleSheet(QStringLiteral("#navigationBar { background: #2b6cb0; }"));
    m_nav->setProperty("imageName", QStringLiteral("naviBarImage.png"));
    m_title = new QLabel(GUI::GUI_TS("LocalAlbum"), m_nav);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 16px;"));
    m_back = new QPushButton(m_nav);
    m_back->setObjectName(QStringLiteral("btnLeft"));
    m_back->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: white; }"));
    Images::setBackground(m_back, QStringLiteral("new_back.png"));
    if (Images::named(QStringLiteral("new_back.png")).isNull()) Images::setBackground(m_back, QStringLiteral("back.png"));
    connect(m_back, &QPushButton::clicked, this, [this] { backAction(); });
    m_right = new QPushButton(GUI::GUI_TS("LocalAlbum"), m_nav);
    m_right->setObjectName(QStringLiteral("btnRight"));
    m_right->setProperty("imageName", QStringLiteral("select_btn"));
    m_right->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid white; border-radius: 4px; color: white; background: transparent; }"));
    connect(m_right, &QPushButton::clicked, this, [this] { selectAction(); });
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_save = new QPushButton(GUI::GUI_TS("Save"), m_toolbar);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setProperty("imageName", QStringLiteral("btn_save.png"));
    connect(m_save, &QPushButton::clicked, this, [this] { saveToAblum(); });
    m_delete = new QPushButton(GUI::GUI_TS("Delete"), m_toolbar);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_delete->setProperty("imageName", QStringLiteral("btn_delete.png"));
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteFromDevice(); });
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_grid = new QWidget();
    m_grid->setObjectName(QStringLiteral("collectionView"));
    m_scroll->setWidget(m_grid);
    layoutGrid();
}

void MyPictureVC::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    layoutGrid();
}

void MyPictureVC::layoutGrid() {
    if (!m_nav) return;
    const int w = width(), h = height();
    m_nav->setGeometry(0, 0, w, 64);
    m_title->setGeometry(60, 20, std::max(0, w - 120), 44);
    m_back->setGeometry(5, 22, 40, 40);
    m_right->setGeometry(w - 5 - 90, 20, 90, 40);
    m_toolbar->setGeometry(0, h - 44, w, 44);
    m_save->setGeometry(4, 4, 80, 36);
    m_delete->setGeometry(w - 84, 4, 80, 36);
    m_scroll->setGeometry(0, 64, w, std::max(0, h - 110));
    const int cols = std::max(1, (m_scroll->width() + kGap) / (kCellW + kGap));
    for (size_t i = 0; i < m_cells.size(); ++i)
        m_cells[i]->move(int(i % cols) * (kCellW + kGap), int(i / cols) * (kCellH + kGap));
    const int rows = int((m_cells.size() + cols - 1) / cols);
    m_grid->resize(m_scroll->width(), std::max(0, rows * (kCellH + kGap)));
}

void MyPictureVC::viewDidAppear() {
    BaseViewController::viewDidAppear();
    getData();
}

void MyPictureVC::getData() {
    const int gen = ++m_loadGeneration;
    QPointer<MyPictureVC> self(this);
    const QString index = ZQPaths::pictureFilePath();
    const QString folder = ZQPaths::getPhotoPath();
    // The index and every picture are read off the GUI thread into lists of their own; the
    // screen gets them only when both are complete, so nothing reads a list being filled.
    using Loaded = std::pair<QStringList, QList<QImage>>;
    LocalMedia::RunOffGui<Loaded>(
        this,
        [index, folder] {
            Loaded out;
            out.first = LocalMedia::ReadIndex(index);
            // One picture per entry (a null one where nothing could be decoded) so rows line up.
            for (const QString& e : out.first) out.second.append(Decode(LocalMedia::ResolveEntry(e, folder)));
            return out;
        },
        [self, gen](Loaded loaded) {
            if (!self || gen != self->m_loadGeneration) return;
            self->install(loaded.first, loaded.second);
        });
}

void MyPictureVC::install(const QStringList& entries, const QList<QImage>& images) {
    m_entries = entries;
    m_images = images;
    m_selected.assign(size_t(m_entries.size()), 0);
    reloadData();
    // A copy: the hook may replace itself.
    if (auto hook = onLoaded) hook();
}

void MyPictureVC::reloadData() {
    for (auto* c : m_cells) delete c;
    m_cells.clear();
    for (int row = 0; row < m_entries.size(); ++row) {
        auto* cell = new PictureCollectionViewCell(m_grid);
        if (row < m_images.size() && !m_images[row].isNull())
            Images::setOn(cell->imgView(),
                          QPixmap::fromImage(m_images[row].scaled(kCellW * 2, kCellH * 2, Qt::KeepAspectRatio,
                                                                  Qt::SmoothTransformation)),
                          QStringLiteral("snapshot"));
        cell->selectView()->setHidden(m_selected[size_t(row)] != 1);
        connect(cell, &PictureCollectionViewCell::tapped, this, [this, row] { tapItem(row); });
        cell->show();
        m_cells.push_back(cell);
    }
    layoutGrid();
}

void MyPictureVC::tapItem(int row) {
    // Rows, flags and pictures are installed together: a row outside them opens nothing.
    if (row < 0 || row >= int(m_cells.size()) || row >= m_images.size() || size_t(row) >= m_selected.size()) return;
    if (m_editing) {
        const bool on = m_cells[size_t(row)]->selectView()->isHidden();
        m_cells[size_t(row)]->selectView()->setHidden(!on);
        m_selected[size_t(row)] = on ? 1 : 0;
        return;
    }
    if (m_browser) return;  // one browser at a time
    std::vector<MJPhotoPtr> photos;
    for (int i = 0; i < m_images.size(); ++i) {
        auto p = std::make_shared<MJPhoto>();
        p->image = m_images[i];
        p->addr = getImagePath(m_entries[i]);
        p->setSrcImageView(m_cells[size_t(row)]->imgView());
        photos.push_back(p);
    }
    auto* b = new MJPhotoBrowser();
    b->setAlbumFolder(m_album);
    m_browser = b;
    b->setCurrentPhotoIndex(row);
    b->setPhotos(photos);
    b->show(this);
}

void MyPictureVC::selectAction() {
    if (!m_editing) {
        m_editing = true;
        m_right->setProperty("imageName", QStringLiteral("cannel_btn"));
        m_right->setText(GUI::GUI_TS("Select_Items"));
    } else {
        m_editing = false;
        m_right->setProperty("imageName", QStringLiteral("select_btn"));
        m_right->setText(GUI::GUI_TS("LocalAlbum"));
        std::fill(m_selected.begin(), m_selected.end(), 0);
        reloadData();
    }
}

void MyPictureVC::askAlert(int tag, const char* message, const char* confirm) {
    if (std::find(m_selected.begin(), m_selected.end(), 1) == m_selected.end()) return;
    if (m_alert) m_alert->deleteLater();
    m_alert = new QMessageBox(this);
    m_alert->setText(GUI::GUI_TS(message));
    m_alert->setProperty("tag", tag);
    QPushButton* yes = m_alert->addButton(GUI::GUI_TS(confirm), QMessageBox::AcceptRole);
    QPushButton* no = m_alert->addButton(GUI::GUI_TS("Cancel"), QMessageBox::RejectRole);
    connect(yes, &QPushButton::clicked, this, [this, tag] { alertClicked(tag, 0); });
    connect(no, &QPushButton::clicked, this, [this, tag] { alertClicked(tag, 1); });
    m_alertTexts.append(m_alert->text());
    m_alert->open();
}

void MyPictureVC::showResultAlert(const QString& title) {
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setText(title);
    box->addButton(GUI::GUI_TS("OK"), QMessageBox::AcceptRole);
    m_alertTexts.append(title);
    box->open();
}

void MyPictureVC::saveToAblum() { askAlert(kTagSave, "Save_selected2", "Save"); }
void MyPictureVC::deleteFromDevice() { askAlert(kTagDelete, "Delete_selected2", "Delete"); }

void MyPictureVC::alertClicked(int tag, int index) {
    if (index != 0) return;
    if (tag == kTagSave) {
        QStringList files;
        for (int row = 0; row < int(m_selected.size()) && row < m_entries.size(); ++row)
            if (m_selected[size_t(row)] == 1) files.append(getImagePath(m_entries[row]));
        if (files.isEmpty()) return;
        m_saveImg = false;
        QPointer<MyPictureVC> self(this);
        const QString album = m_album;
        // Each picture's album write off the GUI thread, its result reported back to it.
        for (const QString& f : files) {
            LocalMedia::RunOffGui<bool>(
                this, [f, album] { return LocalMedia::CopyToAlbum(f, album); },
                [self](bool ok) {
                    if (self) self->saveReported(ok);
                });
        }
    } else if (tag == kTagDelete) {
        const QString folder = ZQPaths::getPhotoPath();
        QStringList removed;
        for (int row = 0; row < int(m_selected.size()) && row < m_entries.size(); ++row) {
            if (m_selected[size_t(row)] != 1) continue;
            if (LocalMedia::RemoveEntryFile(m_entries[row], folder)) removed.append(m_entries[row]);
        }
        if (removed.isEmpty()) return;
        ProgressHUD::instance().showSuccess(GUI::GUI_TS("Delete_Success"), 2000);
        // Every equal entry of a removed file leaves the index.
        for (const QString& r : removed) m_entries.removeAll(r);
        LocalMedia::WriteIndex(ZQPaths::pictureFilePath(), m_entries);
        getData();
    }
}

void MyPictureVC::saveReported(bool ok) {
    if (!ok) {
        showResultAlert(GUI::GUI_TS("Save_Failed"));
    } else if (!m_saveImg) {
        showResultAlert(GUI::GUI_TS("Save_Success"));
        m_saveImg = true;
    }
    if (onSaveReported) onSaveReported();
}

void MyPictureVC::backAction() {
    if (auto* menu = SideMenuContainer::current(this)) menu->showLeftViewController(true);
}

void MyPictureVC::didReceiveMemoryWarning() {
    ++m_loadGeneration;  // a load under way is dropped too
    m_entries.clear();
    m_images.clear();
    m_selected.clear();
    reloadData();
}
