/*
 * Lays a message over a widget: a dark rounded box with a text and, if there is one, an icon. The
 * overlay is a child of the view it covers and follows its size through an event filter. show and
 * its success and error forms make a short notice that lets clicks through and goes away by
 * itself, while showMessag dims the view and stays until it is hidden. Hiding also deletes the
 * object, so a HudView serves for one message.
 */
#include "shell/HudView.h"
#include "shell/NoticePlace.h"
#include <algorithm>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include "shell/AppPaths.h"
#include "shell/UiTimer.h"

namespace {

// The notice pictures: files under resources/hud when present; the two the notices use
// are drawn here otherwise, so a missing file never leaves a notice without its icon.
QPixmap NoticeIcon(const QString& name) {
    const QString path = AppPaths::resources() + QStringLiteral("/hud/") + name;
    // A name with a slash isn't loaded from disk, and as it matches neither drawn picture it ends
    // as a null pixmap.
    if (!name.contains(u'/') && QFile::exists(path)) return QPixmap(path);
    const bool ok = name == QLatin1String("success.png");
    if (!ok && name != QLatin1String("error.png")) return QPixmap();
    QPixmap pm(37, 37);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (ok) {
        QPainterPath tick;
        tick.moveTo(7, 19);
        tick.lineTo(15, 27);
        tick.lineTo(30, 10);
        p.drawPath(tick);
    } else {
        p.drawLine(9, 9, 28, 28);
        p.drawLine(28, 9, 9, 28);
    }
    return pm;
}

} // namespace

QWidget* HudView::keyWindow() {
    // There is no active window while another application has the focus, so a visible main window
    // is looked for next.
    if (QWidget* w = QApplication::activeWindow()) return w;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops)
        if (w->isVisible() && qobject_cast<QMainWindow*>(w)) return w;
    for (QWidget* w : tops)
        if (w->isVisible() && !(w->windowFlags() & Qt::ToolTip)) return w;
    return nullptr;
}

HudView::HudView(QWidget* view, const QString& text, const QString& icon, bool dim)
    : QWidget(view), m_dim(dim) {
    setObjectName(QStringLiteral("HudView"));
    setProperty("imageName", icon);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("hudBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(QStringLiteral("#hudBox { background: rgba(0,0,0,204); border-radius: 10px; }"
                                        "QLabel { color: white; background: transparent; }"));
    auto* lay = new QVBoxLayout(m_box);
    lay->setContentsMargins(20, 20, 20, 20);
    lay->setSpacing(8);
    m_icon = new QLabel(m_box);
    m_icon->setObjectName(QStringLiteral("customView"));
    m_icon->setAlignment(Qt::AlignCenter);
    QPixmap pm = NoticeIcon(icon);
    if (!pm.isNull()) m_icon->setPixmap(pm);
    // A hidden label takes no room in the layout, so a message without an icon keeps even margins
    // around its text.
    m_icon->setVisible(!pm.isNull());
    lay->addWidget(m_icon);
    m_label = new QLabel(text, m_box);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    QFont f = m_label->font();
    f.setBold(true);
    m_label->setFont(f);
    lay->addWidget(m_label);
    if (view) {
        setGeometry(view->rect());
        view->installEventFilter(this);
    }
    layoutBox();
}

void HudView::layoutBox() {
    // In a view 400 px wide the text gets at most 320; with the box margins of 20 that makes 360,
    // leaving 20 px free on each side. Below 140 px the minimum of 60 takes over.
    m_label->setMaximumWidth(qMax(60, width() - 80));
    // The box must have its final size first, since the position is worked out from it.
    m_box->adjustSize();
    // A dimmed message holds the screen: in its middle. A short notice lets the screen be used:
    // in free space (NoticePlace), within its view.
    QPoint at((width() - m_box->width()) / 2, (height() - m_box->height()) / 2);
    // During construction the widget isn't visible yet, so even a short notice is centred at
    // first.
    if (!m_dim && isVisible()) {
        const QWidget* w = window();
        // The place is asked for in the coordinates of the window, while the box is moved in those
        // of this widget.
        const QPoint free = mapFrom(w, NoticePlace::place(w, m_box->size(), this));
        // The inner max keeps the upper limit at 0 when the box is larger than the view, because
        // clamp needs a low limit that isn't above the high one.
        at = QPoint(std::clamp(free.x(), 0, std::max(0, width() - m_box->width())), std::clamp(free.y(), 0, std::max(0, height() - m_box->height())));
    }
    m_box->move(at);
}

// A new size set by the event filter arrives here, so the box is placed again along with its view.
void HudView::resizeEvent(QResizeEvent*) { layoutBox(); }

bool HudView::eventFilter(QObject* obj, QEvent* e) {
    // The notice covers its view whatever size the view takes.
    if (obj == parent() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(obj, e);
}

void HudView::paintEvent(QPaintEvent*) {
    if (!m_dim) return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 80));
}

HudView* HudView::show(const QString& text, const QString& icon, QWidget* view) {
    if (!view) view = keyWindow();
    auto* hud = new HudView(view, text, icon, false);
    // Clicks pass through a short notice to the screen below it.
    hud->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The static show hides the inherited one of the same name, so the base class has to be named.
    hud->QWidget::show();
    hud->raise();
    // Now that the widget is visible, this second layout can look for free space, which the one in
    // the constructor could not.
    hud->layoutBox();
    hud->hideAfter(kNoticeMs);
    return hud;
}

HudView* HudView::showSuccess(const QString& text, QWidget* view) {
    return show(text, QStringLiteral("success.png"), view);
}

HudView* HudView::showError(const QString& text, QWidget* view) {
    return show(text, QStringLiteral("error.png"), view);
}

HudView* HudView::showMessag(const QString& text, QWidget* view) {
    if (!view) view = keyWindow();
    auto* hud = new HudView(view, text, QString(), true);
    hud->QWidget::show();
    hud->raise();
    return hud;
}

void HudView::hideAfter(int delayMs) {
    RunAfter(delayMs, this, [this] { hide(true); });
}

void HudView::hide(bool) {
    // Removed from its view when hidden: nothing keeps a hidden notice.
    QWidget::hide();
    // Deletion waits for the event loop, as hide may run from a call that is still using this
    // object. Pointers returned by show or showMessag must not be used after that.
    deleteLater();
}
