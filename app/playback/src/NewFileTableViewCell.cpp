/*
 * A download row with a file size label added after the end time. The label is made on first
 * demand and placed on each layout of the row, and a state number selects which of the reset
 * methods runs.
 */
#include "playback/NewFileTableViewCell.h"

NewFileTableViewCell::NewFileTableViewCell(const QString& reuseId, QWidget* parent)
    : DownloadRowCell(reuseId, parent) {
    create();
}

void NewFileTableViewCell::create() {
    DownloadRowCell::create();
    fileSize();
}

QLabel* NewFileTableViewCell::fileSize() {
    if (!m_size) {
        m_size = new QLabel(this);
        m_size->setObjectName(QStringLiteral("fileSize"));
        QFont f = m_size->font();
        f.setPixelSize(14);
        m_size->setFont(f);
        m_size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_size->setStyleSheet(QStringLiteral("background:transparent; color:rgb(91,91,91);"));
        layoutRow();
    }
    return m_size;
}

// The size, right-aligned 20 points short of the row's right edge, begins after the end time
// on its line so the two never lie over each other.
void NewFileTableViewCell::layoutRow() {
    DownloadRowCell::layoutRow();
    if (!m_size) return;
    // QRect::right() is the last pixel inside, hence the + 1; 8 more are the gap. An end time with
    // right() at 199 gives x = 208, and a row 320 wide leaves 320 - 20 - 208 = 92 for the size.
    // Too narrow a row gives width 0, not a negative one.
    const int x = endTime()->geometry().right() + 1 + 8;
    m_size->setGeometry(x, 40, qMax(0, width() - 20 - x), 20);
}

void NewFileTableViewCell::setFileSizeText(const QString& text) {
    // A null string means no news and keeps the shown size; an empty one that is not null clears
    // it.
    if (text.isNull()) return;
    fileSize()->setText(text);
}

void NewFileTableViewCell::setState(int state) {
    switch (state) {
        case 0: resetDownloadState(); break;
        case 1: resetWaitState(); break;
        case 2: resetRunningState(); break;
        case 3: resetDoneState(); break;
        default: break;
    }
}
