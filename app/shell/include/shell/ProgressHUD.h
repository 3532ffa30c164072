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
    static ProgressHUD& instance();
    static void destroyInstance();

    void showStatus(const QString& text);
    void showSuccess(const QString& text, int durationMs = 1500);
    void showError(const QString& text, int durationMs = 3000);
    void dismiss();
    bool isShown() const { return m_kind != None; }
    Kind kind() const { return m_kind; }
    QString text() const;

private:
    ProgressHUD();
    void present(Kind k, const QString& text, int durationMs);
    QLabel* m_label;
    Kind m_kind = None;
    int m_generation = 0;
};
