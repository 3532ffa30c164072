/*
 * Shows an album as a grid of cells under a title bar, with a mode for choosing items and a tool
 * bar to save or delete them. viewDidLoad builds the widgets once and layoutGrid places them again
 * on each resize. Save and delete go through askAlert to alertClicked, which starts background
 * work on the files chosen in m_selected. The results come back to callbacks that first check that
 * the screen still exists, then report through saveReported, savesFinished or entriesDeleted.
 */
#include "playback/LocalGalleryController.h"
#include <QDebug>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <memory>
#include "playback/LocalMediaFiles.h"
#include "shell/BackgroundWork.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/ProgressHUD.h"
#include "shell/SideMenuContainer.h"

namespace {
// The tool bar keys' distance from the bar's (and so the window's) edges.
constexpr int kToolbarKeyMargin = 7;
} // namespace

LocalGalleryCell::LocalGalleryCell(const QString& name, int w, int h, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    resize(w, h);
    m_img = new QLabel(this);
    m_img->setObjectName(QStringLiteral("imgView"));
    m_img->setGeometry(0, 0, w, h);
    // The picture keeps its own shape, centred on black: a video frame is wider than the cell.
    m_img->setAlignment(Qt::AlignCenter);
    m_img->setStyleSheet(QStringLiteral("background: black;"));
    m_select = new QLabel(this);
    m_select->setObjectName(QStringLiteral("selectView"));
    Images::setOn(m_select, QStringLiteral("icon_selected.png"));
    m_select->hide();
}

// A tap counts only if the button is let go inside the cell, so sliding off before release cancels
// it.
void LocalGalleryCell::mouseReleaseEvent(QMouseEvent* e) {
    if (rect().contains(e->position().toPoint())) emit tapped();
}

LocalGalleryController::LocalGalleryController(const Look& look, const QString& album, QWidget* parent)
    : BaseViewController(parent), m_album(album), m_look(look) {}

LocalGalleryController::~LocalGalleryController() { ++m_loadGeneration; }

void LocalGalleryController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_nav = new QWidget(this);
    m_nav->setObjectName(QStringLiteral("navigationBar"));
    m_nav->setAttribute(Qt::WA_StyledBackground);
    // The blue and the title's type of every other title bar.
    m_nav->setStyleSheet(QStringLiteral("#navigationBar { background: rgb(18,115,196); }"));
    if (m_look.navImage) m_nav->setProperty("imageName", QString::fromLatin1(m_look.navImage));
    m_title = new QLabel(GUI::GUI_TS(m_look.titleKey), m_nav);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont tf = m_title->font();
    tf.setBold(true);
    tf.setPointSizeF(16);
    m_title->setFont(tf);
    m_title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_back = new QPushButton(m_nav);
    m_back->setObjectName(QStringLiteral("btnLeft"));
    m_back->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: white; }"));
    Images::setBackground(m_back, QStringLiteral("new_back.png"));
    // Replaces the picture just set when new_back.png cannot be loaded.
    if (Images::named(QStringLiteral("new_back.png")).isNull()) Images::setBackground(m_back, QStringLiteral("back.png"));
    connect(m_back, &QPushButton::clicked, this, [this] { backAction(); });
    // A picture key: the title beside it already says where the user is.
    m_right = new QPushButton(m_nav);
    m_right->setObjectName(QStringLiteral("btnRight"));
    m_right->setToolTip(GUI::GUI_TS(m_look.titleKey));
    m_right->setAccessibleName(GUI::GUI_TS(m_look.titleKey));
    setRightPicture(QStringLiteral("select_btn"));
    connect(m_right, &QPushButton::clicked, this, [this] { selectAction(); });
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    // The tool bar's buttons are pictures; their words stay as the tip and accessible name.
    m_save = new QPushButton(m_toolbar);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setToolTip(GUI::GUI_TS("Save"));
    m_save->setAccessibleName(GUI::GUI_TS("Save"));
    Images::setBackground(m_save, QStringLiteral("btn_save.png"));
    connect(m_save, &QPushButton::clicked, this, [this] { saveToAblum(); });
    m_delete = new QPushButton(m_toolbar);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_delete->setToolTip(GUI::GUI_TS("Delete"));
    m_delete->setAccessibleName(GUI::GUI_TS("Delete"));
    Images::setBackground(m_delete, QStringLiteral("btn_delete.png"));
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteFromDevice(); });
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The grid scrolls up and down with no desktop scroll bars, as on the phone.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new QWidget();
    m_grid->setObjectName(QStringLiteral("collectionView"));
    // The scroll area takes ownership of the grid, which was made without a parent. It does not
    // resize the grid, so layoutGrid must give it its size.
    m_scroll->setWidget(m_grid);
    m_empty = new QLabel(GUI::GUI_TS(m_look.emptyKey), this);
    m_empty->setObjectName(QStringLiteral("emptyLabel"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setStyleSheet(QStringLiteral("color: rgb(90,90,90); font-size: 15px;"));
    // The label lies over the scroll area, and without this it would catch the clicks and drags
    // meant for the grid.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    layoutGrid();
}

void LocalGalleryController::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    layoutGrid();
}

void LocalGalleryController::layoutGrid() {
    // A resize can come before viewDidLoad has made the widgets. m_nav is made first and the rest
    // in the same call, so it answers for them all.
    if (!m_nav) return;
    const int w = width(), h = height();
    m_nav->setGeometry(0, 0, w, 64);
    m_title->setGeometry(60, 20, std::max(0, w - 120), 44);
    m_back->setGeometry(5, 22, 40, 40);
    m_right->setGeometry(w - 5 - 44, 20, 44, 44);
    m_toolbar->setGeometry(0, h - 44, w, 44);
    // Pictures centred in the bar's 44-point height, kept clear of the window's edges (at
    // any size a round key drawn to the last row reads as cut off).
    const int key = 44 - 2 * kToolbarKeyMargin;
    m_save->setGeometry(kToolbarKeyMargin, kToolbarKeyMargin, key, key);
    m_delete->setGeometry(w - kToolbarKeyMargin - key, kToolbarKeyMargin, key, key);
    for (QPushButton* b : {m_save, m_delete}) b->setIconSize(b->size());
    const int inset = m_look.scrollInset;
    // From below the 64-point title bar to 2 points above the tool bar, which starts at h - 44.
    m_scroll->setGeometry(inset, 64, std::max(0, w - 2 * inset), std::max(0, h - 110));
    const int cw = m_look.cellW, ch = m_look.cellH, gap = m_look.gap;
    const std::vector<QWidget*> cells = gridCells();
    // A row of n cells has n - 1 gaps, so one gap is added to the width before dividing: width 320
    // with cells of 100 and gaps of 10 gives 330 / 110 = 3 columns. At least one column is kept,
    // which also protects the divisions below from zero.
    const int cols = std::max(1, (m_scroll->width() + gap) / (cw + gap));
    // The columns in use centred: what is left over is shared by both edges, so a wide window
    // with a few pictures shows them in its middle, not at its left.
    const int used = std::clamp(int(cells.size()), 1, cols);
    const int left = std::max(0, (m_scroll->width() - (used * cw + (used - 1) * gap)) / 2);
    // Filled row by row: with 3 columns, cell 4 lands in the second column of the second row.
    for (size_t i = 0; i < cells.size(); ++i) cells[i]->move(left + int(i % cols) * (cw + gap), int(i / cols) * (ch + gap));
    // Rounds up so that a part-filled row counts: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows.
    const int rows = int((cells.size() + cols - 1) / cols);
    m_grid->resize(m_scroll->width(), std::max(0, rows * (ch + gap)));
    m_empty->setGeometry(m_scroll->geometry().adjusted(20, 0, -20, 0));
    m_empty->setVisible(cells.empty());
    m_empty->raise();
}

void LocalGalleryController::setRightPicture(const QString& name) {
    Images::setBackground(m_right, name);
}

// Switches the choosing mode on or off, changing the right key's picture, tip and accessible name
// together. Leaving it drops the selection and reloads the grid, so no entry stays chosen for a
// later save or delete.
void LocalGalleryController::selectAction() {
    if (!m_editing) {
        m_editing = true;
        setRightPicture(QStringLiteral("cannel_btn"));
        // Choosing is said in the title, where a word has room.
        m_title->setText(GUI::GUI_TS("Select_Items"));
        m_right->setToolTip(GUI::GUI_TS("Cancel"));
        m_right->setAccessibleName(GUI::GUI_TS("Cancel"));
    } else {
        m_editing = false;
        setRightPicture(QStringLiteral("select_btn"));
        m_title->setText(GUI::GUI_TS(m_look.titleKey));
        m_right->setToolTip(GUI::GUI_TS(m_look.titleKey));
        m_right->setAccessibleName(GUI::GUI_TS(m_look.titleKey));
        std::fill(m_selected.begin(), m_selected.end(), 0);
        reloadData();
    }
}

// Asks before saving or deleting, and does nothing when no entry is marked 1 in m_selected. open
// returns at once, so the answer comes later through alertClicked, with index 0 for yes and 1 for
// cancel.
void LocalGalleryController::askAlert(int tag, const char* message, const char* confirm) {
    if (std::find(m_selected.begin(), m_selected.end(), 1) == m_selected.end()) return;
    // Only one question stands at a time. Hiding the old one clicks neither of its buttons, so it
    // ends without an answer.
    if (m_alert) {
        m_alert->hide();
        m_alert->deleteLater();
    }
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

void LocalGalleryController::saveToAblum() { askAlert(kTagSave, "Save_selected2", "Save"); }
void LocalGalleryController::deleteFromDevice() { askAlert(kTagDelete, "Delete_selected2", "Delete"); }

// The selection is read here, on the answer, not when the question was put. Any index other than 0
// leaves the files alone.
void LocalGalleryController::alertClicked(int tag, int index) {
    qInfo().noquote() << QStringLiteral("alertView.tag = %1").arg(tag);
    if (index != 0) return;
    if (tag == kTagSave) saveFiles(selectedFiles());
    else if (tag == kTagDelete) deleteSelected();
}

// Starts one background copy per file and reports each as it ends, in whatever order that is. For
// three files with one failure, left goes from 3 to 0 and savesFinished is called once, with 1.
void LocalGalleryController::saveFiles(const QStringList& files) {
    if (files.isEmpty()) return;
    struct Batch {
        int left = 0;
        int failed = 0;
    };
    // Shared by the callbacks of all the files, so it lives until the last of them is gone. Its
    // counts are plain ints without a lock, so those callbacks must run on one thread.
    auto batch = std::make_shared<Batch>();
    batch->left = int(files.size());
    QPointer<LocalGalleryController> self(this);
    // Copied so that the background job does not reach into the controller, which may be gone
    // before the copy ends.
    const QString album = m_album;
    for (const QString& f : files) {
        BackgroundWork::Run<bool>(
            this, [f, album] { return LocalMedia::CopyToAlbum(f, album); },
            [self, f, batch](bool ok) {
                if (!self) return;
                if (!ok) ++batch->failed;
                self->saveReported(f, ok);
                if (--batch->left == 0) self->savesFinished(batch->failed);
                // Asked again because the calls above may have led to the controller's
                // destruction. The hook runs after savesFinished, so for the last file it sees the
                // batch complete.
                if (self && self->onSaveReported) self->onSaveReported();
            });
    }
}

// Removes the chosen files in the background, then writes the index once with what remains. The
// list in all must be the complete index, because what is kept of it is what gets written.
void LocalGalleryController::deleteEntries(const QStringList& selected, const QStringList& all,
                                           const QString& folder, const QString& indexFile, bool everyEqual) {
    struct Result {
        bool removed = false;
        QStringList kept;
    };
    QPointer<LocalGalleryController> self(this);
    BackgroundWork::Run<Result>(
        this,
        [selected, all, folder, indexFile, everyEqual] {
            Result r;
            r.kept = all;
            for (const QString& e : selected) {
                // An entry whose file could not be removed stays in the index, so it does not
                // vanish from the list while its file remains.
                if (!LocalMedia::RemoveEntryFile(e, folder)) continue;
                r.removed = true;
                // With entries a, b, a and a chosen, everyEqual leaves just b; otherwise only the
                // first a goes, leaving b, a.
                if (everyEqual) r.kept.removeAll(e);
                else r.kept.removeOne(e);
            }
            if (r.removed) LocalMedia::WriteIndex(indexFile, r.kept);
            return r;
        },
        [self](Result r) {
            // When nothing was removed the index was not written either, so there is no success
            // message and entriesDeleted is not called.
            if (!self || !r.removed) return;
            ProgressHUD::instance().showSuccess(GUI::GUI_TS("Delete_Success"), 2000);
            self->entriesDeleted(r.kept);
        });
}

void LocalGalleryController::runOnLoaded() {
    // A copy: the hook may replace itself.
    if (auto hook = onLoaded) hook();
}

// Opens the side menu rather than closing this screen, and does nothing when no menu container is
// found.
void LocalGalleryController::backAction() {
    if (auto* menu = SideMenuContainer::current(this)) menu->showLeftViewController(true);
}
