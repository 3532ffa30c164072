#pragma once
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include "playback/CircularProgressView.h"
#include "shell/TableView.h"

// What the download screen's two row kinds share: a black thumbnail with the progress ring on
// it and the start and end time labels. The rows keep no data: each setter acts on the views,
// and the screen sets everything again each time it configures a row.
class DownloadRowCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 70;

    QLabel* ZQ_imageView();
    CircularProgressView* progressView();
    QLabel* startTime();
    QLabel* endTime();

    // Null texts and pictures are ignored (the previous one stays).
    void setStartTimeText(const QString& text);
    void setEndTimeText(const QString& text);
    void setImage(const QPixmap& image);
    virtual void setState(int state) = 0;
    void setProgress(double p) { progressView()->setProgress(p); }

    void resetWaitState() { centralViewByName(QStringLiteral("waitImage")); }
    // A running download: the ring with its percentage, from 0 % on (not only once progress moves).
    void resetRunningState() { onProgress(progressView()->progress()); }
    // Puts the named picture into the ring (which turns invisible) in place of what it showed.
    void centralViewByName(const QString& name);

protected:
    DownloadRowCell(const QString& reuseId, QWidget* parent);
    // Builds the row's views (the file row adds its size label).
    virtual void create();
    void resizeEvent(QResizeEvent* e) override;
    virtual void layoutRow();

private:
    QLabel* timeLabel(QPointer<QLabel>& slot, double y);
    void onProgress(double p);
    QPointer<QLabel> m_image;
    QPointer<CircularProgressView> m_ring;
    QPointer<QLabel> m_start;
    QPointer<QLabel> m_end;
};
