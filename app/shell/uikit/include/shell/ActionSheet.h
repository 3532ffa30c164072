#pragma once
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

class ActionSheet;
class QLabel;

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

protected:
    void mousePressEvent(class QMouseEvent* e) override;

private:
    void layoutIn(QWidget* view);
    QWidget* m_panel;
    QLabel* m_title;
    QList<QPushButton*> m_buttons;
    ActionSheetDelegate* m_delegate;
    int m_tag = 0;
    int m_cancel = -1;
    int m_destructive = -1;
    bool m_done = false;
};
