#pragma once
#include <QObject>
#include <QPointer>

class QWidget;
class QDialog;

// Alerts, confirmations and input dialogs are views inside the application window, as on the
// phone: a dialog about to show becomes a card centred over a dimmed layer that covers the
// window and takes its touches, with the dialog's title as a readable heading. A message box
// shows as the one in-window message box (InWindowMessageBox), laid out for the window's size
// again at every resize; other dialogs sit in a card with their own layout. No second
// top-level window appears. The progress overlay and the notification banner use the window
// too (through window()).
class InWindowOverlays : public QObject {
    Q_OBJECT
public:
    // From now on every dialog of the application shows inside window. Null switches it off.
    static void install(QWidget* window);
    // The window overlays show in, or null when none was installed.
    static QWidget* window();
    // A pop-up (not an alert): a tap on the dimmed page beside it rejects it, as a tap beside a
    // phone's pop-over closes it.
    static void closeOnOutsideTap(QDialog* dialog);
    // The dimmed layer holding a dialog that shows in the window, or null.
    static QWidget* layerOf(const QDialog* dialog);

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    explicit InWindowOverlays(QWidget* window);
    void adopt(QDialog* d);
    void finishAdopting(QDialog* d, QWidget* layer);
    void place(QWidget* layer);
    void placeLater(QWidget* layer);
    QPointer<QWidget> m_window;
};
