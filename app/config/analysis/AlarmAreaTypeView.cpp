/*
 * Shows a strip of scene pictures for one rule kind and reports taps to a delegate. setAlarmType()
 * throws the old parts away and builds new ones; place() then gives them their geometry, as it
 * does again on each resize. A scene's number ties everything together: it is the item's tag, the
 * base of its picture's and label's tags, and what the delegate receives. The selection lives in
 * the picture buttons and is lost when the parts are rebuilt. Nothing is built before the first
 * setAlarmType(), so the part pointers are null until then.
 */
#include "analysis/AlarmAreaTypeView.h"
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Points.h"

const QColor AlarmAreaTypeView::kSelectedLabel(47, 169, 255);

namespace {

// What the strip offers for one rule kind. A label's position gives both its scene number and its
// picture number, so entries can't be reordered without changing what is reported.
struct Kind {
    std::vector<const char*> labels;
    // %1 becomes the position from 0: the third area scene shows ic_Area2.png.
    const char* picture;
    const char* selectedPicture; // null: none
};

// Gives null for a kind outside 0 to 3, including the initial -1; the callers then show an empty
// strip. The table is static, so the pointer stays valid.
const Kind* KindOf(int kind) {
    static const Kind kinds[4] = {
        {{"left_to_right", "right_to_left", "left_and_right"}, "ic_pre%1.png", "ic_select%1.png"},
        {{"triangle", "rectangle", "pentagon", "L_type", "concave_type", "customize"}, "ic_Area%1.png",
         "ic_Area_select%1.png"},
        {{"Garage_stays", "No_parking", "corridor", "customize"}, "stay%1.png", nullptr},
        {{"Jewelry", "Baby_room", "sanctum", "customize"}, "remove%1.png", nullptr},
    };
    return kind >= 0 && kind <= 3 ? &kinds[kind] : nullptr;
}

// tagged() searches by object name; the property holds the same number for reading back.
void Tag(QWidget* w, int tag) {
    w->setObjectName(QString::number(tag));
    w->setProperty("tag", tag);
}

// Without autoFillBackground a plain QWidget would not paint the palette's colour. Both roles are
// set because buttons take their background from Button and plain widgets from Window.
void Paint(QWidget* w, const QColor& background) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Button, background);
    w->setPalette(p);
}

// Kinds 2 and 3 have white captions because LabelStyle() puts them on black; the selected colour
// is the same for all kinds.
QColor LabelColour(int kind, bool selected) {
    return selected ? AlarmAreaTypeView::kSelectedLabel : (kind >= 2 ? QColor(Qt::white) : QColor(Qt::black));
}

QString LabelStyle(int kind, bool selected) {
    return QStringLiteral("color: %1; background: %2;")
        .arg(LabelColour(kind, selected).name(), kind >= 2 ? "black" : "transparent");
}

// Right is tested before left, and any other alignment is centred.
QPushButton* PlainButton(const QString& title, QWidget* parent, Qt::Alignment align) {
    auto* b = new QPushButton(title, parent);
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    QString side = align & Qt::AlignRight ? "right" : (align & Qt::AlignLeft ? "left" : "center");
    b->setStyleSheet(QStringLiteral("QPushButton { color: black; border: none; text-align: %1; }").arg(side));
    return b;
}

// The chooser's geometry from its width W (points): the phone form (the strip (W − 20) × 33 / 113
// high at y 60, items across the width, buttons at y 165) while that strip fits above the
// buttons; wider, the strip of fixed items (98 × 86 for a line, squares of 81.25 otherwise),
// 105 high at y 50, with the buttons just below it.
struct Layout {
    // All in points; stripY and buttonY count from the top of the chooser.
    double stripY, stripH, itemW, itemH, gap, buttonY;
};

// At W = 320 the strip is 300 × 33 / 113 ≈ 87.6 high. Line items are (320 − 80) / 3 = 80 wide, the
// others (320 − 50) / 4 = 67.5, so three lines or four squares with their gaps fill the width
// exactly.
Layout LayoutFor(double W, int kind) {
    const bool line = kind == 0;
    const double gap = line ? 20 : 10;
    const double phoneStrip = (W - 20) * 33 / 113;
    // 105 is the room between the strip's top at 60 and the buttons at 165. The phone form
    // therefore holds up to a width of about 379 points.
    if (phoneStrip <= 105) {
        const double itemW = line ? (W - 80) / 3 : (W - 50) / 4;
        return {60, phoneStrip, itemW, line ? phoneStrip : itemW, gap, 165};
    }
    return {50, 105, line ? 98 : 81.25, line ? 86 : 81.25, gap, 160};
}

} // namespace

// buttonY does not depend on the kind, so 0 serves for all. The result is 215 points in the phone
// form and 210 in the wide one: the buttons' 40 and a margin of 10 below them.
double AlarmAreaTypeView::neededHeight(double width) { return LayoutFor(width, 0).buttonY + 40 + 10; }

AlarmAreaTypeView::AlarmAreaTypeView(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AlarmAreaTypeView"));
    setGeometry(Points::rect(frame.x(), frame.y(), frame.width(), frame.height()));
    Paint(this, QColor(242, 242, 242));
}

// Rebuilds even when the kind is unchanged, which also clears the selection.
void AlarmAreaTypeView::setAlarmType(int kind) {
    m_alarmType = kind;
    build();
}

// Kind 1 gives 201 to 206; an unknown kind gives an empty list.
std::vector<int> AlarmAreaTypeView::sceneTypes() const {
    std::vector<int> out;
    if (const Kind* k = KindOf(m_alarmType))
        for (size_t i = 0; i < k->labels.size(); ++i) out.push_back(m_alarmType * 100 + (int)i + 101);
    return out;
}

// Searches the whole row, so pictures and labels nested in an item are found too. Gives null
// before the strip exists or for an unused tag.
QWidget* AlarmAreaTypeView::tagged(int tag) const {
    return m_row ? m_row->findChild<QWidget*>(QString::number(tag)) : nullptr;
}

void AlarmAreaTypeView::build() {
    // The parts are made for the kind given; a second kind replaces them.
    for (QWidget* w : {(QWidget*)m_cancelBtn, (QWidget*)m_completeBtn, m_detailView, (QWidget*)m_scroll})
        delete w;
    // The row was deleted along with the scroll area that owned it. While this is null, place()
    // and tagged() do nothing, so a resize in the middle of building does not touch deleted parts.
    m_row = nullptr;

    auto* cancel = PlainButton(GUI::GUI_TS("Revoked"), this, Qt::AlignLeft);
    cancel->setObjectName(QStringLiteral("cancelBtn"));
    // The delegate is looked up at the click, so it may be set or changed after building.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_delegate) m_delegate->cancelSelectScene();
    });
    m_cancelBtn = cancel;
    auto* done = PlainButton(GUI::GUI_TS("Done"), this, Qt::AlignRight);
    done->setObjectName(QStringLiteral("completeBtn"));
    connect(done, &QPushButton::clicked, this, [this] {
        if (m_delegate) m_delegate->compliteSelectScene();
    });
    m_completeBtn = done;

    buildDetail();
    buildStrip();
    // Needs the detail bar and the strip to exist, hence after both.
    place();
    // Children added to a parent that is already visible stay hidden until shown.
    for (QWidget* w : {(QWidget*)m_cancelBtn, (QWidget*)m_completeBtn, m_detailView, (QWidget*)m_scroll}) w->show();
}

// Kind 1 gets two halves, a title and a direction button with a line between them. The other kinds
// get one title, and an unknown kind leaves the bar empty.
void AlarmAreaTypeView::buildDetail() {
    m_detailView = new QWidget(this);
    m_detailView->setObjectName(QStringLiteral("detailView"));
    Paint(m_detailView, Qt::white);
    if (!KindOf(m_alarmType)) return;
    if (m_alarmType == 1) {
        auto* scene = PlainButton(GUI::GUI_TS("application_scenario"), m_detailView, Qt::AlignCenter);
        scene->setObjectName(QStringLiteral("sceneTitle"));
        auto* sep = new QWidget(m_detailView);
        sep->setObjectName(QStringLiteral("separator"));
        Paint(sep, QColor(214, 214, 214));
        auto* dir = PlainButton(GUI::GUI_TS("Alert_direction"), m_detailView, Qt::AlignCenter);
        dir->setObjectName(QStringLiteral("directionButton"));
        connect(dir, &QPushButton::clicked, this, [this] {
            if (m_delegate) m_delegate->selectAlarmOrientation();
        });
    } else {
        auto* l = new QLabel(GUI::GUI_TS("application_scenario"), m_detailView);
        l->setObjectName(QStringLiteral("sceneTitle"));
        l->setAlignment(Qt::AlignCenter);
    }
}

void AlarmAreaTypeView::buildStrip() {
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scenariosScrollView"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps the size place() gives it and can be wider than the view.
    m_scroll->setWidgetResizable(false);
    m_row = new QWidget;
    Paint(m_row, QColor(242, 242, 242));
    const Kind* k = KindOf(m_alarmType);
    const int n = k ? (int)k->labels.size() : 0;
    for (int i = 0; i < n; ++i) {
        // For kind 1 the third item is 203, its picture 1203 and its label 2203. place() and
        // itemTapped() work out the same numbers, so the formula must match in all of them.
        const int t = m_alarmType * 100 + i + 101;
        auto* item = new QPushButton(m_row);
        Tag(item, t);
        item->setFocusPolicy(Qt::NoFocus);
        item->setStyleSheet(QStringLiteral("QPushButton#%1 { border: 1px solid rgb(214,214,214); background: white; }")
                                .arg(t));
        connect(item, &QPushButton::clicked, this, [this, t] { itemTapped(t); });

        // The fourth scene of kinds 2 and 3 is "customize" and borrows the picture of the area
        // kind's own "customize", number 5.
        const bool custom = m_alarmType >= 2 && i == 3;
        auto* pic = new QPushButton(item);
        Tag(pic, t + 1000);
        pic->setCheckable(true);
        pic->setFocusPolicy(Qt::NoFocus);
        const QString picName = custom ? QStringLiteral("ic_Area5.png") : QString(k->picture).arg(i);
        pic->setProperty("imageName", picName);
        // The shape or direction is the button's picture; the chosen one shows its selected form.
        QIcon icon(Images::named(picName));
        // Kinds 2 and 3 have no selected picture; there the choice shows in the label's colour
        // alone.
        if (k->selectedPicture) {
            pic->setProperty("selectedImageName", QString(k->selectedPicture).arg(i));
            icon.addPixmap(Images::named(QString(k->selectedPicture).arg(i)), QIcon::Normal, QIcon::On);
        }
        pic->setIcon(icon);
        pic->setStyleSheet(QStringLiteral("QPushButton { border: none; background: %1; }")
                               .arg(custom ? "rgb(214,214,214)" : "transparent"));
        connect(pic, &QPushButton::clicked, this, [this, t] { itemTapped(t + 1000); });

        auto* label = new QLabel(GUI::GUI_TS(k->labels[i]), item);
        Tag(label, t + 2000);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(LabelStyle(m_alarmType, false));
        // Lets a tap on the caption fall through to the item beneath it.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setProperty("selected", false);
        label->setProperty("textColor", LabelColour(m_alarmType, false));
    }
    // The scroll area takes ownership of the row here.
    m_scroll->setWidget(m_row);
}

void AlarmAreaTypeView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

// Every part from the chooser's width, at building and again on each resize.
void AlarmAreaTypeView::place() {
    if (!m_scroll || !m_row) return;
    // Back to points, since the layout is worked out in them and Points::rect() converts the
    // results.
    const double W = width() / Points::scale();
    const Layout L = LayoutFor(W, m_alarmType);
    m_cancelBtn->setGeometry(Points::rect(20, L.buttonY, 60, 40));
    m_completeBtn->setGeometry(Points::rect(W - 80, L.buttonY, 60, 40));
    m_detailView->setGeometry(Points::rect(0, 0, W, 40));
    QWidget* title = m_detailView->findChild<QWidget*>(QStringLiteral("sceneTitle"));
    // The direction button's presence decides the split, so this follows whatever buildDetail()
    // made.
    if (QWidget* dir = m_detailView->findChild<QWidget*>(QStringLiteral("directionButton"))) {
        if (title) title->setGeometry(Points::rect(0, 0, W / 2, 40));
        if (QWidget* sep = m_detailView->findChild<QWidget*>(QStringLiteral("separator")))
            sep->setGeometry(Points::rect(W / 2, 8, 1, 24));
        dir->setGeometry(Points::rect(W / 2 + 1, 0, W / 2 - 1, 40));
    } else if (title) {
        title->setGeometry(Points::rect(0, 0, W, 40));
    }
    m_scroll->setGeometry(Points::rect(0, L.stripY, W, L.stripH));
    const Kind* k = KindOf(m_alarmType);
    const int n = k ? (int)k->labels.size() : 0;
    const double labelH = 20;
    // A strip wider than its items (a desktop's window) shows them in its middle.
    const double needed = n ? L.gap + n * (L.itemW + L.gap) : 0;
    // Six areas at W = 320 need 10 + 6 × 77.5 = 475 points, so the row is 475 wide and starts at
    // 0. At W = 800 they need 557.5, and 121.25 is left free on each side.
    const double rowW = std::max(needed, W), left = (rowW - needed) / 2;
    for (int i = 0; i < n; ++i) {
        const int t = m_alarmType * 100 + i + 101;
        if (QWidget* item = tagged(t)) item->setGeometry(Points::rect(left + L.gap + i * (L.itemW + L.gap), 0, L.itemW, L.itemH));
        if (auto* pic = qobject_cast<QAbstractButton*>(tagged(t + 1000))) {
            pic->setGeometry(Points::rect(1, 1, L.itemW - 2, L.itemH - labelH - 1));
            // The icon is a square 8 points smaller than the picture's shorter side; the lower
            // limit of 1 keeps the size positive when the chooser is very narrow.
            const int side = std::max(1, Points::pt(std::min(L.itemW - 2, L.itemH - labelH - 1) - 8));
            pic->setIconSize(QSize(side, side));
        }
        if (QWidget* label = tagged(t + 2000)) label->setGeometry(Points::rect(1, L.itemH - labelH, L.itemW - 2, labelH - 1));
    }
    m_row->resize(Points::pt(rowW), Points::pt(L.itemH));
}

// Takes either tag of a scene: 203 and 1203 both select picture 1203 and report 203. Selecting one
// clears the others, and tapping the selected one again clears it too.
void AlarmAreaTypeView::itemTapped(int t) {
    const int p = t < 1000 ? t + 1000 : t;
    // Six is the largest number of scenes a kind has; tags a shorter strip lacks are skipped.
    for (int tag = m_alarmType * 100 + 1101; tag <= m_alarmType * 100 + 1106; ++tag) {
        auto* pic = qobject_cast<QAbstractButton*>(tagged(tag));
        if (!pic) continue;
        // Toggled by hand: a click on the picture button must not toggle it a second time.
        pic->blockSignals(true);
        // Goes by the "selected" property and not by isChecked(), because a click on the picture
        // has already flipped the checked state. The property is unset at first and reads false,
        // so the first tap selects.
        pic->setChecked(tag == p ? !pic->property("selected").toBool() : false);
        pic->blockSignals(false);
        pic->setProperty("selected", pic->isChecked());
        if (auto* label = qobject_cast<QLabel*>(tagged(tag + 1000))) {
            label->setStyleSheet(LabelStyle(m_alarmType, pic->isChecked()));
            label->setProperty("selected", pic->isChecked());
            label->setProperty("textColor", LabelColour(m_alarmType, pic->isChecked()));
        }
    }
    // Called on each tap, also on one that has just cleared the selection.
    if (m_delegate) m_delegate->selectScenarios(t > 1000 ? t - 1000 : t);
}
