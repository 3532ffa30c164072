/*
 * Draws one row as a picture, a name and two buttons, each built by its getter the first time it
 * is asked for and returned as it is afterwards. The getters, the layout switch and resizing all
 * go through placeViews(), which positions whatever exists so far. Clicks pass through the cell to
 * a delegate, which tells rows apart by the tag on the button.
 */
#include "list/DeviceListTableViewCell.h"
#include "shell/Images.h"
#include "shell/Points.h"

DeviceListTableViewCell::DeviceListTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent) {
    setObjectName(QStringLiteral("DeviceListTableViewCell"));
    resize(Points::pt(Points::screenWidth()), Points::pt(44));
}

namespace {
double CellWidth(const QWidget* w) { return Points::fromPx(w->width()); }
double CellHeight(const QWidget* w) { return Points::fromPx(w->height()); }
} // namespace

QLabel* DeviceListTableViewCell::leftImageView() {
    if (!m_left) {
        m_left = new QLabel(this);
        m_left->setObjectName(QStringLiteral("leftImageView"));
        Images::setOn(m_left, QStringLiteral("defaultDevice.png"));
        placeViews();
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_left->show();
    }
    return m_left;
}

QLabel* DeviceListTableViewCell::deviceNameLb() {
    if (!m_name) {
        leftImageView();
        m_name = new QLabel(this);
        m_name->setObjectName(QStringLiteral("deviceNameLb"));
        placeViews();
        m_name->show();
    }
    return m_name;
}

QPushButton* DeviceListTableViewCell::controlEventBtn() {
    if (!m_control) {
        m_control = new QPushButton(this);
        m_control->setObjectName(QStringLiteral("controlEventBtn"));
        m_control->setFlat(true);
        m_controlImage = new QLabel(m_control);
        m_controlImage->setObjectName(QStringLiteral("controlEventBtnImageView"));
        m_controlImage->setAttribute(Qt::WA_TransparentForMouseEvents);
        Images::setOn(m_controlImage, QStringLiteral("preSelected.png"));
        connect(m_control, &QPushButton::clicked, this, [this] { controlEventBtnClick(m_control); });
        // The image label must exist by now, because placeViews() tests only m_control before it
        // positions both.
        placeViews();
        m_control->show();
    }
    return m_control;
}

QLabel* DeviceListTableViewCell::controlEventBtnImageView() {
    controlEventBtn();
    return m_controlImage;
}

QPushButton* DeviceListTableViewCell::editBtn() {
    if (!m_edit) {
        controlEventBtn();
        m_edit = new QPushButton(this);
        m_edit->setObjectName(QStringLiteral("editBtn"));
        m_edit->setFlat(true);
        m_editImage = new QLabel(m_edit);
        m_editImage->setObjectName(QStringLiteral("editBtnImageView"));
        m_editImage->setAttribute(Qt::WA_TransparentForMouseEvents);
        Images::setOn(m_editImage, QStringLiteral("edit.png"));
        connect(m_edit, &QPushButton::clicked, this, [this] { editBtnClick(m_edit); });
        placeViews();
        // This runs only on creation, so a later setVisible(false) by the owner lasts.
        m_edit->show();
    }
    return m_edit;
}

QLabel* DeviceListTableViewCell::editBtnImageView() {
    editBtn();
    return m_editImage;
}

void DeviceListTableViewCell::setThumbnailLayout(bool on) {
    m_thumb = on;
    placeViews();
}

// Works in points, with 88 reserved at the right for the two buttons even when one is hidden or
// not made yet. At 320 by 44 the device layout puts the picture at 10, 7 and the name from 50 with
// a width of 320 - 88 - 50 = 182.
void DeviceListTableViewCell::placeViews() {
    const double w = CellWidth(this), h = CellHeight(this);
    const double b = kButtonSize;
    double pictureRight = 10 + kSmallPicture;
    if (m_left) {
        if (m_thumb) {
            // A 16:9 thumbnail as tall as the row allows.
            double th = h - 4, tw = th * 16 / 9;
            // In a 44 point row th is 40 and tw about 71.1, so the name starts near 91 instead of
            // 50.
            m_left->setGeometry(Points::rect(10, 2, tw, th));
            pictureRight = 10 + tw;
        } else {
            m_left->setGeometry(Points::rect(10, (h - kSmallPicture) / 2, kSmallPicture, kSmallPicture));
        }
    }
    if (m_control) {
        m_control->setGeometry(Points::rect(w - b, (h - b) / 2, b, b));
        m_controlImage->setGeometry(Points::rect(12, 12, 20, 20));
    }
    if (m_edit) {
        m_edit->setGeometry(Points::rect(w - 2 * b, (h - b) / 2, b, b));
        m_editImage->setGeometry(Points::rect(12, 12, 20, 20));
    }
    if (m_name) {
        double x = pictureRight + 10;
        // A cell narrower than the picture and the buttons together would give a negative width,
        // so it stops at 0.
        m_name->setGeometry(Points::rect(x, 0, std::max(0.0, w - 2 * b - x), h));
    }
}

void DeviceListTableViewCell::resizeEvent(QResizeEvent* e) {
    TableViewCell::resizeEvent(e);
    placeViews();
}

void DeviceListTableViewCell::editBtnClick(QPushButton* b) {
    // Without a delegate the click is dropped.
    if (m_delegate) m_delegate->editBtnClick(b);
}

void DeviceListTableViewCell::controlEventBtnClick(QPushButton* b) {
    if (m_delegate) m_delegate->controlEventBtnClick(b);
}
