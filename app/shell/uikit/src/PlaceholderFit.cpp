/*
 * Shrinks a line edit's font until its placeholder fits the width left for text. A helper object
 * owned by the field watches for resize and show events and works the size out afresh each time.
 */
#include "shell/PlaceholderFit.h"
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>

namespace {

class Fitter : public QObject {
public:
    Fitter(QLineEdit* field, int minPx) : QObject(field), m_field(field), m_base(field->font()), m_min(minPx) {
        setObjectName(QStringLiteral("PlaceholderFit"));
    }
    void fit() {
        // Starts from the font the field had at install, not the present one, so a field that
        // widens gets its larger text back.
        QFont f = m_base;
        const QString hint = m_field->placeholderText();
        const int roomPx = PlaceholderFit::room(m_field);
        // A font set in points reports no pixel size, so a start is estimated from its line
        // height: 16 gives 12 + 2 = 14. At the minimum size the loop stops even if the hint is
        // still too wide.
        int px = f.pixelSize() > 0 ? f.pixelSize() : QFontMetrics(f).height() * 3 / 4 + 2;
        if (f.pixelSize() <= 0) f.setPixelSize(px);
        while (px > m_min && !hint.isEmpty() && QFontMetrics(f).horizontalAdvance(hint) > roomPx) f.setPixelSize(--px);
        // If the point-sized font fits as it was, it is put back unchanged in place of the
        // estimate.
        if (m_base.pixelSize() <= 0 && QFontMetrics(m_base).horizontalAdvance(hint) <= roomPx) f = m_base;
        if (f != m_field->font()) m_field->setFont(f);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show) fit();
        return false;
    }

private:
    QLineEdit* m_field;
    QFont m_base;
    int m_min;
};

} // namespace

namespace PlaceholderFit {

int room(const QLineEdit* field) {
    const QMargins m = field->textMargins();
    return field->width() - 8 - m.left() - m.right();
}

void install(QLineEdit* field, int minPixelSize) {
    // The helper is found by its object name, so a second install does nothing and the first
    // minimum size stays.
    if (!field || field->findChild<QObject*>(QStringLiteral("PlaceholderFit"), Qt::FindDirectChildrenOnly)) return;
    auto* f = new Fitter(field, minPixelSize);
    field->installEventFilter(f);
    f->fit();
}

} // namespace PlaceholderFit
