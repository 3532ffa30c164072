#pragma once
#include <QColor>
#include <QScrollArea>
#include <QString>

class FormRow;
class QLabel;
class QVBoxLayout;

// The body of a configuration form: its rows one under another from the top, each as wide as
// the page (less the inset), on the form's background; the rows scroll up and down when they
// are taller than the page, under a finger or the wheel, with no desktop scroll bars. Laid out
// by the toolkit at any size.
class FormPage : public QScrollArea {
    Q_OBJECT
public:
    explicit FormPage(QWidget* parent = nullptr, const QColor& background = QColor(239, 239, 244));
    // Rows keep this far from the page's sides (points; a form of white bands on grey); their
    // words stay at the forms' margin from the page's sides.
    void setInset(double points);
    // Room above the first row and between sections (points).
    void addSpacing(double points);
    // A new row at the end.
    FormRow* addRow(const QString& title, double heightPoints = 44);
    // A section's heading: bold words at the rows' margin.
    QLabel* addHeading(const QString& text, const QString& objectName = QString());
    // Anything else at the end, as wide as the rows.
    void addWidget(QWidget* w);
    QWidget* content() const { return m_content; }

private:
    QWidget* m_content;
    QVBoxLayout* m_rows;
    double m_inset = 0;
};
