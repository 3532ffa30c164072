#pragma once
#include <QList>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include "add/DeviceInfomation.h"
#include "shell/DeviceListAdapter.h"

class QAbstractListModel;
class SearchDevice;
class TableView;

// The LAN search list of the local add-device screen: the devices a search found, merged by
// address, one row each with a check box and the login it is added with; "Select_All",
// "Add" and "Cancel" below; pull to refresh searches again (posted off the GUI thread, the
// list changed on it). During a Wi-Fi configuration it shows the devices that configuration
// found instead (apRows). What Add and Cancel do is its owner's.
class LanSearchList : public QWidget {
    Q_OBJECT
public:
    LanSearchList(DeviceListAdapter* adapter, QWidget* parent);

    QList<DeviceInfomation> resultArray;  // the search's devices
    QList<bool> stateArray;               // each shown row's check box
    // The rows of a running Wi-Fi configuration, or null for the search's.
    std::function<QList<DeviceInfomation>*()> apRows;

    // The select-all flag: one for the process.
    static bool& selectAllFlag();

    // Takes the search's records (sound ones only; a record whose address is already listed is
    // dropped, the listed row stays as it was) and shows the list; false when none was usable
    // (the list stays as it was).
    bool merge(const QList<FoundDevice>& records);
    QList<DeviceInfomation>& shown();
    int listCount() const;
    QList<int> checkedRows() const;
    SearchDevice* cellAt(int row) const;

    void didSelectedAction(int row, bool checked);
    void selectedAction();
    void pullToRefresh();
    void doneLoadingTableViewData();
    void updateUI();
    // Tests: waits until the background work (the pull-to-refresh's request) has ended; its
    // result arrives with the next turn of the event loop.
    static void waitForRefreshWork();

    TableView* tableview() const { return m_tableview; }
    QWidget* toolView() const { return m_toolView; }
    QWidget* barView() const { return m_barView; }
    QPushButton* btnSelectAll() const { return m_btnSelectAll; }
    QPushButton* btnAddChecked() const { return m_btnAddChecked; }
    QPushButton* btnCancelList() const { return m_btnCancelList; }

signals:
    void addTapped();
    void cancelTapped();
    void changed();  // the rows changed (always on the GUI thread)

private:
    void build();
    void resetRows();

    DeviceListAdapter* m_adapter;
    TableView* m_tableview = nullptr;
    QAbstractListModel* m_listModel = nullptr;
    QWidget* m_toolView = nullptr;
    QWidget* m_barView = nullptr;
    QPushButton *m_btnSelectAll = nullptr, *m_btnAddChecked = nullptr, *m_btnCancelList = nullptr;
    bool _reloading = false;
};
