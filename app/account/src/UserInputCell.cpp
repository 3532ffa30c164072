#include "account/UserInputCell.h"
#include "shell/Images.h"
#include "shell/PlaceholderFit.h"
#include "shell/Points.h"
#include <QFontMetrics>
#include <algorithm>

UserInputCell::UserInputCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QLatin1String(kReuseIdentifier));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("UserInputCell{background:white;}"));
    makeUI();
}

void UserInputCell::makeUI() {
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("customTitle"));
    QFont f = m_title->font();
    f.setPointSize(14);
    f.setWeight(QFont::Light);
    m_title->setFont(f);
    m_title->setStyleSheet(QStringLiteral("color:black;"));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("inputTextField"));
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("color:black;background:transparent;"));
    PlaceholderFit::install(m_field);
    m_toggle = new QPushButton(this);
    m_toggle->setObjectName(QStringLiteral("toggleBtn"));
    m_toggle->setFocusPolicy(Qt::NoFocus);
    setToggleSelected(false);
}

void UserInputCell::setToggleSelected(bool selected) {
    m_selected = selected;
    const QString name = selected ? QStringLiteral("icon_hide_sel.png") : QStringLiteral("icon_hide_nor.png");
    Images::setBackground(m_toggle, name);
    if (Images::named(name).isNull())  // a plain mark where the resources lack the picture
        m_toggle->setStyleSheet(selected ? QStringLiteral("QPushButton{border:2px solid #1e6fd9;border-radius:10px;background:#1e6fd9;}")
                                         : QStringLiteral("QPushButton{border:2px solid #8a8f99;border-radius:10px;background:white;}"));
    m_toggle->setProperty("selected", selected);
}

void UserInputCell::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fitTitle();
}

void UserInputCell::fitTitle() {
    // The rows of one table set their titles alike: one type size and one title column, as
    // wide as the widest title needs but leaving the field room for its hint (140 points). A title
    // wider than the column takes two lines in the same type; only when some title does not
    // fit in two lines does the type shrink, for every row, down to 10 points, and then the
    // column widen.
    QList<UserInputCell*> rows;
    if (parentWidget()) rows = parentWidget()->findChildren<UserInputCell*>(QString(), Qt::FindDirectChildrenOnly);
    if (rows.isEmpty()) rows.append(this);
    const double w = Points::fromPx(width());
    QFont f = m_title->font();
    f.setPointSize(14);
    int widest = 0;
    for (UserInputCell* r : rows) widest = std::max(widest, QFontMetrics(f).horizontalAdvance(r->m_title->text()));
    double column = std::clamp(Points::fromPx(widest) + 4, 70.0, std::max(70.0, std::min(w / 3, w - 210)));
    int room = Points::pt(column);
    auto fits = [&](const QFont& font) {
        const QFontMetrics fm(font);
        for (UserInputCell* r : rows) {
            const QString& t = r->m_title->text();
            for (const QString& word : t.split(u' ', Qt::SkipEmptyParts))
                if (fm.horizontalAdvance(word) > room) return false;
            const int twoLines = fm.boundingRect(QRect(0, 0, room, 1000), Qt::TextWordWrap, QStringLiteral("X\nX")).height();
            if (fm.boundingRect(QRect(0, 0, room, 1000), Qt::TextWordWrap, t).height() > twoLines) return false;
        }
        return true;
    };
    while (f.pointSize() > 10 && !fits(f)) f.setPointSize(f.pointSize() - 1);
    // Still too long for two lines (a longer language, a narrow row): a wider column.
    while (!fits(f) && column < 0.4 * w) room = Points::pt(column = std::min(0.4 * w, column + 5));
    for (UserInputCell* r : rows) {
        const double rw = r->width() > 0 ? Points::fromPx(r->width()) : w;
        r->m_title->setGeometry(Points::rect(10, 0, column, 48));
        // The field ends before the show/hide key.
        r->m_field->setGeometry(Points::rect(20 + column, 0, std::max(0.0, rw - column - 70), 48));
        r->m_toggle->setGeometry(Points::rect(rw - 45, 14, 20, 20));
        r->m_title->setWordWrap(QFontMetrics(f).horizontalAdvance(r->m_title->text()) > room);
        r->m_title->setFont(f);
    }
}
