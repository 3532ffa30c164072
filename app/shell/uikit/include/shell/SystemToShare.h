#pragma once
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QWidget>

class QPushButton;

// The system share sheet as the application uses it: a text, a picture and a link handed to
// the platform's sheet. The desktop has no such sheet, so a local stand-in shows the items,
// records them and can copy the link to the clipboard; nothing leaves the machine.
class SystemShareSheet : public QWidget {
    Q_OBJECT
public:
    SystemShareSheet(const QVariantList& items, QWidget* parent);
    // The items in the order they were offered: QString text, QImage picture, QUrl link.
    const QVariantList& items() const { return m_items; }
    // Tablet layout: shown as a popover anchored at this rectangle of the root view.
    bool isPopover() const { return m_popover; }
    QRect sourceRect() const { return m_sourceRect; }
    // "down" only (the one permitted arrow direction of the popover).
    QString arrowDirection() const { return m_arrow; }
    void setPopover(const QRect& source, const QString& arrow);
    QPushButton* copyLinkButton() const { return m_copy; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Copies the link (if any) to the clipboard and closes.
    void copyLink();

private:
    QVariantList m_items;
    bool m_popover = false;
    QRect m_sourceRect;
    QString m_arrow;
    QPushButton* m_copy = nullptr;
    QPushButton* m_cancel = nullptr;
};

class SystemToShare {
public:
    static SystemToShare& getInstance();
    // Builds and presents the sheet; all three empty: nothing.
    void ShareForText(const QString& text, const QImage& image, const QString& url);
    // The window the sheet is shown over (the application's root window by default).
    void setRootWindow(QWidget* w) { m_root = w; }
    // Tablet or phone layout (desktop windows count as phones unless set).
    void setTablet(bool tablet) { m_tablet = tablet; }
    void presentViewController(QWidget* sheet);
    SystemShareSheet* currentSheet() const { return m_sheet; }
    QVariantList lastItems() const { return m_lastItems; }
    void reset();

private:
    QWidget* root() const;
    QPointer<QWidget> m_root;
    QPointer<SystemShareSheet> m_sheet;
    QVariantList m_lastItems;
    bool m_tablet = false;
};
