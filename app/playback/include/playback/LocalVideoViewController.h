#pragma once
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <functional>
#include <vector>
#include "playback/LocalGalleryController.h"

// One recording of the gallery grid: thumbnail, caption strip and selection mark.
class VideoCollectionViewCell : public LocalGalleryCell {
    Q_OBJECT
public:
    explicit VideoCollectionViewCell(QWidget* parent = nullptr);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
    QLabel* m_icon;
};

// The "Local_Records" screen: the recordings of the index "moive.plist" that still exist in
// the recordings folder, played on a tap (".fvideo" in the local fisheye player), or selected
// to be saved to the videos folder or deleted. Index entries are used only by their last path
// component, which must be a plain file name of a regular file in the recordings folder.
class LocalVideoViewController : public LocalGalleryController {
    Q_OBJECT
public:
    explicit LocalVideoViewController(QWidget* parent = nullptr);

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
    // Tests: runs when a tapped recording has been judged (and its player opened or not).
    std::function<void()> onPlayDecided;

    void getData();
    void tapRow(int row);
    void play(const QString& path, int row);
    void checkVideoExist();

protected:
    void viewDidAppear() override;
    void viewDidDisappear() override;
    std::vector<QWidget*> gridCells() const override { return {m_cells.begin(), m_cells.end()}; }
    void reloadData() override;
    QStringList selectedFiles() const override;
    void deleteSelected() override;
    void entriesDeleted(const QStringList& kept) override;
    void saveReported(const QString& file, bool ok) override;
    void savesFinished(int failed) override;

private:
    void install(const QStringList& data, const QStringList& paths);
    void openPlayer(const QString& path, int row, qint64 measure);

    QStringList m_data;
    QStringList m_paths;
    QList<QImage> m_thumbs;
    std::vector<VideoCollectionViewCell*> m_cells;
};
