/*
 * Runs the screen that adds a device by form, QR code, LAN search or Wi-Fi configuration. Requests
 * go out through the DeviceListAdapter and come back as its signals, which the constructor ties to
 * the on...Result methods; a busy overlay covers the wait, so a request that could not be posted
 * must end it on the spot. _fSelected says which tab is open, and _ifAPModel whether the search
 * list shows _arrayAP or its own results. Leaving the screen stops the timer and the quick
 * configuration before the dismissal.
 */
#include "list/ChannelNames.h"
#include "add/LocalAddDeviceViewController.h"
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "add/AddDeviceRecord.h"
#include "list/DeviceListViewController.h"
#include "list/BarTitle.h"
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/MyNavigationBar.h"
#include "shell/NetHelpers.h"
#include "shell/NotificationCenter.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "shell/UIHelpers.h"
#include "shell/UiTimer.h"
#include "add/FoundDeviceRadar.h"
#include "add/LanSearchList.h"
#include "add/MyRadarView.h"
#include "wifi/WifiSetupForm.h"
#include "wifi/NetworkTools.h"

namespace {

// The add result that gets its own one-second notice in onAddResult instead of the general error
// words.
constexpr int kDeviceExists = -99992;
// The confirmation of the LAN search list's Add (its answer goes to confirmAdd).
constexpr int kConfirmAddTag = 131;
// Search time asked for from the form; a pull in the list uses its own, shorter one.
constexpr int kSearchTimeMs = 4000;

// Changes the look only. Which tab is open is kept in _fSelected, so callers restyle both tabs
// together with it.
void StyleTab(QPushButton* b, bool selected) {
    const QString pic = selected ? QStringLiteral("btn_ip_serial_selected.png") : QStringLiteral("btn_ip_serial_unselected.png");
    b->setProperty("imageName", pic);
    // The tab's picture is its background, under its title.
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; border-image: url(\"%1\"); color: %2; }")
                         .arg(Images::path(pic), selected ? QStringLiteral("white") : QStringLiteral("#333333")));
}

} // namespace

// Answers are connected here, before a request can be made. The form, the tabs and the search list
// do not exist until viewDidLoad, and the radar object has no view until it is first shown.
LocalAddDeviceViewController::LocalAddDeviceViewController(QWidget* parent)
    : BaseViewController(parent), m_adapter(new DeviceListAdapter(this)) {
    setObjectName(QStringLiteral("LocalAddDeviceViewController"));
    connect(m_adapter, &DeviceListAdapter::deviceAdded, this,
            [this](SdkResult r, const DeviceRecord& rec) { onAddResult(r, rec); });
    connect(m_adapter, &DeviceListAdapter::quickConfigAnswered, this,
            [this](SdkResult r, const FoundDevice& d) { onQuickConfigResult(r, d); });
    connect(m_adapter, &DeviceListAdapter::lanSearchAnswered, this,
            [this](SdkResult r, const QList<FoundDevice>& found) { onSearchResult(r, found); });
    connect(m_adapter, &DeviceListAdapter::wifiSetAnswered, this, [this](const WifiSetAnswer& a) { onDeepConfigResult(a); });
    m_radar = new FoundDeviceRadar(this);
    connect(m_radar, &FoundDeviceRadar::deviceTapped, this, [this](int i) { btnDeviceAction(i); });
    connect(m_radar, &FoundDeviceRadar::cancelTapped, this, [this] { cancelAPAction(); });
    // A resize event from this can come before the views exist; layoutViews returns early in that
    // case.
    resize(Points::pt(Points::screenWidth()), Points::pt(Points::screenHeight()));
}

// The reader holds a plain pointer to this screen as its delegate and may still exist, so the
// pointer is taken back. m_reader is a QPointer and reads null once the reader is gone.
LocalAddDeviceViewController::~LocalAddDeviceViewController() {
    if (m_reader) m_reader->setReaderDelegate(nullptr);
}

// The factory makes a new screen on each call, so no state is carried over from an earlier visit.
void LocalAddDeviceViewController::install() {
    DeviceListViewController::addDeviceScreenFactory() = [] { return new LocalAddDeviceViewController(); };
}

// Builds the views once. The creation order matters: a later sibling is stacked above an earlier
// one, and layoutViews at the end uses them all.
void LocalAddDeviceViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    _fSelected = true;
    _ifOpenReader = _ifAPModel = false;
    _arrayAP.clear();
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("LocalAddDeviceViewController { background: white; }"));
    // Behind everything: a tap on the empty area closes open lists and the keyboard.
    m_bgBtn = new QPushButton(this);
    m_bgBtn->setObjectName(QStringLiteral("bgBtn"));
    m_bgBtn->setFlat(true);
    m_bgBtn->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; }"));
    // Taking the focus from the field that has it is what ends the typing.
    connect(m_bgBtn, &QPushButton::clicked, this, [this] {
        if (QWidget* f = focusWidget()) f->clearFocus();
    });
    createNavigationBar();
    createInputTextField();
    m_wifi = new WifiSetupForm(this);
    connect(m_wifi, &WifiSetupForm::operationClicked, this, [this] { btnOperationClicked(); });
    m_searchList = new LanSearchList(m_adapter, this);
    // Asked each time the list needs its rows, so switching _ifAPModel changes the source at once.
    // The pointer leads to _arrayAP itself: a login typed into a row is stored there.
    m_searchList->apRows = [this] { return _ifAPModel ? &_arrayAP : nullptr; };
    connect(m_searchList, &LanSearchList::addTapped, this, [this] { addDeviceAction(); });
    connect(m_searchList, &LanSearchList::cancelTapped, this, [this] { cancelAddAction(); });
    connect(m_searchList, &LanSearchList::changed, this, &LocalAddDeviceViewController::searchListChanged);
    // Once, here: an observer per disappearance would run the refresh once per visit.
    NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::ConfigViewShouldRefresh), this,
                                                    [this](const NSMessage*) { myDo(); });
    // Stays last: layoutViews tests only m_infoView and then uses the Wi-Fi form and the search
    // list without asking.
    layoutViews();
}

void LocalAddDeviceViewController::createNavigationBar() {
    m_navBar = new MyNavigationBar(this);
    m_navBar->setObjectName(QStringLiteral("navBar"));
    const double w = Points::fromPx(width());
    m_navBar->setGeometry(Points::rect(0, 0, w, kBarHeight));
    m_navBar->setAttribute(Qt::WA_StyledBackground);
    m_navBar->setStyleSheet(QStringLiteral("MyNavigationBar { background: rgb(18,115,196); }"));
    // The title keeps 60 points free on both sides, 200 wide on a 320 screen, and takes the lower
    // 64 - 20 = 44 points of the bar.
    QLabel* title = BarTitle("Device_List2", Points::rect(60, kBarTop, w - 120, kBarHeight - kBarTop));
    m_navBar->setTitleLabel(title);
    auto* back = new QPushButton();
    back->setObjectName(QStringLiteral("btnLeft"));
    back->setGeometry(Points::rect(0, kBarTop, 44, 44));
    Images::setBackground(back, QStringLiteral("back.png"));
    connect(back, &QPushButton::clicked, this, [this] { backAction(); });
    m_navBar->setBtnLeft(back);
    m_navBar->setImgView(MyNavigationBar::imageLabel(QStringLiteral("top.png"), QRectF(0, 0, w, kBarHeight)));
    m_navBar->showMyNavBar();
}

// The first tab is styled as selected to match _fSelected, which viewDidLoad has just set to true.
void LocalAddDeviceViewController::createInputTextField() {
    m_btnOne = new QPushButton(GUI::GUI_TS("AddDevice"), this);
    m_btnOne->setObjectName(QStringLiteral("btn_One"));
    StyleTab(m_btnOne, true);
    connect(m_btnOne, &QPushButton::clicked, this, [this] { btnOneClicked(); });
    m_btnTwo = new QPushButton(GUI::GUI_TS("Quick_configurate"), this);
    m_btnTwo->setObjectName(QStringLiteral("btn_Two"));
    StyleTab(m_btnTwo, false);
    connect(m_btnTwo, &QPushButton::clicked, this, [this] { btnTwoClicked(); });
    m_infoView = new DeviceInfoView(this);
    m_infoView->setDelegate(this);
}

// Places the views from the current window size; it runs at the end of viewDidLoad and on each
// resize.
void LocalAddDeviceViewController::layoutViews() {
    if (!m_infoView) return;
    const double w = Points::fromPx(width()), h = Points::fromPx(height());
    m_bgBtn->setGeometry(Points::rect(0, kBarHeight, w, h - kBarHeight));
    m_navBar->setGeometry(Points::rect(0, 0, w, kBarHeight));
    m_btnOne->setGeometry(Points::rect(0, kBarHeight, w / 2, kTabHeight));
    // The second tab ends at the window's edge whatever the rounding of the first.
    m_btnTwo->setGeometry(Points::pt(w / 2), Points::pt(kBarHeight), width() - Points::pt(w / 2), Points::pt(kTabHeight));
    // The form begins at 64 + 50 = 114 points and takes the rest: 454 points on a height of 568.
    const QRect form = Points::rect(0, kBarHeight + kFormTop, w, h - kBarHeight - kFormTop);
    m_infoView->setGeometry(form);
    m_wifi->setGeometry(Points::rect(0, kFastCfgTop, w, h - kFastCfgTop));
    m_searchList->setGeometry(rect());
    // The order of these calls sets the stacking: Wi-Fi form, then search list, then radar on top.
    // A resize while the radar is up must not leave it under the list.
    m_wifi->raise();
    m_searchList->raise();
    if (QWidget* radar = m_radar->playView()) radar->raise();
}

void LocalAddDeviceViewController::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    layoutViews();
}

// The network is read again at each appearance, since the user may have changed it while the
// screen was covered.
void LocalAddDeviceViewController::viewDidAppear() {
    prepareNetworkData();
    judgeIfZQDev();
    BaseViewController::viewDidAppear();
}

void LocalAddDeviceViewController::viewWillDisappear() { BaseViewController::viewWillDisappear(); }

// Does the work of viewDidAppear again when the refresh notice arrives while the screen exists,
// then reports it through refreshed.
void LocalAddDeviceViewController::myDo() {
    prepareNetworkData();
    judgeIfZQDev();
    emit refreshed();
}

// Does nothing when the form's tab is already open, so btnDeviceAction and addDeviceAction can
// call it without asking first.
void LocalAddDeviceViewController::btnOneClicked() {
    if (_fSelected) return;
    _fSelected = true;
    m_wifi->hide();
    m_infoView->show();
    StyleTab(m_btnOne, true);
    StyleTab(m_btnTwo, false);
}

// Counterpart of btnOneClicked: the flag, the visible form and both tab styles change together.
void LocalAddDeviceViewController::btnTwoClicked() {
    if (!_fSelected) return;
    _fSelected = false;
    m_wifi->show();
    m_wifi->raise();
    // The form of the other tab is not left under this one (its fields would stand behind the
    // steps, in reach of the keyboard's tab key).
    m_infoView->hide();
    StyleTab(m_btnOne, false);
    StyleTab(m_btnTwo, true);
}

// The countdown and the configuration are ended first, so that neither goes on for a screen that
// has been dismissed.
void LocalAddDeviceViewController::backAction() {
    stopTimer();
    DeviceListAdapter::stopQuickConfig();
    dismissViewController(true);
}

void LocalAddDeviceViewController::cancelAddDevice() {
    stopTimer();
    DeviceListAdapter::stopQuickConfig();
    dismissViewController(true);
}

void LocalAddDeviceViewController::searchDevice() {
    // The answer is merged into the search's own rows, so the list must stop showing _arrayAP.
    _ifAPModel = false;
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Searching2"));
    _isAddOnce = false;
    // A request that cannot be posted gets no answer: end the busy overlay here.
    const int r = m_adapter->searchLan(kSearchTimeMs);
    if (r != 0) ProgressHUD::instance().showError(ChannelNames::parseError(r), 3000);
}

// OK of the form. On the Wi-Fi tab it starts the configuration instead. Otherwise the texts are
// built into a record, compared with the listed devices and posted; both checks come before the
// overlay, so a refusal leaves none behind. The outcome arrives in onAddResult.
void LocalAddDeviceViewController::sureAddDevice() {
    if (!_fSelected) {
        btnOperationClicked();
        return;
    }
    AddDeviceRecord::FormTexts f;
    f.name = m_infoView->deviceNameTF()->text();
    f.address = m_infoView->devIPTF()->text();
    f.user = m_infoView->assignNameTF()->text();
    f.password = m_infoView->passwordTF()->text();
    f.port = m_infoView->portTF()->text();
    AddDeviceRecord::Built b = AddDeviceRecord::build(f);
    if (!b.ok()) {
        GUI::ShowError(b.words(), GUI::GUI_TS("Error_Warning"));
        return;
    }
    // The returned key names the message to show; null means the device is not listed yet.
    if (const char* key = AddDeviceRecord::alreadyListedKey(b.rec)) {
        std::memset(b.rec.loginPsw, 0, sizeof b.rec.loginPsw);
        GUI::ShowError(GUI::GUI_TS(key), GUI::GUI_TS("Error_Warning"));
        return;
    }
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Adding_Device"));
    const int r = m_adapter->addDevice(b.rec);
    // Must come after addDevice, which is handed this record with its password.
    std::memset(b.rec.loginPsw, 0, sizeof b.rec.loginPsw);
    // Not posted: no answer will end the overlay, so it ends here.
    if (r < 0) ProgressHUD::instance().dismiss();
}

// Opens the QR reader over this screen. The code it reads comes back through the delegate methods
// below.
void LocalAddDeviceViewController::getSerialBySkilQRCode() {
    if (QrReaderViewController::cameraRefused()) return;
    // The flag is set while presentViewController runs; a second call during that time returns
    // here.
    if (_ifOpenReader) return;
    _ifOpenReader = true;
    auto* reader = new QrReaderViewController();
    reader->setReaderDelegate(this);
    reader->supportedOrientationsMask = 30;
    reader->scanner().i25Enabled = false;
    m_reader = reader;
    presentViewController(reader, true);
    _ifOpenReader = false;
}

// Looks at the first symbol only. An acceptable code goes into the address field and closes the
// reader; another one raises an alert.
void LocalAddDeviceViewController::imagePickerControllerDidFinishPickingMediaWithInfo(QrReaderViewController* reader,
                                                                                      const QStringList& symbols) {
    if (symbols.isEmpty()) return;
    const QString text = symbols.first();
    if (AddDeviceRecord::isAcceptableCode(text)) {
        if (reader) reader->dismissViewController(true);
        m_infoView->devIPTF()->setText(text);
        _ifOpenReader = false;
        return;
    }
    // The reader stays open for another try.
    QMessageBox* box = UIHelpers::showAlertWithTitle(GUI::GUI_TS("Error_Warning"), GUI::GUI_TS("Invalid_SerialNum"));
    if (box) box->setObjectName(QStringLiteral("invalidSerialAlert"));
}

void LocalAddDeviceViewController::imagePickerControllerDidCancel(QrReaderViewController*) { _ifOpenReader = false; }

// Sends the local time as text of the form year-month-day hour:minute:second, each part padded
// with zeros. With a four-digit year that is 19 characters, well within the buffer.
void LocalAddDeviceViewController::onTimeSyn(const QString& serial) {
    const QDateTime now = UiNow().toLocalTime();
    const QDate d = now.date();
    const QTime t = now.time();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second());
    m_adapter->setDeviceClock(serial, QByteArray(text), kTimeSyncTimeoutMs);
}

// Ends an add in one of three ways: success tells the list and closes the screen after 1500 ms, an
// existing device gets a short notice, and other failures show their words for 3000 ms with the
// screen left open. confirmAdd posts one request per row, so this can run several times in a row.
void LocalAddDeviceViewController::onAddResult(SdkResult result, const DeviceRecord& rec) {
    ProgressHUD& hud = ProgressHUD::instance();
    if (result.ok()) {
        hud.dismiss();
        // Synchronously: the notice's record is valid only during the call.
        SDBDeviceInfo copy = rec.record;
        // Observers get a pointer to the local copy, or null when the answer carries no valid
        // record; they must handle both.
        GUI::SendMessag(QLatin1String(Notify::OnAddDev), rec.valid ? &copy : nullptr, result.code);
        std::memset(copy.loginPsw, 0, sizeof copy.loginPsw);
        QPointer<LocalAddDeviceViewController> self(this);
        // The delay leaves time for the screen to be closed by hand, hence the test of self before
        // anything is touched.
        RunAfter(kCloseDelayMs, this, [self] {
            if (!self) return;
            // Dismissed a second time because another add may have put the overlay up again during
            // the delay.
            ProgressHUD::instance().dismiss();
            self->stopTimer();
            DeviceListAdapter::stopQuickConfig();
            // Slots on closed must not delete the screen, because it is used again on the next
            // line.
            emit self->closed();
            self->dismissViewController(true);
            // Comes last and does not touch self, so it does not matter what the dismissal did
            // with the screen.
            NotificationCenter::defaultCenter().post(QLatin1String(Notify::SearchDevState));
        });
        return;
    }
    if (result.code == kDeviceExists) {
        // The busy overlay is taken down first, then the notice goes up for its own time.
        hud.dismiss();
        hud.showError(GUI::GUI_TS("Device_Exist"), 1000);
        return;
    }
    // Every failure says why, the first and each later one alike: a failure without words
    // would leave the user guessing whether the add went through.
    hud.showError(ChannelNames::parseError(result.code), 3000);
    _isAddOnce = true;
}

// ---- the radar ----

void LocalAddDeviceViewController::createPlayView() { m_radar->show((int)_arrayAP.size(), NetHelpers::checkSSID(_wifiName)); }

// A tap on a radar picture ends the configuration and moves the device into the form. Timer,
// counters and radar are cleared before the tag is tested, so even a tag without a device leads
// back to the form's tab.
void LocalAddDeviceViewController::btnDeviceAction(int tag) {
    DeviceListAdapter::stopQuickConfig();
    _myATime = 0;
    _configing = false;
    stopTimer();
    m_radar->hide();
    // The fields filled below belong to this tab, which may be hidden behind the Wi-Fi form.
    btnOneClicked();
    if (tag < 0 || tag >= _arrayAP.size()) return;
    // The picture's tag is the index in _arrayAP, from whose size createPlayView took the number
    // of pictures.
    const DeviceInfomation d = _arrayAP[tag];
    // A dot marks the value as an address, not a device ID: AB12 gives true, a dotted number gives
    // false.
    m_infoView->setIsDevID(!d.deviceMac.contains(u'.'));
    m_infoView->deviceNameTF()->setText(d.deviceMac);
    // The same value serves as name and address. The password field is left alone, for the user to
    // fill.
    m_infoView->devIPTF()->setText(d.deviceMac);
    m_infoView->assignNameTF()->setText(d.loginName);
    m_infoView->portTF()->setText(QString::number(d.devicePort));
}

// ---- the LAN search list ----

void LocalAddDeviceViewController::onSearchResult(SdkResult result, const QList<FoundDevice>& records) {
    // A positive code means devices were found. Zero and negative codes both end here and differ
    // only in the words shown.
    if (result.code <= 0) {
        // A search that failed says why (a busy port among the reasons); only one that found
        // nothing says so.
        ProgressHUD::instance().showError(ResultWords::searchOutcome(result.code, "No_device"), 3000);
        return;
    }
    ProgressHUD::instance().dismiss();
    // Adds to the rows of earlier searches and brings the list up when a record is usable.
    m_searchList->merge(records);
}

// Add in the search list. With configuration rows it only fills the form; with search rows it
// checks the logins and asks the user, and confirmAdd sends the requests later.
void LocalAddDeviceViewController::addDeviceAction() {
    // These are indexes into the list on show, so the branch on _ifAPModel must pick the matching
    // array.
    const QList<int> rows = m_searchList->checkedRows();
    if (_ifAPModel) {
        // Each ticked row overwrites the same fields, so the last one stays: with rows 0 and 2
        // ticked the form holds row 2. Nothing is sent until the user presses OK there.
        for (int i : rows) {
            btnOneClicked();
            const DeviceInfomation& d = _arrayAP[i];
            m_infoView->deviceNameTF()->setText(d.deviceSerialNo);
            m_infoView->devIPTF()->setText(d.deviceSerialNo);
            m_infoView->assignNameTF()->setText(d.loginName);
        }
        m_searchList->hide();
        return;
    }
    // Add with nothing ticked simply closes the list.
    if (rows.isEmpty()) {
        m_searchList->hide();
        return;
    }
    // A row's typed login that a device record cannot hold is refused before anything goes,
    // naming the row; the list stays for the user to change it.
    for (int i : rows) {
        const DeviceInfomation& d = m_searchList->resultArray[i];
        // An empty text means the login fits. The first row that does not stops the whole add, the
        // rows before it included, as nothing has been sent yet.
        const QString why = AddDeviceRecord::loginRefusal(d.loginName, d.loginPsw);
        if (why.isEmpty()) continue;
        GUI::ShowError(QStringLiteral("%1: %2").arg(d.deviceSerialNo, why), GUI::GUI_TS("Error_Warning"));
        return;
    }
    // The user sees what will be added (address and serial of each row) before it goes.
    QStringList lines;
    for (int i : rows)
        lines << QStringLiteral("%1  %2").arg(m_searchList->resultArray[i].deviceIp, m_searchList->resultArray[i].deviceSerialNo);
    QMessageBox* box = showTaggedAlert(kConfirmAddTag, GUI::GUI_TS("Add"), lines.join(u'\n'),
                                       {GUI::GUI_TS("Cancel"), GUI::GUI_TS("OK")});
    // The answer comes after this method has returned, so the chosen rows travel with the box.
    box->setProperty("rows", QVariant::fromValue(rows));
}

// Posts one add per confirmed row and hides the list without waiting. Each answer reaches
// onAddResult by itself, and the first success starts the delayed close.
void LocalAddDeviceViewController::confirmAdd(const QList<int>& rows) {
    const QList<DeviceInfomation>& found = m_searchList->resultArray;
    for (int i : rows) {
        // The rows were chosen before the question was shown, and a search result may have changed
        // the list since; an index that no longer fits is passed over.
        if (i < 0 || i >= found.size()) continue;
        // Built from the row as it stands now, with the login typed into it.
        SDBDeviceInfo rec = AddDeviceRecord::searchAddRecord(found[i]);
        ProgressHUD::instance().showStatus(QString(), ProgressHUD::MaskBlack);
        const int r = m_adapter->addDevice(rec);
        std::memset(rec.loginPsw, 0, sizeof rec.loginPsw);
        if (r < 0) ProgressHUD::instance().dismiss();
    }
    m_searchList->hide();
}

// Cancel in the list leaves the whole add screen, not just the list.
void LocalAddDeviceViewController::cancelAddAction() {
    stopTimer();
    DeviceListAdapter::stopQuickConfig();
    dismissViewController(true);
}
