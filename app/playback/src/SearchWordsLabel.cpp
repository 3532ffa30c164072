/*
 * Shows a search's outcome in words, centred in its parent; showOutcome changes the text, then
 * place fits the box to it.
 */
#include "playback/SearchWordsLabel.h"
#include <QFontMetrics>
#include <algorithm>
#include "shell/GUI.h"
#include "shell/Points.h"
#include "shell/ResultWords.h"

SearchWordsLabel::SearchWordsLabel(const char* emptyKey, QWidget* parent)
    : QLabel(GUI::GUI_TS(emptyKey), parent), m_emptyKey(emptyKey) {
    setObjectName(QString::fromLatin1(emptyKey));
    // Why a search failed may take more than one line.
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    adjustSize();
}

void SearchWordsLabel::showOutcome(int code) {
    setText(ResultWords::searchOutcome(code, m_emptyKey));
    setProperty("searchResult", code);
    if (parentWidget()) place(parentWidget()->size());
}

void SearchWordsLabel::place(const QSize& area) {
    const int room = std::max(1, area.width() - Points::pt(40));
    // Width comes first because the wrapped height depends on it. Short text gets its own width
    // plus 4, longer text wraps at the room left.
    const int w = std::min(room, QFontMetrics(font()).horizontalAdvance(text()) + 4);
    const int h = heightForWidth(w);
    resize(w, h > 0 ? h : sizeHint().height());
    move((area.width() - width()) / 2, (area.height() - height()) / 2);
}
