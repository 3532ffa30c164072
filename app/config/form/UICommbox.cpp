/*
 * Implements a drop-down whose list is a separate widget, created without a parent and moved into
 * a host on first opening. The button calls dropdown, which tells the drop delegate, places the
 * list, animates box and list to full height and refills the rows. Picking a row goes through
 * Select, which stores the index and notifies the selection delegate later, and then hideTableView
 * closes the list. The display, text and integer lists are matched by index alone, so they must
 * keep the same order.
 */
#include "form/UICommbox.h"
#include <QApplication>
#include <QPropertyAnimation>
#include "form/ConfigCell.h"
#include "shell/BaseViewController.h"
#include "shell/FormLabel.h"
#include "shell/Images.h"
#include "shell/Points.h"
#include "shell/TableView.h"
#include "shell/UiTimer.h"

namespace {
const char* kListStyle = "QListWidget{background:white;border:%1px solid rgb(128,128,128);}"
                         "QListWidget::item{color:rgb(119,119,119);background:white;}"
                         "QListWidget::item:selected{background:rgb(217,217,217);color:rgb(119,119,119);}";
}

UICommbox::UICommbox(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UICommbox"));
    const int w = frame.width();
    setGeometry(Points::rect(frame.x(), frame.y(), w, 30));
    m_subscript = new QLabel(this);
    m_subscript->setGeometry(Points::rect(0, 15, w, 15));
    Images::setOn(m_subscript, QStringLiteral("subscript.png"));
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("commboxButton"));
    m_button->setGeometry(Points::rect(0, 0, w, 25));
    QFont f = m_button->font();
    f.setPixelSize(Points::pt(FormLabel::kValuePoints));
    m_button->setFont(f);
    m_button->setStyleSheet(QStringLiteral("QPushButton{color:rgb(119,119,119);border-radius:8px;"
                                           "background:transparent;text-align:center;}"));
    connect(m_button, &QPushButton::clicked, this, &UICommbox::dropdown);
    m_tv = new QListWidget();
    m_tv->setObjectName(QStringLiteral("commboxList"));
    m_tv->setGeometry(Points::rect(frame.x(), frame.y() + 30, w, 0));
    m_tv->hide();
    m_tv->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setListBorder(1.1);
    // Select only queues the delegate's call, so the list is closed before the delegate hears of
    // the choice.
    connect(m_tv, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        Select(m_tv->row(item));
        hideTableView();
    });
}

UICommbox::~UICommbox() {
    // The list lives in the host once opened; it goes with the box.
    if (m_tv) delete m_tv.data();
}

// The stored width doubles as a flag: 1.1 means the list has no host yet, and dropdown compares
// against that exact value.
void UICommbox::setListBorder(double w) {
    m_borderWidth = w;
    m_tv->setStyleSheet(QString::fromLatin1(kListStyle).arg(w == 1.1 ? 1 : (int)w));
    m_tv->setProperty("borderWidth", w);
}

// In points: no choices still give one row's height (40), three give 120, and nine are capped at
// six rows, 240.
int UICommbox::listHeight() const {
    const int n = (int)m_showArray.size();
    if (n == 0) return kRowHeight;
    return n <= kMaxRowsShown ? kRowHeight * n : kRowHeight * kMaxRowsShown;
}

void UICommbox::dropdown() {
    if (m_showList) {
        hideTableView();
        return;
    }
    m_button->clearFocus();
    // Called before this box counts as open, so a shared close control can close the previous list
    // first, even if that was this box's own.
    if (m_dropDelegate) m_dropDelegate->commboxTableviewdropdown(this);

    // Host: the first table among four levels of ancestors, else the box's own superview.
    QWidget* up = parentWidget();
    TableView* table = nullptr;
    for (int i = 0; i < 4 && up && !table; ++i, up = up->parentWidget()) table = qobject_cast<TableView*>(up);
    TableViewCell* cell = nullptr;
    up = parentWidget();
    for (int i = 0; i < 3 && up && !cell; ++i, up = up->parentWidget()) cell = qobject_cast<TableViewCell*>(up);
    QWidget* host = table ? table->widget() : parentWidget();

    const int h = listHeight();
    // Runs until a host is found, normally at the first opening; setting the border to 1 makes
    // later openings keep the same host.
    if (m_borderWidth == 1.1 && host) {
        m_tv->setParent(host);
        m_hostTable = table;
        setListBorder(1);
    }
    // Must follow setParent, which hides a widget; raise then puts the list above the host's other
    // children.
    m_tv->show();
    m_showList = true;
    m_tv->raise();

    const double x = Points::fromPx(geometry().x());
    const double w = Points::fromPx(geometry().width());
    double top = Points::fromPx(geometry().y());
    // Inside a table the list is placed from its row's top, in the table's coordinates: a row
    // starting at 88 puts the list at 128. A ConfigCell reports its own row number; other cells
    // carry it in their tag.
    if (m_hostTable && m_tv->parentWidget() == m_hostTable->widget()) {
        int row = 0;
        if (auto* cc = qobject_cast<ConfigCell*>(cell)) row = (int)cc->row();
        else if (cell) row = cell->tag();
        top = m_hostTable->rowTop(row) + 40;
        m_tv->setGeometry(Points::rect(x, top, w, 30));
    }
    if (m_resize) m_resize->stop();
    else {
        m_resize = new QParallelAnimationGroup(this);
        m_resize->setObjectName(QStringLiteral("ResizeForKeyBoard"));
    }
    // Deletes the previous opening's animations, so the group can be reused without them piling
    // up.
    m_resize->clear();
    // The box grows along with its list: three choices take both to 120 points.
    const QRect boxEnd = Points::rect(x, Points::fromPx(geometry().y()), w, h);
    const QRect listEnd = Points::rect(x, top, w, h);
    for (auto [target, end] : {std::pair<QWidget*, QRect>{this, boxEnd}, {m_tv.data(), listEnd}}) {
        auto* a = new QPropertyAnimation(target, "geometry");
        a->setDuration(kResizeMs);
        a->setEasingCurve(QEasingCurve::Linear);
        a->setStartValue(target->geometry());
        a->setEndValue(end);
        m_resize->addAnimation(a);
    }
    m_resize->start();
    reloadList();
}

// Rows are rebuilt at each opening, so choices changed by setShowArray appear in the list the next
// time it opens.
void UICommbox::reloadList() {
    m_tv->clear();
    // Up to six rows fit; more scroll.
    m_tv->setVerticalScrollBarPolicy(m_showArray.size() > kMaxRowsShown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    QFont f = m_tv->font();
    f.setPixelSize(Points::pt(FormLabel::kValuePoints));
    for (const QString& t : m_showArray) {
        // Passing the list to the constructor appends the item and gives the list ownership of it.
        auto* item = new QListWidgetItem(t, m_tv);
        item->setFont(f);
        item->setSizeHint(QSize(Points::pt(Points::fromPx(m_tv->width())), Points::pt(kRowHeight)));
    }
}

void UICommbox::hideTableView() {
    // A closing during the opening's resize ends it where it is.
    if (m_resize) m_resize->stop();
    m_showList = false;
    if (m_tv) {
        m_tv->hide();
        QRect g = m_tv->geometry();
        g.setHeight(0);
        m_tv->setGeometry(g);
    }
    // A closed box ends 40 points high, not the 30 it was created with.
    QRect b = geometry();
    b.setHeight(Points::pt(40));
    setGeometry(b);
}

// An index out of range leaves the choice as it was and notifies nobody. Any valid one queues a
// notification, even if unchanged or set through SetFromIntValue or SetFromStrValue. The delegate
// is looked up when the call runs, so clearing it earlier cancels the notice.
void UICommbox::Select(int index) {
    if (index < 0 || index >= m_showArray.size()) return;
    m_selected = index;
    m_button->setText(m_blank ? QString() : m_showArray.at(index));
    RunAfter(50, this, [this] {
        if (m_delegate) m_delegate->commboxTableviewSelected(this);
    });
}

void UICommbox::setBlank(bool blank) {
    if (blank == m_blank) return;
    m_blank = blank;
    // The index survives blanking, so the text is restored from it; an index the current list no
    // longer covers gives an empty button.
    m_button->setText(!blank && m_selected >= 0 && m_selected < m_showArray.size() ? m_showArray.at(m_selected) : QString());
}

// Falls back to the first choice when the value isn't listed or there is no integer list: with
// values 0, 5, 10, a 5 selects index 1 and a 7 selects index 0.
void UICommbox::SetFromIntValue(int value) {
    int index = 0;
    if (m_intValues) {
        const int i = (int)m_intValues->indexOf(value);
        if (i >= 0) index = i;
    }
    Select(index);
}

void UICommbox::SetFromStrValue(const QString& value) {
    int index = 0;
    if (m_strvalues) {
        const int i = (int)m_strvalues->indexOf(value);
        if (i >= 0) index = i;
    }
    Select(index);
}

// Reads the button, so a blank box returns an empty string although its choice is kept.
QString UICommbox::GetShowValue() const {
    if (m_selected >= 0 && m_selected < m_showArray.size()) return m_button->text();
    return QString();
}

QString UICommbox::GetStrValue() const {
    if (m_selected < 0 || m_selected >= m_showArray.size()) return QString();
    // A text value comes from the stored index and is returned even while the box is blank; the
    // fallback to the button's text is not.
    if (m_strvalues && m_selected < m_strvalues->size()) return m_strvalues->at(m_selected);
    return m_button->text();
}

// Without a matching integer the index itself is the value. A result of 0 can therefore mean no
// valid choice, the first choice or a listed 0.
int UICommbox::GetIntValue() const {
    if (m_selected < 0 || m_selected >= m_showArray.size()) return 0;
    if (m_intValues && m_selected < m_intValues->size()) return m_intValues->at(m_selected);
    return m_selected;
}

QWidget* UICommbox::viewController() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* vc = qobject_cast<BaseViewController*>(w)) return vc;
    return nullptr;
}

UICommboxCloseControl* UICommboxCloseControl::getCommboxControlInstance() {
    static UICommboxCloseControl* instance = new UICommboxCloseControl(); // lives for the run
    return instance;
}

void UICommboxCloseControl::commboxTableviewdropdown(UICommbox* box) {
    // The box remembered here may already be closed, in which case closing it again just resets
    // its height. If it was destroyed, the guarded pointer is null and the call is skipped.
    if (m_current) m_current->hideTableView();
    m_current = box;
}
