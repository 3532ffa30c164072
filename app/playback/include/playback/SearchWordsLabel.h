#pragma once
#include <QLabel>

// The lasting words where a searched list shows no row: why its search failed, or that it found
// nothing (ResultWords::searchOutcome), centred in the area it is placed in, as wide as its
// words or the area less a margin, however many lines that takes.
class SearchWordsLabel : public QLabel {
public:
    // emptyKey: the text-table key of an answer that lists nothing.
    SearchWordsLabel(const char* emptyKey, QWidget* parent);

    // The words of a search's outcome (0: it found nothing); the code stays readable in the
    // "searchResult" property.
    void showOutcome(int code);
    void place(const QSize& area);

private:
    const char* m_emptyKey;
};
