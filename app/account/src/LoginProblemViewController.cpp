/*
 * Lists two account actions, registering and resetting the password, and opens the screen for the
 * row tapped. It serves as both delegates of the reset screen: the new name and password are
 * passed on to its own delegate, and the call to dimissCurrenViewController that follows closes
 * this screen as well.
 */
#include "account/LoginProblemViewController.h"
#include "account/RegisterScreens.h"
#include "account/UserLoginViewController.h"
#include "shell/GUI.h"
#include "shell/Points.h"

namespace {
// The order gives the row numbers that rowSelected branches on, so a key added here needs its
// branch there.
const char* const kRows[] = {"Register_User", "forget_psd"};
constexpr int kRowCount = int(sizeof kRows / sizeof kRows[0]);
}

LoginProblemViewController::LoginProblemViewController() { setObjectName(QStringLiteral("LoginProblemViewController")); }

void LoginProblemViewController::viewDidLoad() {
    AccountScreen::viewDidLoad();
    setBackgroundColor(QColor(239, 239, 244));
    addNavBar("login_other_problem", [this] { backAction(); });
    m_table = new QListWidget(this);
    m_table->setObjectName(QStringLiteral("solveProblemTV"));
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setStyleSheet(QStringLiteral("QListWidget{background:white;border:none;}"
                                          "QListWidget::item{border-bottom:1px solid #e0e3e8;color:black;padding-left:15px;}"));
    for (const char* key : kRows) {
        auto* item = new QListWidgetItem(GUI::GUI_TS(key) + QStringLiteral("  ›"), m_table);
        item->setData(Qt::UserRole, QLatin1String(key));
        item->setSizeHint(QSize(0, Points::pt(40)));
    }
    // Two rows of 40 points and 40 to spare make a height of 120.
    m_table->setGeometry(Points::rect(0, 64, Points::screenWidth(), 40 * kRowCount + 40));
    connect(m_table, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { rowSelected(m_table->row(it)); });
}

// Opens a row by its text key, as a tap would; a key that is not in kRows does nothing.
void LoginProblemViewController::selectRow(const char* key) {
    for (int i = 0; i < kRowCount; ++i)
        if (qstrcmp(kRows[i], key) == 0) rowSelected(i);
}

void LoginProblemViewController::rowSelected(int row) {
    // Cleared first, so the row is not still marked when the user comes back to the list.
    m_table->clearSelection();
    if (row == 0) {
        presentScreen(new RegisterGetCodeViewController(), false);
    } else if (row == 1) {
        auto* reset = new ForgetPasswordViewController();
        reset->updateDelegate = this;
        reset->delegate = this;
        presentScreen(reset, false);
    }
}

void LoginProblemViewController::updateUserName(const QString& user, const QString& password) {
    if (delegate) delegate->sendUserInfoByself(this, user, password);
}

void LoginProblemViewController::dimissCurrenViewController() { dismissViewController(false); }

void LoginProblemViewController::backAction() { dismissViewController(false); }
