#pragma once
#include <QFrame>

class QLabel;
class QPushButton;

// The strip a configuration screen shows under its bar while values it shows were never read
// from the device ("Config_Not_Read"), with the key that reads them again ("Config_Read_Again").
// It stays for as long as that is so: a toast that fades would leave defaults looking read.
class NotReadBanner : public QFrame {
    Q_OBJECT
public:
    explicit NotReadBanner(QWidget* parent);
    QPushButton* readAgainButton() const { return m_button; }
    // Across the parent's width, its top edge at `top`; its height follows the words.
    void place(int top);

signals:
    void readAgainClicked();

private:
    QLabel* m_label;
    QPushButton* m_button;
};
