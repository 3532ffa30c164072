#pragma once
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <functional>
#include <vector>
#include "shell/BaseViewController.h"

class QMessageBox;

// One cell of a gallery's grid: the picture and the selection mark over it; a tap is tapped().
class LocalGalleryCell : public QWidget {
    Q_OBJECT
public:
    QLabel* imgView() const { return m_img; }
    QLabel* selectView() const { return m_select; }
    void setShouldHiden(bool hide) { m_select->setHidden(hide); }
signals:
    void tapped();

protected:
    LocalGalleryCell(const QString& name, int w, int h, QWidget* parent);
    void mouseReleaseEvent(QMouseEvent* e) override;

    QLabel* m_img;
    QLabel* m_select;  // placed and raised by the cell, hidden until selected
};

// What the two local galleries (recordings, snapshots) share: the bar with back and selection
// buttons, the Save/Delete tool bar, the cell grid, selection mode, the confirmation alerts and
// saving the selected files to the album folder off the GUI thread. A gallery brings its cells,
// its loading and what deleting and a save's result mean to it.
class LocalGalleryController : public BaseViewController {
    Q_OBJECT
public:
    struct Look {
        const char* titleKey;  // the title (and the selection key's tip)
        int cellW, cellH, gap;
        int scrollInset;       // left and right margin of the grid
        const char* navImage;  // the bar's picture name, or null
        const char* emptyKey;  // said over an empty grid
    };
    enum { kTagDelete = 50, kTagSave = 51 };

    ~LocalGalleryController() override;

    QLabel* titleLabel() const { return m_title; }
    QPushButton* rightButton() const { return m_right; }
    QLabel* emptyLabel() const { return m_empty; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* deleteButton() const { return m_delete; }
    QMessageBox* lastAlert() const { return m_alert; }
    // Where "Save to album" copies to.
    void setAlbumFolder(const QString& f) { m_album = f; }
    // Tests: runs after each load has been installed, and after each album write was reported.
    std::function<void()> onLoaded;
    std::function<void()> onSaveReported;

    void selectAction();
    void saveToAblum();
    void deleteFromDevice();
    // The alerts' answers: 0 confirms, anything else does nothing.
    void alertClicked(int tag, int index);
    void backAction();

protected:
    LocalGalleryController(const Look& look, const QString& album, QWidget* parent);

    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* e) override;
    void layoutGrid();
    void askAlert(int tag, const char* message, const char* confirm);
    // Copies each file into the album folder off the GUI thread (an existing target is not
    // overwritten and fails); each result comes to saveReported, then the count of failures to
    // savesFinished, on the GUI thread.
    void saveFiles(const QStringList& files);
    // Removes the files of the selected entries (plain files in folder only) and rewrites the
    // index without them (every equal entry, or one entry per removed file) off the GUI thread;
    // then, on it, "Delete_Success" and entriesDeleted(the entries kept). Nothing removed:
    // nothing is written or shown.
    void deleteEntries(const QStringList& selected, const QStringList& all, const QString& folder,
                       const QString& indexFile, bool everyEqual);
    virtual void entriesDeleted(const QStringList& kept) = 0;
    // A new load: loads started before it are dropped when they end.
    int nextLoad() { return ++m_loadGeneration; }
    bool isCurrentLoad(int gen) const { return gen == m_loadGeneration; }
    void runOnLoaded();

    virtual std::vector<QWidget*> gridCells() const = 0;
    virtual void reloadData() = 0;
    // The selected rows' files, for saving.
    virtual QStringList selectedFiles() const = 0;
    virtual void deleteSelected() = 0;
    virtual void saveReported(const QString& file, bool ok) = 0;
    virtual void savesFinished(int failed) { (void)failed; }

    std::vector<int> m_selected;
    bool m_editing = false;
    QString m_album;
    QStringList m_alertTexts;
    QMessageBox* m_alert = nullptr;
    QWidget* m_grid = nullptr;

private:
    void setRightPicture(const QString& name);
    Look m_look;
    QWidget* m_nav = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_right = nullptr;
    QWidget* m_toolbar = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_empty = nullptr;
    int m_loadGeneration = 0;
};
