#include "binding/NotReadBanner.h"
#include <QApplication>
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
        "QPushButton { color: rgb(94,64,0); background: white; border: 1px solid rgb(230,180,60); border-radius: 4px; }"
        "QPushButton:disabled { color: rgb(170,150,110); }"));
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
    if (!isHidden()) relayout();
}

QString NotReadBanner::text() const {
    QStringList lines = m_why;
    lines << GUI::GUI_TS("Config_Not_Read");
    return lines.join(u'\n');
}

int NotReadBanner::top() const { return m_bar ? m_bar->geometry().bottom() + 1 : 0; }

void NotReadBanner::place() {
    const int width = parentWidget() ? parentWidget()->width() : this->width();
    const int pad = Points::pt(8);
    const int btnW = std::max(Points::pt(90), m_button->sizeHint().width() + pad);
    const int btnH = Points::pt(32);
    const int labelW = std::max(1, width - 3 * pad - btnW);
    const int h = std::max(Points::pt(48), m_label->heightForWidth(labelW) + 2 * pad);
    setGeometry(0, top(), width, h);
    m_label->setGeometry(pad, pad, labelW, h - 2 * pad);
    m_button->setGeometry(width - pad - btnW, (h - btnH) / 2, btnW, btnH);
}

void NotReadBanner::showOn(const QList<QWidget*>& keep) {
    QWidget* screen = parentWidget();
    if (!screen) return;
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
    place();
    show();
    raise();
    moveFormDown(height());
}

void NotReadBanner::clear() {
    hide();
    moveFormDown(0);
    for (const QPointer<QWidget>& w : std::as_const(m_disabled))
        if (w) w->setEnabled(true);
    m_disabled.clear();
    if (parentWidget()) FormValues::setBlank(parentWidget(), false);
}

void NotReadBanner::relayout() {
    place();
    if (!isHidden()) moveFormDown(height());
}

void NotReadBanner::moveFormDown(int by) {
    QWidget* screen = parentWidget();
    // Widgets still where this put them go back first (their width may have followed the
    // window meanwhile); one the screen has placed anew since starts from there.
    for (const Shifted& s : std::as_const(m_shifted)) {
        if (!s.widget || s.widget->y() != s.placedTop) continue;
        QRect g = s.widget->geometry();
        g.setTop(g.top() - s.by);
        if (!s.shrunk) g.setBottom(g.bottom() - s.by);
        s.widget->setGeometry(g);
    }
    m_shifted.clear();
    if (by <= 0 || !screen) return;
    const int barBottom = top();
    for (QObject* o : screen->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == this || w == m_bar || w->isWindow() || w == &ProgressHUD::instance()) continue;
        const QRect base = w->geometry();
        // What lies above the form (a background under the bar) stays; a form tucked a little
        // under the bar's edge (the alarm list) goes down to just under the banner.
        if (base.top() < barBottom - Points::pt(4)) continue;
        const int shift = by + std::max(0, barBottom - base.top());
        QRect placed = base.translated(0, shift);
        // A form that reaches the bottom keeps its bottom there: it gets shorter, not cut off.
        const bool shrunk = base.bottom() >= screen->height() - 1 && base.height() > shift;
        if (shrunk) placed.setBottom(base.bottom());
        w->setGeometry(placed);
        m_shifted.push_back({w, w->y(), shift, shrunk});
    }
}
