#include "alarm/AlarmInfomationViewController.h"
#include <QFontInfo>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include "shell/GUI.h"
#include "shell/LabelFit.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/MyScrollView.h"
#include "shell/Points.h"
#include "shell/TypeScale.h"

namespace {
const char* const kLabelNames[4] = {"myDevName", "myDate", "myType", "myChNum"};
const char* const kHeaderKeys[4] = {"Device_Name", "Date", "Type", "Channel"};

} // namespace

AlarmInfoCell2::AlarmInfoCell2(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Cell_Info"));
    // A record's name in a name's type, its other values in a detail's (the one type scale,
    // whatever the window's width); a line under each record.
    setProperty("separator", true);
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(kLabelNames[i]));
        l->setStyleSheet(i == 1 ? QStringLiteral("color:rgb(112,112,112);background:transparent;") : QStringLiteral("color:black;background:transparent;"));
        l->setFixedHeight(Points::pt(kHeight / 3));
        TypeScale::apply(l, i == 0 ? TypeScale::Role::Name : TypeScale::Role::Detail);
        m_labels[i] = l;
    }
    // Three lines of a third of the card each, 10 points in from the left: the name, the date,
    // then the type and the channel side by side with a gap between them, each in its half.
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(Points::pt(10), 0, Points::pt(10), 0);
    lines->setSpacing(0);
    lines->addWidget(m_labels[0]);
    lines->addWidget(m_labels[1]);
    auto* last = new QHBoxLayout();
    last->setSpacing(Points::pt(10));
    last->addWidget(m_labels[2], 1);
    last->addWidget(m_labels[3], 1);
    lines->addLayout(last);
    setFixedHeight(Points::pt(kHeight));
}

void AlarmInfoCell2::setValues(const QString& name, const QString& date, const QString& type, const QString& channel) {
    const QString fmt = QStringLiteral("%1: %2");
    const QString texts[4] = {fmt.arg(GUI::GUI_TS("DevName"), name), fmt.arg(GUI::GUI_TS("Date"), date),
                              fmt.arg(GUI::GUI_TS("Type"), type), fmt.arg(GUI::GUI_TS("ChNum"), channel)};
    // Too long for a narrow window: elided in its own type, the whole text in its tip.
    for (int i = 0; i < 4; ++i) {
        const int px = QFontInfo(m_labels[i]->font()).pixelSize();
        LabelFit::follow(m_labels[i], texts[i], px, px);
    }
}

void AlarmInfoCell2::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(Points::pt(10), height() - 1, width() - Points::pt(10), 1), AlarmInfoCell::lineColor());
}

double AlarmInfoCell::columnX(int i, double W) {
    static const double x[4] = {0, 3, 6, 7};
    return i >= 0 && i < 4 ? x[i] * W / 8 : 0;
}

double AlarmInfoCell::columnWidth(int i, double W) {
    static const double w[4] = {3, 3, 1, 1};
    return i >= 0 && i < 4 ? w[i] * W / 8 : 0;
}

void AlarmInfoCell::layColumns(QWidget* row, QLabel* const labels[4], const int minimums[4]) {
    // The column grid, 3/8, 3/8, 1/8 and 1/8 of the row's width, each column at least as wide
    // as its longest word (a narrow window's grid left "Channel" no room): a column that gets
    // more room than its words need shares it by the grid, and words that do not fit on one
    // line take another.
    auto* columns = new QHBoxLayout(row);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    static const int stretch[4] = {3, 3, 1, 1};
    for (int i = 0; i < 4; ++i) {
        labels[i]->setMinimumWidth(minimums ? minimums[i] : 0);
        labels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        labels[i]->setWordWrap(true);
        TypeScale::apply(labels[i], TypeScale::Role::Detail);
        columns->addWidget(labels[i], stretch[i]);
    }
}

int AlarmInfoCell::widestWord(const QFont& font, const QString& text) {
    const QFontMetrics fm(font);
    int widest = 0;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) widest = std::max(widest, fm.horizontalAdvance(word));
    // Room for the label's own margins and the column's line.
    return widest + Points::pt(8);
}

AlarmInfoCell::AlarmInfoCell(const int minimums[4], QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Cell_Column"));
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(kLabelNames[i]));
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color:black;background:transparent;"));
        m_labels[i] = l;
    }
    layColumns(this, m_labels, minimums);
    setMinimumHeight(Points::pt(kHeight));
}

void AlarmInfoCell::setValues(const QString& name, const QString& date, const QString& type, const QString& channel) {
    const QString texts[4] = {name, date, type, channel};
    for (int i = 0; i < 4; ++i) m_labels[i]->setText(texts[i]);
}

void AlarmInfoCell::paintEvent(QPaintEvent*) {
    // Light grey lines of one point centred on the column borders, the whole row high, under
    // the (transparent) labels.
    QPainter p(this);
    const int px = std::max(1, Points::pt(1));
    for (int i = 1; i < 4; ++i) p.fillRect(m_labels[i]->x() - px / 2, 0, px, height(), lineColor());
    p.fillRect(0, height() - px, width(), px, lineColor());
}

AlarmInfomationViewController::AlarmInfomationViewController() {
    QVariantMap sample;
    sample.insert(QStringLiteral("DevName"), QStringLiteral("123456787909876564"));
    sample.insert(QStringLiteral("Date"), QStringLiteral("2010-4-4"));
    sample.insert(QStringLiteral("Type"), QStringLiteral("Motion"));
    sample.insert(QStringLiteral("Channel"), QStringLiteral("3"));
    for (int i = 0; i < 30; ++i) myInfo.push_back(sample);
    build();
}

AlarmInfomationViewController::AlarmInfomationViewController(const QList<QVariantMap>& records, const QString& emptyWords)
    : m_emptyWords(emptyWords) {
    myInfo = records;
    build();
}

void AlarmInfomationViewController::build() {
    setObjectName(QStringLiteral("AlarmInfomationViewController"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    resize(Points::pt(Points::screenWidth()), Points::pt(Points::screenHeight()));
    m_bar = MyNavigationBar::makeCompactBar(this, "Alarm_Infomation", 200, 18, [this] { btnBackClicked(); });
    m_bar->setObjectName(QStringLiteral("navBar"));
    m_bar->showMyNavBar();

    // Scrolled by a finger or the wheel, as the phone's lists: no desktop scroll bar beside it.
    m_scroll = new MyScrollView(this);
    m_scroll->setObjectName(QStringLiteral("scrollView"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_cardTable = new QWidget();
    m_cardTable->setObjectName(QStringLiteral("tableView"));
    auto* cards = new QVBoxLayout(m_cardTable);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(0);
    // Each column of the grid as wide as its longest word at the least, its header's included.
    {
        QFont value = font(), header = font();
        value.setPixelSize(Points::pt(TypeScale::points(TypeScale::Role::Detail)));
        header = value;
        header.setBold(true);
        static const char* const fields[4] = {"DevName", "Date", "Type", "Channel"};
        for (int i = 0; i < 4; ++i) {
            m_columnMins[i] = AlarmInfoCell::widestWord(header, GUI::GUI_TS(kHeaderKeys[i]));
            for (const QVariantMap& r : myInfo)
                m_columnMins[i] = std::max(m_columnMins[i], AlarmInfoCell::widestWord(value, r.value(QLatin1String(fields[i])).toString()));
        }
    }
    for (const QVariantMap& r : myInfo) {
        const QString name = r.value(QStringLiteral("DevName")).toString(), date = r.value(QStringLiteral("Date")).toString(),
                      type = r.value(QStringLiteral("Type")).toString(), channel = r.value(QStringLiteral("Channel")).toString();
        auto* c = new AlarmInfoCell2(m_cardTable);
        c->setValues(name, date, type, channel);
        cards->addWidget(c);
        m_cells.push_back(c);
    }
    outer->addWidget(m_cardTable);
    outer->addStretch(1);
    m_scroll->setWidget(content);
    // No records (a device without alarms, a search that failed or runs still): the words
    // that say so where the cards would be, never a blank page.
    m_empty = new QLabel(m_emptyWords.isEmpty() ? GUI::GUI_TS("No_alarm_messages") : m_emptyWords, this);
    m_empty->setObjectName(QStringLiteral("emptyLabel"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setStyleSheet(QStringLiteral("color: rgb(112,112,112); background: transparent; padding: %1px;").arg(Points::pt(20)));
    m_empty->setVisible(myInfo.isEmpty());
    // With nothing to list, the words stand in the middle of the screen in the list's place.
    m_scroll->setVisible(!myInfo.isEmpty());
    // Directly below the title bar (at 64 the list covered the bar's foot): the records.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, m_bar->geometry().bottom() + 1, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(m_empty, myInfo.isEmpty() ? 1 : 0);
    m_column->addWidget(m_scroll, 1);
}

QWidget* AlarmInfomationViewController::createOptionView() {
    if (m_header) return m_header;
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("optionView"));
    m_header->setMinimumHeight(Points::pt(AlarmInfoCell::kHeight));
    QLabel* labels[4];
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(GUI::GUI_TS(kHeaderKeys[i]), m_header);
        l->setObjectName(QStringLiteral("optionLabel%1").arg(i + 1));
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("QLabel { color: black; background: white; border: %1px solid black; }")
                             .arg(std::max(1, Points::pt(1))));
        labels[i] = l;
    }
    AlarmInfoCell::layColumns(m_header, labels, m_columnMins);
    for (QLabel* l : labels) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    // Directly below the title bar, over whatever the screen shows there.
    m_column->insertWidget(0, m_header);
    m_header->show();
    return m_header;
}

void AlarmInfomationViewController::btnBackClicked() {
    if (NavigationStack* nav = NavigationStack::of(this)) nav->dismiss(this, true);
}
