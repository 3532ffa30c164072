#pragma once
#include <QLabel>
#include <QPointer>
#include <QWidget>

// The progress overlay: a status, a success or an error with a duration, dismiss. One per
// process; it sits on the active window (or floats when there is none).
class ProgressHUD : public QWidget {
    Q_OBJECT
public:
    enum Kind { None, Status, Success, Error };
    // What the overlay does to the screen under it: nothing (touches go through), clear or
    // dimmed while taking every touch.
    enum MaskType { MaskNone = 1, MaskClear = 2, MaskBlack = 3 };
    static ProgressHUD& instance();
    static void destroyInstance();

    void showStatus(const QString& text);
    void showStatus(const QString& text, int maskType);
    void showSuccess(const QString& text, int durationMs = 1500);
    void showError(const QString& text, int durationMs = 3000);
    void dismiss();
    // Shown inside the application window, the HUD goes with it: the instance is then gone too.
    ~ProgressHUD() override;
    bool isShown() const { return m_kind != None; }
    Kind kind() const { return m_kind; }
    QString text() const;
    int maskType() const { return m_mask; }
    // Placed again where it covers nothing kept clear (NoticePlace), when it is shown.
    static void placeAgain();

signals:
    // Each message as it is put up (a status, a success, an error): a message fades, so what
    // was said is heard here rather than looked for while it stands.
    void presented(int kind, const QString& text);

private:
    ProgressHUD();
    void present(Kind k, const QString& text, int durationMs);
    void setMask(int maskType);
    QLabel* m_label;
    QPointer<QWidget> m_blocker;
    int m_mask = MaskNone;
    Kind m_kind = None;
    int m_generation = 0;
};
