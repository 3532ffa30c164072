/*
 * A table cell that makes two transparent, centred labels and a hidden progress bar, all without a
 * size of their own until something lays them out.
 */
#include "playback/FileTableCell.h"

FileTableCell::FileTableCell(const QString& reuseId, QWidget* parent) : TableViewCell(reuseId, parent) { initStyle(); }

void FileTableCell::initStyle() {
    auto makeLabel = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        QFont f = l->font();
        f.setPixelSize(14);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("background: transparent;"));
        l->setGeometry(0, 0, 0, 0);
        return l;
    };
    m_start = makeLabel("startLabel");
    m_end = makeLabel("endLabel");
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressView"));
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->hide();
}

// Clamped before scaling to the bar's 0 to 1000 range: 0.25 gives 250 and 1.7 gives 1000. m_value
// keeps the unclamped number.
void FileTableCell::setProgressValue(double v) {
    m_value = float(v);
    m_progress->setValue(int(qBound(0.0f, m_value, 1.0f) * 1000));
}
