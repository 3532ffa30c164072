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
} // namespace LabelFit
