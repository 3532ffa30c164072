#pragma once
#include <QLabel>

// The words over a file list of how many entries of the device's list the SDK could not read
// and left out, counted over the pages of one day's search; hidden while there are none.
class FileListLeftOut : public QLabel {
    Q_OBJECT
public:
    explicit FileListLeftOut(QWidget* parent);

    // A new search of a day: nothing left out yet.
    void reset();
    // A page's answer left out count more.
    void add(int count);
    int count() const { return m_count; }
    // Placed along the top of an area width wide; the height it takes (0 while hidden).
    int placeAtTop(int width);

private:
    void say();
    int m_count = 0;
};
