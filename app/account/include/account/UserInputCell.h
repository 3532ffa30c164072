#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

// One input row of the registration and password screens: a title, a text field and a
// show/hide button. The button has no action of its own; the using screen attaches one.
class UserInputCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kReuseIdentifier = "kUserInputCell";
    static constexpr int kRowHeight = 48;
    explicit UserInputCell(QWidget* parent = nullptr);
    QLabel* customTitle() const { return m_title; }
    QLineEdit* inputTextField() const { return m_field; }
    QPushButton* toggleBtn() const { return m_toggle; }
    // The toggle's selected state and picture ("icon_hide_sel.png" / "icon_hide_nor.png").
    void setToggleSelected(bool selected);
    // Lays out the titles of this row and of the rows beside it in one table alike: a title
    // column as wide as the widest title (within a third of the row), one type size for all.
    void fitTitle();
    bool toggleSelected() const { return m_selected; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void makeUI();
    QLabel* m_title = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_toggle = nullptr;
    bool m_selected = false;
};
