#include "shell/InWindowOverlays.h"
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

namespace {
QPointer<InWindowOverlays> g_overlays;
const char kLayer[] = "inWindowLayer";

void HideOwnText(QMessageBox* mb) {
    if (auto* l = mb->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) l->hide();
}
} // namespace

InWindowOverlays::InWindowOverlays(QWidget* window) : QObject(window), m_window(window) {
    setObjectName(QStringLiteral("InWindowOverlays"));
}

void InWindowOverlays::install(QWidget* window) {
    if (g_overlays) {
        qApp->removeEventFilter(g_overlays);
        delete g_overlays.data();
    }
    if (!window) return;
    g_overlays = new InWindowOverlays(window);
    qApp->installEventFilter(g_overlays);
}

QWidget* InWindowOverlays::window() { return g_overlays ? g_overlays->m_window.data() : nullptr; }

QWidget* InWindowOverlays::layerOf(const QDialog* dialog) {
    return dialog ? qobject_cast<QWidget*>(dialog->property(kLayer).value<QObject*>()) : nullptr;
}

bool InWindowOverlays::eventFilter(QObject* obj, QEvent* e) {
    if (!m_window) return false;
    switch (e->type()) {
    case QEvent::Polish:
        // Polished while it is being shown for the first time, before it shows as a window.
        if (auto* d = qobject_cast<QDialog*>(obj); d && d->isWindow()) adopt(d);
        break;
    case QEvent::Show:
        if (auto* d = qobject_cast<QDialog*>(obj))
            if (QWidget* layer = layerOf(d)) {
                if (auto* mb = qobject_cast<QMessageBox*>(d)) {
                    if (auto* msg = layer->findChild<QLabel*>(QStringLiteral("alertMessage"))) msg->setText(mb->text());
                    HideOwnText(mb);
                }
                layer->show();
                layer->raise();
                place(layer);
                // Again once the dialog has sized itself in its own show handler.
                QPointer<QWidget> l(layer);
                QTimer::singleShot(0, this, [this, l] {
                    if (l) place(l);
                });
            }
        break;
    case QEvent::Hide:
        if (auto* d = qobject_cast<QDialog*>(obj))
            if (QWidget* layer = layerOf(d)) layer->hide();
        break;
    case QEvent::Resize:
        if (obj == m_window) {
            for (QWidget* layer : m_window->findChildren<QWidget*>(QStringLiteral("alertLayer"), Qt::FindDirectChildrenOnly))
                place(layer);
        } else if (auto* d = qobject_cast<QDialog*>(obj)) {
            // A message box sizes itself again now and then (for the desktop): fit it again.
            QWidget* layer = layerOf(d);
            if (layer && d->width() > layer->width() - 40) {
                QPointer<QWidget> l(layer);
                QTimer::singleShot(0, this, [this, l] {
                    if (l) place(l);
                });
            }
        }
        break;
    default:
        break;
    }
    return false;
}

void InWindowOverlays::adopt(QDialog* d) {
    // The dimmed layer over the whole window; the card in it holds the title and the dialog.
    auto* layer = new QWidget(m_window);
    layer->setObjectName(QStringLiteral("alertLayer"));
    layer->setAttribute(Qt::WA_StyledBackground);
    layer->setStyleSheet(QStringLiteral("#alertLayer { background: rgba(0,0,0,110); }"));
    auto* card = new QWidget(layer);
    card->setObjectName(QStringLiteral("alertCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#alertCard { background: white; border-radius: 10px; }"));
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(12, 12, 12, 8);
    const QString title = d->windowTitle();
    if (!title.isEmpty()) {
        auto* t = new QLabel(title, card);
        t->setObjectName(QStringLiteral("alertTitle"));
        t->setAlignment(Qt::AlignCenter);
        t->setWordWrap(true);
        QFont f = t->font();
        f.setBold(true);
        if (f.pixelSize() > 0) f.setPixelSize(f.pixelSize() * 115 / 100);
        else f.setPointSizeF(f.pointSizeF() * 1.15);
        t->setFont(f);
        t->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        box->addWidget(t);
    }
    if (auto* mb = qobject_cast<QMessageBox*>(d)) {
        // The card shows the message itself, wrapped to the card: a message box sizes its own
        // text for the desktop's screen (half its width), wider than a phone-sized window.
        auto* msg = new QLabel(mb->text(), card);
        msg->setObjectName(QStringLiteral("alertMessage"));
        msg->setAlignment(Qt::AlignCenter);
        msg->setWordWrap(true);
        msg->setTextFormat(mb->textFormat());
        msg->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        box->addWidget(msg);
        HideOwnText(mb);
    }
    d->setParent(card, Qt::Widget);
    d->setStyleSheet(d->styleSheet() + QStringLiteral(" QLabel { color: black; } "));
    box->addWidget(d, 0, Qt::AlignHCenter);
    d->setProperty(kLayer, QVariant::fromValue<QObject*>(layer));
    connect(d, &QObject::destroyed, layer, &QObject::deleteLater);
    // Answered means gone. A dialog adopted while it was being shown as a window may not be
    // taken off the screen by its own hide (the toolkit never made it a view of the window:
    // hidden in name, still drawn), so its layer goes with the answer.
    QPointer<QWidget> l(layer);
    connect(d, &QDialog::finished, layer, [l] {
        if (l) l->hide();
    });
    layer->setGeometry(m_window->rect());
    layer->show();
    layer->raise();
}

namespace {
// A dialog that sized itself for a desktop wider than the window is narrowed to the room
// there is, its message wrapped.
void FitWidth(QDialog* d, int room) {
    if (!d || d->width() <= room) return;
    if (auto* msg = d->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) msg->setWordWrap(true);
    if (auto* info = d->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) info->setWordWrap(true);
    d->setMinimumSize(0, 0);
    d->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    d->setFixedWidth(room);
    if (QLayout* l = d->layout()) {
        l->activate();
        d->setFixedHeight(l->hasHeightForWidth() ? l->totalHeightForWidth(room) : l->totalSizeHint().height());
    }
}
} // namespace

void InWindowOverlays::place(QWidget* layer) {
    layer->setGeometry(m_window->rect());
    auto* card = layer->findChild<QWidget*>(QStringLiteral("alertCard"), Qt::FindDirectChildrenOnly);
    if (!card) return;
    const QMargins m = card->layout() ? card->layout()->contentsMargins() : QMargins();
    FitWidth(card->findChild<QDialog*>(QString(), Qt::FindDirectChildrenOnly), layer->width() - 40 - m.left() - m.right());
    if (card->layout()) card->layout()->activate();
    // As wide as the text needs, at most the window less a margin; centred.
    const int maxW = std::max(120, layer->width() - 40);
    QSize s = card->sizeHint();
    s.setWidth(std::min(std::max(s.width(), 260), maxW));
    if (card->layout() && card->layout()->hasHeightForWidth()) s.setHeight(card->layout()->heightForWidth(s.width()));
    s.setHeight(std::min(s.height(), layer->height() - 40));
    card->setGeometry((layer->width() - s.width()) / 2, (layer->height() - s.height()) / 2, s.width(), s.height());
}
