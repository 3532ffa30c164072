#pragma once
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <vector>
#include "playback/LocalGalleryController.h"
#include "playback/MJPhotoBrowser.h"

// One snapshot of the album grid: the picture and its selection mark.
class PictureCollectionViewCell : public LocalGalleryCell {
    Q_OBJECT
public:
    explicit PictureCollectionViewCell(QWidget* parent = nullptr);
};

// The "LocalAlbum" screen: the snapshots of the index "picture.plist" in index order, opened
// in the photo browser on a tap, or selected to be saved to the pictures folder or deleted.
// The index and the pictures are read off the GUI thread and installed together when complete.
class MyPictureVC : public LocalGalleryController {
    Q_OBJECT
public:
    explicit MyPictureVC(QWidget* parent = nullptr);
    ~MyPictureVC() override;

    // The full path of an index entry in the snapshot folder (empty when it names no plain name).
    static QString getImagePath(const QString& entry);

    const QStringList& pathSnapArray() const { return m_entries; }
    const QList<QImage>& imgSnapArray() const { return m_images; }
    const std::vector<int>& selectedImgViewArray() const { return m_selected; }
    bool editImages() const { return m_editing; }
    std::vector<PictureCollectionViewCell*> cells() const { return m_cells; }
    MJPhotoBrowser* browser() const { return m_browser; }
    // The alerts shown, oldest first (title or message).
    QStringList alertTexts() const { return m_alertTexts; }

    void getData();
    void tapItem(int row);
    // The memory is short: everything loaded is dropped until the next appearance.
    void didReceiveMemoryWarning();

protected:
    void viewDidAppear() override;
    std::vector<QWidget*> gridCells() const override { return {m_cells.begin(), m_cells.end()}; }
    void reloadData() override;
    QStringList selectedFiles() const override;
    void deleteSelected() override;
    void entriesDeleted(const QStringList& kept) override;
    void saveReported(const QString& file, bool ok) override;
    void savesFinished(int failed) override;

private:
    void install(const QStringList& entries, const QList<QImage>& images);
    void showResultAlert(const QString& title);

    QStringList m_entries;
    QList<QImage> m_images;
    QList<QImage> m_thumbs;  // the cells' pictures, made with the load
    bool m_saveImg = false;
    std::vector<PictureCollectionViewCell*> m_cells;
    QPointer<MJPhotoBrowser> m_browser;
};
