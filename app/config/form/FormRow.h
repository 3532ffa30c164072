#pragma once
#include <QString>
#include <QWidget>
#include "shell/TableView.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// One row of a configuration form, laid out by the toolkit across whatever width it is given:
// its title at the row's margin and what it holds (a value, a switch, a slider, a field, a choice
// bar) at the far side, or under the title where the row is stacked. A row may carry a note
// under its title (what a switch does), a separator line at its bottom, and a tap area over the
// whole row (a row that opens a choice list). Every configuration form, and the rows of the
// configuration lists, are made of it.
class FormRow : public QWidget {
    Q_OBJECT
public:
    // Points: titles and controls keep this far from the row's sides; the height of a line row.
    static constexpr double kMargin = 20;
    static constexpr double kHeight = 44;
    enum class Shape { Line, Stacked };

    // title: the words shown (a form's words before a value end in a colon: FormLabel::text).
    explicit FormRow(const QString& title = QString(), QWidget* parent = nullptr, Shape shape = Shape::Line);

    QLabel* titleLabel() const { return m_title; }
    // What the row holds, after what it holds already, at the far side of a line row (or under
    // the title of a stacked one). stretch > 0: it takes that share of the room the title leaves.
    // align: where in its share it sits (a switch sharing a field's room stays at the far side).
    void addControl(QWidget* control, int stretch = 0, Qt::Alignment align = Qt::AlignVCenter);
    // A right-aligned value label in the forms' value type, in the room the title leaves.
    QLabel* addValue(const QString& objectName);
    // A second line of smaller grey words under the title and what the row holds, across the
    // row; wraps to the row's width.
    QLabel* setNote(const QString& text);
    // The ">" of a row that opens a screen or a pop-up, at the far side where every such row
    // of every list has it (so the marks of a list stand in one column).
    QLabel* addDisclosure();
    // The line at the row's bottom that rows of a list show (full width).
    void setSeparator(bool on);
    bool separator() const { return m_separator; }
    // A transparent key over the whole row (the row's tap); made on first use.
    QPushButton* tapArea();
    // Titles and controls this far from the row's sides (points; kMargin unless said otherwise:
    // a row inset on its page keeps its words where the page's other words are).
    void setSideMargin(double points);
    // At least this high (points); a line row is kHeight unless said otherwise.
    void setRowHeight(double points);
    // The row's background (white; a form on a grey page shows its rows as white bands).
    void setBackground(const QColor& colour);
    // A line row whose controls need more room beside the title than the row has (a segment
    // bar's words at their size in a narrow window) puts them under the title instead, and
    // back beside it once the row is wide enough: words keep their size, the row grows. Decided
    // again whenever the row's width or the room its title and controls ask for changes (a
    // control's type or padding taken once it is polished, segments added or removed).
    void setStacksWhenNarrow(bool on);
    bool stacked() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Shape m_shape;
    QWidget* m_body;
    QVBoxLayout* m_column;  // the line, then the note
    QBoxLayout* m_line;     // the title, then the controls
    QLabel* m_title;
    QLabel* m_note = nullptr;
    QPushButton* m_tap = nullptr;
    bool m_separator = false;
    bool m_stretched = false;  // a control takes the room: no spacer between title and controls
    bool m_stacksWhenNarrow = false;
    void restack();
};

// A row of a configuration list (a table's reused row) made of one FormRow that fills it at
// whatever width the table gives it.
class FormListCell : public TableViewCell {
    Q_OBJECT
public:
    explicit FormListCell(const QString& reuseIdentifier, QWidget* parent = nullptr);
    FormRow* row() const { return m_row; }

private:
    FormRow* m_row;
};
