#pragma once
#include <QLabel>
#include <QPointer>
#include <QWidget>

// A notice over one view: a label, an optional icon and an optional dimmed background.
// Several notices can sit on one view at once; each is independent and deletes itself
// when hidden. Times run on the timer interface.
class HudView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNoticeMs = 700;

    // Adds a notice with the named icon to view (the key window when null) that hides
    // itself after 0.7 s. The icon comes from the notice pictures ("success.png",
    // "error.png"); an unknown name shows no icon.
    static HudView* show(const QString& text, const QString& icon, QWidget* view);
    static HudView* showSuccess(const QString& text, QWidget* view);
    static HudView* showError(const QString& text, QWidget* view);
    // A notice with a dimmed background that stays until the caller hides it.
    static HudView* showMessag(const QString& text, QWidget* view);

    // The window notices go to when no view is given: the active window, else the first
    // visible main window, else the first visible top-level widget.
    static QWidget* keyWindow();

    void hide(bool animated = true);
    void hideAfter(int delayMs);
    QString labelText() const { return m_label->text(); }
    QString iconName() const { return property("imageName").toString(); }
    bool dimBackground() const { return m_dim; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    HudView(QWidget* view, const QString& text, const QString& icon, bool dim);
    void layoutBox();
    QWidget* m_box;
    QLabel* m_icon;
    QLabel* m_label;
    bool m_dim;
};
