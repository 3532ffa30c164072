/*
 * Shows a bar with the chosen day and channel, and opens a picker for both over a blurred snapshot
 * of the parent widget. A click on the bar first builds the overlay and its ZQDatePicker, then
 * posts a notification that tells the picker which page to show; the order matters because the
 * picker registers as observer in its constructor. The picker answers through its delegate: Back
 * only closes the overlay, while Set hands over day and channel, which update the labels and are
 * passed on to the bar's own delegate. The day travels as yyyy/MM/dd text, and the date label
 * doubles as the store from which the picker is preset.
 */
#include "alarm/SelectTimeAndChannelVeiw.h"
#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <QVBoxLayout>
#include "alarm/AlarmImages.h"
#include "shell/Calendars.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/NotificationCenter.h"
#include "shell/UiTimer.h"

namespace DayText {
QString format(const QDate& d) { return d.toString(QStringLiteral("yyyy/MM/dd")); }
// Reads back what format wrote; other text gives an invalid QDate, which setCurrentData does not
// pass to the calendar.
QDate parse(const QString& text) { return QDate::fromString(text, QStringLiteral("yyyy/MM/dd")); }
QString channelText(const QString& name) { return QStringLiteral("%1: %2 ").arg(GUI::GUI_TS("Cannel_number"), name); }
// Relies on the trailing space that channelText adds: "Channel: 3 " splits into "Channel:", "3"
// and an empty piece, so the second piece is the number. Fewer than three pieces give 0.
int channelNumber(const QString& text) {
    const QStringList pieces = text.split(u' ');
    return pieces.size() >= 3 ? pieces[1].toInt() : 0;
}
} // namespace DayText

namespace {
// Marks the overlay among the parent's children so that blurView can find it; deleteBlurView sets
// it back to 0.
constexpr int kOverlayTag = 1001;
// The channel rows: the same 18 px as the picker's keys, in rows a finger can hit.
constexpr int kRowTextPx = 18;
constexpr int kRowHeight = 36;
const char* const kButtonStyle =
    "QPushButton { color: white; background: transparent; border: none; font-size: 18px; }"
    "QPushButton:checked { color: black; } QPushButton:pressed { color: grey; }";

QPushButton* TextButton(QWidget* parent, const char* key, const char* name, bool checkable) {
    auto* b = new QPushButton(GUI::GUI_TS(key), parent);
    b->setObjectName(QLatin1String(name));
    // The button shows translated text, so the key is kept beside it to tell which entry it came
    // from.
    b->setProperty("textKey", QLatin1String(key));
    b->setCheckable(checkable);
    b->setStyleSheet(QLatin1String(kButtonStyle));
    return b;
}

QWidget* Line(QWidget* parent, const QRect& r, const char* name) {
    auto* l = new QWidget(parent);
    l->setObjectName(QLatin1String(name));
    // A plain child widget paints no background by itself; with autofill the white palette colour
    // makes the thin rectangle visible as a line.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Qt::white);
    l->setPalette(p);
    l->setGeometry(r);
    return l;
}

// A dark blurred snapshot: scaled down and up (blur), then mixed with a dark grey.
QImage DarkBlur(const QImage& src) {
    if (src.isNull()) return src;
    // A 320 x 480 snapshot shrinks to 32 x 48. The lower bound of 1 matters for sides under 10 px,
    // where the division gives 0 and the scaled image would be null.
    QImage small = src.scaled(std::max(1, src.width() / 10), std::max(1, src.height() / 10), Qt::IgnoreAspectRatio,
                              Qt::SmoothTransformation);
    QImage out = small.scaled(src.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32);
    QPainter p(&out);
    // At 0.73 opacity the grey leaves about a quarter of the snapshot's own colour showing
    // through.
    p.fillRect(out.rect(), QColor::fromRgbF(0.11f, 0.11f, 0.11f, 0.73f));
    return out;
}
} // namespace

// ---- ZQDatePicker ----

ZQDatePicker::ZQDatePicker(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ZQDatePicker"));
    resize(280, 300);
    initBeforeShown();
    NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::SelectedPicker), this,
                                                    [this](const NSMessage* m) {
                                                        if (m) selectedPicker(m->strParam);
                                                    });
}

// The 300 px height is cut into fifths of 60: tabs on top, pages in the middle three, Back and Set
// at the bottom. Each separator takes one pixel, so the pages start at 61 and are 179 high, ending
// just above the line at 240.
void ZQDatePicker::initBeforeShown() {
    const int W = 280, H = 300, fifth = H / 5;
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ZQDatePicker { background: transparent; border: 1px solid white; border-radius: 10px; }"));
    m_dateButton = TextButton(this, "Select_Date", "dateButton", true);
    m_dateButton->setGeometry(0, 0, W / 2, fifth);
    m_channelButton = TextButton(this, "Select_Channel", "channelButton", true);
    m_channelButton->setGeometry(W / 2, 0, W / 2, fifth);
    Line(this, QRect(W / 2, 0, 1, fifth), "separator1View");
    Line(this, QRect(0, fifth, W, 1), "separator2View");
    Line(this, QRect(0, 4 * fifth, W, 1), "separator3View");
    Line(this, QRect(W / 2, 4 * fifth, 1, fifth), "separator4View");
    m_scrollView = new QWidget(this);
    m_scrollView->setObjectName(QStringLiteral("scrollView"));
    m_scrollView->setGeometry(0, fifth + 1, W, 3 * fifth - 1);
    // The two pages lie in one place and the page in view is the one shown: the page out of
    // view is not left standing beside the picker, outside the window.
    m_pages = new QWidget(m_scrollView);
    m_pages->setGeometry(0, 0, W, m_scrollView->height());
    m_datePicker = new QCalendarWidget(m_pages);
    m_datePicker->setObjectName(QStringLiteral("datePicker"));
    m_datePicker->setGeometry(0, 0, W, m_scrollView->height());
    m_datePicker->setStyleSheet(QStringLiteral("QCalendarWidget { border: 1px solid white; }"));
    Calendars::readable(m_datePicker);
    m_datePicker->setLocale(AppLocale());
    const QDate today = UiNow().date();
    // Days after today cannot be picked.
    m_datePicker->setMaximumDate(today);
    m_datePicker->setSelectedDate(today);
    m_channelPicker = new QListWidget(m_pages);
    m_channelPicker->setObjectName(QStringLiteral("channelPicker"));
    m_channelPicker->setGeometry(0, 0, W, m_scrollView->height());
    connect(m_channelPicker, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
        // The blank row of an empty list carries no channel, so a click on it leaves m_channelName
        // as it was.
        if (!m_channelArray.isEmpty()) m_channelName = it->data(Qt::UserRole).toString();
    });
    m_backButton = TextButton(this, "Back", "backButton", false);
    m_backButton->setGeometry(0, 4 * fifth + 1, W / 2, fifth - 1);
    m_setButton = TextButton(this, "Set_date", "setButton", false);
    m_setButton->setGeometry(W / 2, 4 * fifth + 1, W / 2, fifth - 1);
    connect(m_dateButton, &QPushButton::clicked, this, [this] { selectedDate(); });
    connect(m_channelButton, &QPushButton::clicked, this, [this] { selectedChannel(); });
    connect(m_backButton, &QPushButton::clicked, this, [this] { back(); });
    connect(m_setButton, &QPushButton::clicked, this, [this] { set(); });
    // Both calls use widgets made above, so they come last: the list gets its blank row until real
    // names arrive, and the date page is shown first.
    setChannelArray(QStringList());
    scrollToPage(0);
}

void ZQDatePicker::setChannelArray(const QStringList& names) {
    m_channelArray = names;
    m_channelPicker->clear();
    // An empty wheel still has its one blank row.
    if (names.isEmpty()) m_channelPicker->addItem(QString());
    // Every row in the keys' readable size, whatever the application's own font is.
    QFont f = m_channelPicker->font();
    f.setPixelSize(kRowTextPx);
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, m_channelPicker);
        // The name is stored as data as well as text, because the click handler and
        // setCurrentChannel both read it from there.
        item->setData(Qt::UserRole, name);
        item->setFont(f);
        item->setTextAlignment(Qt::AlignCenter);
        item->setSizeHint(QSize(0, kRowHeight));
    }
}

// Call it after setChannelArray, whose clear() drops the rows and the current one with them. A
// name that matches no row leaves the current row unchanged.
void ZQDatePicker::setCurrentChannel(const QString& name) {
    m_currentChannel = name;
    for (int i = 0; i < m_channelPicker->count(); ++i)
        if (m_channelPicker->item(i)->data(Qt::UserRole).toString() == name) m_channelPicker->setCurrentRow(i);
}

void ZQDatePicker::setCurrentData(const QDate& d) {
    m_currentData = d;
    // An invalid date leaves the calendar on its earlier selection, which is today in a new
    // picker.
    if (d.isValid()) m_datePicker->setSelectedDate(d);
}

// Page 0 is the calendar and page 1 the channel list. Both tabs and the notification come through
// here, so the visible page and the checked tab stay in step.
void ZQDatePicker::scrollToPage(int page) {
    m_page = page;
    m_datePicker->setVisible(page == 0);
    m_channelPicker->setVisible(page == 1);
    scrollViewDidScroll();
}

// A click on a checkable button flips its state before the handler runs, so clicking the current
// tab would uncheck it. Setting both states from m_page puts that right.
void ZQDatePicker::scrollViewDidScroll() {
    m_dateButton->setChecked(m_page == 0);
    m_channelButton->setChecked(m_page == 1);
}

void ZQDatePicker::selectedDate() { scrollToPage(0); }
void ZQDatePicker::selectedChannel() { scrollToPage(1); }

// Text other than these two leaves the page as it is.
void ZQDatePicker::selectedPicker(const QString& which) {
    if (which == QLatin1String("selectedDate")) scrollToPage(0);
    else if (which == QLatin1String("selectedChannel")) scrollToPage(1);
}

void ZQDatePicker::back() {
    if (m_delegate) m_delegate->channelDatePicker();
}

void ZQDatePicker::set() {
    if (m_delegate) m_delegate->setDateData(dateString(m_datePicker->selectedDate()), m_channelName);
}

// ---- SelectTimeAndChannelVeiw ----

SelectTimeAndChannelVeiw::SelectTimeAndChannelVeiw(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SelectTimeAndChannelVeiw"));
    // The palette's Window colour is painted only with autofill on. Its alpha, 9 * 255 / 15, is
    // 153, which is black at 60 percent.
    setAutoFillBackground(true);
    QPalette p = palette();
    // Dark enough that the white date and channel read at 4.5:1 over white.
    p.setColor(QPalette::Window, QColor(0, 0, 0, 9 * 255 / 15));
    setPalette(p);
    m_dateLabel = new QLabel(getCurrentDate(), this);
    m_dateLabel->setObjectName(QStringLiteral("dateLabel"));
    // Has the same form as DayText::channelText, since setDateData compares the whole label text
    // to see whether the channel changed.
    m_channelLabel = new QLabel(QStringLiteral("%1: %2 ").arg(GUI::GUI_TS("Cannel_number")).arg(0), this);
    m_channelLabel->setObjectName(QStringLiteral("channelLabel"));
    for (QLabel* l : {m_dateLabel, m_channelLabel}) {
        QFont f = l->font();
        f.setPixelSize(16);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: white;"));
    }
    m_selectDateButton = new QPushButton(this);
    m_selectDateButton->setObjectName(QStringLiteral("selectDateButton"));
    m_selectChannelButton = new QPushButton(this);
    m_selectChannelButton->setObjectName(QStringLiteral("selectChannelButton"));
    for (QPushButton* b : {m_selectDateButton, m_selectChannelButton}) b->setFlat(true), b->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    connect(m_selectDateButton, &QPushButton::clicked, this, [this] { selectDate(); });
    connect(m_selectChannelButton, &QPushButton::clicked, this, [this] { selectChannel(); });
}

QString SelectTimeAndChannelVeiw::getCurrentDate() { return DayText::format(UiNow().date()); }

void SelectTimeAndChannelVeiw::setFrame(const QRect& r) {
    setGeometry(r);
    layoutBar();
}

// Runs again after each label change, because the label widths decide where the channel icon and
// the click areas go. The two icons are created on the first run only.
void SelectTimeAndChannelVeiw::layoutBar() {
    const int h = height();
    if (!m_dateImageView) {
        m_dateImageView = new QLabel(this);
        m_dateImageView->setObjectName(QStringLiteral("dateImageView"));
        AlarmImages::show(m_dateImageView, QStringLiteral("date.png"));
        m_dateImageView->setScaledContents(true);
        m_channelImageView = new QLabel(this);
        m_channelImageView->setObjectName(QStringLiteral("channelImageView"));
        AlarmImages::show(m_channelImageView, QStringLiteral("channel.png"));
        m_channelImageView->setScaledContents(true);
    }
    const QRect icon(10, 5, 40, std::max(0, h - 10));
    m_dateImageView->setGeometry(icon);
    m_dateLabel->adjustSize();
    // QRect::right() is the last pixel inside the rectangle, 49 here, so the label starts at 50,
    // directly after the icon.
    m_dateLabel->move(icon.right() + 1, icon.center().y() - m_dateLabel->height() / 2);
    m_selectDateButton->setGeometry(icon.united(m_dateLabel->geometry()));
    m_channelLabel->adjustSize();
    // Laid out from the right edge: in a bar 320 wide, a label 90 wide starts at 225, and the 30
    // px icon at 190 leaves a gap of 5 before it.
    m_channelLabel->move(width() - 5 - m_channelLabel->width(), m_dateLabel->y());
    const int ih = icon.height() / 2;
    m_channelImageView->setGeometry(m_channelLabel->x() - 5 - 30, m_channelLabel->geometry().center().y() - ih / 2, 30, ih);
    m_selectChannelButton->setGeometry(m_channelLabel->geometry());
    // Icons made on the first run lie above the older buttons. Raising the transparent buttons
    // lets them receive the clicks over icon and text.
    m_selectDateButton->raise();
    m_selectChannelButton->raise();
}

// Looks only at direct children of the parent, and returns null when there is no parent or no
// tagged overlay.
QWidget* SelectTimeAndChannelVeiw::blurView() const {
    QWidget* sup = parentWidget();
    if (!sup) return nullptr;
    for (QWidget* w : sup->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->property("tag").toInt() == kOverlayTag) return w;
    return nullptr;
}

void SelectTimeAndChannelVeiw::selectDate() {
    // The picker has to exist before the post below, or nothing would be there to switch to the
    // calendar page.
    showSelectedView();
    NSMessage m;
    m.strParam = QStringLiteral("selectedDate");
    NotificationCenter::defaultCenter().post(QLatin1String(Notify::SelectedPicker), &m);
}

void SelectTimeAndChannelVeiw::selectChannel() {
    showSelectedView();
    NSMessage m;
    m.strParam = QStringLiteral("selectedChannel");
    NotificationCenter::defaultCenter().post(QLatin1String(Notify::SelectedPicker), &m);
}

// Works as a toggle for both bar buttons: while the picker is open, a click on either one closes
// it instead of changing the page.
void SelectTimeAndChannelVeiw::showSelectedView() {
    if (!m_isShowBlurView) showBlurView();
    else deleteBlurView();
    m_isShowBlurView = !m_isShowBlurView;
}

void SelectTimeAndChannelVeiw::showBlurView() {
    QWidget* sup = parentWidget();
    if (!sup) return;
    auto* overlay = new QLabel(sup);
    overlay->setObjectName(QStringLiteral("blurView"));
    overlay->setProperty("tag", kOverlayTag);
    // It follows the list's size itself (the picker in its middle), below.
    overlay->setProperty("noAutoResizing", true);
    overlay->setGeometry(sup->rect());
    // The snapshot is taken while the overlay is still hidden, so the overlay does not appear in
    // its own picture.
    overlay->setPixmap(QPixmap::fromImage(DarkBlur(sup->grab(sup->rect()).toImage())));
    overlay->setScaledContents(true);
    // Lets eventFilter see the parent's resizes. The filter stays installed after closing, and Qt
    // does not add the same filter object twice, so reopening does not double the calls.
    sup->installEventFilter(this);
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    overlay->show();
    // Brings the bar back above the overlay, which covers the whole parent, so that its buttons
    // can still be clicked.
    raise();
    QStringList names;
    // Channels are named from zero: a total of 4 gives "0", "1", "2" and "3".
    for (int i = 0; i < m_totalChannel; ++i) names << QString::number(i);
    m_datePicker = new ZQDatePicker(overlay);
    m_datePicker->setChannelArray(names);
    m_datePicker->setCurrentChannel(QString::number(m_cannelNumber));
    m_datePicker->setDelegate(this);
    m_datePicker->setCurrentData(DayText::parse(m_dateLabel->text()));
    // 280 x 300 is the size the picker gives itself; in an overlay of 400 x 700 it lands at 60,
    // 200.
    m_datePicker->move((overlay->width() - 280) / 2, (overlay->height() - 300) / 2);
    m_datePicker->show();
}

bool SelectTimeAndChannelVeiw::eventFilter(QObject* o, QEvent* e) {
    // The list resized while the picker is open: the blurred cover over all of it, the picker
    // in its middle.
    if (o == parentWidget() && e->type() == QEvent::Resize)
        if (QWidget* overlay = blurView()) {
            overlay->setGeometry(parentWidget()->rect());
            if (m_datePicker)
                m_datePicker->move((overlay->width() - m_datePicker->width()) / 2, (overlay->height() - m_datePicker->height()) / 2);
        }
    // The resize is only observed: the base class returns false, so the parent still handles the
    // event itself.
    return QWidget::eventFilter(o, e);
}

// Deletion is deferred because this can run inside a click on the picker's own Back or Set button.
// Until then the overlay is still a child of the parent, so its tag is cleared to keep blurView
// from finding it. The picker is a child of the overlay and goes with it, hence the pointer reset.
void SelectTimeAndChannelVeiw::deleteBlurView() {
    if (QWidget* o = blurView()) {
        o->hide();
        o->deleteLater();
        o->setProperty("tag", 0);
    }
    m_datePicker = nullptr;
}

void SelectTimeAndChannelVeiw::channelDatePicker() {
    deleteBlurView();
    // Set outright and not toggled, so the next click on the bar opens the picker again.
    m_isShowBlurView = false;
}

void SelectTimeAndChannelVeiw::setDateData(const QString& day, const std::optional<QString>& channel) {
    // Without a chosen channel, "0" is used.
    const QString name = channel.value_or(QStringLiteral("0"));
    const QString text = DayText::channelText(name);
    // The same day and channel as shown end here, so the delegate is not asked to reset the day
    // again.
    if (day == m_dateLabel->text() && text == m_channelLabel->text()) return;
    m_dateLabel->setText(day);
    m_channelLabel->setText(text);
    // Must follow the new texts, as it measures the labels to place them.
    layoutBar();
    deleteBlurView();
    m_isShowBlurView = false;
    // Told last, when the labels are up to date and the overlay is already hidden. It gets the
    // bare channel name, not the label text.
    if (m_delegate) m_delegate->resetDay(day, name);
}
