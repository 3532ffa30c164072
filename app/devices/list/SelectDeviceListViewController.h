#pragma once
#include <QSet>
#include <optional>
#include "list/DeviceListViewController.h"

// The device and channel picker of remote playback: the device list in playback mode (at most
// 4 channels), built from the account's devices; devices already in the playback list open
// expanded with all their channels selected (once the device told them, when nothing has
// stored its channel names). The choice goes back through DevPlayInfo and
// "playbackSelectDevice" (posted once the picker is dismissed).
class SelectDeviceListViewController : public DeviceListViewController {
    Q_OBJECT
public:
    explicit SelectDeviceListViewController(QWidget* parent = nullptr);

    void InitializeData();
    void getPlaybackDevicelist();
    // Shows the played device's channels (ChannelRows::known: never the names kept for an
    // access-point login), all chosen.
    void playBackInsertChnView(const TableItemInfoPtr& row, const QStringList& names);
    void backAction();
    MyNavigationBar* pickerBar() const { return m_pickerBar; }

protected:
    void viewDidLoad() override;
    // The device list's appear-time work (summary refresh, loader, reload) does not run here.
    void viewWillAppear() override {}
    void viewDidAppear() override {}
    void resizeEvent(QResizeEvent* e) override;

private:
    void creatNaviBar();
    MyNavigationBar* m_pickerBar = nullptr;
    // Played devices whose names were asked of the device, to open once they are known.
    QSet<QString> m_askedPlayed;
};
