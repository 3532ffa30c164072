#pragma once
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <functional>

// The phone's action sheet: a dimmed cover over a view with a panel of buttons at its foot.
// Button indices: the destructive button (when given) is 0, the other buttons follow in
// order, the cancel button is last. Opens without blocking; a press reports the index to
// the handler, closes the sheet and deletes it. A tap on the dimmed area counts as cancel.
class ActionSheet : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void(ActionSheet*, int index)>;
    ActionSheet(const QString& title, const QString& cancel, const QString& destructive, const QStringList& others,
                QWidget* over, Handler handler);

    int tag() const { return property("tag").toInt(); }
    void setTag(int t) { setProperty("tag", t); }
    QString title() const { return m_title->text(); }
    int numberOfButtons() const { return (int)m_buttons.size(); }
    int cancelButtonIndex() const { return m_cancelIndex; }
    int destructiveButtonIndex() const { return m_destructiveIndex; }
    QPushButton* buttonAtIndex(int i) const { return m_buttons.value(i); }
    QString buttonTitleAtIndex(int i) const;
    // Shows the sheet over its view.
    void showInView();
    // What a press of button i does.
    void clickButton(int i);

protected:
    void mousePressEvent(class QMouseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void layoutSheet();
    QWidget* m_panel;
    QLabel* m_title;
    QList<QPushButton*> m_buttons;
    int m_cancelIndex = -1;
    int m_destructiveIndex = -1;
    Handler m_handler;
    bool m_done = false;
};
