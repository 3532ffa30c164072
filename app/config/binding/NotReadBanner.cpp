#include "binding/NotReadBanner.h"
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include "form/FormValues.h"
#include "shell/GUI.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"

namespace {
// The words of a label out of reach in the grey of disabled text, whatever colour the screen
// gave it: a style sheet's colour holds in every state, so the label's own sheet gets a rule
// for its disabled state (kept: it applies only while the label is disabled).
void GreyWhenDisabled(QLabel* l) {
    const QString sheet = l->styleSheet();
    if (sheet.isEmpty() || sheet.contains(QLatin1String("QLabel:disabled"))) return; // the palette greys it
    const QString grey = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText).name();
    const QString own = sheet.contains(u'{') ? sheet : QStringLiteral("QLabel { %1 }").arg(sheet);
    l->setStyleSheet(own + QStringLiteral(" QLabel:disabled { color: %1; }").arg(grey));
}
} // namespace

NotReadBanner::NotReadBanner(QWidget* screen, QWidget* bar) : QFrame(screen), m_bar(bar) {
    setObjectName(QStringLiteral("notReadBanner"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QFrame#notReadBanner { background: rgb(255,236,179); border-bottom: 1px solid rgb(230,180,60); }"));
    const int pad = Points::pt(8);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(pad, pad, pad, pad);
    line->setSpacing(pad);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("notReadLabel"));
    m_label->setWordWrap(true);
    // The banner's own markup (why in bold over the note); the words in it are escaped.
    m_label->setTextFormat(Qt::RichText);
    m_label->setProperty("ownMarkup", true);
    m_label->setStyleSheet(QStringLiteral("color: rgb(94,64,0); background: transparent;"));
    QFont f = m_label->font();
    f.setPixelSize(Points::pt(13));
    m_label->setFont(f);
    m_button = new QPushButton(GUI::GUI_TS("Config_Read_Again"), this);
    m_button->setObjectName(QStringLiteral("readAgainButton"));
    m_button->setFont(f);
    m_button->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgb(94,64,0); background: white; border: 1px solid rgb(230,180,60); border-radius: 4px;"
        " padding: 0 %1px; }"
        "QPushButton:disabled { color: rgb(170,150,110); }").arg(pad / 2));
    m_button->setMinimumSize(Points::pt(90), Points::pt(32));
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->addWidget(m_label, 1);
    line->addWidget(m_button, 0, Qt::AlignVCenter);
    setMinimumHeight(Points::pt(48));
    connect(m_button, &QPushButton::clicked, this, &NotReadBanner::readAgainClicked);
    setWhy({});
    hide();
}

void NotReadBanner::setWhy(const QStringList& why) {
    if (why == m_why && !m_label->text().isEmpty()) return;
    m_why = why;
    QString html;
    for (const QString& w : why) html += QStringLiteral("<b>%1</b><br>").arg(w.toHtmlEscaped());
    m_label->setText(html + GUI::GUI_TS("Config_Not_Read").toHtmlEscaped());
}

QString NotReadBanner::text() const {
    QStringList lines = m_why;
    lines << GUI::GUI_TS("Config_Not_Read");
    return lines.join(u'\n');
}

void NotReadBanner::showOn(const QList<QWidget*>& keep) {
    QWidget* screen = parentWidget();
    if (!screen) return;
    // Its place in the screen's column, under the bar.
    if (auto* column = qobject_cast<QBoxLayout*>(screen->layout()); column && column->indexOf(this) < 0)
        column->insertWidget(m_bar ? column->indexOf(m_bar) + 1 : 0, this);
    // The value rows hold what the screen started with, not the device's: out of reach, their
    // words grey, and no value shown.
    for (QObject* o : screen->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == this || w == m_bar || w->isWindow() || w == &ProgressHUD::instance() || keep.contains(w)) continue;
        if (w->isEnabled()) {
            w->setEnabled(false);
            m_disabled << w;
        }
        if (auto* l = qobject_cast<QLabel*>(w)) GreyWhenDisabled(l);
        for (QLabel* l : w->findChildren<QLabel*>()) GreyWhenDisabled(l);
    }
    FormValues::setBlank(screen, true);
    show();
    raise();
    // In place at once (the form under it), not at the layout's next turn: what reads where the
    // banner and the form are meanwhile finds them where they are drawn. Its own layout first:
    // words changed while it is up (a second read refused) make it taller only once that layout
    // has run, and the screen's column would otherwise keep it at its old height, the last words
    // cut and its key moving down under a tap at the next turn.
    if (QLayout* own = layout()) own->activate();
    if (QLayout* column = screen->layout()) column->activate();
}

void NotReadBanner::clear() {
    hide();
    if (QWidget* screen = parentWidget(); screen && screen->layout()) screen->layout()->activate();
    for (const QPointer<QWidget>& w : std::as_const(m_disabled))
        if (w) w->setEnabled(true);
    m_disabled.clear();
    if (parentWidget()) FormValues::setBlank(parentWidget(), false);
}
