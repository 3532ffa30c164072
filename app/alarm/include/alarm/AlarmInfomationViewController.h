#pragma once
#include <QLabel>
#include <QList>
#include <QVariantMap>
#include <QWidget>

// One alarm record as a card: device name, date, type and channel.
class AlarmInfoCell2 : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 90;
    explicit AlarmInfoCell2(QWidget* parent = nullptr);
    QLabel* myDevName() const { return m_labels[0]; }
    QLabel* myDate() const { return m_labels[1]; }
    QLabel* myType() const { return m_labels[2]; }
    QLabel* myChNum() const { return m_labels[3]; }

private:
    QLabel* m_labels[4];
};

// Alarm records as cards. It has no source of records yet: it shows 30 sample records.
class AlarmInfomationViewController : public QWidget {
    Q_OBJECT
public:
    AlarmInfomationViewController();
    QList<QVariantMap> myInfo;
    int rowCount() const { return m_cells.size(); }
    AlarmInfoCell2* cell(int row) const { return row >= 0 && row < m_cells.size() ? m_cells[row] : nullptr; }
    void btnBackClicked();

private:
    QList<AlarmInfoCell2*> m_cells;
};
