// The application: one window, the SDK started through its C API, the start-up sequence,
// then the device list (after the automatic login) or the login screen. Without a display
// it runs on the offscreen platform, walks the screens, saves a picture of each
// (--screenshot DIR), prints what it did and ends.
#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include "TeskSDK/TeskSDK.h"
#include "main/AppDelegate.h"
#include "shell/XYShowAlertView.h"
#include "main/LiveViewHook.h"
#include "shell/PlistFile.h"
#include "shell/ZQPaths.h"
#include <QFileInfo>
#include "main/DownloadHook.h"
#include <QLabel>
#include "main/PlaybackHook.h"
#include "playback/PlayBackViewController.h"
#include "playback/ProgressBackView.h"
#include "main/RemotePlaybackHook.h"
#include "playback/DownLoadViewController.h"
#include "list/SelectDeviceListViewController.h"
#include "BaseplayViewController.h"
#include "playback/PlayBackWindow.h"
#include "shell/RenderViewWidget.h"
#include "DisplayView.h"
#include "DisplayViewController.h"
#include "shell/MediaPlayerModel.h"
#include "main/ZQAdvertisementViewController.h"
#include "playback/SearchModel.h"
#include "playback/FishEyeVideoVC.h"
#include "playback/LocalVideoViewController.h"
#include "playback/MyPictureVC.h"
#include "shell/ScreenRegistry.h"
#include <QMenu>
#include <QFileInfo>
#include "entry/ConfigScreens.h"
#include "encode/PictureSettingViewController.h"
#include "password/SetPasswordViewController.h"
#include "storage/StorageSettingViewController.h"
#include "wifi/WiFiSettingViewController.h"
#include "image/ImageSettingViewController.h"
#include "network/NetworkSettingViewController.h"
#include "about/AboutSettingViewController.h"
#include "alarm/AlarmViewController.h"
#include "menu/MenuViewController.h"
#include "record/RecordSettingViewController.h"
#include "shell/AppPaths.h"
#include "shell/ClickPicViewController.h"
#include "shell/ConfigureViewController.h"
#include "shell/ActionSheet.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/GeneralViewController.h"
#include "shell/LeftViewController.h"
#include "shell/LocalConfigureViewController.h"
#include "shell/Points.h"
#include "shell/NotificationCenter.h"
#include "shell/ProgressHUD.h"
#include "shell/QtMainLoopDriver.h"
#include "shell/SettingsStore.h"
#include "shell/TeskMsgListener.h"

namespace {

void Say(const QString& line) {
    std::printf("tesk_app: %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A device given on the command line joins the local device list (local login mode).
class LocalDevice : public TeskMsgListener {
public:
    void add(const QString& host, int port, const QString& user, const QByteArray& password) {
        SDBDeviceInfo rec;
        std::memset(&rec, 0, sizeof rec);
        const QByteArray id = QStringLiteral("%1:%2").arg(host).arg(port).toUtf8();
        std::strncpy(rec.Devmac, id.constData(), sizeof rec.Devmac - 1);
        std::strncpy(rec.Devname, host.toUtf8().constData(), sizeof rec.Devname - 1);
        std::strncpy(rec.devIP, host.toUtf8().constData(), sizeof rec.devIP - 1);
        std::strncpy(rec.loginName, user.toUtf8().constData(), sizeof rec.loginName - 1);
        std::strncpy(rec.loginPsw, password.constData(), sizeof rec.loginPsw - 1);
        rec.nPort = port;
        const QByteArray db = QFile::encodeName(GUI::GetDocumentPath(QStringLiteral("LocalDB.db")));
        TESK_SysInitLocalServer(db.constData());
        if (AppDelegate* app = AppDelegate::shared(); app && app->deviceController) app->deviceController->deviceSource = 1;
        TESK_SysAdd_Device(msgHandle(), &rec, "", "", 1);
        std::memset(rec.loginPsw, 0, sizeof rec.loginPsw);
        Say(QStringLiteral("sdk TESK_SysAdd_Device %1 (local list)").arg(QString::fromUtf8(id)));
    }
    void OnTeskSDKResult(MsgContent* m) override {
        if (m->id == 5004) {
            Say(QStringLiteral("result 5004 %1").arg(m->param1));
            TESK_SysLoginGetDevList(msgHandle(), "", "", 2);
        } else if (m->id == 5000) {
            Say(QStringLiteral("result 5000 %1 (local list)").arg(m->param1));
            if (m->param1 >= 0) GUI::SendMessag(QLatin1String(Notify::DevListUpdate), m->pData, m->param1);
            AppDelegate* app = AppDelegate::shared();
            if (app && app->menuController && app->deviceController)
                app->menuController->setRootViewController(app->deviceController);
        }
    }
};

// The headless walk: each step waits (real time, bounded) for its screen, saves it, goes on.
class Walk : public QObject {
public:
    Walk(AppDelegate* app, const QString& dir) : m_app(app), m_dir(dir) {
        if (!dir.isEmpty()) QDir().mkpath(dir);
    }
    int failures = 0;
    bool expectDevices = false;  // a device was put into the local list

    void start() { next(); }

private:
    struct Step {
        QString name;
        std::function<bool()> ready;  // polled until true or the step's time is up
        std::function<void()> act;    // runs once ready (or timed out)
        int timeoutMs;
    };

    void shot(const QString& name, QWidget* w) {
        if (m_dir.isEmpty() || !w) return;
        QString file = QStringLiteral("%1/%2-%3.png").arg(m_dir).arg(++m_shots, 2, 10, QLatin1Char('0')).arg(name);
        w->grab().save(file);
        Say(QStringLiteral("picture %1").arg(file));
    }
    QWidget* top() { return m_app->menuController ? m_app->menuController->top() : nullptr; }
    QWidget* win() { return m_app->window.get(); }

    void next();
    void poll(int index, qint64 deadline);
    void openConfig(const char* entry) {
        if (m_app->allDevs.empty() || top() != m_app->deviceController) return;
        // A device by address when there is one: it answers without the P2P directory.
        QString id = m_app->allDevs.front()->devId();
        for (auto& d : m_app->allDevs)
            if (d->devId().contains(QLatin1Char(':'))) {
                id = d->devId();
                break;
            }
        QMenu* menu = ConfigScreens::showDeviceMenu(m_app->deviceController, id, QPoint(0, 0));
        AddDownloadEntry(menu, m_app->deviceController, id);
        AddPlaybackEntry(menu, m_app->deviceController, id);
        if (QAction* a = menu->findChild<QAction*>(QLatin1String(entry))) a->trigger();
        menu->close();
    }
    template <class T> void closeConfig(const QString& name) {
        auto* vc = qobject_cast<T*>(top());
        if (!vc) return;
        shot(name, win());
        Say(QStringLiteral("screen %1 %2").arg(name, QString::fromLatin1(vc->metaObject()->className())));
        m_app->menuController->dismiss(vc, false);
        ProgressHUD::instance().dismiss();
    }

    AppDelegate* m_app;
    QString m_dir;
    int m_shots = 0;
    bool m_loginTried = false;
    QPointer<DisplayViewController> m_live;
    QPointer<MyPictureVC> m_album;
    const void* m_oldWindow = nullptr;
    bool m_hadDevices = false;
    int m_editRow = 0;
    std::vector<Step> m_steps;
    std::unique_ptr<SearchModel> m_daySearch;  // the record search of the first device's day
};

void Walk::next() {
    auto isLogin = [this] { return qobject_cast<UserLoginViewController*>(top()) != nullptr; };
    m_steps = {
        {QStringLiteral("advertisement"),
         [this] { return qobject_cast<ZQAdvertisementViewController*>(m_app->window->rootViewController()) || m_app->menuController; },
         [this] {
             auto* page = qobject_cast<ZQAdvertisementViewController*>(m_app->window->rootViewController());
             if (!page) {
                 // Nothing cached yet: show the page once with a made-up picture, for its picture.
                 QImage img(Points::pt(Points::kScreenWidth), Points::pt(Points::kScreenHeight), QImage::Format_RGB32);
                 img.fill(QColor(40, 90, 160));
                 QPainter p(&img);
                 p.setPen(Qt::white);
                 p.drawText(img.rect(), Qt::AlignCenter, GUI::GUI_TS("App_Title"));
                 p.end();
                 QString path = AppDelegate::advertisementCachePath() + QStringLiteral("walk-sample.png");
                 img.save(path);
                 ZQAdvertisementViewController sample;
                 sample.adImagePath = path;
                 sample.resize(win()->size());
                 sample.loadViewIfNeeded();
                 shot(QStringLiteral("advertisement"), &sample);
                 Say(QStringLiteral("screen advertisement (sample picture), button \"%1\"").arg(sample.closeBtn()->text()));
                 return;
             }
             shot(QStringLiteral("advertisement"), win());
             Say(QStringLiteral("screen advertisement, button \"%1\"; skipped").arg(page->closeBtn()->text()));
             page->closeBtn()->click();
         },
         10000},
        {QStringLiteral("login"), [this, isLogin] { return isLogin() || m_app->allDevs.size() > 0; },
         [this, isLogin] {
             if (!isLogin()) return;
             auto* login = static_cast<UserLoginViewController*>(top());
             shot(QStringLiteral("login"), win());
             Say(QStringLiteral("screen login, user \"%1\"").arg(login->userField()->text()));
             if (!login->userField()->text().isEmpty() && !login->passwordField()->text().isEmpty()) {
                 Say(QStringLiteral("press login"));
                 m_loginTried = true;
                 login->loginButton()->click();
             }
         },
         15000},
        {QStringLiteral("devicelist"),
         [this, isLogin] {
             return (!m_loginTried && !m_app->isFistLogin && !expectDevices) ||
                    (!isLogin() && top() == m_app->deviceController && !m_app->allDevs.empty());
         },
         [this, isLogin] {
             shot(QStringLiteral("devicelist"), win());
             if (!m_loginTried && !m_app->isFistLogin && !expectDevices) {
                 Say(QStringLiteral("no login tried (no account filled in)"));
                 return;
             }
             if (isLogin() || m_app->allDevs.empty()) {
                 Say(QStringLiteral("device list not reached (no login answer with devices)"));
                 ++failures;
                 return;
             }
             Say(QStringLiteral("screen device list, %1 device(s)").arg(m_app->allDevs.size()));
             for (auto& d : m_app->allDevs) Say(QStringLiteral("  device %1 \"%2\"").arg(d->devId(), d->name()));
         },
         20000},
        {QStringLiteral("adddevice"), [] { return true; },
         [this] {
             // The list's add button opens the add-device screen; its Cancel closes it again.
             QWidget* list = m_app->deviceController;
             auto* add = list ? list->findChild<QPushButton*>(QStringLiteral("btnRight")) : nullptr;
             if (!add || !add->isVisible()) return;
             add->click();
             QWidget* screen = top();
             if (!screen || (screen->objectName() != QLatin1String("AddDeviceViewController") &&
                             screen->objectName() != QLatin1String("LocalAddDeviceViewController"))) {
                 Say(QStringLiteral("add-device screen not reached"));
                 ++failures;
                 return;
             }
             shot(QStringLiteral("adddevice"), win());
             Say(QStringLiteral("screen add device"));
             if (auto* cancel = screen->findChild<QPushButton*>(QStringLiteral("cancelBtn"))) cancel->click();
         },
         0},
        // Unfold a device that answers (its channel names come from the device), then show its
        // edit sheet and form.
        {QStringLiteral("channels"),
         [this] {
             DeviceListViewController* list = m_app->deviceController;
             if (!list) return true;
             for (const auto& row : list->deviceListArr)
                 if (row->devInfo && row->devInfo->state() == NSDeviceInfo::StateOnline) return true;
             return false;
         },
         [this] {
             DeviceListViewController* list = m_app->deviceController;
             if (!list || list->deviceListArr.isEmpty()) return;
             TableItemInfoPtr pick = list->deviceListArr[0];
             for (const auto& row : list->deviceListArr)
                 if (row->devInfo && row->devInfo->state() == NSDeviceInfo::StateOnline) {
                     pick = row;
                     break;
                 }
             m_editRow = (int)list->deviceListArr.indexOf(pick);
             list->onSelectedDeviceItem(pick, true, 2);
         },
         10000},
        {QStringLiteral("deviceedit"),
         [this] {
             DeviceListViewController* list = m_app->deviceController;
             return !list || list->deviceListArr.size() > m_app->allDevs.size() ||
                    ProgressHUD::instance().kind() != ProgressHUD::Status;
         },
         [this] {
             DeviceListViewController* list = m_app->deviceController;
             if (!list || list->deviceListArr.isEmpty()) return;
             shot(QStringLiteral("channels"), win());
             Say(QStringLiteral("screen device list, %1 row(s) with channels; notice \"%2\"").arg(list->deviceListArr.size()).arg(ProgressHUD::instance().text()));
             QPushButton edit;
             edit.setProperty("tag", m_editRow);
             list->editBtnClick(&edit);
             if (!list->actionSheet()) return;
             shot(QStringLiteral("devicesheet"), win());
             Say(QStringLiteral("screen device sheet \"%1\"").arg(list->actionSheet()->title()));
             list->actionSheet()->clickButtonAtIndex(DeviceListViewController::kSheetEdit);
             shot(QStringLiteral("deviceedit"), win());
             Say(QStringLiteral("screen device edit form"));
             list->cancelAction();
         },
         15000},
        // The configuration screens of a device, opened through the entries of its row's pop-up.
        {QStringLiteral("image settings"), [] { return true; }, [this] { openConfig("Configure_Image"); }, 0},
        {QStringLiteral("image settings read"),
         [this] { auto* vc = qobject_cast<ImageSettingViewController*>(top()); return !vc || vc->canSaved(); },
         [this] { closeConfig<ImageSettingViewController>(QStringLiteral("imagesettings")); }, 10000},
        {QStringLiteral("network settings"), [] { return true; }, [this] { openConfig("network_set"); }, 0},
        {QStringLiteral("network settings read"),
         [this] {
             auto* vc = qobject_cast<NetworkSettingViewController*>(top());
             return !vc || vc->wasRead(QStringLiteral("NetWork.NetCommon"));
         },
         [this] { closeConfig<NetworkSettingViewController>(QStringLiteral("networksettings")); }, 10000},
        {QStringLiteral("encode settings"), [] { return true; }, [this] { openConfig("Configure_Encoding"); }, 0},
        {QStringLiteral("encode settings read"),
         [this] { auto* vc = qobject_cast<PictureSettingViewController*>(top()); return !vc || vc->capabilityArrived(); },
         [this] { closeConfig<PictureSettingViewController>(QStringLiteral("encodesettings")); }, 10000},
        {QStringLiteral("password settings"), [] { return true; }, [this] { openConfig("Change_DEVPassword"); }, 0},
        {QStringLiteral("password settings shown"), [] { return true; },
         [this] { closeConfig<SetPasswordViewController>(QStringLiteral("passwordsettings")); }, 0},
        {QStringLiteral("wifi settings"), [] { return true; }, [this] { openConfig("networkWifi_set"); }, 0},
        {QStringLiteral("wifi settings read"),
         [this] { auto* vc = qobject_cast<WiFiSettingViewController*>(top()); return !vc || vc->wasRead(QStringLiteral("NetWork.Wifi")); },
         [this] { closeConfig<WiFiSettingViewController>(QStringLiteral("wifisettings")); }, 10000},
        {QStringLiteral("storage settings"), [] { return true; }, [this] { openConfig("Configure_Memory"); }, 0},
        {QStringLiteral("storage settings read"),
         [this] { auto* vc = qobject_cast<StorageSettingViewController*>(top()); return !vc || vc->hasSaveDic(); },
         [this] { closeConfig<StorageSettingViewController>(QStringLiteral("storagesettings")); }, 10000},
        // The download screen of channel 0 (the row pop-up's "Download"), once the day's files are listed.
        {QStringLiteral("download"), [] { return true; }, [this] { openConfig("Download"); }, 0},
        {QStringLiteral("download list"),
         [this] { auto* vc = qobject_cast<DownLoadViewController*>(top()); return !vc || !vc->fileArray().isEmpty(); },
         [this] {
             if (auto* vc = qobject_cast<DownLoadViewController*>(top()))
                 Say(QStringLiteral("download list %1 files").arg(vc->fileArray().size()));
             closeConfig<DownLoadViewController>(QStringLiteral("download"));
         },
         10000},
        // Record playback of channel 0 (the row pop-up's "Playback"): today's recordings play.
        {QStringLiteral("playback"), [] { return true; }, [this] { openConfig("Record_Playback"); }, 0},
        {QStringLiteral("playback playing"),
         [this] {
             auto* vc = qobject_cast<PlayBackViewController*>(top());
             // Playing, and its first picture drawn, so the picture shows the video.
             return !vc || (vc->displayArray().value(0)->basePlay()->Statues() == 2 &&
                            vc->displayArray().value(0)->basePlay()->playView()->videoSurface()->hasPicture());
         },
         [this] {
             auto* vc = qobject_cast<PlayBackViewController*>(top());
             if (!vc) return;
             shot(QStringLiteral("playback"), win());
             PlayBackControl* c = vc->displayArray().value(0);
             const bool playing = c->basePlay()->Statues() == 2;
             Say(QStringLiteral("playback window 1 %1 (player %2, %3 %4) %5")
                     .arg(playing ? QStringLiteral("playing") : QStringLiteral("not playing"))
                     .arg(c->playHandle())
                     .arg(c->deviceMac())
                     .arg(vc->pBackView()->labTime()->text())
                     .arg(ProgressHUD::instance().text()));
             if (!playing) ++failures;
             vc->navigationBarEventLeft();
         },
         15000},
        // The device's configuration menu, then the alarm, record and information screens
        // through its entries, each once its device answers were read.
        {QStringLiteral("device menu"), [] { return true; }, [this] { openConfig("MenuViewController"); }, 0},
        {QStringLiteral("device menu read"),
         [this] { auto* vc = qobject_cast<MenuViewController*>(top()); return !vc || !ProgressHUD::instance().isShown(); },
         [this] {
             auto* vc = qobject_cast<MenuViewController*>(top());
             if (!vc) return;
             Say(QStringLiteral("device menu %1").arg(vc->entryKeys().join(QLatin1Char(','))));
             shot(QStringLiteral("devicemenu"), win());
             vc->openEntry(QStringLiteral("Configure_Alarm"));
         },
         10000},
        {QStringLiteral("alarm settings read"),
         [this] {
             auto* vc = qobject_cast<AlarmViewController*>(top());
             return !vc || vc->configs().read[alarmcfg::Loss] || !ProgressHUD::instance().isShown();
         },
         [this] {
             closeConfig<AlarmViewController>(QStringLiteral("alarmsettings"));
             if (auto* menu = qobject_cast<MenuViewController*>(top())) menu->openEntry(QStringLiteral("Configure_Video"));
         },
         10000},
        {QStringLiteral("record settings read"),
         [this] {
             auto* vc = qobject_cast<RecordSettingViewController*>(top());
             return !vc || vc->mainStreamCfg().iPacketLength > 0 || !ProgressHUD::instance().isShown();
         },
         [this] {
             closeConfig<RecordSettingViewController>(QStringLiteral("recordsettings"));
             if (auto* menu = qobject_cast<MenuViewController*>(top())) menu->openEntry(QStringLiteral("About_Quorvi"));
         },
         10000},
        {QStringLiteral("device information read"),
         [this] { auto* vc = qobject_cast<AboutSettingViewController*>(top()); return !vc || vc->detailArray().size() >= 7; },
         [this] {
             if (auto* vc = qobject_cast<AboutSettingViewController*>(top()))
                 Say(QStringLiteral("device information %1").arg(vc->detailArray().value(1)));
             closeConfig<AboutSettingViewController>(QStringLiteral("deviceinformation"));
             if (auto* menu = qobject_cast<MenuViewController*>(top())) closeConfig<MenuViewController>(QStringLiteral("devicemenu"));
         },
         10000},
        // The live view of the device reached by address: its channels 0 and 2 ticked on the
        // list (unfolded above) and confirmed; once every window plays or the time is up, back.
        {QStringLiteral("liveview open"), [] { return true; },
         [this] {
             DeviceListViewController* list = m_app->deviceController;
             if (m_app->allDevs.empty() || !list) return;
             // A device by address answers without the P2P directory: take it when there is one.
             auto d = m_app->allDevs.front();
             for (auto& x : m_app->allDevs)
                 if (x->devId().contains(QLatin1Char(':'))) d = x;
             TableItemInfoPtr dev = list->GetTableItemInfoBySN(d->devId());
             // Unfolded again: the names the device sent meanwhile replace the first guess.
             if (dev && dev->bShowChannel) {
                 list->onSelectedDeviceItem(dev, false, 2);
                 list->onSelectedDeviceItem(dev, true, 2);
             }
             const int at = dev ? (int)list->deviceListArr.indexOf(dev) : -1;
             QList<int> ticked;
             for (int ch : {0, 2}) {
                 TableItemInfoPtr r = list->GetTableItemInfoAt(at + 1 + ch);
                 if (at >= 0 && r && r->type == TableItemInfo::TypeChannel && r->parent == dev) {
                     if (!r->IsSelect()) emit list->selectionTapped(at + 1 + ch);
                     ticked.append(ch);
                 }
             }
             if (!ticked.isEmpty()) {
                 list->previewBtn()->click();
                 m_live = qobject_cast<DisplayViewController*>(top());
                 Say(QStringLiteral("screen live view of %1 from the list, %2 channel(s) \"%3\"")
                         .arg(d->devId()).arg(ticked.size()).arg(list->previewLab()->text()));
             }
             if (!m_live) {
                 m_live = OpenLiveView(list, d->devId(), 0, 1);
                 Say(QStringLiteral("screen live view of %1 (list not unfolded)").arg(d->devId()));
             }
         },
         0},
        {QStringLiteral("liveview"),
         [this] {
             if (!m_live) return true;
             const int n = std::min<int>(DevPlayInfo::getInstance()->getPlayCount(), (int)m_live->displayArray().size());
             for (int i = 0; i < std::max(n, 1); ++i)
                 if (i >= (int)m_live->displayArray().size() || m_live->displayArray()[i]->Statues() != 2 ||
                     !m_live->displayArray()[i]->playView()->videoSurface()->hasPicture())
                     return false;
             return true;
         },
         [this] {
             if (!m_live) return;
             shot(QStringLiteral("liveview"), win());
             const int n = std::max(1, std::min<int>(DevPlayInfo::getInstance()->getPlayCount(), (int)m_live->displayArray().size()));
             for (int i = 0; i < n && i < (int)m_live->displayArray().size(); ++i) {
                 const bool playing = m_live->displayArray()[i]->Statues() == 2;
                 MediaPlayerModel* m = m_live->displayArray()[i]->getRealPlayModel();
                 Say(QStringLiteral("live view window %1 %2 (player %3, status %4) %5")
                         .arg(i + 1)
                         .arg(playing ? QStringLiteral("playing") : QStringLiteral("not playing"))
                         .arg(m ? m->player() : 0)
                         .arg(m_live->displayArray()[i]->Statues())
                         .arg(ProgressHUD::instance().text()));
                 if (!playing) ++failures;
                 if (m_live->displayArray()[i]->Hardandsofts() > 0)
                     Say(QStringLiteral("live view window %1 fisheye kind %2").arg(i + 1).arg(m_live->displayArray()[i]->Hardandsofts()));
             }
             // The tool bars: the selected channel's PTZ up key pressed and released, then the
             // full screen of the navigation bar's button and back.
             m_live->turnUpAction();
             m_live->upButtonAction();
             m_live->rightAction();
             shot(QStringLiteral("liveview_fullscreen"), win());
             Say(QStringLiteral("live view full screen %1 (turned %2), PTZ command %3 sent and stopped")
                     .arg(m_live->ifFullScreen() ? QStringLiteral("on") : QStringLiteral("off"))
                     .arg(m_live->backgroundView() ? m_live->backgroundView()->property("rotation").toInt() : 0)
                     .arg(m_live->ptCommand()));
             m_live->btnFullClicked();
             // A snapshot and a recording of the selected window; the next step waits for them.
             m_live->btnCaptureClicked();
             m_live->btnRecordClicked();
         },
         15000},
        {QStringLiteral("liveview capture"),
         [this] {
             return !m_live || (!PlistFile::read(ZQPaths::pictureFilePath()).toList().isEmpty() &&
                                m_live->displayDataArray()[m_live->nSelectIndex()].value("IFRecording").toString() == "YES");
         },
         [this] {
             if (!m_live) return;
             const QVariantList shots = PlistFile::read(ZQPaths::pictureFilePath()).toList();
             Say(QStringLiteral("live view snapshot %1, recording %2")
                     .arg(shots.isEmpty() ? QStringLiteral("none") : QFileInfo(shots.last().toString()).fileName())
                     .arg(m_live->displayDataArray()[m_live->nSelectIndex()].value("IFRecording").toString()));
             // The talk panel: press and release (no microphone here sends nothing), close.
             m_live->btnTalkClicked();
             m_live->openTalk();
             Say(QStringLiteral("live view talk channel %1").arg(m_live->hTalk() ? QStringLiteral("opened") : QStringLiteral("refused")));
             m_live->closeTalk();
             // Leaving stops the recording; its answer lists the file.
             m_live->backAction();
             m_live = nullptr;
         },
         10000},
        // The local album lists the live view's snapshot and opens it in the photo browser.
        {QStringLiteral("local album"), [] { return true; },
         [this] {
             SideMenuContainer* menu = m_app->menuController;
             if (!menu) return;
             m_album = new MyPictureVC();
             m_album->resize(win()->size());
             m_album->loadViewIfNeeded();
             menu->present(m_album, false);
             m_album->getData();
         },
         0},
        {QStringLiteral("local album loaded"),
         [this] { return !m_album || !m_album->cells().empty(); },
         [this] {
             if (!m_album) return;
             const int n = int(m_album->cells().size());
             m_album->tapItem(n - 1);
             MJPhotoBrowser* b = m_album->browser();
             shot(QStringLiteral("local_album_browser"), win());
             Say(QStringLiteral("local album %1 snapshot(s), browser %2").arg(n)
                     .arg(b && b->pageWithTag(MJPhotoBrowser::kTagBase + n - 1) ? QStringLiteral("showing the last one")
                                                                                 : QStringLiteral("not opened")));
             if (b) {  // closed as a single tap does, without waiting for the movement
                 b->photoViewSingleTap(nullptr);
                 b->photoViewDidEndZoom(nullptr);
             }
             if (SideMenuContainer* menu = m_app->menuController) menu->dismiss(m_album, false);
             m_album = nullptr;
         },
         10000},
        // The playback device picker as the playback screen opens it: the device just played
        // is unfolded with its channels chosen; confirming hands them back.
        {QStringLiteral("playback picker"), [] { return true; },
         [this] {
             SideMenuContainer* menu = m_app->menuController;
             if (!menu || m_app->allDevs.empty()) return;
             DevPlayInfo* info = DevPlayInfo::getInstance();
             const QString dev = info->getPlayCount() > 0 ? info->getDeviceSN(0) : m_app->allDevs.front()->devId();
             info->setPlayMode(1);
             info->setPlayArray(PlayItemList{std::make_shared<PlayItem>(dev, 0)});
             auto* picker = new SelectDeviceListViewController();
             picker->resize(win()->size());
             picker->loadViewIfNeeded();
             menu->present(picker, false);
             shot(QStringLiteral("playbackpicker"), win());
             Say(QStringLiteral("screen playback picker, %1 row(s), \"%2\"")
                     .arg(picker->deviceListArr.size()).arg(picker->previewLab()->text()));
             picker->previewBtn()->click();
             Say(QStringLiteral("playback picker handed back %1 channel(s)").arg(info->getPlayCount()));
             info->setPlayMode(0);
         },
         0},
        {QStringLiteral("push"),
         // The banner hides itself 2 s after showing: its text stays, so that is what is waited for.
         [this] { return !m_app->pushPlatform || !XYShowAlertView::shareInstance()->detailText().isEmpty(); },
         [this] {
             // The token is a secret: only whether one arrived is printed.
             if (!m_app->pushPlatform) {
                 Say(QStringLiteral("push not configured (PushPort)"));
                 return;
             }
             XYShowAlertView* banner = XYShowAlertView::shareInstance();
             Say(QStringLiteral("push token %1, banner \"%2\"")
                     .arg(m_app->devToken.size() == 64 ? QStringLiteral("***") : QStringLiteral("missing"))
                     .arg(banner->detailText()));
             if (banner->detailText().isEmpty()) ++failures;
             shot(QStringLiteral("push-banner"), banner);
             banner->hide();
         },
         5000},
        {QStringLiteral("menu"), [] { return true; },
         [this] {
             SideMenuContainer* menu = m_app->menuController;
             auto* left = menu ? qobject_cast<LeftViewController*>(menu->leftViewController()) : nullptr;
             if (!left) {
                 Say(QStringLiteral("side menu not reached"));
                 ++failures;
                 return;
             }
             menu->showLeftViewController(false);
             shot(QStringLiteral("menu"), win());
             Say(QStringLiteral("screen side menu, %1 entries").arg(left->cellNum()));
             left->myTableView()->tapRow(left->cellNum() - 1);
             auto* settings = qobject_cast<LocalConfigureViewController*>(menu->rootViewController());
             if (!settings) {
                 Say(QStringLiteral("settings not reached"));
                 ++failures;
                 return;
             }
             shot(QStringLiteral("settings"), win());
             Say(QStringLiteral("screen settings, \"%1\"").arg(settings->versionLab()->text()));
             auto* general = new GeneralViewController();
             menu->present(general, false);
             shot(QStringLiteral("general"), win());
             Say(QStringLiteral("screen general settings, stream \"%1\"").arg(general->streamType()));
             menu->dismiss(general, false);
             if (ClickPicViewController::logScreensEnabled()) {
                 for (int i = 0; i < 3; ++i) settings->phototapped();
                 shot(QStringLiteral("log"), win());
                 Say(QStringLiteral("screen log viewer"));
                 auto* conf = new ConfigureViewController();
                 menu->present(conf, false);
                 shot(QStringLiteral("logsettings"), win());
                 Say(QStringLiteral("screen log settings"));
                 menu->dismiss(ClickPicViewController::Instance(), false);
             } else {
                 Say(QStringLiteral("log screens off (setting DiagnosticLogScreens)"));
             }
             settings->backAction();
             left->versionButton()->click();
             shot(QStringLiteral("version"), win());
             Say(QStringLiteral("screen version"));
             menu->pop();
             menu->showLeftViewController(false);
             left->helpButton()->click();
             shot(QStringLiteral("help"), win());
             Say(QStringLiteral("screen help"));
             menu->pop();
             menu->showLeftViewController(false);
             left->myTableView()->tapRow(0);
             if (menu->rootViewController() != m_app->deviceController.data()) {
                 Say(QStringLiteral("device list not reached again from the menu"));
                 ++failures;
             }
         },
         0},
        {QStringLiteral("language"), [] { return true; },
         [this] {
             // Choosing a language stops the SDK and runs the whole start-up again.
             SideMenuContainer* menu = m_app->menuController;
             if (!menu) return;
             m_oldWindow = m_app->window.get();
             m_hadDevices = !m_app->allDevs.empty();
             auto* general = new GeneralViewController();
             menu->present(general, false);
             general->functionTableV()->tapRow(2);
             if (ActionSheet* sheet = general->sheet()) sheet->clickButtonAtIndex(1);  // "English"
             if (QMessageBox* box = general->notice(); box && !box->buttons().isEmpty()) box->buttons().first()->click();
             Say(QStringLiteral("language \"%1\" chosen").arg(SettingsStore::standard().string(QLatin1String(SettingKeys::kLanguage))));
         },
         0},
        {QStringLiteral("relaunched"),
         [this] {
             return m_app->window.get() != m_oldWindow && m_app->menuController && m_app->deviceController &&
                    (!m_hadDevices || (m_app->menuController->top() == m_app->deviceController && !m_app->allDevs.empty()));
         },
         [this] {
             if (m_app->window.get() == m_oldWindow || (m_hadDevices && m_app->allDevs.empty())) {
                 Say(QStringLiteral("no new start after the language change"));
                 ++failures;
                 return;
             }
             shot(QStringLiteral("relaunched"), win());
             Say(QStringLiteral("started again, %1 device(s)").arg(m_app->allDevs.size()));
         },
         20000},
        {QStringLiteral("logout"), [] { return true; },
         [this, isLogin] {
             // The menu's logout stops the network layer; the login screen starts it again.
             SideMenuContainer* menu = m_app->menuController;
             auto* left = menu ? qobject_cast<LeftViewController*>(menu->leftViewController()) : nullptr;
             if (!m_hadDevices || !left) return;
             menu->showLeftViewController(false);
             left->logoutButton()->click();
             if (!isLogin()) {
                 Say(QStringLiteral("no login screen after logout"));
                 ++failures;
                 return;
             }
             auto* login = static_cast<UserLoginViewController*>(top());
             shot(QStringLiteral("logout"), win());
             Say(QStringLiteral("logged out, login screen, user \"%1\"").arg(login->userField()->text()));
             login->loginButton()->click();
         },
         0},
        {QStringLiteral("login again"),
         [this, isLogin] { return !m_hadDevices || (!isLogin() && top() == m_app->deviceController && !m_app->allDevs.empty()); },
         [this, isLogin] {
             if (!m_hadDevices) return;
             if (isLogin() || m_app->allDevs.empty()) {
                 Say(QStringLiteral("device list not reached after logging in again"));
                 ++failures;
                 return;
             }
             Say(QStringLiteral("logged in again, %1 device(s)").arg(m_app->allDevs.size()));
         },
         20000},
        {QStringLiteral("life cycle"), [] { return true; },
         [this] {
             m_app->applicationWillResignActive();
             m_app->applicationWillEnterForeground();
             m_app->applicationDidBecomeActive();
         },
         0},
        // The day's recordings of a device's channel 0, as the playback screen asks for them.
        {QStringLiteral("record search"), [] { return true; },
         [this] {
             if (m_app->allDevs.empty()) return;
             // An online device first, then one reached by address (no P2P start for the walk).
             NSDeviceInfoPtr dev = m_app->allDevs.first();
             for (const NSDeviceInfoPtr& d : m_app->allDevs)
                 if (d->state() == NSDeviceInfo::StateOnline) { dev = d; break; }
             if (dev->state() != NSDeviceInfo::StateOnline)
                 for (const NSDeviceInfoPtr& d : m_app->allDevs)
                     if (d->devId().contains(QLatin1Char('.'))) { dev = d; break; }
             m_daySearch = std::make_unique<SearchModel>();
             m_daySearch->setDeviceMac(dev->devId());
             m_daySearch->setChannel(0);
             m_daySearch->searchByTime(QDateTime::currentDateTime());
         },
         0},
        {QStringLiteral("record search result"),
         [this] { return !m_daySearch || m_daySearch->searchMode() != SearchModel::Searching; },
         [this] {
             if (!m_daySearch) return;
             int recorded = 0, last = -1;
             const QList<VIDEO_CONTENT>& v = m_daySearch->array_Video();
             for (int k = 0; k < v.size(); ++k)
                 if (v[k].type != 0) ++recorded, last = k;
             if (m_daySearch->searchMode() == SearchModel::Found)
                 Say(QStringLiteral("day search %1 channel 0: %2 minute(s) recorded, last at %3:%4")
                         .arg(m_daySearch->deviceMac()).arg(recorded).arg(last / 60, 2, 10, QLatin1Char('0'))
                         .arg(last % 60, 2, 10, QLatin1Char('0')));
             else
                 Say(QStringLiteral("day search %1 channel 0: nothing found").arg(m_daySearch->deviceMac()));
             m_daySearch.reset();
         },
         10000},
    };
    poll(0, 0);
}

void Walk::poll(int index, qint64 deadline) {
    if (index >= (int)m_steps.size()) {
        Say(QStringLiteral("walk done, %1 problem(s)").arg(failures));
        QApplication::exit(failures ? 2 : 0);
        return;
    }
    Step& s = m_steps[index];
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (deadline == 0) deadline = now + s.timeoutMs;
    if (s.ready() || now >= deadline) {
        s.act();
        QTimer::singleShot(50, this, [this, index] { poll(index + 1, 0); });
        return;
    }
    QTimer::singleShot(50, this, [this, index, deadline] { poll(index, deadline); });
}

bool HasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const bool display = HasDisplay();
    if (!display) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tesk-app"));
    QCommandLineParser cli;
    cli.addHelpOption();
    QCommandLineOption shotDir(QStringLiteral("screenshot"), QStringLiteral("Save a picture of each screen of the walk into DIR."), QStringLiteral("dir"));
    QCommandLineOption walk(QStringLiteral("walk"), QStringLiteral("Walk the screens and end (the default without a display)."));
    QCommandLineOption quitAfter(QStringLiteral("quit-after"), QStringLiteral("End after MS milliseconds."), QStringLiteral("ms"));
    QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Put this device into the local device list."), QStringLiteral("host"));
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Device port (34567)."), QStringLiteral("port"), QStringLiteral("34567"));
    QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Device user (admin); the password comes from TESK_DEVICE_PASSWORD."), QStringLiteral("user"), QStringLiteral("admin"));
    QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Print every SDK call and screen change."));
    QCommandLineOption logScreens(QStringLiteral("log-screens"), QStringLiteral("Turn the hidden log screens on (a stored setting)."));
    cli.addOptions({shotDir, walk, quitAfter, host, port, user, verbose, logScreens});
    // Debug entries: the remote and cloud playback screens, which no screen opens.
    QCommandLineOption remotePlay(QStringLiteral("remote-playback"), QStringLiteral("Open the remote playback screen of DEVICE (\"first\": the list's first)."), QStringLiteral("device"));
    QCommandLineOption cloudPlay(QStringLiteral("cloud-playback"), QStringLiteral("Open the cloud playback screen of DEVICE (\"first\": the list's first)."), QStringLiteral("device"));
    QCommandLineOption playChannel(QStringLiteral("playback-channel"), QStringLiteral("Channel of --remote-playback/--cloud-playback (0)."), QStringLiteral("n"), QStringLiteral("0"));
    QCommandLineOption cloudVideos(QStringLiteral("cloud-videos"), QStringLiteral("Open the cloud video list."));
    QCommandLineOption playCheck(QStringLiteral("playback-check"), QStringLiteral("With --remote-playback/--cloud-playback: pause, resume, take a snapshot, print the results and end."));
    QCommandLineOption analysis(QStringLiteral("analysis-rules"), QStringLiteral("Open the analysis rules of DEVICE (\"first\": the list's first), channel --playback-channel; with --playback-check an area rule is drawn and saved."), QStringLiteral("device"));
    cli.addOptions({remotePlay, cloudPlay, playChannel, cloudVideos, playCheck, analysis});
    QCommandLineOption openLocal(QStringLiteral("open-local"), QStringLiteral("Play a local fisheye recording (.fvideo) or snapshot (.jpg)."), QStringLiteral("file"));
    cli.addOption(openLocal);
    QCommandLineOption openAlbum(QStringLiteral("open-album"), QStringLiteral("Open the local snapshot album (as the side menu's \"LocalAlbum\" does)."));
    cli.addOption(openAlbum);
    cli.process(qapp);
    if (cli.isSet(logScreens)) {
        SettingsStore::standard().setValue(QLatin1String(SettingKeys::kLogScreens), true);
        SettingsStore::standard().synchronize();
    }
    const bool walking = cli.isSet(walk) || !display || cli.isSet(shotDir);

    QtMainLoopDriver::install();
    // The side menu's local recordings.
    ScreenRegistry::registerScreen(QStringLiteral("LocalVideoViewController"), [] { return new LocalVideoViewController(); });
    // The side menu's local snapshots.
    ScreenRegistry::registerScreen(QStringLiteral("MyPictureVC"), [] { return new MyPictureVC(); });
    int rc = 0;
    {
        AppDelegate app;
        if (walking || cli.isSet(verbose)) app.onEvent = [](const QString& e) { Say(e); };
        Say(QStringLiteral("data folder %1").arg(AppPaths::base()));
        app.didFinishLaunching();
        QObject::connect(&qapp, &QGuiApplication::applicationStateChanged, &app, [&app](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive) {
                if (app.isBackGround) app.applicationWillEnterForeground();
                app.applicationDidBecomeActive();
            } else if (!app.isBackGround) {
                NotificationCenter::defaultCenter().post(QLatin1String(Notify::WillResignActive));
                app.applicationWillResignActive();
            }
        });
        LocalDevice local;
        if (cli.isSet(host)) {
            QByteArray pwd = qgetenv("TESK_DEVICE_PASSWORD");
            local.add(cli.value(host), cli.value(port).toInt(), cli.value(user), pwd);
            pwd.fill(0);
        }
        Walk w(&app, cli.value(shotDir));
        w.expectDevices = cli.isSet(host);
        RemotePlaybackRequest remote;
        if (cli.isSet(remotePlay) || cli.isSet(cloudPlay)) {
            remote.playModel = cli.isSet(cloudPlay) ? 1 : 0;
            remote.device = cli.value(cli.isSet(cloudPlay) ? cloudPlay : remotePlay);
            remote.channel = cli.value(playChannel).toInt();
            remote.screenshotDir = cli.value(shotDir);
            remote.check = cli.isSet(playCheck);
        } else if (cli.isSet(cloudVideos)) {
            remote.playModel = 2;
            remote.device = QStringLiteral("first");
            remote.check = cli.isSet(playCheck);
            remote.screenshotDir = cli.value(shotDir);
        } else if (cli.isSet(analysis)) {
            remote.playModel = 3;
            remote.device = cli.value(analysis);
            remote.channel = cli.value(playChannel).toInt();
            remote.check = cli.isSet(playCheck);
        }
        if (remote.playModel >= 0) OpenRemotePlaybackWhenReady(remote);
        else if (walking) QTimer::singleShot(0, &w, [&w] { w.start(); });
        if (cli.isSet(openLocal)) {
            const QString file = QFileInfo(cli.value(openLocal)).absoluteFilePath();
            const QString shots = cli.value(shotDir);
            QTimer::singleShot(0, &app, [&app, file, shots] {
                if (!app.menuController) return;
                auto* player = new FishEyeVideoVC();
                player->setFileName(file);
                player->setFisheyephotoOrvideo(file.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive) ? 2 : 1);
                app.menuController->present(player, true);
                Say(QStringLiteral("screen local fisheye player %1").arg(file));
                if (!shots.isEmpty())
                    QTimer::singleShot(3000, player, [player, shots] {
                        player->grab().save(shots + QStringLiteral("/fisheye-player.png"));
                        Say(QStringLiteral("local fisheye player at %1 of %2").arg(player->playTime()->text(), player->totalTime()->text()));
                    });
            });
        }
        if (cli.isSet(openAlbum)) {
            const QString shots = cli.value(shotDir);
            QTimer::singleShot(0, &app, [&app, shots] {
                if (!app.menuController) return;
                auto* album = new MyPictureVC();
                album->onLoaded = [album, shots, said = false]() mutable {
                    if (said) return;
                    said = true;
                    Say(QStringLiteral("screen local album with %1 snapshots").arg(album->pathSnapArray().size()));
                    if (!shots.isEmpty()) album->grab().save(shots + QStringLiteral("/local-album.png"));
                };
                app.menuController->setRootViewController(album, false);
            });
        }
        if (cli.isSet(quitAfter)) QTimer::singleShot(cli.value(quitAfter).toInt(), &qapp, [] { QApplication::exit(0); });
        rc = QApplication::exec();
        SettingsStore::standard().synchronize();
        if (AppDelegate::shared() && app.menuController && app.menuController->contains(ClickPicViewController::Instance()))
            app.menuController->dismiss(ClickPicViewController::Instance());
    }
    ClickPicViewController::DestroyInstance();
    ProgressHUD::destroyInstance();
    QtMainLoopDriver::uninstall();
    TESK_UnInit(1);
    Say(QStringLiteral("ended with status %1").arg(rc));
    return rc;
}
