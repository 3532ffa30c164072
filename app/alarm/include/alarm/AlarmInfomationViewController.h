#pragma once
#include <QLabel>
#include <QList>
#include <QVariantMap>
#include <QWidget>

class MyNavigationBar;
class QScrollArea;
class QVBoxLayout;

// One alarm record as a card: device name, date, type and channel.
class AlarmInfoCell2 : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 90;
    explicit AlarmInfoCell2(QWidget* parent = nullptr);
    // Each value after its looked-up name ("Type: Motion").
    void setValues(const QString& name, const QString& date, const QString& type, const QString& channel);
    QLabel* myDevName() const { return m_labels[0]; }
    QLabel* myDate() const { return m_labels[1]; }
    QLabel* myType() const { return m_labels[2]; }
    QLabel* myChNum() const { return m_labels[3]; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* m_labels[4];
};

// One alarm record on one line, its four values in the columns of the screen's header
// (AlarmInfomationViewController::createOptionView), with thin grey lines between them.
class AlarmInfoCell : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 30;
    static QColor lineColor() { return QColor(211, 211, 211); }
    // minimums: the width of each column at the least (the same for every row and the header).
    explicit AlarmInfoCell(const int minimums[4] = nullptr, QWidget* parent = nullptr);
    void setValues(const QString& name, const QString& date, const QString& type, const QString& channel);
    // Lays four labels out on the column grid of a row (or of the header).
    static void layColumns(QWidget* row, QLabel* const labels[4], const int minimums[4] = nullptr);
    // What a column needs for a text at the least: its longest word and the label's margins.
    static int widestWord(const QFont& font, const QString& text);
    QLabel* myDevName() const { return m_labels[0]; }
    QLabel* myDate() const { return m_labels[1]; }
    QLabel* myType() const { return m_labels[2]; }
    QLabel* myChNum() const { return m_labels[3]; }
    // The column grid of a screen W points wide: x and width of column i (0..3).
    static double columnX(int i, double W);
    static double columnWidth(int i, double W);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* m_labels[4];
};

// Alarm records as cards. Made without records it shows 30 sample records; the alarm message
// list opens it with the alarms it lists, and with what its list says when it lists none
// (emptyWords; none: that there is no alarm). The column header (createOptionView) and the
// one-line row (AlarmInfoCell) share one grid; the screen itself uses neither.
class AlarmInfomationViewController : public QWidget {
    Q_OBJECT
public:
    AlarmInfomationViewController();
    explicit AlarmInfomationViewController(const QList<QVariantMap>& records, const QString& emptyWords = QString());
    QLabel* emptyLabel() const { return m_empty; }
    QList<QVariantMap> myInfo;
    int rowCount() const { return m_cells.size(); }
    AlarmInfoCell2* cell(int row) const { return row >= 0 && row < m_cells.size() ? m_cells[row] : nullptr; }
    void btnBackClicked();
    // The column header, directly below the navigation bar (built once, kept).
    QWidget* createOptionView();
    QWidget* optionView() const { return m_header; }
    // The least width of each column of the grid: its longest word among the header and the
    // records, for rows that stand under the header (AlarmInfoCell).
    const int* columnMinimums() const { return m_columnMins; }

private:
    void build();

    MyNavigationBar* m_bar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_cardTable = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_column = nullptr;
    QString m_emptyWords;
    QList<AlarmInfoCell2*> m_cells;
    int m_columnMins[4] = {};
};
