#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include "shell/AccountAdapter.h"
#include "shell/BaseViewController.h"

class MyNavigationBar;
class QVBoxLayout;

// Base of the registration, password and binding screens: the title bar, the screen that
// presented this one (the modal chain back to the login screen), the shared looks.
class AccountScreen : public BaseViewController {
    Q_OBJECT
public:
    // The widest a form's column gets (points), however wide the window.
    static constexpr double kFormWidth = 420;
    explicit AccountScreen(QWidget* parent = nullptr);
    // The screen that presented this one, or null.
    QWidget* presentingViewController() const { return m_presenting.data(); }
    void setPresentingViewController(QWidget* w) { m_presenting = w; }
    // Presents vc over this screen and records this screen as its presenter.
    void presentScreen(AccountScreen* vc, bool animated = false);
    MyNavigationBar* navBar() const { return m_bar; }
    QPushButton* leftBtn() const;
    // The screen's account requests and their answers (made on first use, owned by the screen).
    AccountAdapter* account();

    // The application's display name ("CFBundleDisplayName" of the "InfoPlist" strings of
    // the current language; empty when none).
    static QString appDisplayName();

protected:
    // The bar with the title key and a back button running back.
    void addNavBar(const char* titleKey, std::function<void()> back);
    // A button on "naviBarImage.png" with rounded corners.
    QPushButton* makeButton(const char* titleKey, const char* name);
    QLineEdit* makeField(const char* placeholderKey, const char* name);
    void setBackgroundColor(const QColor& c);
    // The form's column under the bar, laid out by the toolkit for any window size in any
    // order: from `top` points below the screen's top (the bar included), `sides` points in
    // from either edge, and no wider than kFormWidth points, centred (a desktop's window does
    // not stretch a field across it). Rows go in one under another.
    QVBoxLayout* formColumn(double top, double sides);
    // A field and its key side by side in the column, the field taking the room the key (keyWidth
    // points) leaves; `height` points high, `gap` points apart.
    void fieldWithKey(QVBoxLayout* column, QWidget* field, QWidget* key, double keyWidth, double height, double gap = 10);
    // A widget across the column, `height` points high (0: its own height).
    static void addRow(QVBoxLayout* column, QWidget* w, double height = 0);

private:
    QPointer<QWidget> m_presenting;
    MyNavigationBar* m_bar = nullptr;
    AccountAdapter* m_account = nullptr;
};
