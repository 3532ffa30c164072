#pragma once
#include <QPushButton>
#include <QScrollArea>
#include "add/ManualAddView.h"
#include "shell/BaseViewController.h"
#include "shell/DeviceListAdapter.h"
#include "wifi/WifiConfigureView.h"

class MyNavigationBar;

// The two-page add screen: a two-part key over a paging pager (the part of the page in view
// shown chosen), page 0 the
// manual add form, page 1 the Wi-Fi configuration steps. It performs the form's requests
// (LAN search, add, cancel); a confirmed add is posted as "NFOnAddDev" and the screen
// closes 1.5 s later, its close button turning from 45 to 90 degrees first.
class AddDeviceViewController : public BaseViewController, public ManualAddViewProtocol, public WifiConfigureViewDelegate {
    Q_OBJECT
public:
    // The device list's bar: blue from the window's top edge, its keys and title in the lower 44.
    static constexpr double kBarHeight = 64, kBarTop = 20, kSegHeight = 44;
    static constexpr int kCloseDelayMs = 1500, kTurnMs = 300;
    static constexpr int kSearchTimeMs = 4000;

    explicit AddDeviceViewController(QWidget* parent = nullptr);

    // Makes the device list's add button open this screen.
    static void install();

    MyNavigationBar* navBar() const { return m_navBar; }
    QWidget* segController() const { return m_seg; }
    QPushButton* segment(int i) const { return i == 0 ? m_seg0 : m_seg1; }
    // The part shown chosen: the page in view.
    int selectedSegmentIndex() const { return m_seg1 && m_seg1->isChecked() ? 1 : 0; }
    QScrollArea* scrollView() const { return m_scroll; }
    ManualAddView* manualAddView() const { return m_manual; }
    WifiConfigureView* wifiConfigView() const { return m_wifi; }
    // The close button's turn in degrees (45 after load, 90 while closing).
    double btnRightRotation() const;

    void showMenuAction();
    void closeSelfView();
    void choiseView(int index);
    void backAction();

    // Form requests.
    void searchDevice() override;
    void addDevice(SDBDeviceInfo rec) override;
    void cannelView() override;

    // The SDK requests of the screen and their answers.
    DeviceListAdapter* adapter() const { return m_adapter; }

signals:
    void closed();  // the device list became the root again

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void createNavigationBar();
    void createChoiseView();
    void createScrollView();
    void layoutViews();
    void placePages();
    void turnCloseButton(double degrees, std::function<void()> done);
    void onAddResult(SdkResult result, const DeviceRecord& rec);
    void onSearchResult(SdkResult result, const QList<FoundDevice>& records);

    DeviceListAdapter* m_adapter;

    MyNavigationBar* m_navBar = nullptr;
    QWidget* m_seg = nullptr;
    QPushButton *m_seg0 = nullptr, *m_seg1 = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_pages = nullptr;
    ManualAddView* m_manual = nullptr;
    WifiConfigureView* m_wifi = nullptr;
    bool m_closing = false;
    int m_page = 0;
    bool m_placingPages = false;
};
