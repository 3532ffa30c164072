/*
 * Shows a QMessageBox as a card inside the window: the box becomes a zero-sized child, and the
 * card draws its texts and one mirror button for each of its buttons. showBox() takes the box in
 * and calls sync(), which copies the texts and rebuilds the mirrors only when the buttons or their
 * wording changed. Clicks and keys are passed to the box's own buttons, so the answer still comes
 * from the box. To lay the card out, call sync(), then sizeFor(), then fit(), since sizeFor()
 * fixes the inner heights that fit() relies on.
 */
#include "shell/InWindowMessageBox.h"
#include <QAbstractButton>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace {
// Side margins of the texts; the card's width when the texts need more than one line.
constexpr int kMargin = 16;
constexpr int kPreferredWidth = 400;
constexpr int kMinWidth = 270;
const char kButtonCss[] =
    "QPushButton { background: transparent; border: none; border-top: 1px solid #c8c8cc; color: #0060d0;"
    " padding: 11px 8px; } QPushButton:pressed { background: #e5e5ea; }";
// Appended after kButtonCss: the later rule adds the line between two buttons in a row and leaves
// the rest of the style standing.
const char kSecondCss[] = "QPushButton { border-left: 1px solid #c8c8cc; }";

QLabel* TextLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return l;
}

// The widest line of text in the label's font.
int LineWidth(const QLabel* l) {
    // isHidden() asks only for the label's own state, so texts are measured even while the layer
    // around the card is still hidden.
    if (l->isHidden() || l->text().isEmpty()) return 0;
    const QFontMetrics fm(l->font());
    int w = 0;
    for (const QString& line : l->text().split(u'\n')) w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

void SetText(QLabel* l, const QString& text, Qt::TextFormat format) {
    // Outside texts (device and channel names in messages) are shown as they are; markup only
    // where the message box was told its text is rich.
    l->setTextFormat(format == Qt::RichText ? Qt::RichText : Qt::PlainText);
    if (l->text() != text) l->setText(text);
    // A hidden label takes no room or spacing in the column, and LineWidth() counts it as 0.
    l->setVisible(!text.isEmpty());
}
} // namespace

InWindowMessageBox::InWindowMessageBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("alertCard"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#alertCard { background: white; border-radius: 10px; }"));
    // The mirror buttons take no focus, so the card itself must be able to hold it for
    // keyPressEvent() to get Return and Escape.
    setFocusPolicy(Qt::StrongFocus);
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(0, 14, 0, 0);
    card->setSpacing(10);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("alertTexts"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_texts = new QWidget();
    m_texts->setObjectName(QStringLiteral("alertTextColumn"));
    auto* texts = new QVBoxLayout(m_texts);
    texts->setContentsMargins(kMargin, 0, kMargin, 4);
    texts->setSpacing(6);
    m_title = TextLabel(m_texts, "alertTitle");
    QFont f = m_title->font();
    f.setBold(true);
    // A font set in points reports a pixel size of -1, so the enlargement is done in the unit in
    // use; 20 pixels become 23.
    if (f.pixelSize() > 0) f.setPixelSize(f.pixelSize() * 115 / 100);
    else f.setPointSizeF(f.pointSizeF() * 1.15);
    m_title->setFont(f);
    m_message = TextLabel(m_texts, "alertMessage");
    m_informative = TextLabel(m_texts, "alertInformative");
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    texts->addWidget(m_informative);
    texts->addStretch(1);
    m_scroll->setWidget(m_texts);
    card->addWidget(m_scroll);

    m_buttonRow = new QWidget(this);
    m_buttonRow->setObjectName(QStringLiteral("alertButtons"));
    m_buttonLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_buttonRow);
    m_buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonLayout->setSpacing(0);
    card->addWidget(m_buttonRow);
}

// The card becomes the box's parent and so deletes it with itself. A null box is only remembered
// as none: texts and buttons already on the card stay.
void InWindowMessageBox::showBox(QMessageBox* box) {
    m_box = box;
    if (!box) return;
    box->setParent(this, Qt::Widget);
    // A view of the card that draws nothing and takes no clicks: the card shows what it says.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setProperty("mayLeaveWindow", true);
    box->lower();
    sync();
}

void InWindowMessageBox::sync() {
    QMessageBox* box = m_box;
    if (!box) return;
    // The box's own labels and buttons would draw over the card. A hidden button still answers
    // click(), which the mirrors depend on.
    for (QWidget* w : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isHidden()) w->hide();
    // The box may size itself again for a new text. The check keeps a box that is already at zero
    // from being resized at each sync().
    if (box->minimumSize() != QSize(0, 0) || box->size() != QSize(0, 0)) {
        box->setMinimumSize(0, 0);
        box->setFixedSize(0, 0);
    }
    box->lower();
    const QString title = box->windowTitle();
    QString text = box->text();
    // A message that only repeats the title is said once.
    if (text == title) text.clear();
    SetText(m_title, title, Qt::PlainText);
    // Qt::AutoText, the box's default, counts as plain here: "<b>x</b>" shows its tags unless the
    // box was set to Qt::RichText.
    SetText(m_message, text, box->textFormat());
    SetText(m_informative, box->informativeText(), box->textFormat());
    // Equal counts are not enough, as one button may have been swapped for another: each source
    // must still exist, belong to the box and have the text its mirror was made with.
    bool same = m_mirrors.size() == (size_t)box->buttons().size();
    for (size_t i = 0; same && i < m_mirrors.size(); ++i)
        same = m_mirrors[i].source && box->buttons().contains(m_mirrors[i].source.data()) &&
               m_mirrors[i].text == m_mirrors[i].source->text();
    if (!same) rebuildButtons();
    // Enabling or disabling a button needs no rebuild, so the state is copied at each call.
    for (const Mirror& m : m_mirrors)
        if (m.source) m.shown->setEnabled(m.source->isEnabled());
}

void InWindowMessageBox::rebuildButtons() {
    for (Mirror& m : m_mirrors) {
        m_buttonLayout->removeWidget(m.shown);
        m.shown->hide();
        // Deleted from the event loop, so that a mirror still delivering its click is not
        // destroyed under it; hide() takes it out of sight at once.
        m.shown->deleteLater();
    }
    m_mirrors.clear();
    QList<QAbstractButton*> sources = m_box ? m_box->buttons() : QList<QAbstractButton*>();
    // As a phone's alert: the way out (cancel, no) first, the answer last.
    std::stable_sort(sources.begin(), sources.end(), [box = m_box.data()](QAbstractButton* a, QAbstractButton* b) {
        // The sort is stable, so buttons of the same group keep the box's order: Yes, No, Cancel
        // becomes No, Cancel, Yes.
        auto out = [box](QAbstractButton* x) {
            const QMessageBox::ButtonRole r = box->buttonRole(x);
            return r == QMessageBox::RejectRole || r == QMessageBox::NoRole;
        };
        return out(a) && !out(b);
    });
    for (QAbstractButton* source : sources) {
        auto* b = new QPushButton(source->text(), m_buttonRow);
        b->setObjectName(QStringLiteral("alertButton"));
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setStyleSheet(QLatin1String(kButtonCss));
        // The source may be deleted before its mirror; a click then does nothing.
        QPointer<QAbstractButton> s(source);
        // The message box's own button is clicked: its answer, signals and closing as before.
        connect(b, &QPushButton::clicked, this, [s] {
            if (s) s->click();
        });
        m_buttonLayout->addWidget(b);
        m_mirrors.push_back({s, b, source->text()});
    }
    m_buttonRow->setVisible(!m_mirrors.empty());
}

QList<QPushButton*> InWindowMessageBox::buttons() const {
    QList<QPushButton*> out;
    for (const Mirror& m : m_mirrors) out << m.shown;
    return out;
}

int InWindowMessageBox::widthFor(int maxWidth) const {
    // As wide as the longest line wants, within a phone alert's width and the room there is.
    int natural = std::max({LineWidth(m_title), LineWidth(m_message), LineWidth(m_informative)}) + 2 * kMargin + 2;
    // The buttons' widths are summed as if they stood in a row, even when they end up stacked.
    int buttons = 0;
    for (const Mirror& m : m_mirrors) buttons += m.shown->sizeHint().width();
    natural = std::max(natural, buttons);
    // The minimum gives way to the room: with maxWidth 600 a natural width of 150 gives 270 and
    // one of 520 gives 400, but with maxWidth 200 both give 200.
    const int upper = std::min(maxWidth, kPreferredWidth);
    return std::max(std::min(kMinWidth, upper), std::min(natural, upper));
}

// Each button gets an equal share: at width 300 two buttons have 150 each, and one that wants 160
// makes both stack. Three or more are stacked at any width.
bool InWindowMessageBox::buttonsSideBySide(int width) const {
    if (m_mirrors.size() > 2) return false;
    for (const Mirror& m : m_mirrors)
        if (m.shown->sizeHint().width() > width / (int)std::max<size_t>(1, m_mirrors.size())) return false;
    return true;
}

int InWindowMessageBox::buttonsHeight(int width) const {
    if (m_mirrors.empty()) return 0;
    // The first button's height stands for all: three stacked buttons of 40 need 120.
    const int one = m_mirrors.front().shown->sizeHint().height();
    return buttonsSideBySide(width) ? one : one * (int)m_mirrors.size();
}

QSize InWindowMessageBox::sizeFor(int maxWidth, int maxHeight) {
    const int w = std::max(60, widthFor(maxWidth));
    const bool row = buttonsSideBySide(w);
    m_buttonLayout->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Set anew on every button, because a change of width can turn a row into a stack, where the
    // dividing line must go.
    for (size_t i = 0; i < m_mirrors.size(); ++i)
        m_mirrors[i].shown->setStyleSheet(QLatin1String(kButtonCss) + (row && i > 0 ? QLatin1String(kSecondCss) : QLatin1String("")));
    const QMargins cm = layout()->contentsMargins();
    const int spacing = m_mirrors.empty() ? 0 : layout()->spacing();
    const int buttonsH = buttonsHeight(w);
    const int textsNeed = m_texts->layout()->totalHeightForWidth(w);
    // Texts taller than the room scroll inside the card; the buttons stay in sight.
    const int room = std::max(40, maxHeight - cm.top() - cm.bottom() - spacing - buttonsH);
    // With maxHeight 500, margins of 14 and 0, spacing 10 and buttons of 40, the room is 436:
    // texts needing 600 get 436 and scroll, and the card is 500 high. As the room is never below
    // 40, a very low window can get a card higher than maxHeight.
    const int textsH = std::min(textsNeed, room);
    m_scroll->setFixedHeight(textsH);
    m_scroll->setVerticalScrollBarPolicy(textsNeed > room ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_buttonRow->setFixedHeight(buttonsH);
    return QSize(w, cm.top() + textsH + spacing + buttonsH + cm.bottom());
}

void InWindowMessageBox::fit(const QRect& geometry) {
    setGeometry(geometry);
    // Lays the children out now instead of at the next layout event.
    layout()->activate();
}

void InWindowMessageBox::keyPressEvent(QKeyEvent* e) {
    QMessageBox* box = m_box;
    QAbstractButton* b = nullptr;
    if (box && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        // Return picks the default button, else the first with an accept or yes role, else the
        // only button there is.
        b = box->defaultButton();
        for (QAbstractButton* s : box->buttons())
            if (!b && (box->buttonRole(s) == QMessageBox::AcceptRole || box->buttonRole(s) == QMessageBox::YesRole)) b = s;
        if (!b && box->buttons().size() == 1) b = box->buttons().first();
    } else if (box && e->key() == Qt::Key_Escape) {
        // With several buttons and no escape button set, Escape is left to QWidget.
        b = box->escapeButton();
        if (!b && box->buttons().size() == 1) b = box->buttons().first();
    }
    if (b) {
        b->click();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
