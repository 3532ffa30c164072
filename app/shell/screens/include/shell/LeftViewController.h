#pragma once
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVariantMap>
#include "shell/BaseViewController.h"
#include "shell/TableView.h"

// A row of the side menu: an icon and a white title, the whole cell at 30 % opacity.
class LeftMainTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    explicit LeftMainTableViewCell(const QString& reuseId = QStringLiteral("cell"), QWidget* parent = nullptr);
    // Made on first use, sized from the cell's height at that moment.
    QLabel* leftImage();
    QLabel* titleLab();

protected:
    // The title ends inside the cell (280 points is wider than a small phone's menu).
    void resizeEvent(QResizeEvent* e) override;

private:
    QLabel* m_leftImage = nullptr;
    QLabel* m_titleLab = nullptr;
};

// The side menu: the application's main destinations (device list, local recordings, local
// snapshots, push settings for cloud accounts, settings), each made the container's root
// when chosen, plus logout. Under the rows, the version and help screens.
class LeftViewController : public BaseViewController {
    Q_OBJECT
public:
    LeftViewController();

    // The entry of a row as the menu lists it now: "title" (text key), "imageName", and
    // "screen" (the class the row opens).
    QVariantMap entryAt(int row) const;
    // Whether the stored mode is local or access point ("Local", "AP").
    static bool isLocalMode();
    int cellNum() const { return m_cellNum; }
    int selectedRow() const { return m_myPath; }
    TableView* myTableView() const { return m_table; }
    QPushButton* logoutButton() const { return m_logout; }
    QLabel* headerLabel() const { return m_header; }
    QPushButton* versionButton() const { return m_version; }
    QPushButton* helpButton() const { return m_help; }

    void didSelectRow(int row);
    void localLogin(int row);
    void cloudLogin(int row);
    void btnLogoutClicked();
    void reloadRows();

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void open(int row);
    void openOver(QWidget* screen);
    void layoutViews();
    // On the GUI thread once the network layer has stopped: the login screen.
    void loggedOut();
    QLabel* m_background = nullptr;
    TableView* m_table = nullptr;
    QLabel* m_header = nullptr;
    QLabel* m_logoutLabel = nullptr;
    QPushButton* m_logout = nullptr;
    QPushButton* m_version = nullptr;
    QPushButton* m_help = nullptr;
    class QStringListModel* m_model = nullptr;
    int m_cellNum = 0;
    int m_myPath = -1;
    bool m_loggingOut = false;  // the network layer is stopping on a worker
};
