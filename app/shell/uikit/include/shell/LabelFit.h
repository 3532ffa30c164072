#pragma once
#include <QString>
#include <Qt>
class QLabel;

// A one-line text read in the room its label has: the font shrinks from pixelSize (down to
// minPixelSize) while the text is wider than the label; a text still wider is elided (mode;
// ElideLeft keeps a clock's time), and the whole text stays in the tooltip and the property
// "fullText".
namespace LabelFit {
void setText(QLabel* label, const QString& text, int pixelSize, int minPixelSize, Qt::TextElideMode mode = Qt::ElideRight);
// The same for a label in a layout: fitted again whenever the label is resized (a wider window
// gives the whole text back), and the layout may make it narrower than its text (it asks no
// width of its own), so the row's other views keep their room.
void follow(QLabel* label, const QString& text, int pixelSize, int minPixelSize, Qt::TextElideMode mode = Qt::ElideRight);
} // namespace LabelFit
