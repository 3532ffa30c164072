#pragma once
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QImage>
#include <QStringList>
#include <functional>
#include <vector>
#include "shell/BaseViewController.h"

class QMessageBox;

// One recording of the gallery grid: thumbnail, caption strip and selection mark.
class VideoCollectionViewCell : public QWidget {
    Q_OBJECT
public:
    explicit VideoCollectionViewCell(QWidget* parent = nullptr);
    QLabel* imgView() const { return m_img; }
    QLabel* label() const { return m_label; }
    QLabel* selectView() const { return m_select; }
    void setShouldHiden(bool hide) { m_select->setHidden(hide); }
signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QLabel* m_img;
    QLabel* m_label;
    QLabel* m_icon;
    QLabel* m_select;
};

// The "Local_Records" screen: the recordings of the index "moive.plist" that still exist in
// the recordings folder, played on a tap (".fvideo" in the local fisheye player), or selected
// to be saved to the videos folder or deleted. Index entries are used only by their last path
// component, which must be a plain file name of a regular file in the recordings folder.
class LocalVideoViewController : public BaseViewController {
    Q_OBJECT
public:
    explicit LocalVideoViewController(QWidget* parent = nullptr);
    ~LocalVideoViewController() override;

    // The full path of an index entry in the recordings folder, or empty when the entry names
    // no plain file there.
    static QString getAbsolutePathWithPath(const QString& entry);
    // The caption of an entry: its date and time, or its last component when it is short.
    static QString caption(const QString& entry);
    // Size in KiB (0 for a missing file or one that is not a plain file).
    static qint64 getCacheFileSize(const QString& path);
    // Playability: the size in KiB, or 100 for an ordinary recording with a picture at 2 s.
    static qint64 playability(const QString& path);

    const QStringList& data() const { return m_data; }
    const QStringList& imagesPathArray() const { return m_paths; }
    const std::vector<int>& selectedVideoViewArray() const { return m_selected; }
    bool ifEditing() const { return m_editing; }
    std::vector<VideoCollectionViewCell*> cells() const { return m_cells; }
    QLabel* titleLabel() const { return m_title; }
    QPushButton* rightButton() const { return m_right; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* deleteButton() const { return m_delete; }
    // Where "Save to album" copies to (the user's videos folder by default).
    void setAlbumFolder(const QString& f) { m_album = f; }
    // Tests: runs after each load has been installed.
    std::function<void()> onLoaded;
    // Tests: runs when a tapped recording has been judged (and its player opened or not).
    std::function<void()> onPlayDecided;

    void getData();
    void tapRow(int row);
    void play(const QString& path, int row);
    void selectAction();
    void saveToAblum();
    void deleteFromDevice();
    // The alerts' answers: 0 confirms, 1 cancels.
    void alertClicked(int tag, int index);
    void checkVideoExist();
    void backAction();
    QMessageBox* lastAlert() const { return m_alert; }

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewDidDisappear() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void install(const QStringList& data, const QStringList& paths);
    void reloadData();
    void layoutGrid();
    void askAlert(int tag, const char* message, const char* confirm);
    void openPlayer(const QString& path, int row, qint64 measure);

    QStringList m_data;
    QStringList m_paths;
    QList<QImage> m_thumbs;
    std::vector<int> m_selected;
    bool m_editing = false;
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
    std::vector<VideoCollectionViewCell*> m_cells;
    QMessageBox* m_alert = nullptr;
    int m_loadGeneration = 0;
};
