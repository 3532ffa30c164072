/*
 * Provides a two-picture button and a list row that places such a button, a label and an expand
 * button. The row's getters make each view on first request, and configSubView parents and shows
 * them all. Every change of the button's state ends in showPicture, which picks the picture from
 * the selected and blank flags. The setters swap a view for one the caller made, which the row
 * then owns as its parent.
 */
#include "form/ExpansionTableViewCell.h"
#include "shell/Images.h"
#include "shell/Points.h"

SelectPictureButton::SelectPictureButton(const QString& normal, const QString& selected, QWidget* parent)
    : QPushButton(parent), m_normal(normal), m_selected_(selected) {
    setFlat(true);
    Images::setBackground(this, m_normal);
}

// While the button is blank the new state is recorded but not shown; the matching picture appears
// once setBlank(false) is called.
void SelectPictureButton::setSelected(bool s) {
    m_selected = s;
    showPicture();
}

void SelectPictureButton::setBlank(bool blank) {
    if (blank == m_blank) return;
    m_blank = blank;
    showPicture();
}

void SelectPictureButton::showPicture() {
    if (!m_blank) {
        Images::setBackground(this, m_selected ? m_selected_ : m_normal);
        return;
    }
    // Icon and imageName are cleared together, so the property does not name a picture that is no
    // longer shown.
    setIcon(QIcon());
    setProperty("imageName", QVariant());
}

namespace {
constexpr double kAccessoryWidth = 20;
constexpr double kAccessoryMargin = 15;
} // namespace

ExpansionTableViewCell::ExpansionTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent) {
    setObjectName(QStringLiteral("ExpansionTableViewCell"));
    // The size must be set before configSubView, because the views take their frames from the
    // current height: at 44 points the check button sits at y = (44 - 20) / 2 = 12 and the label
    // is 34 high.
    resize(Points::pt(Points::screenWidth()), Points::pt(44));
    configSubView();
}

double ExpansionTableViewCell::heightPt() const { return Points::fromPx(height()); }

void ExpansionTableViewCell::configSubView() {
    if (!m_accessory) {
        m_accessory = new QWidget(this);
        m_accessory->setObjectName(QStringLiteral("accessoryView"));
    }
    // On a row 375 points wide the accessory starts at 375 - 20 - 15 = 340.
    m_accessory->setGeometry(Points::rect(Points::fromPx(width()) - kAccessoryWidth - kAccessoryMargin, 0,
                                          kAccessoryWidth, heightPt()));
    // The accessory exists by now, so the expand button is made inside it and its frame counts
    // from the accessory's corner.
    ExpansionBtn()->setParent(m_accessory);
    selectBtn()->setParent(this);
    textLab()->setParent(this);
    m_expansion->show();
    m_select->show();
    m_text->show();
}

SelectPictureButton* ExpansionTableViewCell::selectBtn() {
    if (!m_select) {
        m_select = new SelectPictureButton(QStringLiteral("ic_unselected.png"), QStringLiteral("ic_hook.png"), this);
        m_select->setObjectName(QStringLiteral("selectBtn"));
        m_select->setGeometry(Points::rect(10, (heightPt() - 20) / 2, 20, 20));
    }
    return m_select;
}

QLabel* ExpansionTableViewCell::textLab() {
    if (!m_text) {
        m_text = new QLabel(this);
        m_text->setObjectName(QStringLiteral("textLab"));
        m_text->setGeometry(Points::rect(35, 5, 200, heightPt() - 10));
    }
    return m_text;
}

QPushButton* ExpansionTableViewCell::ExpansionBtn() {
    if (!m_expansion) {
        m_expansion = new QPushButton(m_accessory ? m_accessory : this);
        m_expansion->setObjectName(QStringLiteral("ExpansionBtn"));
        m_expansion->setFlat(true);
        Images::setBackground(m_expansion, QStringLiteral("alarm_down.png"));
        m_expansion->setGeometry(Points::rect(0, (heightPt() - 20) / 2, 20, 20));
    }
    return m_expansion;
}

// The old button goes through deleteLater, so it can be replaced from within its own click
// handler. The new one keeps the frame its caller gave it. Null leaves the row without a button
// until selectBtn makes a default one.
void ExpansionTableViewCell::setSelectBtn(SelectPictureButton* b) {
    if (m_select && m_select != b) m_select->deleteLater();
    m_select = b;
    if (b) b->setParent(this), b->show();
}

void ExpansionTableViewCell::setTextLab(QLabel* l) {
    if (m_text && m_text != l) m_text->deleteLater();
    m_text = l;
    if (l) l->setParent(this), l->show();
}

// The new button goes into the accessory when there is one, so its frame must be given relative to
// that view, not to the row.
void ExpansionTableViewCell::setExpansionBtn(QPushButton* b) {
    if (m_expansion && m_expansion != b) m_expansion->deleteLater();
    m_expansion = b;
    if (b) b->setParent(m_accessory ? m_accessory : this), b->show();
}

void ExpansionTableViewCell::resizeEvent(QResizeEvent* e) {
    TableViewCell::resizeEvent(e);
    // The accessory follows the right edge; the views keep the frames they were made with.
    if (m_accessory)
        m_accessory->setGeometry(Points::rect(Points::fromPx(width()) - kAccessoryWidth - kAccessoryMargin, 0,
                                              kAccessoryWidth, heightPt()));
}
