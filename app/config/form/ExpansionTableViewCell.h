#pragma once
#include <QLabel>
#include <QPushButton>
#include "shell/TableView.h"

// A button that shows one picture in its normal state and another while selected; the owner
// sets the state, a click only reports.
class SelectPictureButton : public QPushButton {
    Q_OBJECT
public:
    SelectPictureButton(const QString& normal, const QString& selected, QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool s);
    // Neither picture while the choice it shows was never read (FormValues).
    void setBlank(bool blank);
    bool showsValue() const { return !m_blank; }

private:
    void showPicture();
    QString m_normal, m_selected_;
    bool m_selected = false;
    bool m_blank = false;
};

// A row with a check button at its left, a label beside it and an expand button as its
// accessory at the right edge. The owning list sets every text, state and picture; the row
// keeps no data. Views are made on first use and laid out for the row's height at that moment.
class ExpansionTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    explicit ExpansionTableViewCell(const QString& reuseIdentifier = QStringLiteral("ExpansionTableViewCell"),
                                    QWidget* parent = nullptr);

    SelectPictureButton* selectBtn();
    QLabel* textLab();
    QPushButton* ExpansionBtn();
    void setSelectBtn(SelectPictureButton* b);
    void setTextLab(QLabel* l);
    void setExpansionBtn(QPushButton* b);
    QWidget* accessoryView() const { return m_accessory; }

    void configSubView();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    double heightPt() const;
    SelectPictureButton* m_select = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_expansion = nullptr;
    QWidget* m_accessory = nullptr;
};
