#include "alarm/AlarmInfomationViewController.h"
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/LabelFit.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"

namespace {
const char* const kLabelNames[4] = {"myDevName", "myDate", "myType", "myChNum"};
const char* const kHeaderKeys[4] = {"Device_Name", "Date", "Type", "Channel"};

// A column's text in its column's room: the font shrinks rather than the text being cut
// (a narrow window's channel column is 40 points wide).
void FitColumn(QLabel* l, int pixelSize, bool bold) {
    const QVariant full = l->property("fullText");
    const QString text = full.isValid() ? full.toString() : l->text();
    QFont f = l->font();
    f.setBold(bold);
    l->setFont(f);
    LabelFit::setText(l, text, pixelSize, 7);
    l->setAlignment(Qt::AlignCenter);
}
} // namespace

AlarmInfoCell2::AlarmInfoCell2(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Cell_Info"));
    static const double frames[4][4] = {{10, 0, 260, 30}, {10, 30, 260, 30}, {10, 60, 120, 30}, {130, 60, 130, 30}};
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(kLabelNames[i]));
        QFont f = l->font();
        f.setPixelSize(Points::pt(i == 0 ? 15 : 18));
        l->setFont(f);
        l->setStyleSheet(i == 1 ? QStringLiteral("color:rgb(112,112,112);background:transparent;") : QStringLiteral("color:black;background:transparent;"));
        l->setGeometry(Points::rect(frames[i][0], frames[i][1], frames[i][2], frames[i][3]));
        m_labels[i] = l;
    }
    setFixedHeight(Points::pt(kHeight));
}

double AlarmInfoCell::columnX(int i, double W) {
    static const double x[4] = {0, 3, 6, 7};
    return i >= 0 && i < 4 ? x[i] * W / 8 : 0;
}

double AlarmInfoCell::columnWidth(int i, double W) {
    static const double w[4] = {3, 3, 1, 1};
    return i >= 0 && i < 4 ? w[i] * W / 8 : 0;
}

AlarmInfoCell::AlarmInfoCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Cell_Column"));
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(kLabelNames[i]));
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setPixelSize(Points::pt(14));
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color:black;background:transparent;"));
        m_labels[i] = l;
    }
    setFixedHeight(Points::pt(kHeight));
}

void AlarmInfoCell::paintEvent(QPaintEvent*) {
    // Light grey lines of one point centred on the column borders, the whole row high, under
    // the (transparent) labels.
    QPainter p(this);
    const double W = Points::fromPx(width());
    const int px = std::max(1, Points::pt(1));
    for (int i = 1; i < 4; ++i) p.fillRect(Points::pt(columnX(i, W)) - px / 2, 0, px, height(), lineColor());
}

void AlarmInfoCell::resizeEvent(QResizeEvent*) {
    const double W = Points::fromPx(width());
    for (int i = 0; i < 4; ++i) {
        m_labels[i]->setGeometry(Points::rect(columnX(i, W), 0, columnWidth(i, W), kHeight));
        FitColumn(m_labels[i], Points::pt(14), false);
    }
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

AlarmInfomationViewController::AlarmInfomationViewController(const QList<QVariantMap>& records) {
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
    m_columnsBtn = new QPushButton();
    m_columnsBtn->setObjectName(QStringLiteral("btn_columns"));
    m_columnsBtn->setCheckable(true);
    m_columnsBtn->setGeometry(Points::rect(Points::screenWidth() - 50, 2, 40, 40));
    m_columnsBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_columnsBtn->setIcon(QIcon(Images::named(QStringLiteral("btn_columns"))));
    m_columnsBtn->setIconSize(m_columnsBtn->size() * 0.7);
    m_columnsBtn->setAccessibleName(GUI::GUI_TS("Alarm_Infomation"));
    connect(m_columnsBtn, &QPushButton::clicked, this, [this](bool on) { setColumns(on); });
    m_bar->setBtnRight(m_columnsBtn);
    m_bar->showMyNavBar();

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollView"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_cardTable = new QWidget();
    m_cardTable->setObjectName(QStringLiteral("tableView"));
    m_columnTable = new QWidget();
    m_columnTable->setObjectName(QStringLiteral("columnTableView"));
    auto* cards = new QVBoxLayout(m_cardTable);
    auto* lines = new QVBoxLayout(m_columnTable);
    for (QVBoxLayout* l : {cards, lines}) {
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    const QString fmt = QStringLiteral("%1: %2");
    for (const QVariantMap& r : myInfo) {
        const QString name = r.value(QStringLiteral("DevName")).toString(), date = r.value(QStringLiteral("Date")).toString(),
                      type = r.value(QStringLiteral("Type")).toString(), channel = r.value(QStringLiteral("Channel")).toString();
        auto* c = new AlarmInfoCell2(m_cardTable);
        c->myDevName()->setText(fmt.arg(GUI::GUI_TS("DevName"), name));
        c->myDate()->setText(fmt.arg(GUI::GUI_TS("Date"), date));
        c->myType()->setText(fmt.arg(GUI::GUI_TS("Type"), type));
        c->myChNum()->setText(fmt.arg(GUI::GUI_TS("ChNum"), channel));
        cards->addWidget(c);
        m_cells.push_back(c);
        auto* line = new AlarmInfoCell(m_columnTable);
        line->myDevName()->setText(name);
        line->myDate()->setText(date);
        line->myType()->setText(type);
        line->myChNum()->setText(channel);
        lines->addWidget(line);
        m_rows.push_back(line);
    }
    outer->addWidget(m_cardTable);
    outer->addWidget(m_columnTable);
    outer->addStretch(1);
    m_columnTable->hide();
    m_columnTable->installEventFilter(this);
    m_scroll->setWidget(content);
    layoutViews();
}

QWidget* AlarmInfomationViewController::createOptionView() {
    if (m_header) return m_header;
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("optionView"));
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(GUI::GUI_TS(kHeaderKeys[i]), m_header);
        l->setObjectName(QStringLiteral("optionLabel%1").arg(i + 1));
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setPixelSize(Points::pt(16));
        f.setBold(true);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("QLabel { color: black; background: white; border: %1px solid black; }")
                             .arg(std::max(1, Points::pt(1))));
    }
    m_header->hide();
    layoutViews();
    return m_header;
}

void AlarmInfomationViewController::setColumns(bool on) {
    m_columns = on;
    if (on) createOptionView();
    m_columnsBtn->setChecked(on);
    m_cardTable->setVisible(!on);
    m_columnTable->setVisible(on);
    if (m_header) m_header->setVisible(on);
    layoutViews();
}

void AlarmInfomationViewController::resizeEvent(QResizeEvent*) { layoutViews(); }

void AlarmInfomationViewController::layoutViews() {
    if (!m_bar || !m_scroll) return;
    // Directly below the title bar (at 64 the list covered the bar's foot).
    double top = Points::fromPx(m_bar->geometry().bottom() + 1);
    if (m_header && m_columns) top += AlarmInfoCell::kHeight;
    m_scroll->setGeometry(0, Points::pt(top), width(), std::max(0, height() - Points::pt(top)));
    layoutHeader();
}

void AlarmInfomationViewController::layoutHeader() {
    if (!m_header || !m_bar) return;
    // As wide as the rows under it (a scroll bar beside them takes its share), so that each
    // header stands over its column.
    const int rowsWidth = m_columnTable->isVisible() && m_columnTable->width() > 0 ? m_columnTable->width() : width();
    const double W = Points::fromPx(rowsWidth);
    m_header->setGeometry(0, m_bar->geometry().bottom() + 1, rowsWidth, Points::pt(AlarmInfoCell::kHeight));
    const QList<QLabel*> labels = m_header->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < labels.size() && i < 4; ++i) {
        labels[i]->setGeometry(Points::rect(AlarmInfoCell::columnX(i, W), 0, AlarmInfoCell::columnWidth(i, W),
                                            AlarmInfoCell::kHeight));
        FitColumn(labels[i], Points::pt(16), true);
    }
    m_header->raise();
}

bool AlarmInfomationViewController::eventFilter(QObject* obj, QEvent* e) {
    if (obj == m_columnTable && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) layoutHeader();
    return QWidget::eventFilter(obj, e);
}

void AlarmInfomationViewController::btnBackClicked() {
    if (NavigationStack* nav = NavigationStack::of(this)) nav->dismiss(this, true);
}
