#pragma once
#include <QLabel>
#include <QStringList>
#include "shell/BaseViewController.h"
#include "shell/ShareService.h"
#include "shell/TableView.h"

class MyNavigationBar;

// The settings screen behind the side menu's "Settings": the application icon and version,
// and the rows account privacy, general settings and sharing the application. Three taps on
// the icon open the log viewer (when the diagnostic log screens are on). A root screen of
// the side-menu container: its back button shows the menu.
class LocalConfigureViewController : public BaseViewController, public ShareSheetDelegate {
    Q_OBJECT
public:
    LocalConfigureViewController();

    int clickpicnum() const { return m_clickpicnum; }
    QStringList showListArr() const { return m_showListArr; }
    QLabel* IconIView();
    QLabel* versionLab();
    TableView* dataListTView();
    MyNavigationBar* navigationBar() const { return m_bar; }

    void backAction();
    void phototapped();
    void didSelectRow(int row);

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void createNaviBar();
    void configSubView();
    void share();
    int m_clickpicnum = 0;
    QStringList m_showListArr;
    QLabel* m_icon = nullptr;
    QLabel* m_version = nullptr;
    TableView* m_table = nullptr;
    class QStringListModel* m_model = nullptr;
    MyNavigationBar* m_bar = nullptr;
};
