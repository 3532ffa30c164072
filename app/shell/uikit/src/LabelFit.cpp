#include "shell/LabelFit.h"
#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>

void LabelFit::setText(QLabel* label, const QString& text, int pixelSize, int minPixelSize, Qt::TextElideMode mode) {
    const int room = label->contentsRect().width() - 2 * label->margin();
    QFont f = label->font();
    int px = pixelSize;
    f.setPixelSize(px);
    while (px > minPixelSize && QFontMetrics(f).horizontalAdvance(text) > room) f.setPixelSize(--px);
    label->setFont(f);
    const QFontMetrics fm(f);
    const QString shown = fm.horizontalAdvance(text) > room ? fm.elidedText(text, mode, room) : text;
    label->setText(shown);
    label->setProperty("fullText", text);
    // A tool tip guesses rich text as a label would: the whole text goes in as escaped text.
    label->setToolTip(shown == text ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}
