/*
 * Builds the controls around the playback picture: the key bar, the panel of speeds, the title bar
 * and the day panel. None of them touches a recording: a tap ends in a call to the delegate, if
 * one is set, and the screen answers through methods such as setUpdate and setSpeedUpdateUI. Keys
 * carry a number in their "tag" property, which the handlers read back to tell them apart. Layout
 * is reckoned in points and turned into pixels by Points, and each place() runs from both its
 * constructor and its resizeEvent. The speed panel also runs a hide timer, which it cancels when
 * destroyed.
 */
#include "playback/PlaybackChrome.h"
#include <QCalendarWidget>
#include <QMouseEvent>
#include <QResizeEvent>
#include "shell/Calendars.h"
#include "shell/DateHelpers.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/LabelFit.h"
#include "shell/Points.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"

namespace {

// The tag is what toolBtnclick later passes to the delegate, so it has to agree with the numbers
// in PlayToolbar::button().
QPushButton* PictureButton(QWidget* parent, int tag, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("tag", tag);
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    // Each key's picture as large as the key, whenever it is set (before or after the bar is
    // laid out): the sound key's picture grew once a day's change set it again.
    Images::fitIcon(b);
    return b;
}

// cx, cy and size are points in the parent's coordinates. The corner is worked out before the
// conversion: centre 160 with size 44 starts at 138.
void CentreAt(QWidget* w, double cx, double cy, double size) {
    w->setGeometry(Points::pt(cx - size / 2), Points::pt(cy - size / 2), Points::pt(size), Points::pt(size));
}

// A label that reports a tap.
class TapLabel : public QLabel {
public:
    std::function<void()> onTap;
    using QLabel::QLabel;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        QLabel::mouseReleaseEvent(e);
        // A press that slides off the label before the release is no tap. The test of onTap
        // matters too, as calling an empty std::function throws.
        if (onTap && rect().contains(e->position().toPoint())) onTap();
    }
};

} // namespace

// ---- SpeedButton ----

SpeedButton::SpeedButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
}

// The label is made at the first text, so a button that never gets one stays a plain picture key.
// It takes the colour kept in m_color, which may have been set before the label existed.
void SpeedButton::setSpeed(const QString& text) {
    if (!m_lab) {
        m_lab = new QLabel(this);
        m_lab->setObjectName(QStringLiteral("lab"));
        m_lab->setAlignment(Qt::AlignCenter);
        // The label covers the whole key; without this it would be the widget under the pointer
        // and take the presses meant for the button.
        m_lab->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = m_lab->font();
        f.setPixelSize(Points::pt(16));
        m_lab->setFont(f);
        m_lab->setGeometry(rect());
        applyColor(m_color);
        m_lab->show();
    }
    m_lab->setText(text);
}

void SpeedButton::setSpeedTitle(const QString& text) {
    setSpeed(text);
    applyColor(highlightColor());
}

void SpeedButton::setButtonTitle(const QString& text) {
    setSpeed(text);
    applyColor(Qt::white);
}

// 1 is the highlight and 0 is white; another number leaves the colour as it was.
void SpeedButton::setSpeedColor(int n) {
    if (n == 1) applyColor(highlightColor());
    else if (n == 0) applyColor(Qt::white);
}

// Kept even while there is no label, so that setSpeed can apply it later. QColor::name() gives
// #rrggbb, so an alpha in c is dropped.
void SpeedButton::applyColor(const QColor& c) {
    m_color = c;
    if (m_lab) m_lab->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name()));
}

void SpeedButton::resizeEvent(QResizeEvent* e) {
    QPushButton::resizeEvent(e);
    if (m_lab) m_lab->setGeometry(rect());
}

// ---- PlayToolbar ----

PlayToolbar::PlayToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PlayToolbar"));
    // Made before the keys because later siblings are stacked above earlier ones: the backdrop
    // stays behind them.
    m_imgV = new QWidget(this);
    m_imgV->setObjectName(QStringLiteral("ImgV"));
    m_imgV->setAttribute(Qt::WA_StyledBackground, true);
    setBackgroundOpacity(1.0);
    m_stop = PictureButton(this, 1, "stopBtn");
    Images::setBackground(m_stop, QStringLiteral("btn_stop.png"));
    m_voice = PictureButton(this, 2, "voice");
    Images::setBackground(m_voice, QStringLiteral("btn_voice_normal.png"));
    m_speed = new SpeedButton(this);
    m_speed->setObjectName(QStringLiteral("speedBtn"));
    m_speed->setProperty("tag", 3);
    Images::fitIcon(m_speed);
    Images::setBackground(m_speed, QStringLiteral("Speed_Select.png"));
    m_capture = PictureButton(this, 4, "capture");
    Images::setBackground(m_capture, QStringLiteral("btn_camera_normal.png"));
    m_record = PictureButton(this, 5, "record");
    Images::setBackground(m_record, QStringLiteral("btn_record.png"));
    // The cast gives the list a single element type; with mixed pointer types the braces would not
    // compile.
    for (QPushButton* b : {m_stop, m_voice, (QPushButton*)m_speed, m_capture, m_record}) {
        // The selected states change only when the screen sets them (setUpdate).
        connect(b, &QPushButton::clicked, this, [this, b] { toolBtnclick(b); });
    }
    // Qt holds back the resize event of a widget that is not shown yet, so place() is called
    // directly. The speed text comes after it, when the key already has its final size for the new
    // label to copy.
    resize(Points::pt(Points::screenWidth()), Points::pt(60));
    place();
    m_speed->setSpeedTitle(QStringLiteral("1x"));
}

void PlayToolbar::setBackgroundOpacity(double a) {
    m_imgV->setProperty("opacity", a);
    m_imgV->setStyleSheet(QStringLiteral("background: rgba(246, 246, 246, %1);").arg(int(a * 255)));
}

QAbstractButton* PlayToolbar::button(int tag) const {
    switch (tag) {
    case 1: return m_stop;
    case 2: return m_voice;
    case 3: return m_speed;
    case 4: return m_capture;
    case 5: return m_record;
    default: return nullptr;
    }
}

void PlayToolbar::toolBtnclick(QAbstractButton* b) {
    if (b && m_delegate) m_delegate->toolbarFunctionSelected(b->property("tag").toInt());
}

// Sets the state the screen has decided on. The "selected" property is stored for whichever key
// has the tag, but only voice and record have a second picture; an unknown tag does nothing.
void PlayToolbar::setUpdate(int tag, bool selected) {
    QAbstractButton* b = button(tag);
    if (!b) return;
    b->setProperty("selected", selected);
    if (b == m_voice)
        Images::setBackground(m_voice, selected ? QStringLiteral("btn_voice_selected.png") : QStringLiteral("btn_voice_normal.png"));
    else if (b == m_record)
        Images::setBackground(m_record, selected ? QStringLiteral("btn_recording.png") : QStringLiteral("btn_record.png"));
}

void PlayToolbar::setSpeedUpdateUI(const QString& text) { m_speed->setSpeedTitle(text); }

void PlayToolbar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

// The list follows the tags 1 to 5. Five keys split the width into six equal steps: 360 points
// wide, the centres stand at 60, 120, 180, 240 and 300. The record key is 38 points across, the
// others 44.
void PlayToolbar::place() {
    const double W = Points::fromPx(width()), H = Points::fromPx(height());
    m_imgV->setGeometry(rect());
    QAbstractButton* bs[5] = {m_stop, m_voice, m_speed, m_capture, m_record};
    for (int k = 1; k <= 5; ++k) CentreAt(bs[k - 1], k * W / 6, H / 2, k == 5 ? 38 : 44);
}

// ---- SpeedSelecteView ----

const QStringList& SpeedSelecteView::speedArray() {
    static const QStringList labels{"-8x", "-4x", "-2x", "1x", "2x", "4x", "8x"};
    return labels;
}

SpeedSelecteView::SpeedSelecteView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SpeedSelecteView"));
    // A QWidget subclass paints its style sheet background only with this attribute. The rule
    // names the class so that the speed buttons inside do not inherit the tint, black at 51 of
    // 255, a fifth opaque.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("SpeedSelecteView { background: rgba(0, 0, 0, 51); }"));
    for (int i = 0; i < speedArray().size(); ++i) {
        auto* b = new SpeedButton(this);
        b->setObjectName(QStringLiteral("speed%1").arg(i));
        b->setProperty("tag", i);
        b->resize(Points::pt(44), Points::pt(44));
        b->setButtonTitle(speedArray()[i]);
        // Index 3 is "1x", the speed marked from the start.
        if (i == 3) b->setSpeedColor(1);
        connect(b, &QPushButton::clicked, this, [this, b] { speedSelect(b); });
        m_buttons << b;
    }
    resize(Points::pt(320), Points::pt(44));
    place();
    QWidget::hide();
}

SpeedSelecteView::~SpeedSelecteView() { cancelHide(); }

// An m_hideId of 0 means that no hide is pending, which makes a repeated call harmless.
void SpeedSelecteView::cancelHide() {
    if (m_hideId) TimerHost()->cancel(m_hideId);
    m_hideId = 0;
}

// Toggles the panel. isHidden() looks at the panel's own state, so a panel opened under a hidden
// parent still counts as open.
void SpeedSelecteView::showSpeedView() {
    if (isHidden()) show();
    else dismis();
}

// Also called while the panel is open, to begin its time again. The earlier timer is cancelled
// first, or it would close the panel too soon.
void SpeedSelecteView::show() {
    QWidget::show();
    raise();
    cancelHide();
    QPointer<SpeedSelecteView> self(this);
    m_hideId = TimerHost()->start(kHideAfterMs, [self] {
        if (!self) return;
        // This timer has already fired, so its id is cleared before dismis() runs; otherwise
        // cancelHide() would cancel a spent id.
        self->m_hideId = 0;
        self->dismis();
    });
}

void SpeedSelecteView::dismis() {
    cancelHide();
    QWidget::hide();
}

// A choice keeps the panel open for another full kHideAfterMs. The mark is set before the delegate
// is told, so a mark the delegate sets in reply through markSpeed is the one that stays.
void SpeedSelecteView::speedSelect(SpeedButton* b) {
    show();
    markSpeed(b->property("tag").toInt());
    if (m_delegate) m_delegate->SpeedSelect(b->property("tag").toInt());
}

// At most one button is highlighted. An index outside the list, such as -1, turns them all white.
void SpeedSelecteView::markSpeed(int index) {
    for (SpeedButton* o : m_buttons) o->setSpeedColor(o->property("tag").toInt() == index ? 1 : 0);
}

void SpeedSelecteView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

// Seven buttons give eight steps: at 320 points the step is 40 and the centres run from 40 to 280.
void SpeedSelecteView::place() {
    const float W = (float)Points::fromPx(width());
    const double H = Points::fromPx(height());
    const float step = W / float(m_buttons.size() + 1);
    for (int i = 0; i < m_buttons.size(); ++i) CentreAt(m_buttons[i], step * float(i + 1), H / 2, 44);
}

// ---- PlaybackNavigationBar ----

PlaybackNavigationBar::PlaybackNavigationBar(QWidget* parent, int model) : MyNavigationBar(parent), m_model(model) {
    setObjectName(QStringLiteral("PlaybackNavigationBar"));
    const double W = parent ? Points::fromPx(parent->width()) : Points::screenWidth();
    setGeometry(Points::rect(0, 20, W, 44));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("PlaybackNavigationBar { background: rgb(18,115,196); }"));
    QLabel* bg = imageLabel(QStringLiteral("top.png"), QRectF(0, 0, W, 44));
    bg->setObjectName(QStringLiteral("imgView"));
    setImgView(bg);
    // Must be set before place(), which measures m_title and writes it into the label. Model 1 has
    // its own title; the window-count icon further down exists for model 0 alone.
    m_title = GUI::GUI_TS(model == 1 ? "Video_Cloud" : "VideoRemote");
    auto* title = new TapLabel(m_title);
    title->setObjectName(QStringLiteral("titleLabel"));
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(Points::pt(25));
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    title->onTap = [this] { labTitleSelected(); };
    setTitleLabel(title);
    auto* back = new QPushButton();
    back->setObjectName(QStringLiteral("btnLeft"));
    back->setFlat(true);
    back->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    Images::setBackground(back, QStringLiteral("back.png"));
    connect(back, &QPushButton::clicked, this, [this] { backAction(); });
    setBtnLeft(back);
    auto* date = new QPushButton();
    date->setObjectName(QStringLiteral("btnRight"));
    date->setFlat(true);
    QFont df(QStringLiteral("Geeza Pro"));
    df.setPixelSize(Points::pt(18));
    date->setFont(df);
    date->setStyleSheet(QStringLiteral("QPushButton { border: none; color: white; background: transparent; }"));
    connect(date, &QPushButton::clicked, this, [this] { btnDateClicked(); });
    setBtnRight(date);
    if (model == 0) {
        // The window count beside the title switches it like the title (it looked like a key
        // that did nothing).
        auto* icon = new TapLabel(this);
        icon->onTap = [this] { labTitleSelected(); };
        m_icon = icon;
        m_icon->setObjectName(QStringLiteral("titleImageV"));
        m_icon->setScaledContents(true);
        Images::setOn(m_icon, QStringLiteral("btn_one_select.png"));
    }
    setBtnRightTitle(UiNow());
    place();
    showMyNavBar();
    // A title that fits keeps a box 180 points wide, which can reach under the icon, so the icon
    // is put on top last.
    if (m_icon) m_icon->raise();
}

void PlaybackNavigationBar::setBtnRightTitle(const QDateTime& date) {
    if (btnRight()) btnRight()->setText(DateHelpers::datestrFromDate(date, QStringLiteral("MM-dd")));
}

// Shows one or four windows; other counts are ignored, as is the call on a bar built without the
// icon.
void PlaybackNavigationBar::setTitleImageV(int n) {
    if (!m_icon || (n != 1 && n != 4)) return;
    m_highlighted = n == 4;
    Images::setOn(m_icon, m_highlighted ? QStringLiteral("btn_four_select.png") : QStringLiteral("btn_one_select.png"));
}

void PlaybackNavigationBar::backAction() {
    if (delegate()) delegate()->navigationBarEventLeft();
}

void PlaybackNavigationBar::btnDateClicked() {
    if (delegate()) delegate()->navigationBarEventRight();
}

void PlaybackNavigationBar::labTitleSelected() {
    if (delegate()) delegate()->navigationBarEventTitle();
}

void PlaybackNavigationBar::resizeEvent(QResizeEvent* e) {
    MyNavigationBar::resizeEvent(e);
    place();
}

// Fits title, icon and date button into the width. At 320 points, spare is 320 - 2 * 112 = 96. A
// title wider than that gets a box from 112 to 208, the icon stands from 216 to 246 and the date
// button starts at 250.
void PlaybackNavigationBar::place() {
    const double W = Points::fromPx(width());
    if (imgView()) imgView()->setGeometry(Points::rect(0, 0, W, 44));
    // The window-count icon stands kIconGap points right of the title's last letter (closer, the
    // letter's ink ran into the icon's) and 4 points before the date button (10 + 60 from the
    // right edge).
    constexpr double kIconGap = 8, kIconSide = 30;
    double room = 180;
    if (titleLabel()) {
        // The title shrinks to fit: with the icon beside it, the centred title leaves room for
        // the icon on either side.
        QFont f = titleLabel()->font();
        // Measured at the full 25 points, not at the label's present size: a title shrunk by an
        // earlier layout would seem to fit, and its box would jump back to 180.
        f.setPixelSize(Points::pt(25));
        const double textW = Points::fromPx(QFontMetrics(f).horizontalAdvance(m_title));
        const double spare = W - 2 * (10 + 60 + 4 + kIconSide + kIconGap);
        if (m_icon && textW > spare) room = std::max(0.0, spare);
        titleLabel()->setGeometry(Points::rect(W / 2 - room / 2, 0, room, 44));
        LabelFit::setText(titleLabel(), m_title, Points::pt(25), Points::pt(14));
    }
    if (btnLeft()) btnLeft()->setGeometry(Points::rect(10, 2, 40, 40));
    if (btnRight()) btnRight()->setGeometry(Points::rect(W - 10 - 60, 10, 60, 30));
    if (m_icon && titleLabel()) {
        // Measured again with the font LabelFit has left on the label, so the icon follows the
        // letters as drawn. The title is centred, hence half its width from the middle.
        const double textW = Points::fromPx(titleLabel()->fontMetrics().horizontalAdvance(titleLabel()->text()));
        m_icon->setGeometry(Points::rect(W / 2 + std::min(textW, room) / 2 + kIconGap, 7, kIconSide, kIconSide));
    }
}

// ---- DateSelectView ----

DateSelectView::DateSelectView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DateSelectView"));
    setProperty("tag", 1002);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("DateSelectView { background: rgb(236, 236, 236); }"));
    m_date = UiNow();
    m_picker = new QCalendarWidget(this);
    m_picker->setObjectName(QStringLiteral("datePicker"));
    m_picker->setProperty("tag", 1003);
    Calendars::readable(m_picker);
    m_picker->setLocale(pickerLocale());
    m_picker->setMinimumDate(QDate(1970, 1, 1));
    m_picker->setMaximumDate(UiNow().date());
    m_picker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_ok = new QPushButton(GUI::GUI_TS("OK"), this);
    m_ok->setObjectName(QStringLiteral("OK"));
    connect(m_ok, &QPushButton::clicked, this, [this] { confirmSelectedAction(); });
    m_cancel = new QPushButton(GUI::GUI_TS("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancelAction(); });
    place();
    hide();
}

QLocale DateSelectView::pickerLocale() {
    // Chinese and Korean days for those languages; every other choice, Spanish included (it
    // has no texts of its own and reads English), in English.
    const QString code = CurrentAppLanguage();
    if (code == QLatin1String("zh_CN") || code == QLatin1String("zh_TW") || code == QLatin1String("ko_KR"))
        return LanguageLocale(code);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

void DateSelectView::dateSelectVIewShow() {
    // The latest day is today at the moment the panel opens (the screen may stay open past midnight).
    m_picker->setMaximumDate(UiNow().date());
    // Starts from the last confirmed day, so a day picked and then cancelled is forgotten. The
    // limit has to move first, because the calendar keeps its selected day within its range.
    m_picker->setSelectedDate(m_date.date());
    show();
    raise();
}

// The day is stored at midnight, without a time. The delegate is told only true, so m_date must
// hold the new day before the call.
void DateSelectView::confirmSelectedAction() {
    m_date = QDateTime(m_picker->selectedDate(), QTime(0, 0));
    hide();
    if (m_delegate) m_delegate->dateSelectedAction(true);
}

// m_date stays untouched, and the delegate learns from false that nothing was chosen.
void DateSelectView::cancelAction() {
    hide();
    if (m_delegate) m_delegate->dateSelectedAction(false);
}

void DateSelectView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

void DateSelectView::place() {
    const double W = Points::fromPx(width()), H = Points::fromPx(height());
    // Centred on the screen: the panel starts 64 points below its top.
    const double sy = (H + 64) / 2 - 64;
    m_picker->setGeometry(Points::rect(W / 2 - 160, sy - 100, 320, 200));
    m_ok->setGeometry(Points::rect(W / 2 - 100, sy + 130, 60, 30));
    m_cancel->setGeometry(Points::rect(W / 2 + 40, sy + 130, 60, 30));
}
