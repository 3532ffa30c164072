#pragma once
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include "shell/TableView.h"

// A plain record-file row: start and end texts in two centred labels and a bar progress view
// that stays hidden. The labels have no frame until the caller gives them one.
class FileTableCell : public TableViewCell {
    Q_OBJECT
public:
    explicit FileTableCell(const QString& reuseId = QStringLiteral("FileTableCell"), QWidget* parent = nullptr);
    QLabel* startLabel() const { return m_start; }
    QLabel* endLabel() const { return m_end; }
    QProgressBar* progressView() const { return m_progress; }
    void setStartText(const QString& text) { m_start->setText(text); }
    void setEndText(const QString& text) { m_end->setText(text); }
    // 0..1, narrowed to single precision as the bar takes it.
    void setProgressValue(double v);
    float progressValue() const { return m_value; }

private:
    void initStyle();
    QPointer<QLabel> m_start;
    QPointer<QLabel> m_end;
    QPointer<QProgressBar> m_progress;
    float m_value = 0;
};
