#pragma once
#include "playback/DownloadRowCell.h"

// A row of the download screen's file list: thumbnail with the download state or progress,
// start and end time, file size.
class NewFileTableViewCell : public DownloadRowCell {
    Q_OBJECT
public:
    explicit NewFileTableViewCell(const QString& reuseId = QStringLiteral("FileCell"), QWidget* parent = nullptr);
    QLabel* fileSize();
    void setFileSizeText(const QString& text);
    // 0 ready, 1 queued, 3 downloaded show their pictures; other values change nothing.
    void setState(int state) override;
    void resetDownloadState() { centralViewByName(QStringLiteral("downloadImg")); }
    void resetDoneState() { centralViewByName(QStringLiteral("doneImage")); }

protected:
    void create() override;
    void layoutRow() override;

private:
    QPointer<QLabel> m_size;
};
