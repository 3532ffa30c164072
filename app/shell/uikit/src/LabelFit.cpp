/*
 * Fits a line of text into a label by shrinking the font, and elides it if it is too wide even at
 * the smallest size. setText() does this once for the present width; follow() also keeps the
 * settings as properties on the label and adds a filter that calls setText() at each resize. The
 * whole text is kept in "fullText", since the label's own may be cut.
 */
#include "shell/LabelFit.h"
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>

void LabelFit::setText(QLabel* label, const QString& text, int pixelSize, int minPixelSize, Qt::TextElideMode mode) {
    const int room = label->contentsRect().width() - 2 * label->margin();
    QFont f = label->font();
    // Starting from the full size lets text grow back in a wider label. From 16 down to 12, the
    // first size that fits is taken, or 12 if none does.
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

namespace {
const char kFollow[] = "_labelFitFollow";

// Fits its label again at each new width, with what follow() gave it last.
class Refit : public QObject {
public:
    explicit Refit(QLabel* l) : QObject(l) {
        setObjectName(QLatin1String(kFollow));
        l->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize) {
            auto* l = static_cast<QLabel*>(o);
            LabelFit::setText(l, l->property("fullText").toString(), l->property("fitPixelSize").toInt(),
                              l->property("fitMinPixelSize").toInt(), Qt::TextElideMode(l->property("fitElide").toInt()));
        }
        return false;
    }
};
} // namespace

void LabelFit::follow(QLabel* label, const QString& text, int pixelSize, int minPixelSize, Qt::TextElideMode mode) {
    label->setProperty("fitPixelSize", pixelSize);
    label->setProperty("fitMinPixelSize", minPixelSize);
    label->setProperty("fitElide", int(mode));
    if (!label->findChild<QObject*>(QLatin1String(kFollow), Qt::FindDirectChildrenOnly)) {
        new Refit(label);
        QSizePolicy p = label->sizePolicy();
        // The text must not drive the label's width, or each fitting could change the room it was
        // fitted to.
        p.setHorizontalPolicy(QSizePolicy::Ignored);
        label->setSizePolicy(p);
    }
    setText(label, text, pixelSize, minPixelSize, mode);
}
