#pragma once
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

class ActionSheet;
class QAction;
class QActionEvent;
class QLabel;
class QVBoxLayout;

// What an action sheet tells its delegate (never owned): the index of the chosen button.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() {}
    virtual void actionSheetClickedButtonAtIndex(ActionSheet* sheet, int index) = 0;
};

// The phone's action sheet: a title and a column of buttons over the bottom of a view, the
// destructive button first (index 0 when there is one), then the others, the cancel button
// last. Opens without blocking; closes and deletes itself after a button or a tap outside
// (the cancel index).
// It is also the window's pop-up menu: each action added to it (QWidget::addAction, before or
// after it shows) becomes a button above the cancel button, and that button triggers the
// action. When the buttons do not fit the view's height they get lower, down to 24 points;
// a column still taller than the view shows from its top and scrolls with the wheel.
class ActionSheet : public QWidget {
    Q_OBJECT
public:
    ActionSheet(const QString& title, ActionSheetDelegate* delegate, const QString& cancel,
                const QString& destructive, const QStringList& others);
    void showInView(QWidget* view);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; setProperty("tag", tag); }
    QString title() const;
    int numberOfButtons() const { return (int)m_buttons.size(); }
    QPushButton* buttonAtIndex(int index) const { return m_buttons.value(index); }
    int cancelButtonIndex() const { return m_cancel; }
    int destructiveButtonIndex() const { return m_destructive; }
    // As a tap on the button.
    void clickButtonAtIndex(int index);

    // The action behind a button (null for a button of the constructor's texts).
    QAction* actionAtIndex(int index) const;
    // Opens over the whole window that holds view (the pop-up menu of a row).
    void showInWindowOf(QWidget* view);

protected:
    void mousePressEvent(class QMouseEvent* e) override;
    void actionEvent(QActionEvent* e) override;
    void wheelEvent(class QWheelEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void layoutIn(QWidget* view);
    QPushButton* addButton(const QString& text, int at, int layoutIndex);
    QWidget* m_panel;
    QLabel* m_title;
    QVBoxLayout* m_column;
    QList<QPushButton*> m_buttons;
    ActionSheetDelegate* m_delegate;
    int m_tag = 0;
    int m_cancel = -1;
    int m_destructive = -1;
    bool m_done = false;
};
