#pragma once
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <functional>
#include <vector>
#include "shell/BaseViewController.h"

class QMessageBox;
#include "playback/MJPhotoBrowser.h"

// One snapshot of the album grid: the picture and its selection mark.
class PictureCollectionViewCell : public QWidget {
    Q_OBJECT
public:
    explicit PictureCollectionViewCell(QWidget* parent = nullptr);
    QLabel* imgView() const { return m_img; }
    QLabel* selectView() const { return m_select; }
    void setShouldHiden(bool hide) { m_select->setHidden(hide); }
signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QLabel* m_img;
    QLabel* m_select;
};

// The "LocalAlbum" screen: the snapshots of the index "picture.plist" in index order, opened
// in the photo browser on a tap, or selected to be saved to the pictures folder or deleted.
// The index and the pictures are read off the GUI thread and installed together when complete.
class MyPictureVC : public BaseViewController {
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
    QLabel* titleLabel() const { return m_title; }
    QPushButton* rightButton() const { return m_right; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* deleteButton() const { return m_delete; }
    MJPhotoBrowser* browser() const { return m_browser; }
    // The alerts shown, oldest first (title or message), and the last one.
    QStringList alertTexts() const { return m_alertTexts; }
    QMessageBox* lastAlert() const { return m_alert; }
    void setAlbumFolder(const QString& f) { m_album = f; }
    // Tests: after each load has been installed, and after each album write was reported.
    std::function<void()> onLoaded;
    std::function<void()> onSaveReported;

    void getData();
    void tapItem(int row);
    void selectAction();
    void saveToAblum();
    void deleteFromDevice();
    // The alerts' answers: 0 confirms, anything else does nothing.
    void alertClicked(int tag, int index);
    void backAction();
    // The memory is short: everything loaded is dropped until the next appearance.
    void didReceiveMemoryWarning();

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void install(const QStringList& entries, const QList<QImage>& images);
    void reloadData();
    void layoutGrid();
    void askAlert(int tag, const char* message, const char* confirm);
    void showResultAlert(const QString& title);
    void saveReported(bool ok);

    QStringList m_entries;
    QList<QImage> m_images;
    std::vector<int> m_selected;
    bool m_editing = false;
    bool m_saveImg = false;
    QString m_album;
    QWidget* m_nav = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_right = nullptr;
    QWidget* m_toolbar = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_grid = nullptr;
    std::vector<PictureCollectionViewCell*> m_cells;
    QMessageBox* m_alert = nullptr;
    QStringList m_alertTexts;
    QPointer<MJPhotoBrowser> m_browser;
    int m_loadGeneration = 0;
};
