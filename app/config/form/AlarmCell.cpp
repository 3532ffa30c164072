/*
 * Builds one table row from two stacked layers: a body with a label and a switch, and a
 * translucent cover above it. The constructor makes everything once; after that setCovered changes
 * the cover and the body together, and setSeparator decides whether paintEvent draws the bottom
 * line.
 */
#include "form/AlarmCell.h"
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include "form/ConfigMode.h"
#include "shell/FormLabel.h"
#include "shell/Points.h"

AlarmCell::AlarmCell(int tag, const QString& reuseIdentifier, QWidget* parent) : TableViewCell(reuseIdentifier, parent) {
    setObjectName(QStringLiteral("AlarmCell"));
    setTag(tag);
    setAttribute(Qt::WA_StyledBackground);
    // A row of the pop-up's card: dark words on its white, a line under it.
    setStyleSheet(QStringLiteral("AlarmCell{background:white;}"));
    // The row's insides, and the cover over all of it.
    auto* layers = new QStackedLayout(this);
    // StackAll keeps both layers visible at once; the default mode would show just one of them.
    layers->setStackingMode(QStackedLayout::StackAll);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("alarmCellBody"));
    auto* line = new QHBoxLayout(body);
    line->setContentsMargins(Points::pt(16), 0, Points::pt(12), 0);
    line->setSpacing(Points::pt(16));
    m_text = new QLabel(body);
    m_text->setObjectName(QStringLiteral("textLabel"));
    FormLabel::setPoints(m_text, FormLabel::kTitlePoints);
    m_text->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    line->addWidget(m_text, 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_swch = new UISwitch(body);
    SetViewTag(m_swch, 130 + tag);
    line->addWidget(m_swch, 0, Qt::AlignRight | Qt::AlignVCenter);
    layers->addWidget(body);
    // Over a setting that does not apply: the row greyed out and out of reach.
    m_cover = new QWidget(this);
    m_cover->setObjectName(QStringLiteral("coverVeiw"));
    m_cover->setAttribute(Qt::WA_StyledBackground);
    m_cover->setStyleSheet(QStringLiteral("background:rgba(230,230,230,178);"));
    m_cover->setProperty("alpha", 0.7);
    layers->addWidget(m_cover);
    m_cover->hide();
    // A stacked layout keeps its current page, here the body that was added first, in front, so
    // the cover has to be raised by hand.
    m_cover->raise();
}

void AlarmCell::setCovered(bool on) {
    m_cover->setVisible(on);
    // Disabling the body reaches the label and the switch through their parent and shuts out the
    // keyboard too; the cover alone would stop just the mouse.
    if (QWidget* body = m_text->parentWidget()) body->setEnabled(!on);
}

void AlarmCell::setSeparator(bool on) {
    m_separator = on;
    update();
}

void AlarmCell::paintEvent(QPaintEvent* e) {
    TableViewCell::paintEvent(e);
    if (!m_separator) return;
    QPainter p(this);
    p.fillRect(QRect(Points::pt(16), height() - 1, width() - Points::pt(16), 1), QColor(200, 199, 204));
}
