/*
 * Shows the local picture album as a grid. A load reads the index file and decodes the pictures in
 * the background, then installs entries, pictures, small copies and selection flags in one go on
 * the GUI side and builds a cell for each row. These lists run parallel, with the row as the
 * common index. Loads are numbered, so the result of an overtaken one is dropped. A tap flips the
 * row's flag while editing and otherwise opens a browser on all the pictures; deletion works from
 * the flags and ends in a new load.
 */
#include "playback/MyPictureVC.h"
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QMessageBox>
#include <QStandardPaths>
#include "playback/LocalMediaFiles.h"
#include "playback/MJPhotoBrowser.h"
#include "shell/BackgroundWork.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/PictureFit.h"
#include "shell/ProgressHUD.h"
#include "shell/ZQPaths.h"

namespace {

constexpr int kCellW = 105, kCellH = 140, kGap = 1;
constexpr LocalGalleryController::Look kLook{"LocalAlbum", kCellW, kCellH, kGap, 0, "naviBarImage.png", "No_Local_Pictures"};

// Gives a null image for anything that is not a plain file or cannot be decoded. The automatic
// transform applies the orientation stored in the picture, so photos taken sideways come out
// upright.
QImage Decode(const QString& path) {
    if (!LocalMedia::IsPlainFile(path)) return QImage();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

PictureCollectionViewCell::PictureCollectionViewCell(QWidget* parent)
    : LocalGalleryCell(QStringLiteral("PhotoCell"), kCellW, kCellH, parent) {
    // Centres the 24 x 24 mark in the cell: 105 / 2 - 12 = 40 from the left and 140 / 2 - 12 = 58
    // from the top.
    m_select->setGeometry(kCellW / 2 - 12, kCellH / 2 - 12, 24, 24);
    auto* fade = new QGraphicsOpacityEffect(m_select);
    fade->setOpacity(0.8);
    m_select->setGraphicsEffect(fade);
    m_select->raise();
}

MyPictureVC::MyPictureVC(QWidget* parent)
    : LocalGalleryController(kLook, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), parent) {
    setObjectName(QStringLiteral("MyPictureVC"));
}

MyPictureVC::~MyPictureVC() {
    // The browser is created without a parent in tapItem, so this screen deletes it if it is still
    // there.
    if (m_browser) delete m_browser.data();
}

QString MyPictureVC::getImagePath(const QString& entry) { return LocalMedia::ResolveEntry(entry, ZQPaths::getPhotoPath()); }

void MyPictureVC::viewDidAppear() {
    BaseViewController::viewDidAppear();
    // Loads on each appearance, so files added or removed while another screen was in front are
    // picked up.
    getData();
}

void MyPictureVC::getData() {
    // Takes the number of this load; a later call to nextLoad makes it stale. The paths are
    // fetched here and copied into the work, which therefore does not touch the screen object.
    const int gen = nextLoad();
    QPointer<MyPictureVC> self(this);
    const QString index = ZQPaths::pictureFilePath();
    const QString folder = ZQPaths::getPhotoPath();
    // The index and every picture are read off the GUI thread into lists of their own; the
    // screen gets them only when both are complete, so nothing reads a list being filled.
    struct Loaded {
        QStringList entries;
        QList<QImage> images, thumbs;
    };
    BackgroundWork::Run<Loaded>(
        this,
        [index, folder] {
            Loaded out;
            out.entries = LocalMedia::ReadIndex(index);
            // One picture per entry (a null one where nothing could be decoded) so rows line up;
            // the cells' small copies are made here too, not on the GUI thread.
            for (const QString& e : out.entries) {
                out.images.append(Decode(LocalMedia::ResolveEntry(e, folder)));
                const QImage& img = out.images.back();
                // Scaled to fit within twice the cell size, 210 x 280, keeping the proportions. A
                // null picture gets a null copy, which keeps the lists equally long.
                out.thumbs.append(img.isNull() ? QImage()
                                               : img.scaled(kCellW * 2, kCellH * 2, Qt::KeepAspectRatio,
                                                            Qt::SmoothTransformation));
            }
            return out;
        },
        [self, gen](Loaded loaded) {
            // The screen may be gone or a newer load may have begun by the time the result
            // arrives; in both cases it is thrown away.
            if (!self || !self->isCurrentLoad(gen)) return;
            // Set before install(), whose reloadData() already draws the cells from the small
            // copies.
            self->m_thumbs = loaded.thumbs;
            self->install(loaded.entries, loaded.images);
        });
}

void MyPictureVC::install(const QStringList& entries, const QList<QImage>& images) {
    m_entries = entries;
    m_images = images;
    // One flag for each entry, all 0, so a load also clears the selection.
    m_selected.assign(size_t(m_entries.size()), 0);
    reloadData();
    runOnLoaded();
}

void MyPictureVC::reloadData() {
    // All cells are rebuilt rather than reused, because each tap handler keeps the row number it
    // was made with.
    for (auto* c : m_cells) delete c;
    m_cells.clear();
    for (int row = 0; row < m_entries.size(); ++row) {
        auto* cell = new PictureCollectionViewCell(m_grid);
        // A row without a picture still gets its cell, so cell, entry and flag keep the same
        // index.
        if (row < m_thumbs.size() && !m_thumbs[row].isNull()) {
            PictureFit::show(cell->imgView(), QPixmap::fromImage(m_thumbs[row]), QStringLiteral("snapshot"));
            cell->imgView()->setProperty("imageNotResource", true);  // the snapshot itself
        }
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
        // The flag follows the mark: a hidden mark means the tap selects. isHidden() reports the
        // mark's own setting and does not depend on whether the parents are on screen.
        const bool on = m_cells[size_t(row)]->selectView()->isHidden();
        m_cells[size_t(row)]->selectView()->setHidden(!on);
        m_selected[size_t(row)] = on ? 1 : 0;
        return;
    }
    if (m_browser) return;  // one browser at a time
    std::vector<MJPhotoPtr> photos;
    for (int i = 0; i < m_images.size(); ++i) {
        auto p = std::make_shared<MJPhoto>();
        // Every picture goes to the browser, null ones included, so the tapped row is also the
        // index in its list.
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

void MyPictureVC::showResultAlert(const QString& title) {
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setText(title);
    box->addButton(GUI::GUI_TS("OK"), QMessageBox::AcceptRole);
    m_alertTexts.append(title);
    // open() returns at once, so the box must live on the heap and delete itself when closed.
    box->open();
}

QStringList MyPictureVC::selectedFiles() const {
    QStringList files;
    for (int row = 0; row < int(m_selected.size()) && row < m_entries.size(); ++row)
        if (m_selected[size_t(row)] == 1) files.append(getImagePath(m_entries[row]));
    return files;
}

void MyPictureVC::deleteSelected() {
    // Collects entries as they stand in the index, not resolved paths as selectedFiles() does,
    // since they are compared with the index again.
    QStringList selected;
    for (int row = 0; row < int(m_selected.size()) && row < m_entries.size(); ++row)
        if (m_selected[size_t(row)] == 1) selected.append(m_entries[row]);
    // Every equal entry of a removed file leaves the index.
    deleteEntries(selected, m_entries, ZQPaths::getPhotoPath(), ZQPaths::pictureFilePath(), true);
}

void MyPictureVC::entriesDeleted(const QStringList& kept) {
    m_entries = kept;
    // The pictures, flags and cells still belong to the old rows; the new load replaces them to
    // match the kept entries.
    getData();
}

void MyPictureVC::saveReported(const QString&, bool ok) {
    // One success per save, each failure on its own.
    if (!ok) {
        showResultAlert(GUI::GUI_TS("Save_Failed"));
    } else if (!m_saveImg) {
        showResultAlert(GUI::GUI_TS("Save_Success"));
        m_saveImg = true;
    }
}

// Ends the batch, so the first success of the next one is reported again.
void MyPictureVC::savesFinished(int) { m_saveImg = false; }

void MyPictureVC::didReceiveMemoryWarning() {
    // Without a new number a running load would fill the lists again just after they were emptied.
    nextLoad();  // a load under way is dropped too
    m_entries.clear();
    m_images.clear();
    m_thumbs.clear();
    m_selected.clear();
    reloadData();
}
