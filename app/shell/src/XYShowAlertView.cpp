/*
 * Shows a title and a detail text in a frameless window that does not take the focus, at the key
 * window's top left corner. One instance is reused, so a second call replaces the text of the
 * first.
 */
#include "shell/XYShowAlertView.h"
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include "shell/HudView.h"
#include "shell/Points.h"

XYShowAlertView* XYShowAlertView::shareInstance() {
    // The QPointer turns null when the widget is deleted elsewhere, so the next call builds a new
    // one instead of returning a dangling pointer.
    static QPointer<XYShowAlertView> one;
    if (!one) one = new XYShowAlertView();
    return one;
}

XYShowAlertView::XYShowAlertView() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("XYShowAlertView"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet(QStringLiteral("background:#333333;color:white;"));
    auto* lay = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    QFont f = m_title->font();
    f.setBold(true);
    m_title->setFont(f);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("detailText"));
    m_text->setWordWrap(true);
    lay->addWidget(m_title);
    lay->addWidget(m_text);
    resize((int)Points::kScreenWidth, 64);
}

void XYShowAlertView::showAlertViewWithTitle(const QString& title, const QString& detailText) {
    m_title->setText(title);
    m_text->setText(detailText);
    setProperty("title", title);
    setProperty("detailText", detailText);
    if (QWidget* key = HudView::keyWindow()) move(key->mapToGlobal(QPoint(0, 0)));
    show();
    raise();
}

QString XYShowAlertView::title() const { return m_title->text(); }
QString XYShowAlertView::detailText() const { return m_text->text(); }

void XYShowAlertView::mousePressEvent(QMouseEvent* e) {
    e->accept();
    // Hiding comes before the callback, so an alert that the callback shows stays visible.
    hide();
    if (m_clicked) m_clicked();
}
