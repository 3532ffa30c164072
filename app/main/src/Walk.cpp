// The walk through the running application's screens (the README's run without a display).
#include "main/Walk.h"
#include "main/PlaybackEndBound.h"
#include "main/ShownErrorWatch.h"
#include "XsDeadline.h"
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <signal.h>
#include "BaseplayViewController.h"
#include "DisplayView.h"
#include "playback/PlayBackWindow.h"
#include "shell/RenderViewWidget.h"
#include "DisplayViewController.h"
#include "LiveWindowList.h"
#include "LiveFullScreen.h"
#include "LiveCapture.h"
#include "LiveTalk.h"
#include "PtzSteering.h"
#include "about/AboutSettingViewController.h"
#include "alarm/AlarmViewController.h"
#include "alarm/AlarmTableView.h"
#include "alarm/FunctionPushViewController.h"
#include "alarm/PeripheralsManagementViewController.h"
#include "alarm/PushWarningCell.h"
#include "alarm/PushWarningViewController.h"
#include "alarm/ZQImageViewer.h"
#include "analysis/SmartAnalyticsViewController.h"
#include "encode/PictureSettingViewController.h"
#include "entry/ConfigScreens.h"
#include "image/ImageSettingViewController.h"
#include "list/SelectDeviceListViewController.h"
#include "main/AppDelegate.h"
#include "account/LoginProblemViewController.h"
#include "main/AppOutput.h"
#include "main/DownloadHook.h"
#include "main/GuiStallProbe.h"
#include "shell/AppPaths.h"
#include "main/LiveViewHook.h"
#include "main/PlaybackHook.h"
#include "main/ZQAdvertisementViewController.h"
#include "menu/MenuViewController.h"
#include "network/NetworkSettingViewController.h"
#include "password/SetPasswordViewController.h"
#include "playback/DownLoadViewController.h"
#include "playback/LocalFileCheck.h"
#include "playback/MyPictureVC.h"
#include "playback/PlayBackViewController.h"
#include "playback/PlaybackChrome.h"
#include "playback/ProgressBackView.h"
#include "playback/SearchModel.h"
#include "record/RecordSettingViewController.h"
#include "shell/ActionSheet.h"
#include "shell/ClickPicViewController.h"
#include "shell/ConfigureViewController.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/GeneralViewController.h"
#include "shell/LeftViewController.h"
#include "shell/LocalConfigureViewController.h"
#include "shell/MediaPlayerModel.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "shell/XYShowAlertView.h"
#include "shell/ZQPaths.h"
#include "storage/StorageSettingViewController.h"
#include "form/FormValues.h"
#include "wifi/WiFiSettingViewController.h"

namespace {
void Say(const QString& line) { AppSay(line); }

// What the overlay says now; nothing once it is gone (its label keeps the last text).
QString ShownNotice() {
    ProgressHUD& hud = ProgressHUD::instance();
    return hud.isShown() ? hud.text() : QString();
}

// Less than a megabyte free in the data folder: what the recordings count as a full disk.
bool DiskFull() {
    QStorageInfo disk(AppPaths::base());
    return disk.isValid() && disk.bytesAvailable() < 1024 * 1024;
}
} // namespace

Walk::Walk(AppDelegate* app, const Options& options) : m_app(app), m_opt(options) {
    if (!m_opt.screenshotDir.isEmpty()) QDir().mkpath(m_opt.screenshotDir);
}

Walk::~Walk() = default;

void Walk::start() {
    // The verdict is what the user sees: every error a screen shows during the walk is a
    // problem named with its screen, unless the step asked for it.
    m_errors = std::make_unique<ShownErrorWatch>();
    connect(m_errors.get(), &ShownErrorWatch::shown, this, [this](const QString& screen, const QString& words, bool expected) {
        if (expected) Say(QStringLiteral("%1 says \"%2\" (as the walk asked)").arg(screen, words));
        else problem(QStringLiteral("%1 shows \"%2\"").arg(screen, words));
    });
    build();
    poll(0, 0);
}

QString Walk::liveState(int i) const {
    if (!m_live || i >= (int)m_live->windowList()->windows().size()) return QString();
    return m_live->windowList()->windows()[i]->playStateKey();
}

int Walk::liveLost(int i) const {
    if (!m_live || i >= (int)m_live->windowList()->windows().size()) return 0;
    return m_live->windowList()->windows()[i]->words().timesSaid(QLatin1String(BaseplayViewController::kStateDisconnected));
}

void Walk::sayLiveState(int i) {
    if (!m_live || i >= (int)m_live->windowList()->windows().size()) return;
    BaseplayViewController* w = m_live->windowList()->windows()[i];
    QLabel* l = w->playView()->label_Disconnected();
    Say(QStringLiteral("live view window %1 says \"%2\"").arg(i + 1).arg(l->isVisibleTo(w) ? l->property("fullText").toString() : QString()));
}

void Walk::problem(const QString& what) {
    ++m_failures;
    Say(QStringLiteral("problem: %1").arg(what));
}

void Walk::shot(const QString& name, QWidget* w) {
    if (m_opt.screenshotDir.isEmpty() || !w) return;
    QString file = QStringLiteral("%1/%2-%3.png").arg(m_opt.screenshotDir).arg(++m_shots, 2, 10, QLatin1Char('0')).arg(name);
    // Said once it was read back from where it landed.
    if (const QString why = LocalFileCheck::savePicture(w->grab().toImage(), file); !why.isEmpty())
        problem(QStringLiteral("picture %1 not saved: %2").arg(name, why));
    else
        Say(QStringLiteral("picture %1").arg(file));
}

LeftViewController* Walk::sideMenu() {
    SideMenuContainer* menu = m_app->menuController;
    return menu ? qobject_cast<LeftViewController*>(menu->leftViewController()) : nullptr;
}

LocalConfigureViewController* Walk::settingsScreen() {
    SideMenuContainer* menu = m_app->menuController;
    return menu ? qobject_cast<LocalConfigureViewController*>(menu->rootViewController()) : nullptr;
}

QWidget* Walk::top() { return m_app->menuController ? m_app->menuController->top() : nullptr; }
QWidget* Walk::win() { return m_app->window.get(); }

QString Walk::deviceById() const {
    if (m_app->allDevs.empty()) return QString();
    if (!m_opt.device.isEmpty())
        for (const NSDeviceInfoPtr& d : m_app->allDevs)
            if (d->devId() == m_opt.device) return d->devId();
    for (const NSDeviceInfoPtr& d : m_app->allDevs)
        if (d->devId().contains(QLatin1Char(':'))) return d->devId();
    return m_app->allDevs.front()->devId();
}

void Walk::openConfig(const char* entry) {
    if (m_app->allDevs.empty() || top() != m_app->deviceController) return;
    const QString id = deviceById();
    ActionSheet* menu = ConfigScreens::showDeviceMenu(m_app->deviceController, id);
    AddDownloadEntry(menu, m_app->deviceController, id);
    AddPlaybackEntry(menu, m_app->deviceController, id);
    // As a tap on the entry: the sheet closes and the entry's screen opens.
    for (int i = 0; i < menu->numberOfButtons(); ++i)
        if (QAction* a = menu->actionAtIndex(i); a && a->objectName() == QLatin1String(entry)) {
            menu->clickButtonAtIndex(i);
            return;
        }
    menu->clickButtonAtIndex(menu->cancelButtonIndex());
}

void Walk::openMenuEntry(const char* key) {
    if (auto* menu = qobject_cast<MenuViewController*>(m_menu.data()); menu && top() == menu)
        menu->openEntry(QLatin1String(key));
}

template <class T> void Walk::closeConfig(const QString& name) {
    auto* vc = qobject_cast<T*>(top());
    if (!vc) return;
    // What the screen shows as it is left (a banner's words may have changed while it stood).
    m_errors->look(vc);
    shot(name, win());
    Say(QStringLiteral("screen %1 %2").arg(name, QString::fromLatin1(vc->metaObject()->className())));
    // The device's values as the screen shows them.
    if (const QStringList values = FormValues::shown(vc); !values.isEmpty())
        Say(QStringLiteral("%1 shows: %2").arg(name, values.join(QStringLiteral("; "))));
    m_app->menuController->dismiss(vc, false);
    ProgressHUD::instance().dismiss();
}

// A configuration screen on top that has settled: every read of its values came and `read` holds
// for what it shows, or one failed and it shows the not-read look (which the watcher hears).
template <class T> bool Walk::settled(const std::function<bool(T*)>& read) {
    auto* vc = qobject_cast<T*>(top());
    return vc && (vc->valuesNotRead() || (vc->valuesRead() && read(vc)));
}

// The walk is its journeys in the order a user goes; each adds its named steps.
void Walk::build() {
    m_steps.clear();
    addStartSteps();
    addDeviceSteps();
    addDeviceSettingsSteps();
    addDownloadSteps();
    addPlaybackSteps();
    addDeviceMenuSteps();
    addLiveViewSteps();
    addAlbumSteps();
    addAlarmSteps();
    addSideMenuSteps();
    addLoginAgainSteps();
    addRecordSearchSteps();
}

void Walk::add(std::vector<Step> steps) {
    for (Step& s : steps) m_steps.push_back(std::move(s));
}

bool Walk::loginShown() { return qobject_cast<UserLoginViewController*>(top()) != nullptr; }

// The start: the advertisement page, the login and the device list.
void Walk::addStartSteps() {
    add({
        {QStringLiteral("advertisement"),
         [this] { return qobject_cast<ZQAdvertisementViewController*>(m_app->window->rootViewController()) || m_app->menuController; },
         [this] {
             auto* page = qobject_cast<ZQAdvertisementViewController*>(m_app->window->rootViewController());
             if (!page) {
                 // Nothing cached yet: show the page once with a made-up picture, for its picture
                 // (only when pictures are saved: it is the walk's own work, not the start-up's).
                 if (m_opt.screenshotDir.isEmpty()) {
                     Say(QStringLiteral("no advertisement cached"));
                     return;
                 }
                 QImage img(Points::pt(Points::screenWidth()), Points::pt(Points::screenHeight()), QImage::Format_RGB32);
                 img.fill(QColor(40, 90, 160));
                 QPainter p(&img);
                 p.setPen(Qt::white);
                 p.drawText(img.rect(), Qt::AlignCenter, GUI::GUI_TS("App_Title"));
                 p.end();
                 QString path = AppDelegate::advertisementCachePath() + QStringLiteral("walk-sample.png");
                 // Whole or not at all: a full disk leaves no empty picture under the name.
                 QSaveFile file(path);
                 const bool saved = file.open(QIODevice::WriteOnly) && img.save(&file, "PNG") && file.commit();
                 if (!saved || QImage(path).isNull()) {
                     QFile::remove(path);
                     path.clear();
                 }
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
        {QStringLiteral("login"), [this] { return loginShown() || m_app->allDevs.size() > 0; },
         [this] {
             if (!loginShown()) return;
             auto* login = static_cast<UserLoginViewController*>(top());
             shot(QStringLiteral("login"), win());
             Say(QStringLiteral("screen login, user \"%1\"").arg(login->userField()->text()));
             if (!login->userField()->text().isEmpty() && !login->passwordField()->text().isEmpty()) {
                 Say(QStringLiteral("press login"));
                 m_loginTried = true;
                 login->loginButton()->click();
             }
         },
         15000, kMust},
        {QStringLiteral("devicelist"),
         [this] {
             return (!m_loginTried && !m_app->isFistLogin && !m_opt.localDevice) ||
                    (!loginShown() && top() == m_app->deviceController && !m_app->allDevs.empty());
         },
         [this] {
             shot(QStringLiteral("devicelist"), win());
             if (!m_loginTried && !m_app->isFistLogin && !m_opt.localDevice) {
                 Say(QStringLiteral("no login tried (no account filled in)"));
                 return;
             }
             if (loginShown() || m_app->allDevs.empty()) {
                 Say(QStringLiteral("device list not reached (no login answer with devices)"));
                 ++m_failures;
                 return;
             }
             Say(QStringLiteral("screen device list, %1 device(s)").arg(m_app->allDevs.size()));
             for (auto& d : m_app->allDevs) Say(QStringLiteral("  device %1 \"%2\"").arg(d->devId(), d->name()));
         },
         20000},
    });
}

// Adding a device by hand, then a device that answers unfolded and edited.
void Walk::addDeviceSteps() {
    add({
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
                 ++m_failures;
                 return;
             }
             shot(QStringLiteral("adddevice"), win());
             Say(QStringLiteral("screen add device"));
             if (auto* cancel = screen->findChild<QPushButton*>(QStringLiteral("cancelBtn"))) cancel->click();
         },
         0},
        // The add screen closes with a short animation: the list is back before anything else.
        {QStringLiteral("add device closed"), [this] { return top() == m_app->deviceController; }, [] {}, 5000, kMust},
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
             // The device the walk uses, once it answers.
             if (TableItemInfoPtr walked = list->GetTableItemInfoBySN(deviceById());
                 walked && walked->devInfo && walked->devInfo->state() == NSDeviceInfo::StateOnline)
                 pick = walked;
             if (!pick->devInfo || pick->devInfo->state() != NSDeviceInfo::StateOnline) {
                 // The device's own screens would each wait for answers that never come.
                 m_noDevice = true;
                 problem(QStringLiteral("no device answered within %1 s; the device's screens are skipped")
                             .arg(xs::DeadlineMs(10000) / 1000.0));
                 return;
             }
             m_editRow = (int)list->deviceListArr.indexOf(pick);
             list->onSelectedDeviceItem(pick, true, 2);
         },
         10000},
        {QStringLiteral("deviceedit"),
         [this] {
             DeviceListViewController* list = m_app->deviceController;
             return list && (list->deviceListArr.size() > m_app->allDevs.size() ||
                             ProgressHUD::instance().kind() != ProgressHUD::Status);
         },
         [this] {
             DeviceListViewController* list = m_app->deviceController;
             if (!list || list->deviceListArr.isEmpty()) return;
             shot(QStringLiteral("channels"), win());
             Say(QStringLiteral("screen device list, %1 row(s) with channels; notice \"%2\"").arg(list->deviceListArr.size()).arg(ShownNotice()));
             if (list->deviceListArr.size() <= m_app->allDevs.size()) {
                 // No channels came: the device's own screens would each wait for answers in vain.
                 m_noDevice = true;
                 problem(QStringLiteral("the device did not answer (\"%1\"); its screens are skipped").arg(ShownNotice()));
             }
             QPushButton edit;
             edit.setProperty("tag", m_editRow);
             list->editBtnClick(&edit);
             if (!list->editor()->actionSheet()) return;
             shot(QStringLiteral("devicesheet"), win());
             Say(QStringLiteral("screen device sheet \"%1\"").arg(list->editor()->actionSheet()->title()));
             list->editor()->actionSheet()->clickButtonAtIndex(DeviceEditor::kSheetEdit);
             shot(QStringLiteral("deviceedit"), win());
             Say(QStringLiteral("screen device edit form"));
             list->editor()->cancelAction();
         },
         15000, kDevice},
    });
}

// The configuration screens of a device, opened through the entries of its row's pop-up.
void Walk::addDeviceSettingsSteps() {
    add({
        {QStringLiteral("image settings"), [] { return true; }, [this] { openConfig("Configure_Image"); }, 0, kDevice},
        {QStringLiteral("image settings read"),
         [this] { return settled<ImageSettingViewController>([](auto* vc) { return vc->canSaved(); }); },
         [this] { closeConfig<ImageSettingViewController>(QStringLiteral("imagesettings")); }, 10000, kMust | kDevice},
        {QStringLiteral("network settings"), [] { return true; }, [this] { openConfig("network_set"); }, 0, kDevice},
        {QStringLiteral("network settings read"),
         [this] {
             return settled<NetworkSettingViewController>([](auto* vc) { return vc->wasRead(QStringLiteral("NetWork.NetCommon")); });
         },
         [this] { closeConfig<NetworkSettingViewController>(QStringLiteral("networksettings")); }, 10000, kMust | kDevice},
        {QStringLiteral("encode settings"), [] { return true; }, [this] { openConfig("Configure_Encoding"); }, 0, kDevice},
        {QStringLiteral("encode settings read"),
         [this] { return settled<PictureSettingViewController>([](auto* vc) { return vc->capabilityArrived(); }); },
         [this] { closeConfig<PictureSettingViewController>(QStringLiteral("encodesettings")); }, 10000, kMust | kDevice},
        {QStringLiteral("password settings"), [] { return true; }, [this] { openConfig("Change_DEVPassword"); }, 0, kDevice},
        {QStringLiteral("password settings shown"), [this] { return qobject_cast<SetPasswordViewController*>(top()) != nullptr; },
         [this] { closeConfig<SetPasswordViewController>(QStringLiteral("passwordsettings")); }, 5000, kMust | kDevice},
        {QStringLiteral("wifi settings"), [] { return true; }, [this] { openConfig("networkWifi_set"); }, 0, kDevice},
        {QStringLiteral("wifi settings read"),
         [this] { return settled<WiFiSettingViewController>([](auto* vc) { return vc->wasRead(QStringLiteral("NetWork.Wifi")); }); },
         [this] { closeConfig<WiFiSettingViewController>(QStringLiteral("wifisettings")); }, 10000, kMust | kDevice},
        {QStringLiteral("storage settings"), [] { return true; }, [this] { openConfig("Configure_Memory"); }, 0, kDevice},
        {QStringLiteral("storage settings read"),
         [this] { return settled<StorageSettingViewController>([](auto* vc) { return vc->hasSaveDic(); }); },
         [this] { closeConfig<StorageSettingViewController>(QStringLiteral("storagesettings")); }, 10000, kMust | kDevice},
    });
}

// The download screen of channel 0 (the row pop-up's "Download"), once the day's files are listed.
void Walk::addDownloadSteps() {
    add({
        {QStringLiteral("download"), [] { return true; }, [this] { openConfig("Download"); }, 0, kDevice},
        {QStringLiteral("download list"),
         [this] { auto* vc = qobject_cast<DownLoadViewController*>(top()); return vc && !vc->fileArray().isEmpty(); },
         [this] {
             if (auto* vc = qobject_cast<DownLoadViewController*>(top())) {
                 Say(QStringLiteral("download list %1 files").arg(vc->fileArray().size()));
                 // Where the day's last recording ends: the playback later plays its last seconds.
                 for (const RecordInfo& f : vc->fileArray()) {
                     const ZQ_SYSTEM_TIME& b = f.timeBegin;
                     const ZQ_SYSTEM_TIME& e = f.timeEnd;
                     if (e.year != b.year || e.month != b.month || e.day != b.day) continue;  // past midnight
                     m_recordingsEnd = std::max(m_recordingsEnd, e.hour * 3600 + e.minute * 60 + e.second);
                 }
             }
             closeConfig<DownLoadViewController>(QStringLiteral("download"));
         },
         10000, kMust | kDevice},
    });
}

// Record playback of channel 0: today's recordings play, near the end and to the end.
void Walk::addPlaybackSteps() {
    // The speed strip's entries run from 1/8x (0) to 8x (6).
    constexpr int kSpeedIndex4x = 5;
    // How much of the day's last recording is played: enough to hold a key frame.
    constexpr int kLastSeconds = 6;
    add({
        // The row pop-up's "Playback".
        {QStringLiteral("playback"), [] { return true; }, [this] { openConfig("Record_Playback"); }, 0, kDevice},
        {QStringLiteral("playback playing"),
         [this] {
             auto* vc = qobject_cast<PlayBackViewController*>(top());
             if (!vc || vc->displayArray().isEmpty()) return false;
             // Its first picture drawn, so the picture shows the video, and playing; or already
             // played to its end: a recording of a few seconds, sent as fast as the link takes,
             // can end between two looks on a busy machine.
             PlayBackWindow* w = vc->displayArray().value(0)->basePlay();
             return w->playView()->videoSurface()->hasPicture() &&
                    (w->Statues() == 2 || w->playStateKey() == QLatin1String(PlayBackWindow::kStateEnded));
         },
         [this] {
             auto* vc = qobject_cast<PlayBackViewController*>(top());
             if (!vc) return;
             shot(QStringLiteral("playback"), win());
             PlayBackControl* c = vc->displayArray().value(0);
             const bool playing = c->basePlay()->Statues() == 2;
             const bool ended = c->basePlay()->playStateKey() == QLatin1String(PlayBackWindow::kStateEnded);
             Say(QStringLiteral("playback window 1 %1 (player %2, %3 %4) %5")
                     .arg(playing  ? QStringLiteral("playing")
                          : ended ? QStringLiteral("played to its end")
                                  : QStringLiteral("not playing"))
                     .arg(c->playHandle())
                     .arg(c->deviceMac())
                     .arg(vc->pBackView()->labTime()->text())
                     .arg(ShownNotice()));
         },
         15000, kMust | kDevice},
        // However long the day's recordings, the end comes soon: a seek to their last seconds at 4x,
        // the ruler following. A device that sends recordings no faster than real time plays them
        // at 1x whatever the speed: the wait for the end is bounded by what is left to play at the
        // pace the playback really reaches.
        {QStringLiteral("playback near the end"), [] { return true; },
         [this] {
             auto* vc = qobject_cast<PlayBackViewController*>(top());
             if (!vc || vc->displayArray().isEmpty()) return;
             PlayBackControl* c = vc->displayArray().value(0);
             int last = -1;
             const QList<VIDEO_CONTENT> minutes = c->searchModel() ? c->searchModel()->array_Video() : QList<VIDEO_CONTENT>();
             for (int k = 0; k < minutes.size(); ++k)
                 if (minutes[k].type != 0) last = k;
             if (last < 0) return;
             // The end as the file list gave it when it falls in that minute, else the minute's end.
             const VIDEO_CONTENT& m = minutes[last];
             const bool known = m_recordingsEnd > m.start && m_recordingsEnd <= m.end;
             m_playTo = known ? m_recordingsEnd : m.end;
             m_playFrom = known ? std::max(m.start, m_recordingsEnd - kLastSeconds) : m.start;
             m_playSentMs = QDateTime::currentMSecsSinceEpoch();
             m_playLastAt = -1;
             vc->SpeedSelect(kSpeedIndex4x);
             vc->touchAndSeekToTime(m_playFrom);
         },
         0, kDevice},
        // The strip shows the speed the player took (its answer comes after the ask).
        {QStringLiteral("playback speed taken"),
         [this] {
             auto* vc = qobject_cast<PlayBackViewController*>(top());
             return !vc || m_playFrom < 0 ||
                    vc->toolBar()->speedBtn()->lab()->text() == SpeedSelecteView::speedArray()[kSpeedIndex4x];
         },
         [this] {
             auto* vc = qobject_cast<PlayBackViewController*>(top());
             if (!vc || m_playFrom < 0) return;
             Say(QStringLiteral("playback seek to %1 at %2")
                     .arg(ProgressBackView::getSecondStringWithSecond(m_playFrom))
                     .arg(vc->toolBar()->speedBtn()->lab()->text()));
         },
         10000, kDevice},
        // Played to its end: the window says so over the last picture.
        {QStringLiteral("playback ended"),
         [this] {
             auto* vc = qobject_cast<PlayBackViewController*>(top());
             return vc && !vc->displayArray().isEmpty() &&
                    vc->displayArray().value(0)->basePlay()->playStateKey() == QLatin1String(PlayBackWindow::kStateEnded);
         },
         [this] {
             auto* vc = qobject_cast<PlayBackViewController*>(top());
             if (!vc || vc->displayArray().isEmpty()) return;
             PlayBackWindow* w = vc->displayArray().value(0)->basePlay();
             shot(QStringLiteral("playback_ended"), win());
             QLabel* l = w->playView()->label_Disconnected();
             Say(QStringLiteral("playback window 1 %1, says \"%2\"")
                     .arg(w->playStateKey() == QLatin1String(PlayBackWindow::kStateEnded) ? QStringLiteral("ended")
                                                                                           : QStringLiteral("not ended"))
                     .arg(l->isVisibleTo(w) ? l->property("fullText").toString() : QString()));
             vc->navigationBarEventLeft();
         },
         30000, kMust | kDevice,
         [this]() -> qint64 {
             auto* vc = qobject_cast<PlayBackViewController*>(top());
             if (!vc || m_playFrom < 0) return 0;
             return PlaybackEndBound(m_playFrom, m_playTo, m_playSentMs, vc->pBackView()->add(),
                                     QDateTime::currentMSecsSinceEpoch(), xs::DeadlineMs(30000), m_playLastAt);
         }},
    });
}

// The device's configuration menu and the screens behind its entries.
void Walk::addDeviceMenuSteps() {
    add({
        // The device's configuration menu, then the alarm, record and information screens
        // through its entries, each once its device answers were read.
        {QStringLiteral("device menu"), [] { return true; }, [this] { openConfig("MenuViewController"); }, 0, kDevice},
        {QStringLiteral("device menu read"),
         [this] { auto* vc = qobject_cast<MenuViewController*>(top()); return vc && !ProgressHUD::instance().isShown(); },
         [this] {
             auto* vc = qobject_cast<MenuViewController*>(top());
             if (!vc) return;
             m_menu = vc;
             Say(QStringLiteral("device menu %1").arg(vc->entryKeys().join(QLatin1Char(','))));
             shot(QStringLiteral("devicemenu"), win());
             vc->openEntry(QStringLiteral("Configure_Alarm"));
         },
         10000, kMust | kDevice},
        {QStringLiteral("alarm settings read"),
         [this] {
             return settled<AlarmViewController>(
                 [](auto* vc) { return vc->configs().read[alarmcfg::Loss] || !ProgressHUD::instance().isShown(); });
         },
         [this] {
             if (auto* vc = qobject_cast<AlarmViewController*>(top()))
                 Say(QStringLiteral("alarm settings, wireless sensor alarm %1")
                         .arg(vc->support433Alarm() ? QStringLiteral("offered") : QStringLiteral("refused (no wireless alarm)")));
             closeConfig<AlarmViewController>(QStringLiteral("alarmsettings"));
             openMenuEntry("Configure_Video");
         },
         10000, kMust | kDevice},
        {QStringLiteral("record settings read"),
         [this] {
             return settled<RecordSettingViewController>(
                 [](auto* vc) { return vc->mainStreamCfg().iPacketLength > 0 || !ProgressHUD::instance().isShown(); });
         },
         [this] {
             closeConfig<RecordSettingViewController>(QStringLiteral("recordsettings"));
             openMenuEntry("About_Quorvi");
         },
         10000, kMust | kDevice},
        {QStringLiteral("device information read"),
         [this] { return settled<AboutSettingViewController>([](auto* vc) { return vc->detailArray().size() >= 7; }); },
         [this] {
             if (auto* vc = qobject_cast<AboutSettingViewController*>(top()))
                 Say(QStringLiteral("device information %1").arg(vc->detailArray().value(1)));
             closeConfig<AboutSettingViewController>(QStringLiteral("deviceinformation"));
         },
         10000, kMust | kDevice},
        // The menu's analysis entry (listed when the device announces video analysis): the
        // channel's rule list, once read.
        {QStringLiteral("video analysis"), [] { return true; },
         [this] {
             auto* menu = qobject_cast<MenuViewController*>(m_menu.data());
             if (!menu || !menu->entryKeys().contains(QStringLiteral("Video_Analyze"))) {
                 Say(QStringLiteral("device menu without video analysis (not announced by the device)"));
                 return;
             }
             openMenuEntry("Video_Analyze");
         },
         0, kDevice},
        {QStringLiteral("video analysis rules"),
         [this] {
             auto* menu = qobject_cast<MenuViewController*>(m_menu.data());
             if (!menu || !menu->entryKeys().contains(QStringLiteral("Video_Analyze"))) return true;
             auto* vc = qobject_cast<SmartAnalyticsViewController*>(top());
             return vc && (vc->bExpandPEA() || vc->bExpandOSC() || vc->bExpandAVD());
         },
         [this] {
             auto* vc = qobject_cast<SmartAnalyticsViewController*>(top());
             if (!vc) return;
             ProgressHUD::instance().dismiss();
             Say(QStringLiteral("analysis rules of channel %1 read from the menu").arg(vc->channelNum()));
             closeConfig<SmartAnalyticsViewController>(QStringLiteral("analysisrules"));
         },
         15000, kMust | kDevice},
        // Wireless peripherals: the entry opens the list only on a device with wireless alarms
        // (then it lists the paired ones); otherwise it refuses, as the alarm screen's row does.
        {QStringLiteral("peripherals"), [] { return true; },
         [this] {
             auto* menu = qobject_cast<MenuViewController*>(m_menu.data());
             if (!menu) return;
             // A device without wireless alarms refuses the entry in words: that is its answer.
             m_errors->expectAll(!menu->support433Alarm());
             openMenuEntry("Peripherals_Management");
             m_errors->expectAll(false);
             if (!menu->support433Alarm())
                 Say(QStringLiteral("peripherals refused: \"%1\"").arg(ShownNotice()));
         },
         0, kDevice},
        {QStringLiteral("peripheral list"),
         [this] {
             auto* menu = qobject_cast<MenuViewController*>(m_menu.data());
             if (!menu || !menu->support433Alarm()) return true;
             auto* vc = qobject_cast<PeripheralsManagementViewController*>(top());
             return vc && !vc->detailArray().isEmpty();
         },
         [this] {
             if (auto* vc = qobject_cast<PeripheralsManagementViewController*>(top())) {
                 Say(QStringLiteral("peripherals %1").arg(vc->detailArray().join(QLatin1Char(','))));
                 closeConfig<PeripheralsManagementViewController>(QStringLiteral("peripherals"));
             }
             ProgressHUD::instance().dismiss();
             if (qobject_cast<MenuViewController*>(top())) closeConfig<MenuViewController>(QStringLiteral("devicemenu"));
             m_menu = nullptr;
         },
         10000, kMust | kDevice},
    });
}

// The live view: two windows play, a snapshot and a recording, stop, and a lost device.
void Walk::addLiveViewSteps() {
    add({
        // The live view of the device reached by address: its channels 0 and 2 ticked on the
        // list (unfolded above) and confirmed; once every window plays or the time is up, back.
        {QStringLiteral("liveview open"), [] { return true; },
         [this] {
             DeviceListViewController* list = m_app->deviceController;
             if (m_app->allDevs.empty() || !list) return;
             const QString id = deviceById();
             TableItemInfoPtr dev = list->GetTableItemInfoBySN(id);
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
                         .arg(id).arg(ticked.size()).arg(list->previewLab()->text()));
             }
             if (!m_live) {
                 m_live = OpenLiveView(list, id, 0, 1);
                 Say(QStringLiteral("screen live view of %1 (list not unfolded)").arg(id));
             }
         },
         0, kDevice},
        {QStringLiteral("liveview"),
         [this] {
             if (!m_live) return false;
             const int n = std::min<int>(DevPlayInfo::getInstance()->getPlayCount(), (int)m_live->windowList()->windows().size());
             for (int i = 0; i < std::max(n, 1); ++i)
                 if (i >= (int)m_live->windowList()->windows().size() || m_live->windowList()->windows()[i]->Statues() != 2 ||
                     !PicturesShown(*m_live->windowList()->windows()[i]))
                     return false;
             return true;
         },
         [this] {
             if (!m_live) return;
             shot(QStringLiteral("liveview"), win());
             const int n = std::max(1, std::min<int>(DevPlayInfo::getInstance()->getPlayCount(), (int)m_live->windowList()->windows().size()));
             for (int i = 0; i < n && i < (int)m_live->windowList()->windows().size(); ++i) {
                 const bool playing = m_live->windowList()->windows()[i]->Statues() == 2;
                 MediaPlayerModel* m = m_live->windowList()->windows()[i]->getRealPlayModel();
                 Say(QStringLiteral("live view window %1 %2 (player %3, status %4) %5")
                         .arg(i + 1)
                         .arg(playing ? QStringLiteral("playing") : QStringLiteral("not playing"))
                         .arg(m ? m->player() : 0)
                         .arg(m_live->windowList()->windows()[i]->Statues())
                         .arg(ShownNotice()));
                 if (m_live->windowList()->windows()[i]->Hardandsofts() > 0)
                     Say(QStringLiteral("live view window %1 fisheye kind %2").arg(i + 1).arg(m_live->windowList()->windows()[i]->Hardandsofts()));
             }
             // The tool bars: the selected channel's PTZ up key pressed and released, then the
             // full screen of the navigation bar's button and back.
             m_live->ptz()->pressKey(PtzSteering::Up);
             m_live->ptz()->releaseKey();
             m_live->rightAction();
             shot(QStringLiteral("liveview_fullscreen"), win());
             Say(QStringLiteral("live view full screen %1 (turned %2), PTZ command %3 sent and stopped")
                     .arg(m_live->fullScreen()->on() ? QStringLiteral("on") : QStringLiteral("off"))
                     .arg(m_live->fullScreen()->background() ? m_live->fullScreen()->background()->property("rotation").toInt() : 0)
                     .arg(m_live->ptz()->lastCommand()));
             m_live->btnFullClicked();
             // A snapshot and a recording of the selected window; the next step waits for them.
             m_live->btnCaptureClicked();
             m_live->btnRecordClicked();
         },
         15000, kMust | kDevice},
        // Both answered: saved, or refused with their reason (a full disk says so).
        {QStringLiteral("liveview capture"),
         [this] {
             if (!m_live) return false;
             const BaseplayViewController* w = m_live->windowList()->windows()[(size_t)m_live->windowList()->selected()];
             const bool shot = !PlistFile::read(ZQPaths::pictureFilePath()).toList().isEmpty() || w->lastSnapResult() < 0;
             const bool recording =
                 m_live->windowList()->entries()[m_live->windowList()->selected()].value("IFRecording").toString() == "YES" ||
                 m_live->capture()->lastResult() < 0;
             return shot && recording;
         },
         [this] {
             if (!m_live) return;
             const int k = m_live->windowList()->selected();
             const BaseplayViewController* w = m_live->windowList()->windows()[(size_t)k];
             const QVariantList shots = PlistFile::read(ZQPaths::pictureFilePath()).toList();
             m_snapshotRefused = w->lastSnapResult() < 0 ? w->lastSnapFailure() : QString();
             // The snapshot is said as made only once it reads back as a picture where it landed.
             QString snapshot = w->lastSnapResult() < 0 ? w->lastSnapFailure() : QStringLiteral("none");
             if (w->lastSnapResult() >= 0 && !shots.isEmpty()) {
                 const QString file = shots.last().toString();
                 if (const QString why = LocalFileCheck::pictureProblem(file); !why.isEmpty()) {
                     problem(QStringLiteral("live view snapshot listed but not kept: %1").arg(why));
                     snapshot = QStringLiteral("not kept");
                 } else {
                     snapshot = QFileInfo(file).fileName();
                 }
             }
             const bool recording = m_live->capture()->lastResult() >= 0 &&
                                    m_live->windowList()->entries()[k].value("IFRecording").toString() == "YES";
             m_recording = recording ? m_live->capture()->recordingPath(k) : QString();
             m_recordingHasPicture = false;
             m_recordingPictureAt = 0;
             m_recordingChecked = false;
             m_recordingWhy.clear();
             Say(QStringLiteral("live view snapshot %1, recording %2")
                     .arg(snapshot)
                     .arg(recording ? QStringLiteral("under way into %1").arg(QFileInfo(m_recording).fileName())
                                    : m_live->capture()->lastFailure()));
         },
         10000, kMust | kDevice},
        // The recording runs until a key frame is in its file: an ordinary recording's file is
        // made with its first key frame; a fisheye recording's (written as the stream comes) is
        // read back until it gives a picture. A device sends a key frame every few seconds. Then
        // a second of the stream more (pictures the window shows), so the recording has more
        // than its first picture to play.
        {QStringLiteral("liveview recording has a picture"),
         [this] {
             if (!m_live || m_recording.isEmpty()) return true;
             const int k = m_live->windowList()->selected();
             // Ended by itself (a full disk, a lost stream): the stop's answer says why.
             if (m_live->windowList()->entries()[k].value("IFRecording").toString() != "YES") return true;
             const uint64_t shown = PicturesDrawn(*m_live->windowList()->windows()[(size_t)k]);
             if (m_recordingPictureAt > 0) return shown >= m_recordingPictureAt + kRecordMorePictures;
             if (!LocalFileCheck::isFisheyeRecording(m_recording)) {
                 if (LocalFileCheck::presenceProblem(m_recording).isEmpty()) m_recordingPictureAt = std::max<uint64_t>(shown, 1);
                 return false;
             }
             if (m_recordingHasPicture) {
                 m_recordingPictureAt = std::max<uint64_t>(shown, 1);
                 return false;
             }
             const qint64 now = QDateTime::currentMSecsSinceEpoch();
             if (!m_recordingHasPicture && m_recordingProbes == 0 && now - m_recordingProbeMs >= 1000 &&
                 LocalFileCheck::presenceProblem(m_recording).isEmpty()) {
                 m_recordingProbeMs = now;
                 ++m_recordingProbes;
                 LocalFileCheck::recording(m_recording, this, [this](const QString& why) {
                     --m_recordingProbes;
                     if (why.isEmpty()) m_recordingHasPicture = true;
                 }, xs::DeadlineMs(5000));
             }
             return false;
         },
         [this] {
             if (!m_live) return;
             const int k = m_live->windowList()->selected();
             if (!m_recording.isEmpty() && m_live->windowList()->entries()[k].value("IFRecording").toString() == "YES") {
                 if (m_recordingPictureAt > 0) Say(QStringLiteral("live view recording holds a key frame"));
                 else Say(QStringLiteral("live view recording: no key frame reached %1 (the device sent none in time)")
                              .arg(QFileInfo(m_recording).fileName()));
             }
             // The talk panel: press and release (no microphone here sends nothing), close.
             m_live->talk()->btnTalkClicked();
             m_live->talk()->openTalk();
             Say(QStringLiteral("live view talk channel %1").arg(m_live->talk()->hTalk() ? QStringLiteral("opened") : QStringLiteral("refused")));
             m_live->talk()->closeTalk();
             // The stop key on the selected window (its recording is saved first).
             m_live->btnStopClicked();
         },
         20000, kMust | kDevice},
        // The recording's stop is answered: listed in the recordings' index, or refused with its
        // reason (which the screen shows). A listed file is read back where it landed.
        {QStringLiteral("liveview recording kept"),
         [this] {
             if (!m_live || m_recording.isEmpty()) return true;
             if (m_live->capture()->lastStopResult() < 0 && m_live->capture()->lastStopPath() == m_recording) return true;
             return PlistFile::read(ZQPaths::movieFilePath()).toList().contains(m_recording);
         },
         [this] {
             if (!m_live || m_recording.isEmpty()) return;
             if (!PlistFile::read(ZQPaths::movieFilePath()).toList().contains(m_recording)) {
                 // The screen said why (heard as a problem); said here with the file.
                 Say(QStringLiteral("live view recording %1 not kept").arg(QFileInfo(m_recording).fileName()));
                 m_recording.clear();
                 return;
             }
             LocalFileCheck::recording(m_recording, this, [this](const QString& why) {
                 m_recordingWhy = why;
                 m_recordingChecked = true;
             }, xs::DeadlineMs(15000));
         },
         15000, kMust | kDevice},
        {QStringLiteral("liveview recording plays"),
         [this] { return m_recording.isEmpty() || m_recordingChecked; },
         [this] {
             if (m_recording.isEmpty()) return;
             if (!m_recordingChecked) return;  // not reached: said as the step's problem
             if (!m_recordingWhy.isEmpty())
                 problem(QStringLiteral("live view recording listed but it does not play: %1").arg(m_recordingWhy));
             else
                 Say(QStringLiteral("live view recording kept: %1, %2 bytes, plays")
                         .arg(QFileInfo(m_recording).fileName())
                         .arg(QFileInfo(m_recording).size()));
         },
         20000, kMust | kDevice},
        {QStringLiteral("liveview stopped"),
         [this] { return m_live && liveState(0) == QLatin1String(BaseplayViewController::kStateStopped); },
         [this] {
             if (!m_live) return;
             shot(QStringLiteral("liveview_stopped"), win());
             sayLiveState(0);
             // The device loses its links: the window still playing says so until it plays again.
             // A device of one channel has no second window playing, so there is nothing to show.
             const bool secondPlaying = m_live->windowList()->windows().size() > 1 && m_live->windowList()->windows()[1]->Statues() == 2;
             const qint64 pid = qEnvironmentVariable("TESK_SIM_DEVICE_PID").toLongLong();
             if (secondPlaying) m_lostBefore = m_live->windowList()->windows()[1]->words().timesSaid(QLatin1String(BaseplayViewController::kStateDisconnected));
             // The lost device is what this step shows: said, not a fault (until the album).
             m_errors->expect({GUI::GUI_TS(BaseplayViewController::kStateDisconnected)});
             m_noDrop = !secondPlaying || !(pid > 0 && ::kill(pid_t(pid), SIGUSR1) == 0);
             if (!m_noDrop) Say(QStringLiteral("simulated device drops its links"));
             else if (!secondPlaying) m_noDropWhy = QStringLiteral("no second window playing");
             else m_noDropWhy = QStringLiteral("no simulated device to drop its links");
         },
         5000, kMust | kDevice},
        {QStringLiteral("liveview offline"),
         // Counted when said: on a late GUI thread the loss and the stream's return can be
         // handled in one turn, and the words are gone before a look would find them.
         [this] { return m_live && (m_noDrop || liveLost(1) > m_lostBefore); },
         [this] {
             if (!m_live) return;
             if (m_noDrop) {
                 Say(QStringLiteral("live view offline not shown (%1)").arg(m_noDropWhy));
             } else {
                 shot(QStringLiteral("liveview_offline"), win());
                 if (liveState(1) == QLatin1String(BaseplayViewController::kStateDisconnected)) sayLiveState(1);
                 else if (liveLost(1) > m_lostBefore)
                     Say(QStringLiteral("live view window 2 says \"%1\" (and plays again)")
                             .arg(m_live->windowList()->windows()[1]->words().lastSaid(QLatin1String(BaseplayViewController::kStateDisconnected))));
                 else sayLiveState(1);
             }
             // Leaving stops the recording; its answer lists the file.
             m_live->backAction();
             m_live = nullptr;
         },
         15000, kMust | kDevice},
    });
}

// The local album with the live view's snapshot, and the playback device picker.
void Walk::addAlbumSteps() {
    add({
        // The local album lists the live view's snapshot and opens it in the photo browser.
        {QStringLiteral("local album"), [] { return true; },
         [this] {
             m_errors->expect({});
             SideMenuContainer* menu = m_app->menuController;
             if (!menu) return;
             m_album = new MyPictureVC();
             m_album->resize(win()->size());
             m_album->loadViewIfNeeded();
             menu->present(m_album, false);
             m_album->getData();
         },
         0, kDevice},
        // Empty when the snapshot was refused (a full disk): the album says nothing more.
        {QStringLiteral("local album loaded"),
         [this] { return m_album && (!m_album->cells().empty() || !m_snapshotRefused.isEmpty()); },
         [this] {
             if (!m_album) return;
             const int n = int(m_album->cells().size());
             if (n == 0) {
                 Say(QStringLiteral("local album empty: %1").arg(m_snapshotRefused));
                 if (SideMenuContainer* menu = m_app->menuController) menu->dismiss(m_album, false);
                 m_album = nullptr;
                 return;
             }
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
         10000, kMust | kDevice},
        // The playback device picker as the playback screen opens it: the device just played
        // is unfolded with its channels chosen; confirming hands them back.
        {QStringLiteral("playback picker"), [] { return true; },
         [this] {
             SideMenuContainer* menu = m_app->menuController;
             if (!menu || m_app->allDevs.empty()) return;
             DevPlayInfo* info = DevPlayInfo::getInstance();
             const QString dev = info->getPlayCount() > 0 ? info->getDeviceSN(0) : deviceById();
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
    });
}

// Push settings and the alarm messages with their pictures.
void Walk::addAlarmSteps() {
    add({
        {QStringLiteral("push"),
         // The banner hides itself 2 s after showing: its text stays, so that is what is waited for.
         // Without a push service configured (PushPort) there is no banner to wait for: said, not a problem.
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
             shot(QStringLiteral("push-banner"), banner);
             banner->hide();
         },
         5000, kMust | kCloud},
        // The side menu's push settings: every device's push box ticked (the alarm push service
        // subscribes it), then the first device's alarm messages with their pictures.
        {QStringLiteral("push settings"), [] { return true; },
         [this] {
             SideMenuContainer* menu = m_app->menuController;
             LeftViewController* left = sideMenu();
             if (!left) return;
             menu->showLeftViewController(false);
             // Device list, recordings, album, push, settings: push is the row before the last.
             if (left->cellNum() == 5) left->myTableView()->tapRow(3);
             auto* vc = qobject_cast<FunctionPushViewController*>(menu->rootViewController());
             if (!vc) return;
             for (int row = 0; row < vc->rowCount(); ++row)
                 if (PushContentTableViewCell* c = vc->cell(row); c && !c->mySwitch()->isChecked()) c->mySwitch()->click();
         },
         0, kCloud},
        {QStringLiteral("push boxes ticked"),
         [this] {
             SideMenuContainer* menu = m_app->menuController;
             auto* vc = menu ? qobject_cast<FunctionPushViewController*>(menu->rootViewController()) : nullptr;
             if (!vc || vc->rowCount() == 0 || ProgressHUD::instance().isShown()) return false;
             for (int row = 0; row < vc->rowCount(); ++row)
                 if (!vc->cell(row) || !vc->cell(row)->mySwitch()->isChecked()) return false;
             return true;
         },
         [this] {
             SideMenuContainer* menu = m_app->menuController;
             auto* vc = menu ? qobject_cast<FunctionPushViewController*>(menu->rootViewController()) : nullptr;
             if (!vc) return;
             shot(QStringLiteral("pushsettings"), win());
             int on = 0;
             for (int row = 0; row < vc->rowCount(); ++row)
                 if (vc->cell(row) && vc->cell(row)->mySwitch()->isChecked()) ++on;
             Say(QStringLiteral("screen push settings, %1 of %2 device(s) switched on").arg(on).arg(vc->rowCount()));
             // Alerts show inside the window, not as children of the screen that opened them.
             if (QMessageBox* box = win()->findChild<QMessageBox*>(QStringLiteral("openFailedAlert"))) {
                 Say(QStringLiteral("push refused: \"%1\"").arg(box->text().replace(QLatin1Char('\n'), QLatin1Char(' '))));
                 box->close();
             }
             if (vc->rowCount() > 0) vc->selectRow(0);
             m_alarms = qobject_cast<PushWarningViewController*>(top());
         },
         15000, kMust | kCloud},
        {QStringLiteral("alarm list"),
         [this] {
             auto* list = qobject_cast<PushWarningViewController*>(m_alarms.data());
             if (!list || list->tableViewData().empty()) return false;
             if (!list->pictureFailure().isEmpty()) return true;  // a full disk keeps the placeholder
             // The first row's thumbnail has arrived (the placeholder until then).
             for (const auto& [row, w] : list->tableView()->visibleCells())
                 if (auto* c = qobject_cast<PushWarningCell*>(w); c && row == 0)
                     return c->pushImageView()->property("imageName").toString().endsWith(QStringLiteral(".jpg"));
             return false;
         },
         [this] {
             auto* list = qobject_cast<PushWarningViewController*>(m_alarms.data());
             if (!list) return;
             shot(QStringLiteral("alarmlist"), win());
             Say(QStringLiteral("screen alarm list of %1, %2 alarm(s)").arg(list->devSerial()).arg(list->tableViewData().size()));
             if (!list->pictureFailure().isEmpty()) Say(QStringLiteral("alarm thumbnails: %1").arg(list->pictureFailure()));
             for (const auto& [row, w] : list->tableView()->visibleCells())
                 if (auto* c = qobject_cast<PushWarningCell*>(w); c && row == 0) c->tapHandle();
         },
         15000, kMust | kCloud},
        {QStringLiteral("alarm picture"),
         [this] {
             auto* list = qobject_cast<PushWarningViewController*>(m_alarms.data());
             if (!list) return false;
             if (!list->pictureFailure().isEmpty() && !ProgressHUD::instance().isShown()) return true;
             // A refusal in words (a folder that cannot be written) is the tap's answer too.
             if (ProgressHUD::instance().kind() == ProgressHUD::Error && !ProgressHUD::instance().text().isEmpty()) return true;
             for (const auto& [row, w] : list->tableView()->visibleCells())
                 if (auto* c = qobject_cast<PushWarningCell*>(w); c && row == 0)
                     return c->ZQimageView() && c->ZQimageView()->isShowing() && c->ZQimageView()->alarmImage().has_value();
             return false;
         },
         [this] {
             auto* list = qobject_cast<PushWarningViewController*>(m_alarms.data());
             if (!list) return;
             for (const auto& [row, w] : list->tableView()->visibleCells()) {
                 auto* c = qobject_cast<PushWarningCell*>(w);
                 if (!c || row != 0 || !c->ZQimageView()) continue;
                 ZQImageViewer* viewer = c->ZQimageView();
                 if (viewer->isShowing() && viewer->alarmImage()) {
                     shot(QStringLiteral("alarmpicture"), viewer);
                     const QImage& img = *viewer->alarmImage();
                     Say(QStringLiteral("alarm picture %1x%2").arg(img.width()).arg(img.height()));
                 } else if (ProgressHUD::instance().kind() == ProgressHUD::Error) {
                     Say(QStringLiteral("alarm picture: %1").arg(ProgressHUD::instance().text()));
                 } else if (!list->pictureFailure().isEmpty()) {
                     Say(QStringLiteral("alarm picture: %1").arg(list->pictureFailure()));
                 }
                 viewer->hide();
             }
             ProgressHUD::instance().dismiss();
             list->backAction();
             m_alarms = nullptr;
             // Back to the device list through the side menu.
             SideMenuContainer* menu = m_app->menuController;
             LeftViewController* left = sideMenu();
             if (!left) return;
             menu->showLeftViewController(false);
             left->myTableView()->tapRow(0);
         },
         15000, kMust | kCloud},
    });
}

// The side menu and its screens, then the language switch and the relaunch.
void Walk::addSideMenuSteps() {
    add({
        // The side menu and its screens, one press a step (as a user goes, a turn apart).
        {QStringLiteral("menu"), [] { return true; },
         [this] {
             SideMenuContainer* menu = m_app->menuController;
             LeftViewController* left = sideMenu();
             if (!left) {
                 Say(QStringLiteral("side menu not reached"));
                 ++m_failures;
                 return;
             }
             menu->showLeftViewController(false);
             shot(QStringLiteral("menu"), win());
             Say(QStringLiteral("screen side menu, %1 entries").arg(left->cellNum()));
             left->myTableView()->tapRow(left->cellNum() - 1);
             auto* settings = qobject_cast<LocalConfigureViewController*>(menu->rootViewController());
             if (!settings) {
                 Say(QStringLiteral("settings not reached"));
                 ++m_failures;
                 return;
             }
             shot(QStringLiteral("settings"), win());
             Say(QStringLiteral("screen settings, \"%1\"").arg(settings->versionLab()->text()));
         },
         0},
        {QStringLiteral("general settings"), [] { return true; },
         [this] {
             SideMenuContainer* menu = m_app->menuController;
             if (!menu || !settingsScreen()) return;
             auto* general = new GeneralViewController();
             menu->present(general, false);
             shot(QStringLiteral("general"), win());
             Say(QStringLiteral("screen general settings, stream \"%1\"").arg(general->streamType()));
             menu->dismiss(general, false);
         },
         0},
        {QStringLiteral("log screens"), [] { return true; },
         [this] {
             LocalConfigureViewController* settings = settingsScreen();
             if (!settings) return;
             if (!ClickPicViewController::logScreensEnabled()) {
                 Say(QStringLiteral("log screens off (setting DiagnosticLogScreens)"));
                 return;
             }
             for (int i = 0; i < 3; ++i) settings->phototapped();
             shot(QStringLiteral("log"), win());
             Say(QStringLiteral("screen log viewer"));
         },
         0},
        {QStringLiteral("log settings"), [] { return true; },
         [this] {
             SideMenuContainer* menu = m_app->menuController;
             if (!menu || !ClickPicViewController::logScreensEnabled()) return;
             auto* conf = new ConfigureViewController();
             menu->present(conf, false);
             shot(QStringLiteral("logsettings"), win());
             Say(QStringLiteral("screen log settings"));
             menu->dismiss(ClickPicViewController::Instance(), false);
         },
         0},
        {QStringLiteral("version"), [] { return true; },
         [this] {
             LeftViewController* left = sideMenu();
             LocalConfigureViewController* settings = settingsScreen();
             if (!left || !settings) return;
             settings->backAction();
             left->versionButton()->click();
             shot(QStringLiteral("version"), win());
             Say(QStringLiteral("screen version"));
         },
         0},
        {QStringLiteral("help"), [] { return true; },
         [this] {
             SideMenuContainer* menu = m_app->menuController;
             LeftViewController* left = sideMenu();
             if (!left) return;
             menu->pop();
             menu->showLeftViewController(false);
             left->helpButton()->click();
             shot(QStringLiteral("help"), win());
             Say(QStringLiteral("screen help"));
         },
         0},
        {QStringLiteral("menu closed"), [] { return true; },
         [this] {
             SideMenuContainer* menu = m_app->menuController;
             LeftViewController* left = sideMenu();
             if (!left) return;
             menu->pop();
             menu->showLeftViewController(false);
             left->myTableView()->tapRow(0);
             if (menu->rootViewController() != m_app->deviceController.data()) {
                 Say(QStringLiteral("device list not reached again from the menu"));
                 ++m_failures;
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
                    (!m_hadDevices || DiskFull() ||
                     (m_app->menuController->top() == m_app->deviceController && !m_app->allDevs.empty()));
         },
         [this] {
             // On a full disk nothing of the login could be kept: the new start asks for it again.
             if (m_app->window.get() != m_oldWindow && m_app->allDevs.empty() && DiskFull()) {
                 Say(QStringLiteral("started again without the login: %1").arg(GUI::GUI_TS("EE_NO_SPACE")));
                 return;
             }
             if (m_app->window.get() == m_oldWindow || (m_hadDevices && m_app->allDevs.empty())) {
                 Say(QStringLiteral("no new start after the language change"));
                 ++m_failures;
                 return;
             }
             shot(QStringLiteral("relaunched"), win());
             Say(QStringLiteral("started again, %1 device(s)").arg(m_app->allDevs.size()));
         },
         20000},
    });
}

// Logging out and in again, and the application's life cycle.
void Walk::addLoginAgainSteps() {
    add({
        {QStringLiteral("logout"), [] { return true; },
         [this] {
             // The menu's logout stops the network layer (on a worker); the login screen comes
             // when it has stopped, and starts it again.
             SideMenuContainer* menu = m_app->menuController;
             LeftViewController* left = sideMenu();
             if (!m_hadDevices || !left) return;
             menu->showLeftViewController(false);
             left->logoutButton()->click();
             m_loggingOut = true;
         },
         0},
        {QStringLiteral("logged out"), [this] { return !m_loggingOut || loginShown(); },
         [this] {
             if (!m_loggingOut) return;
             m_loggingOut = false;
             if (!loginShown()) {
                 Say(QStringLiteral("no login screen after logout"));
                 ++m_failures;
                 return;
             }
             auto* login = static_cast<UserLoginViewController*>(top());
             shot(QStringLiteral("logout"), win());
             Say(QStringLiteral("logged out, login screen, user \"%1\"").arg(login->userField()->text()));
             // The login help and its rows, then back to the login screen.
             if (login->problemBtn()->isVisible()) {
                 login->problemBtn()->click();
                 if (auto* help = qobject_cast<LoginProblemViewController*>(top())) {
                     m_helpOpened = true;
                     shot(QStringLiteral("loginhelp"), help);
                     Say(QStringLiteral("screen login help, %1 row(s)").arg(help->solveProblemTV()->count()));
                 }
             }
         },
         15000},
        {QStringLiteral("login help closed"),
         [this] { return !m_helpOpened || qobject_cast<LoginProblemViewController*>(top()); },
         [this] {
             if (auto* help = qobject_cast<LoginProblemViewController*>(top())) help->backAction();
             m_helpOpened = false;
         },
         5000, kMust},
        {QStringLiteral("login press"),
         [this] { return !m_hadDevices || loginShown(); },
         [this] {
             if (!m_hadDevices || !loginShown()) return;
             auto* login = static_cast<UserLoginViewController*>(top());
             // A local user logs in again locally; an account user with the account.
             if (m_opt.localDevice) login->localLoginBtn()->click();
             else login->loginButton()->click();
         },
         5000, kMust},
        {QStringLiteral("login again"),
         [this] { return !m_hadDevices || (!loginShown() && top() == m_app->deviceController && !m_app->allDevs.empty()); },
         [this] {
             if (!m_hadDevices) return;
             if (loginShown() || m_app->allDevs.empty()) {
                 Say(QStringLiteral("device list not reached after logging in again"));
                 ++m_failures;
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
    });
}

// The day search of a device's channel 0, as the playback screen asks for it.
void Walk::addRecordSearchSteps() {
    add({
        {QStringLiteral("record search"), [] { return true; },
         [this] {
             if (m_app->allDevs.empty()) return;
             m_daySearch = std::make_unique<SearchModel>();
             m_daySearch->setDeviceMac(deviceById());
             m_daySearch->setChannel(0);
             m_daySearch->searchByTime(QDateTime::currentDateTime());
         },
         0, kDevice},
        {QStringLiteral("record search result"),
         [this] { return m_daySearch && m_daySearch->searchMode() != SearchModel::Searching; },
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
             else if (m_daySearch->lastError() < 0)
                 Say(QStringLiteral("day search %1 channel 0: failed, \"%2\"").arg(m_daySearch->deviceMac(), m_daySearch->failureText()));
             else
                 Say(QStringLiteral("day search %1 channel 0: nothing found").arg(m_daySearch->deviceMac()));
             m_daySearch.reset();
         },
         10000, kMust | kDevice},
    });
}

void Walk::poll(int index, qint64 deadline) {
    // Steps that need what this run lacks are passed over.
    while (index < (int)m_steps.size() &&
           (((m_steps[index].flags & kDevice) && m_noDevice) || ((m_steps[index].flags & kCloud) && m_opt.localDevice))) {
        if ((m_steps[index].flags & kCloud) && m_opt.localDevice)
            Say(QStringLiteral("%1: skipped (local mode, no cloud)").arg(m_steps[index].name));
        ++index;
    }
    if (index >= (int)m_steps.size()) {
        GuiStallProbe::setPlace(QStringLiteral("walk done"));
        Say(QStringLiteral("walk done, %1 problem(s)").arg(m_failures));
        QApplication::exit(m_failures ? 2 : 0);
        return;
    }
    Step& s = m_steps[index];
    if (GuiStallProbe::running()) {
        // Late answers of the GUI thread are counted under the step and the screen on top.
        QWidget* t = top();
        GuiStallProbe::setPlace(QStringLiteral("%1 / %2").arg(s.name, t ? QString::fromLatin1(t->metaObject()->className())
                                                                       : QStringLiteral("-")));
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A step waits for its screen; the bound only keeps a broken run from hanging, and it is
    // raised on slow builds and busy machines (XsDeadline.h).
    const int waitMs = xs::DeadlineMs(s.timeoutMs);
    if (deadline == 0) {
        deadline = now + waitMs;
        m_stepStartMs = now;
    }
    const bool ready = s.ready();
    // A wait on something under way lasts as long as it still has to go.
    const qint64 until = !ready && s.until ? s.until() : 0;
    if (until > deadline) deadline = until;
    if (ready || now >= deadline) {
        if (!ready && (s.flags & kMust))
            problem(QStringLiteral("%1: not reached within %2 s").arg(s.name).arg((deadline - m_stepStartMs) / 1000.0));
        s.act();
        QTimer::singleShot(50, this, [this, index] { poll(index + 1, 0); });
        return;
    }
    QTimer::singleShot(50, this, [this, index, deadline] { poll(index, deadline); });
}
