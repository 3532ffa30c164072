/*
 * Keeps a running total of left-out files and shows it as a wrapped notice only while it is above
 * zero; placeAtTop lays the notice over the top edge and returns the height taken, 0 when hidden,
 * so the caller can shift its content.
 */
#include "playback/FileListLeftOut.h"
#include <algorithm>
#include "shell/GUI.h"
#include "shell/Points.h"

FileListLeftOut::FileListLeftOut(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("fileListLeftOut"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("QLabel { color: #7a4a00; background: #fff4d6; padding: 2px 6px; }"));
    hide();
}

void FileListLeftOut::reset() {
    m_count = 0;
    say();
}

void FileListLeftOut::add(int count) {
    m_count += std::max(count, 0);
    say();
}

void FileListLeftOut::say() {
    setVisible(m_count > 0);
    if (m_count > 0) setText(GUI::GUI_TS("File_List_Left_Out").arg(m_count));
}

int FileListLeftOut::placeAtTop(int width) {
    if (isHidden()) return 0;
    setGeometry(0, 0, width, std::max(heightForWidth(width), Points::pt(30)));
    raise();
    return height();
}
