/*
 * Shows a strip of keys for choosing how a fisheye picture is mounted and shaped, and passes the
 * choice to a delegate. A mount key sets the mount, changes which shape keys are visible and goes
 * back to shape 0; a shape key sends its tag with the remembered mount. Both paths mark the chosen
 * key before the delegate is called. Double taps in the observed view arrive as notifications and
 * only move the mark.
 */
#include "VRFunctionView.h"
#include <QIcon>
#include <algorithm>
#include "shell/Images.h"
#include "shell/NotificationCenter.h"

namespace {

constexpr int kButton = 36;

// Picture names may carry their ".png" already; the resource files always do.
QPixmap Picture(const QString& name) {
    return Images::named(name.endsWith(QStringLiteral(".png")) ? name : name + QStringLiteral(".png"));
}

} // namespace

VRFunctionView::VRFunctionView(const QRect& frame, int model, QWidget* parent) : QWidget(parent), m_is180(model != 0) {
    setObjectName(QStringLiteral("VRFunctionView"));
    setGeometry(frame);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#VRFunctionView { background-color: rgba(0, 0, 0, 128); }"));
    hide();
    // Subviews in the order the strip stacks them.
    m_close = makeButton(0, QStringLiteral("VR-close_nor"), QStringLiteral("VR-close_nor"), "closeMode");
    // The first argument becomes the key's tag. For a shape key it is the shape number the
    // delegate receives; the mount keys' tags lie above 10, which is how setSelectVR tells them
    // apart.
    m_war = makeButton(kMountWall, QStringLiteral("VR_Wall_nor"), QStringLiteral("VR_Wall_sel"), "war");
    m_ceiling = makeButton(kMountCeiling, QStringLiteral("VR-Ceiling_nor"), QStringLiteral("VR-Ceiling_sel"), "ceiling");
    // Shares tag 0 with the close key, so setSelectVR has to leave the close key out by its
    // pointer.
    m_ball = makeButton(0, QStringLiteral("VR_Ball_nor"), QStringLiteral("VR_Ball_sel"), "Ball");
    m_rectangle = makeButton(5, QStringLiteral("VR-rectangle_nor"), QStringLiteral("VR-rectangle_sel"), "Rectangle");
    m_ballBowl = makeButton(2, QStringLiteral("VR-ball bowl_nor"), QStringLiteral("VR-ball bowl_sel"), "BallBowl");
    m_ballHat = makeButton(1, QStringLiteral("VR_ball hat_nor"), QStringLiteral("VR_ball hat_sel"), "BallHat");
    m_cylinder = makeButton(3, QStringLiteral("VR-cylinder_nor"), QStringLiteral("VR-cylinder_sel"), "Cylinder");
    m_four = makeButton(7, QStringLiteral("VR-four_nor"), QStringLiteral("VR-four_sel"), "Split");
    m_two = makeButton(6, QStringLiteral("VR-tow_nor.png"), QStringLiteral("VR-tow_sel.png"), "dichotomia");
    m_three = makeButton(10, QStringLiteral("180_3R_nor.png"), QStringLiteral("180_3R_sel.png"), "threeR");

    // These connections must come after makeButton's own. Qt runs slots in the order they were
    // connected, so the click's toggle is undone first and the mark set here stays.
    connect(m_close, &QPushButton::clicked, this, [this] { removeSelf(); });
    connect(m_ceiling, &QPushButton::clicked, this, [this] { chooseCeilingFunction(); });
    connect(m_war, &QPushButton::clicked, this, [this] { chooseWarFunction(); });
    for (QPushButton* b : {m_ball, m_rectangle, m_ballBowl, m_ballHat, m_cylinder, m_four, m_two, m_three})
        connect(b, &QPushButton::clicked, this, [this, b] { VRModeChange(b); });

    m_functionBtns = {m_ball, m_rectangle, m_ballBowl, m_ballHat, m_cylinder, m_four, m_two, m_three};
    NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(Notify::AcceptDelegate), this,
                                                    [this](const NSMessage* msg) {
        if (!msg) return;
        // Only the double taps of this window's own VR view.
        if (!m_observed || msg->obj != static_cast<void*>(m_observed.data())) return;
        bool ok = false;
        // A missing or non-numeric value leaves ok false, and the message is ignored instead of
        // being read as position 0.
        const int position = msg->nsObj.toMap().value(QStringLiteral("parameter1")).toString().toInt(&ok);
        if (ok) getNotificationAction(position);
    });
    layoutVRFunctionView(true);
}

// The observer's callback uses this object, so it must be removed before the object goes.
VRFunctionView::~VRFunctionView() { NotificationCenter::defaultCenter().removeObserver(this); }

void VRFunctionView::setDelegate(VRFunctionViewDelegate* d) {
    m_delegate = d;
    // A delegate that is also a QObject is remembered as one, so that delegateChangeVRMode can
    // tell an object that has since gone from a delegate that never was a QObject.
    QObject* o = dynamic_cast<QObject*>(d);
    m_delegateObj = o;
    m_delegateIsObject = o != nullptr;
}

void VRFunctionView::setPictures(QPushButton* b, const QString& normal, const QString& selected) {
    QIcon icon;
    icon.addPixmap(Picture(normal), QIcon::Normal, QIcon::Off);
    // The On picture is the one a checked button shows, so setChecked alone switches the look.
    icon.addPixmap(Picture(selected), QIcon::Normal, QIcon::On);
    b->setIcon(icon);
    b->setIconSize(QSize(kButton, kButton));
    b->setProperty("imageName", normal);
    b->setProperty("selectedImageName", selected);
}

QPushButton* VRFunctionView::makeButton(int tag, const QString& normal, const QString& selected, const char* name) {
    auto* b = new QPushButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("tag", tag);
    b->setCheckable(true);
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    b->resize(kButton, kButton);
    setPictures(b, normal, selected);
    // The picker decides the selection, not the click.
    connect(b, &QPushButton::clicked, b, [b] { b->setChecked(!b->isChecked()); });
    return b;
}

void VRFunctionView::layoutVRFunctionView(bool ceiling) {
    // This strip has no mount keys and one row of five shapes, and the ceiling argument makes no
    // difference to it.
    if (m_is180) {
        setPictures(m_ball, QStringLiteral("VR_180_nor.png"), QStringLiteral("VR_180_sel.png"));
        m_war->hide();
        m_ceiling->hide();
        for (QPushButton* b : {m_ball, m_rectangle, m_cylinder, m_four, m_three}) b->show();
        m_ballBowl->hide();
        m_ballHat->hide();
        m_two->hide();
        m_functionBtns = {m_ball, m_rectangle, m_cylinder, m_four, m_three};
        placeKeys();
        return;
    }
    setPictures(m_ball, QStringLiteral("VR_Ball_nor"), QStringLiteral("VR_Ball_sel"));
    m_war->show();
    m_ceiling->show();
    m_ball->show();
    m_rectangle->show();
    // The list is the same for the long and the short row, so a notified position keeps its
    // meaning while some keys are hidden. Its order must match the order in placeKeys.
    m_functionBtns = {m_ball, m_rectangle, m_ballBowl, m_ballHat, m_cylinder, m_four, m_two};
    if (ceiling) layoutLong();
    else layoutShort();
    placeKeys();
}

void VRFunctionView::placeKeys() {
    // The keys 36 pixels square, the close key in the first one and a half, each row after it;
    // in a strip narrower than its longest row (a window of a four-way split) every key is
    // smaller alike, so the whole row stays inside the strip, the rows centred in its height.
    const int columns = m_is180 ? 5 : 7;
    // A row takes one and a half keys of lead plus its columns, so seven columns need 8.5 keys, or
    // 306 pixels at full size. A strip 170 wide gives 340 / 17 = 20: a lead of 30 and seven keys
    // of 20 fill it exactly. The lower bound of 1 covers a strip without width.
    const int key = std::max(1, std::min(kButton, int(width() * 2 / (2 * columns + 3))));
    const int lead = key * 3 / 2;
    const int rows = m_is180 ? 1 : 2;
    // Only shrunken keys are centred: with keys of 20 in a height of 100 the two rows start at 30,
    // while full-size keys start at the top.
    const int top = std::max(0, (height() - rows * key) / 2) * (key < kButton ? 1 : 0);
    m_close->setGeometry(lead / 2 - key / 2, height() / 2 - key / 2, key, key);
    auto put = [&](QPushButton* b, int slot, int row) {
        b->setGeometry(lead + slot * key, top + row * key, key, key);
        b->setIconSize(QSize(key, key));
    };
    m_close->setIconSize(QSize(key, key));
    if (m_is180) {
        const QPushButton* order[] = {m_ball, m_rectangle, m_cylinder, m_four, m_three};
        for (int i = 0; i < 5; ++i) put(const_cast<QPushButton*>(order[i]), i, 0);
        return;
    }
    put(m_war, 0, 0);
    put(m_ceiling, 1, 0);
    const QPushButton* order[] = {m_ball, m_rectangle, m_ballBowl, m_ballHat, m_cylinder, m_four, m_two};
    // Hidden keys get their place too, so layoutLong and layoutShort only have to show or hide
    // them.
    for (int i = 0; i < 7; ++i) put(const_cast<QPushButton*>(order[i]), i, 1);
}

void VRFunctionView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeKeys();
}

void VRFunctionView::layoutLong() {
    for (QPushButton* b : {m_ballBowl, m_ballHat, m_cylinder, m_four, m_two}) b->show();
    m_three->hide();
}

void VRFunctionView::layoutShort() {
    for (QPushButton* b : {m_ballBowl, m_ballHat, m_cylinder, m_four, m_two, m_three}) b->hide();
}

void VRFunctionView::chooseCeilingFunction() {
    layoutLong();
    m_vrType = 1;
    // Sent after m_vrType is set, so the mount told to the delegate and the one later shape keys
    // send agree.
    delegateChangeVRMode(0, 1);
    m_ceiling->setChecked(true);
    m_war->setChecked(false);
}

void VRFunctionView::chooseWarFunction() {
    // Only the ball and rectangle keys stay visible beside the mount keys. Going back to shape 0
    // keeps the mark on a visible key; shape 7, for example, would have none here.
    layoutShort();
    m_vrType = 2;
    delegateChangeVRMode(0, 2);
    m_war->setChecked(true);
    m_ceiling->setChecked(false);
}

void VRFunctionView::VRModeChange(QPushButton* button) {
    delegateChangeVRMode(button->property("tag").toInt(), m_vrType);
}

void VRFunctionView::setSelectVR(int shape) {
    // Only direct children are searched, the strip's own keys. setChecked does not emit clicked,
    // so marking a key does not start another choice, and a shape without a key, such as 4, leaves
    // all shape keys unmarked.
    for (QPushButton* b : findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        const int tag = b->property("tag").toInt();
        if (tag > 10) continue; // the mount buttons keep their state
        b->setChecked(tag == shape && b != m_close);
    }
}

void VRFunctionView::delegateChangeVRMode(int shape, int mount) {
    setSelectVR(shape);
    // The raw pointer would still be set after the delegate object has gone, so this test must
    // come before the call.
    if (m_delegateIsObject && !m_delegateObj) return;
    if (m_delegate) m_delegate->changeVRFunctionMode(shape, mount);
}

void VRFunctionView::getNotificationAction(int position) {
    // The valid range depends on the strip, seven positions or five. Position 3 is the ball hat
    // key in the full strip and the four key in the 180 one.
    if (position < 0 || position >= int(m_functionBtns.size())) return;
    for (QPushButton* b : m_functionBtns) b->setChecked(false);
    m_functionBtns[size_t(position)]->setChecked(true);
}

void VRFunctionView::removeSelf() {
    // The strip is only hidden, not deleted, so it can be shown again with its mount and marks
    // kept.
    hide();
    emit closed();
}
