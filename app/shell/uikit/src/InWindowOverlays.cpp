#include "shell/InWindowOverlays.h"
#include <QApplication>
#include <QDialog>
#include <algorithm>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include "shell/InWindowMessageBox.h"

namespace {
QPointer<InWindowOverlays> g_overlays;
const char kLayer[] = "inWindowLayer";
const char kClosesOnOutsideTap[] = "closesOnOutsideTap";

InWindowMessageBox* MessageCard(QWidget* layer) {
    return layer ? layer->findChild<InWindowMessageBox*>(QStringLiteral("alertCard"), Qt::FindDirectChildrenOnly) : nullptr;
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

void InWindowOverlays::closeOnOutsideTap(QDialog* dialog) {
    if (dialog) dialog->setProperty(kClosesOnOutsideTap, true);
}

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
    case QEvent::ShowToParent:
        // Shown again after it was hidden (a pop-up opened anew): its layer was hidden with it,
        // and a view in a hidden layer hears no show of its own.
        if (auto* d = qobject_cast<QDialog*>(obj); d && !d->isWindow())
            if (QWidget* layer = layerOf(d); layer && layer->isHidden()) {
                layer->show();
                layer->raise();
                place(layer);
                placeLater(layer);
            }
        break;
    case QEvent::Show:
        if (auto* d = qobject_cast<QDialog*>(obj))
            if (QWidget* layer = layerOf(d)) {
                layer->show();
                layer->raise();
                place(layer);
                if (InWindowMessageBox* card = MessageCard(layer)) card->setFocus();
                // Again once the dialog has done its own show handler (a message box without
                // buttons gets its OK there).
                placeLater(layer);
            }
        break;
    case QEvent::LayoutRequest:
    case QEvent::WindowTitleChange:
    case QEvent::ChildAdded:
        // A message box told a new text, title or button while it is shown.
        if (auto* mb = qobject_cast<QMessageBox*>(obj); mb && mb->isVisible())
            if (QWidget* layer = layerOf(mb)) placeLater(layer);
        // Another dialog given a new title (one pop-up for several things): its heading says it.
        if (e->type() == QEvent::WindowTitleChange)
            if (auto* d = qobject_cast<QDialog*>(obj); d && !qobject_cast<QMessageBox*>(d))
                if (QWidget* layer = layerOf(d))
                    if (auto* t = layer->findChild<QLabel*>(QStringLiteral("alertTitle"))) {
                        t->setText(d->windowTitle());
                        t->setVisible(!d->windowTitle().isEmpty());
                        if (d->isVisible()) placeLater(layer);
                    }
        break;
    case QEvent::MouseButtonPress:
        // A tap on the dimmed page beside a pop-up that says so closes it unanswered.
        if (obj->objectName() == QLatin1String("alertLayer"))
            if (auto* layer = static_cast<QWidget*>(obj); layer->isVisible())
                for (QDialog* d : layer->findChildren<QDialog*>())
                    if (d->isVisible() && d->property(kClosesOnOutsideTap).toBool()) {
                        d->reject();
                        return true;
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
            // A message box sizes itself again when told a new text; another dialog may have
            // sized itself for the desktop: fit it again.
            QWidget* layer = layerOf(d);
            if (layer && (qobject_cast<QMessageBox*>(d) ? d->size() != QSize(0, 0) : d->width() > layer->width() - 40))
                placeLater(layer);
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
    if (auto* mb = qobject_cast<QMessageBox*>(d)) {
        // Message boxes are the application's one in-window message box.
        auto* card = new InWindowMessageBox(layer);
        card->showBox(mb);
        finishAdopting(d, layer);
        return;
    }
    auto* card = new QWidget(layer);
    card->setObjectName(QStringLiteral("alertCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#alertCard { background: white; border-radius: 10px; }"));
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(12, 12, 12, 8);
    // A dialog that shows its title itself (as a label) has it once.
    const QString title = d->windowTitle();
    bool ownTitle = false;
    for (const QLabel* l : d->findChildren<QLabel*>())
        ownTitle = ownTitle || (!title.isEmpty() && l->text() == title);
    // A dialog made before its title is known (a pop-up titled anew at each opening) has the
    // heading too, shown once the title comes.
    if (!ownTitle) {
        auto* t = new QLabel(title, card);
        t->setVisible(!title.isEmpty());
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
    d->setParent(card, Qt::Widget);
    d->setStyleSheet(d->styleSheet() + QStringLiteral(" QLabel { color: black; } "));
    box->addWidget(d, 0, Qt::AlignHCenter);
    finishAdopting(d, layer);
}

void InWindowOverlays::finishAdopting(QDialog* d, QWidget* layer) {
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
    // Out of sight until the dialog shows (ShowToParent): one polished before it was ever shown
    // (a pop-up made with its screen) stays hidden until it is opened.
    layer->hide();
}

namespace {
// A dialog that sized itself for a desktop wider than the window is narrowed to the room
// there is, its message wrapped; one taller than the room (a file dialog on a phone's window)
// is made as high as the room, down to what its layout needs at the least.
// Each time from the size the dialog took for itself, so a window that grows again gives a
// narrowed dialog its room back (fitted once to a small window it kept that width at every
// larger size).
void FitRoom(QDialog* d, int roomW, int roomH) {
    if (!d) return;
    QSize natural = d->property("inWindowNaturalSize").toSize();
    if (!natural.isValid()) {
        natural = d->size();
        d->setProperty("inWindowNaturalSize", natural);
    }
    if (natural.width() <= roomW && natural.height() <= roomH) {
        if (d->property("inWindowFitted").toBool()) {
            d->setMinimumSize(0, 0);
            d->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            d->setProperty("inWindowFitted", false);
        }
        return;
    }
    d->setProperty("inWindowFitted", true);
    if (auto* msg = d->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) msg->setWordWrap(true);
    if (auto* info = d->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) info->setWordWrap(true);
    d->setMinimumSize(0, 0);
    d->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const int w = std::min(natural.width(), roomW);
    d->setFixedWidth(w);
    if (QLayout* l = d->layout()) {
        l->activate();
        const int want = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
        d->setFixedHeight(std::max(std::min(want, roomH), l->totalMinimumSize().height()));
    }
}
} // namespace

void InWindowOverlays::placeLater(QWidget* layer) {
    QPointer<QWidget> l(layer);
    QTimer::singleShot(0, this, [this, l] {
        if (l && l->isVisible()) place(l);
    });
}

void InWindowOverlays::place(QWidget* layer) {
    layer->setGeometry(m_window->rect());
    if (InWindowMessageBox* card = MessageCard(layer)) {
        card->sync();
        const QSize s = card->sizeFor(layer->width() - 40, layer->height() - 40);
        card->fit(QRect((layer->width() - s.width()) / 2, (layer->height() - s.height()) / 2, s.width(), s.height()));
        return;
    }
    auto* card = layer->findChild<QWidget*>(QStringLiteral("alertCard"), Qt::FindDirectChildrenOnly);
    if (!card) return;
    const QMargins m = card->layout() ? card->layout()->contentsMargins() : QMargins();
    int roomH = layer->height() - 40 - m.top() - m.bottom();
    if (auto* title = card->findChild<QLabel*>(QStringLiteral("alertTitle"), Qt::FindDirectChildrenOnly); title && !title->isHidden())
        roomH -= title->sizeHint().height() + (card->layout() ? card->layout()->spacing() : 0);
    FitRoom(card->findChild<QDialog*>(QString(), Qt::FindDirectChildrenOnly), layer->width() - 40 - m.left() - m.right(), roomH);
    if (card->layout()) card->layout()->activate();
    // As wide as the text needs, at most the window less a margin; centred.
    const int maxW = std::max(120, layer->width() - 40);
    QSize s = card->sizeHint();
    s.setWidth(std::min(std::max(s.width(), 260), maxW));
    if (card->layout() && card->layout()->hasHeightForWidth()) s.setHeight(card->layout()->heightForWidth(s.width()));
    s.setHeight(std::min(s.height(), layer->height() - 40));
    card->setGeometry((layer->width() - s.width()) / 2, (layer->height() - s.height()) / 2, s.width(), s.height());
}
