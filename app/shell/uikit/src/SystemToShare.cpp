/*
 * Offers a text, an image and a link in a sheet at the bottom of a window, where the link can be
 * copied to the clipboard. ShareForText() collects the items, finds a window through root(),
 * replaces any earlier sheet and lets presentViewController() place the new one. In tablet mode
 * the sheet is marked as a popover first, which makes it narrower. Either button of the sheet
 * deletes it.
 */
#include "shell/SystemToShare.h"
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include "shell/GUI.h"
#include "shell/PictureFit.h"

SystemShareSheet::SystemShareSheet(const QVariantList& items, QWidget* parent) : QWidget(parent), m_items(items) {
    setObjectName(QStringLiteral("SystemShareSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#SystemShareSheet { background: #f2f2f2; border-top: 1px solid #c8c8c8; }"));
    auto* lay = new QVBoxLayout(this);
    QString link;
    for (const QVariant& v : m_items) {
        auto* row = new QLabel(this);
        row->setObjectName(QStringLiteral("shareItem"));
        if (v.typeId() == QMetaType::QImage) {
            const QImage img = v.value<QImage>();
            // PictureFit has already worked out the size within the 120 x 90 box, so the scaling
            // takes that size as it is.
            row->setPixmap(QPixmap::fromImage(img.scaled(PictureFit::place(img.size(), QRect(0, 0, 120, 90)).size(),
                                                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        } else if (v.typeId() == QMetaType::QUrl) {
            link = v.toUrl().toString();
            row->setText(link);
        } else {
            row->setText(v.toString());
        }
        lay->addWidget(row);
    }
    m_copy = new QPushButton(GUI::GUI_TS("Copy_Link"), this);
    m_copy->setObjectName(QStringLiteral("copyLink"));
    // With several links the last one decides; an empty result leaves the button off.
    m_copy->setEnabled(!link.isEmpty());
    connect(m_copy, &QPushButton::clicked, this, [this] { copyLink(); });
    lay->addWidget(m_copy);
    m_cancel = new QPushButton(GUI::GUI_TS("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { deleteLater(); });
    lay->addWidget(m_cancel);
}

void SystemShareSheet::setPopover(const QRect& source, const QString& arrow) {
    m_popover = true;
    m_sourceRect = source;
    m_arrow = arrow;
}

// Each link overwrites the clipboard, so the last one stays there. The sheet then goes, deferred
// because its own button is still in the click.
void SystemShareSheet::copyLink() {
    for (const QVariant& v : m_items)
        if (v.typeId() == QMetaType::QUrl) QGuiApplication::clipboard()->setText(v.toUrl().toString());
    deleteLater();
}

SystemToShare& SystemToShare::getInstance() {
    // Never deleted, so it does not take part in the destruction of statics at exit.
    static SystemToShare* shared = new SystemToShare();
    return *shared;
}

// The window set beforehand wins, then the active one, then the first visible top-level window;
// null when none is found.
QWidget* SystemToShare::root() const {
    if (m_root) return m_root;
    if (QWidget* w = QApplication::activeWindow()) return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return w;
    return nullptr;
}

void SystemToShare::ShareForText(const QString& text, const QImage& image, const QString& url) {
    if (text.isEmpty() && image.isNull() && url.isEmpty()) return;
    QVariantList items;
    if (!text.isEmpty()) items.append(text);
    if (!image.isNull()) items.append(image);
    if (!url.isEmpty()) items.append(QUrl(url));
    QWidget* r = root();
    if (!r) return;  // no window to show the sheet over
    // Recorded only now, so a call without content or without a window leaves the last items
    // alone.
    m_lastItems = items;
    if (m_sheet) m_sheet->deleteLater();
    auto* sheet = new SystemShareSheet(items, r);
    if (m_tablet) {
        // A popover anchored just below the root view's bottom edge, arrow pointing down.
        sheet->setPopover(QRect(0, r->height(), r->width(), r->height()), QStringLiteral("down"));
    }
    m_sheet = sheet;
    presentViewController(sheet);
}

void SystemToShare::presentViewController(QWidget* sheet) {
    QWidget* r = sheet->parentWidget();
    if (!r) return;
    // At least 160 pixels, but never more than the root's height: a hint of 100 gives 160, and a
    // hint of 900 in a 600 pixel root gives 600.
    const int h = std::min(r->height(), std::max(160, sheet->sizeHint().height()));
    auto* s = qobject_cast<SystemShareSheet*>(sheet);
    if (s && s->isPopover()) {
        // At most 320 pixels wide and centred: in a root 1000 wide the popover starts at x = 340.
        // Otherwise the sheet spans the full width.
        const int w = std::min(r->width(), 320);
        sheet->setGeometry((r->width() - w) / 2, r->height() - h, w, h);
    } else {
        sheet->setGeometry(0, r->height() - h, r->width(), h);
    }
    sheet->raise();
    sheet->show();
}

void SystemToShare::reset() {
    // Deleted at once, unlike in ShareForText(), so no sheet is left when this returns.
    if (m_sheet) delete m_sheet.data();
    m_lastItems.clear();
    m_tablet = false;
    m_root = nullptr;
}
