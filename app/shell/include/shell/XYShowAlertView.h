#pragma once
#include <QWidget>
#include <functional>

class QLabel;

// The one in-app banner for alarm notifications: a strip at the top of the key window with a
// title and a text. A tap runs the tap action and hides the banner. The shown title and text
// are the properties "title" and "detailText".
class XYShowAlertView : public QWidget {
    Q_OBJECT
public:
    static XYShowAlertView* shareInstance();
    void showAlertViewWithTitle(const QString& title, const QString& detailText);
    void setShowAlertViewClicked(std::function<void()> action) { m_clicked = std::move(action); }
    QString title() const;
    QString detailText() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    XYShowAlertView();
    QLabel* m_title;
    QLabel* m_text;
    std::function<void()> m_clicked;
};
