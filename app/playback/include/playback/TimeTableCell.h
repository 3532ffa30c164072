#pragma once
#include "playback/DownloadRowCell.h"

// A row of the download screen's time-span list: like the file row without the size; of the
// states it only shows "queued".
class TimeTableCell : public DownloadRowCell {
    Q_OBJECT
public:
    explicit TimeTableCell(const QString& reuseId = QStringLiteral("TimeCell"), QWidget* parent = nullptr);
    void setState(int state) override;
};
