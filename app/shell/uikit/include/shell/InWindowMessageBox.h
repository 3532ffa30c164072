#pragma once
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

// The one message box of the application as a view inside its window: a white card with the
// title, the message and the buttons, laid out by the toolkit's layouts for the width it is
// given (texts wrapped to the card, buttons side by side when their words fit, else one under
// the other; the texts scroll when the window is too low for them). Its buttons are drawn where
// they take clicks. A message box of the toolkit (QMessageBox) is its model: the card shows its
// title, text, informative text and buttons, and a press of a card button clicks the message
// box's own, so everything the screens connect to the message box (buttonClicked, finished,
// clickedButton) behaves as before. The message box itself stays a view of the card (so that
// it is shown and hidden as before) that draws nothing and takes no clicks: its own labels and
// buttons hidden, no size.
class InWindowMessageBox : public QWidget {
    Q_OBJECT
public:
    explicit InWindowMessageBox(QWidget* parent);
    // Shows what box says; again when the box changed (text set, buttons added).
    void showBox(QMessageBox* box);
    void sync();
    QMessageBox* box() const { return m_box; }
    // The size the card takes at most maxWidth wide and maxHeight high (the texts scroll
    // beyond), and the card laid out in it.
    QSize sizeFor(int maxWidth, int maxHeight);
    void fit(const QRect& geometry);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* informativeLabel() const { return m_informative; }
    // The card's buttons, left to right (or top to bottom): cancel and no first.
    QList<QPushButton*> buttons() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    int widthFor(int maxWidth) const;
    bool buttonsSideBySide(int width) const;
    int buttonsHeight(int width) const;
    void rebuildButtons();

    QPointer<QMessageBox> m_box;
    QScrollArea* m_scroll;
    QWidget* m_texts;
    QLabel* m_title;
    QLabel* m_message;
    QLabel* m_informative;
    QWidget* m_buttonRow;
    QBoxLayout* m_buttonLayout;
    struct Mirror {
        QPointer<QAbstractButton> source;
        QPushButton* shown;
        QString text;
    };
    std::vector<Mirror> m_mirrors;
};
