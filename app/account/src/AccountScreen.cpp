/*
 * Common ground of the account screens: presenting one over another, the title bar, uniformly
 * styled buttons and fields, and the column a form is laid out in. A screen usually adds its bar
 * first, then asks for the form column, whose top is measured against that bar, and fills it row
 * by row. Sizes are given in points and turned into pixels here.
 */
#include "account/AccountScreen.h"
#include "shell/Points.h"
#include "shell/ScreenLayout.h"
#include <algorithm>
#include <QBoxLayout>
#include "shell/BundleStrings.h"
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/PlaceholderFit.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"

AccountScreen::AccountScreen(QWidget* parent) : BaseViewController(parent) {}

// The presenter is recorded before the new screen is shown. A null screen is ignored.
void AccountScreen::presentScreen(AccountScreen* vc, bool animated) {
    if (!vc) return;
    vc->setPresentingViewController(this);
    presentViewController(vc, animated);
}

// Created at the first call and owned by this screen as its Qt parent, so the adapter is deleted
// with the screen and is not shared with other screens.
AccountAdapter* AccountScreen::account() {
    if (!m_account) m_account = new AccountAdapter(this);
    return m_account;
}

// Null until addNavBar has run.
QPushButton* AccountScreen::leftBtn() const { return m_bar ? m_bar->btnLeft() : nullptr; }

void AccountScreen::addNavBar(const char* titleKey, std::function<void()> back) {
    m_bar = MyNavigationBar::makeFullBar(this, titleKey, std::move(back));
    m_bar->setObjectName(QStringLiteral("navBar"));
    if (QPushButton* b = m_bar->btnLeft()) b->setObjectName(QStringLiteral("leftBtn"));
}

QPushButton* AccountScreen::makeButton(const char* titleKey, const char* name) {
    auto* b = new QPushButton(GUI::GUI_TS(titleKey), this);
    b->setObjectName(QLatin1String(name));
    // The bar's picture is the button's background.
    b->setProperty("imageName", QStringLiteral("naviBarImage.png"));
    b->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;%1}"
                                    "QPushButton:disabled{color:#dfe6ee;border-image:none;background:rgb(140,200,230);}")
                         .arg(Images::ninePatchCss(QStringLiteral("naviBarImage.png"), 4)));
    return b;
}

QLineEdit* AccountScreen::makeField(const char* placeholderKey, const char* name) {
    auto* f = new QLineEdit(this);
    f->setObjectName(QLatin1String(name));
    f->setPlaceholderText(GUI::GUI_TS(placeholderKey));
    f->setAlignment(Qt::AlignCenter);
    f->setStyleSheet(QStringLiteral("QLineEdit{background:white;border:1px solid rgb(123,178,235);border-radius:5px;color:black;}"));
    PlaceholderFit::install(f);
    return f;
}

void AccountScreen::setBackgroundColor(const QColor& c) {
    // Without this a plain child widget would not paint the palette's window colour.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c);
    setPalette(pal);
}

QString AccountScreen::appDisplayName() {
    const BundleStrings table = BundleStrings::load(AppPaths::resources() + QStringLiteral("/lproj/") +
                                                    LanguageTools::bundleFolder() +
                                                    QStringLiteral(".lproj/InfoPlist.strings"));
    return table.value(QStringLiteral("CFBundleDisplayName"), QString());
}

// The top is counted from the screen's upper edge, not from the bar. With a bar ending at 64
// points, a top of 80 leaves a gap of 16; a top above the bar's foot gives a gap of 0. Call it
// after addNavBar, or the bar is not reckoned with.
QVBoxLayout* AccountScreen::formColumn(double top, double sides) {
    const double barFoot = m_bar ? Points::fromPx(m_bar->geometry().bottom() + 1) : 0;
    QVBoxLayout* column = ScreenLayout::under(this, m_bar, std::max(0.0, top - barFoot), sides);
    QVBoxLayout* form = ScreenLayout::centred(column, kFormWidth);
    // Takes up the spare height below the form, so the rows stay at the top.
    column->addStretch(1);
    return form;
}

// The key keeps its fixed width and the field takes the rest of the line. The field's own width
// hint is ignored, so a long hint text cannot push the key off a narrow screen.
void AccountScreen::fieldWithKey(QVBoxLayout* column, QWidget* field, QWidget* key, double keyWidth, double height, double gap) {
    auto* line = new QHBoxLayout();
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(Points::pt(gap));
    field->setMinimumWidth(0);
    field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    field->setFixedHeight(Points::pt(height));
    key->setFixedSize(Points::pt(keyWidth), Points::pt(height));
    line->addWidget(field, 1);
    line->addWidget(key, 0);
    column->addLayout(line);
}

// A height of 0 or less leaves the widget its own vertical policy; otherwise the row is fixed at
// that many points. The width follows the column.
void AccountScreen::addRow(QVBoxLayout* column, QWidget* w, double height) {
    w->setMinimumWidth(0);
    w->setSizePolicy(QSizePolicy::Ignored, height > 0 ? QSizePolicy::Fixed : w->sizePolicy().verticalPolicy());
    if (height > 0) w->setFixedHeight(Points::pt(height));
    column->addWidget(w);
}
