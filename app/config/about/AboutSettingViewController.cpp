/*
 * Shows a device's identity, clock, network state and firmware status in a table under a QR code
 * of its serial number, and lets the user set the device's time or upgrade its firmware. Loading
 * starts two independent requests: the system information, whose answer fills the rows and then
 * asks for the NAT state, and the upgrade check. The adapter's signals move m_cState (4 once newer
 * firmware is known) and m_upState (0 idle, 1 running, 4 finished), which together decide whether
 * a tap may start an upgrade. Rows can be rebuilt at any time, so their contents are kept in
 * members and not just in the labels.
 */
#include "about/AboutSettingViewController.h"
#include <QDateTime>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QPushButton>
#include <QStringListModel>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "about/CircleProgressView.h"
#include "about/QRCodeGenerator.h"
#include "form/FormRow.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/TableView.h"
#include "shell/ToastView.h"
#include "shell/UiTimer.h"

namespace {
// The position is the row number, and configAnswer fills m_detailArray in this same order. Moving
// a title means moving its value and the row numbers tested in cellForRow as well.
const char* const kTitles[9] = {"Serial_Number2", "Software_Version_Num2", "Device_Version2", "Update_Time2", "Time_Synchronous",
                                "RunTime2",       "Video_Mode2",           "Nat_status",      "Equipment_Update"};
// Written here but not read: configAnswer skips this name and onConfigWritten reacts to no other.
const char* const kTimeSetting = "OPTimeSettingNoRTC";
// One flag for the whole process, not one for each screen. viewDidLoad clears it, an up-to-date
// check sets it, and cellForRow lets it override the firmware row's text.
bool g_checkupState = false;

// The enlarged symbol on white: as large as the view allows, whole and centred, at any size;
// a tap reports.
class TapView : public QWidget {
public:
    std::function<void()> onTap;
    QImage picture;
    using QWidget::QWidget;
protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onTap) onTap();
    }
    // The smaller side sets the square: in a view of 320 x 568 the symbol is 320 x 320 and starts
    // at y = (568 - 320) / 2 = 124. Without a picture the view stays plain white.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const int side = std::min(width(), height());
        if (!picture.isNull() && side > 0) p.drawImage(QRect((width() - side) / 2, (height() - side) / 2, side, side), picture);
    }
};

// A row of the list: the title at the row's margin, the value against the right edge (the
// time row's hint on its second line, the sync key over the value, the progress ring left of
// the firmware's value), laid out for whatever width the list gives the row.
TableViewCell* MakeRow(const QString& id) {
    auto* c = new FormListCell(id);
    FormRow* row = c->row();
    const bool time = id == QLatin1String("timeCellID");
    QLabel* t = row->titleLabel();
    // cellForRow finds the labels and the sync button by these object names, so a name changed
    // here has to change there too.
    t->setObjectName(QStringLiteral("textLabel"));
    QFont f = t->font();
    f.setPixelSize(Points::pt(14));
    t->setFont(f);
    // Added before the value, which puts the ring to its left. It starts hidden; cellForRow and
    // setStatus show it according to m_indicatorShown.
    if (id == QLatin1String("updateCellID")) {
        auto* ring = new CircleProgressView();
        ring->setFixedSize(Points::pt(30), Points::pt(30));
        ring->hide();
        row->addControl(ring);
    }
    auto* v = new QLabel();
    v->setObjectName(QStringLiteral("detailLabel"));
    v->setStyleSheet(QStringLiteral("color: rgb(200,0,0); background: transparent;"));
    QFont vf = v->font();
    vf.setPixelSize(Points::pt(12));
    v->setFont(vf);
    // Long values such as versions may wrap, but the clock has to stay on one line beside its
    // title.
    v->setWordWrap(!time);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (!time) {
        row->addControl(v, 1);
        return c;
    }
    // The clock on its title's line, the hint under them, the sync key over the clock.
    QLabel* hint = row->setNote(GUI::GUI_TS("Time_Syn_Prompt"));
    hint->setObjectName(QStringLiteral("subtitleLabel"));
    QFont hf = hint->font();
    hf.setPixelSize(Points::pt(11));
    hint->setFont(hf);
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("clockBox"));
    auto* layers = new QStackedLayout(box);
    // StackAll keeps the clock and the button visible together; the layout's default mode would
    // show just the current one.
    layers->setStackingMode(QStackedLayout::StackAll);
    layers->addWidget(v);
    auto* sync = new QPushButton(box);
    sync->setObjectName(QStringLiteral("syncButton"));
    sync->setFlat(true);
    sync->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    layers->addWidget(sync);
    // The button must lie on top to receive the clicks. It is transparent, so the clock still
    // shows through it.
    sync->raise();
    // As high as the title, so the clock lines up with it and not with the hint below.
    v->setFixedHeight(t->sizeHint().height());
    row->addControl(box, 1);
    return c;
}
} // namespace

bool AboutSettingViewController::checkupState() { return g_checkupState; }
void AboutSettingViewController::setCheckupState(bool on) { g_checkupState = on; }

// Connected before anything is loaded, so an answer can arrive while the rows do not exist yet.
// That is why setStatus and setprogress test their widgets before using them.
AboutSettingViewController::AboutSettingViewController(QWidget* parent) : ConfigScreen(parent) {
    connect(configAdapter(), &ConfigAdapter::upgradeChecked, this, &AboutSettingViewController::onUpgradeChecked);
    connect(configAdapter(), &ConfigAdapter::upgradeStarted, this, &AboutSettingViewController::onUpgradeStarted);
    connect(configAdapter(), &ConfigAdapter::upgradeProgress, this, &AboutSettingViewController::onUpgradeProgress);
    connect(configAdapter(), &ConfigAdapter::deviceDisconnected, this, &AboutSettingViewController::onDeviceDisconnected);
    setObjectName(QStringLiteral("AboutSettingViewController"));
}

AboutSettingViewController::~AboutSettingViewController() { stopClock(); }

// Takes minutes. 1439 gives 23 hours and 59 minutes without a day part; 1500 gives 1 day, 01 hour
// and 00 minutes. Negative input counts as 0.
QString AboutSettingViewController::getRunTime(int m) {
    if (m < 0) m = 0;
    const int days = m / 1440, hours = (m / 60) % 24, minutes = m % 60;
    if (m < 1440) return QString::number(hours) + GUI::GUI_TS("h") + QString::asprintf("%02d", minutes) + GUI::GUI_TS("m");
    return QString::number(days) + GUI::GUI_TS("days") + QString::asprintf(" %02d", hours) + GUI::GUI_TS("h") +
           QString::asprintf("%02d", minutes) + GUI::GUI_TS("m");
}

void AboutSettingViewController::viewDidLoad() {
    ConfigScreen::viewDidLoad();
    createConfigBar({.titleKey = "About_Quorvi", .titleHeight = 25, .background = Qt::white,
                     .onBack = [this] { backAction(); }});
    // The busy display is ended by whichever comes first: a configuration answer, the result of
    // the upgrade check, or the back key.
    showBusy(GUI::GUI_TS("LOADING"), ProgressHUD::MaskBlack);
    readConfig(m_devSerialNum, QStringLiteral("SystemInfo"), -1);
    m_cState = 0;
    m_upState = 0;
    // Cleared before the new check is sent. A value left by an earlier visit would make the
    // firmware row claim the latest version before this device has answered.
    g_checkupState = false;
    checkUpState();
    // The titles have to be complete before createTable, which copies them into the table's model.
    for (const char* k : kTitles) m_titleArray << GUI::GUI_TS(k);
    createTable();
    // From here on showEvent may restart the clock; before this point a show event leaves it
    // alone.
    m_loaded = true;
    m_updateTimer = std::make_unique<UiTimer>(1000, true, [this] { updateTime(); });
}

// Counterpart of hideEvent and viewDidDisappear, which destroy the timer. A null timer means the
// clock is stopped, and updating the label first avoids showing the old time until the next tick.
void AboutSettingViewController::showEvent(QShowEvent* e) {
    BaseViewController::showEvent(e);
    // Back on screen after another one covered it: the clock runs again.
    if (m_loaded && !m_updateTimer) {
        updateTime();
        m_updateTimer = std::make_unique<UiTimer>(1000, true, [this] { updateTime(); });
    }
}

void AboutSettingViewController::createTable() {
    // The body: the header with the symbol over the rows, or the enlarged symbol in their place.
    m_pages = new QWidget(this);
    m_pages->setObjectName(QStringLiteral("aboutBody"));
    // The rows must be added as the first page, because tapAction returns to index 0. The enlarged
    // symbol is added behind them when it is first opened.
    auto* pages = new QStackedLayout(m_pages);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("aboutContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header stands above the rows and does not scroll with them.
    auto* holder = new QWidget();
    holder->setObjectName(QStringLiteral("headHolder"));
    holder->setFixedHeight(Points::pt(200));
    auto* fill = new QVBoxLayout(holder);
    fill->setContentsMargins(0, 0, 0, 0);
    m_headView = new QWidget();
    m_headView->setObjectName(QStringLiteral("headView"));
    // Stays empty until the first system information arrives, since the QR button needs the serial
    // number.
    m_headLayout = new QVBoxLayout(m_headView);
    fill->addWidget(m_headView);
    column->addWidget(holder);
    m_table = new TableView();
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setRowHeight(50);
    column->addWidget(m_table, 1);
    pages->addWidget(content);
    for (const QString& id : {QStringLiteral("cellID"), QStringLiteral("timeCellID"), QStringLiteral("updateCellID")})
        m_table->registerCell(id, [id] { return MakeRow(id); });
    // Cell types and callbacks are set before the model, so any row requested once the model is in
    // place can be built.
    m_table->setCellFunction([this](TableView* t, int row) { return cellForRow(t, row); });
    m_table->setDidSelectRow([this](int row) { didSelectRow(row); });
    // The model belongs to the table and holds a copy of the titles. The texts on screen come from
    // cellForRow, which reads m_titleArray and m_detailArray.
    m_table->setModel(new QStringListModel(m_titleArray, m_table));
    setBody(m_pages);
}

TableViewCell* AboutSettingViewController::cellForRow(TableView* t, int row) {
    // The clock row and the firmware row have cell types of their own, which keeps the sync button
    // and the progress ring out of the plain rows.
    const QString id = row == 4 ? QStringLiteral("timeCellID") : row == kFirmwareRow ? QStringLiteral("updateCellID") : QStringLiteral("cellID");
    TableViewCell* c = t->dequeueReusableCell(id);
    c->setTag(row);
    auto* title = c->findChild<QLabel*>(QStringLiteral("textLabel"));
    auto* value = c->findChild<QLabel*>(QStringLiteral("detailLabel"));
    title->setText(row < m_titleArray.size() ? m_titleArray[row] : QString());
    if (row == 4) {
        // Done once. Connecting again on each reload would write the time several times for one
        // click.
        if (!m_updateLabel) {
            m_updateLabel = value;
            m_syncBtn = c->findChild<QPushButton*>(QStringLiteral("syncButton"));
            connect(m_syncBtn, &QPushButton::clicked, this, [this] { synTime(); });
            updateTime();
        }
        return c;
    }
    // Empty until the answer is there; the NAT row fills later than the others because its value
    // comes with a second answer.
    value->setText(row < m_detailArray.size() ? m_detailArray[row] : QString());
    if (row == kFirmwareRow) {
        // Left of the value, which sits against the right edge.
        m_progressView = c->findChild<CircleProgressView*>();
        m_progressView->setVisible(m_indicatorShown);
        // Remembered so that setStatus can change the text without reloading the table. The row
        // shows m_statusText and not an entry of m_detailArray, so a reload keeps the upgrade
        // state.
        m_updateLab = value;
        if (g_checkupState) {
            m_indicatorShown = false;
            m_progressView->hide();
            m_statusText = GUI::GUI_TS("Is the latest version");
        }
        value->setText(m_statusText);
    }
    return c;
}

// Stores the text for the next time the row is built and updates the row if it exists. It also
// applies m_indicatorShown to the ring, so callers set that flag first.
void AboutSettingViewController::setStatus(const QString& text) {
    m_statusText = text;
    if (m_updateLab) m_updateLab->setText(text);
    if (m_progressView) m_progressView->setVisible(m_indicatorShown);
}

// Returns at once; the outcome arrives in onUpgradeChecked.
void AboutSettingViewController::checkUpState() {
    configAdapter()->checkUpgrade(m_devSerialNum);
}

void AboutSettingViewController::updateTime() {
    // One line, on its title's line (a second empty line lifted it above the title).
    if (m_updateLabel) m_updateLabel->setText(GUI::GetSystemTimeString());
}

void AboutSettingViewController::synTime() { onTimeSyn(m_devSerialNum); }

// Sends this machine's local time as text without a time zone, for example "2024-03-05 09:07:00".
// Success or failure is reported from onConfigWritten.
void AboutSettingViewController::onTimeSyn(const QString& devId) {
    const QDateTime now = UiNow().toLocalTime();
    const QDate d = now.date();
    const QTime t = now.time();
    const QByteArray text = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                                              t.minute(), t.second())
                                .toUtf8();
    writeConfig(devId, QLatin1String(kTimeSetting), text, -1);
}

void AboutSettingViewController::showBigImg() {
    // Created on the first tap and used again afterwards. The casts below depend on m_bView being
    // assigned nowhere but here, with a TapView.
    if (!m_bView) {
        auto* v = new TapView();
        v->setObjectName(QStringLiteral("bigImageView"));
        v->onTap = [this] { tapAction(); };
        static_cast<QStackedLayout*>(m_pages->layout())->addWidget(v);
        m_bView = v;
    }
    // Set on each opening, because a later system information answer may have drawn a new symbol.
    static_cast<TapView*>(m_bView)->picture = m_myImg;
    static_cast<QStackedLayout*>(m_pages->layout())->setCurrentWidget(m_bView);
}

void AboutSettingViewController::tapAction() {
    if (m_bView && m_bView->isVisible()) static_cast<QStackedLayout*>(m_pages->layout())->setCurrentIndex(0);
}

// Takes a fraction, 1 being complete, and caps anything above it. Before the firmware row has been
// built there is no ring and the value is dropped.
void AboutSettingViewController::setprogress(double p) {
    if (!m_progressView) return;
    m_progressView->setProgress(p >= 1 ? 1 : p);
}

void AboutSettingViewController::didSelectRow(int row) {
    if (row != kFirmwareRow) return;
    // A tap counts only when newer firmware is known (4), no upgrade is running (1) or finished
    // (4), and no question is already open.
    if (m_cState != 4 || m_upState == 4 || m_upState == 1 || m_confirm) return;
    // Nothing is pushed to the device before the user said so.
    auto* box = new QMessageBox(QMessageBox::Question, GUI::GUI_TS("Equipment_Update"), GUI::GUI_TS("New_Version_If_Upgrade"),
                                QMessageBox::Cancel | QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("upgradeConfirm"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->button(QMessageBox::Ok)->setText(GUI::GUI_TS("OK"));
    box->button(QMessageBox::Cancel)->setText(GUI::GUI_TS("Cancel"));
    // OK is recognised by the clicked button or by the result code. Any other way of closing the
    // box leaves everything as it was.
    connect(box, &QMessageBox::finished, this, [this, box](int r) {
        if (box->clickedButton() == box->button(QMessageBox::Ok) || r == QMessageBox::Ok || r == QDialog::Accepted) startUpgrade();
    });
    m_confirm = box;
    // Does not wait for the user. Notices can still change the state while the box is open, which
    // is why startUpgrade tests it again.
    box->open();
}

void AboutSettingViewController::startUpgrade() {
    if (m_cState != 4 || m_upState == 4 || m_upState == 1) return;
    // A negative value means the request was not even sent. The state stays idle, so the user can
    // tap the row again.
    if (configAdapter()->startUpgrade(m_devSerialNum, m_upMode) < 0) {
        showFailure("Save_Failed");
        return;
    }
    m_upState = 1;
    // Forgets the stage of an earlier run, which onDeviceDisconnected would otherwise take for
    // this one's.
    m_lastStage = 0;
    m_indicatorShown = true;
    setStatus(GUI::GUI_TS("Resource_Download"));
}

void AboutSettingViewController::configAnswer(const ConfigAnswer& answer) {
    if (answer.name == QLatin1String(kTimeSetting)) return;
    // For a read, 0 counts as a failure too, unlike onUpgradeStarted, where 0 is success.
    if (answer.result.code < 1) {
        markNotRead(answer.name);
        showFailure("Get_cfg_failed");
        return;
    }
    endBusy();
    const std::optional<QJsonObject> member = answer.ok() ? answer.member() : std::nullopt;
    // The device answered, but without the expected object: the name is marked as not read and no
    // row changes.
    if (!member) {
        markNotRead(answer.name);
        return;
    }
    if (answer.name == QLatin1String("SystemInfo")) {
        const QJsonObject& o = *member;
        const QString serial = o.value(QLatin1String("SerialNo")).toString();
        m_detailArray.clear();
        // Six values in the order of kTitles. The time at index 4 merely holds the place, since
        // cellForRow shows the running clock there.
        m_detailArray << serial << o.value(QLatin1String("SoftWareVersion")).toString() << o.value(QLatin1String("HardWare")).toString()
                      << o.value(QLatin1String("BuildTime")).toString() << GUI::GetSystemTimeString()
                      << getRunTime(JsonValueToInt(o.value(QLatin1String("DeviceRunTime"))));
        m_ifP2PFailed = answer.param2;
        const char* mode = m_ifP2PFailed == 0 ? "P2P_Mode" : m_ifP2PFailed == 1 ? "Transmit_Mode" : m_ifP2PFailed == 2 ? "IP_Mode"
                           : m_ifP2PFailed == 5 ? "RPS_Mode" : nullptr;
        // An unknown mode adds an empty text and not nothing, so that the list has seven entries
        // and the NAT state lands at index 7.
        m_detailArray << (mode ? GUI::GUI_TS(mode) : QString());
        // No status text means the upgrade check has not answered yet, so the ring shows that it
        // is still running.
        if (m_statusText.isEmpty()) m_indicatorShown = true;
        m_table->reloadData();
        const double W = Points::fromPx(width());
        // Drawn at the width of the screen for the enlarged view; the button shows the same image
        // scaled down to its icon size.
        m_myImg = QRCodeGenerator::qrImageForString(serial, Points::pt(W));
        // The button is made for the first answer; later answers replace just its picture and
        // properties.
        if (!m_qrBtn) {
            // 150 points square in the middle of the header.
            m_qrBtn = new QPushButton();
            m_qrBtn->setObjectName(QStringLiteral("qrButton"));
            m_qrBtn->setFlat(true);
            m_qrBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: white; }"));
            m_qrBtn->setFixedSize(Points::pt(150), Points::pt(150));
            m_qrBtn->setIconSize(m_qrBtn->size());
            connect(m_qrBtn, &QPushButton::clicked, this, [this] { showBigImg(); });
            m_headLayout->addWidget(m_qrBtn, 0, Qt::AlignCenter);
        }
        m_qrBtn->setIcon(QIcon(QPixmap::fromImage(m_myImg)));
        m_qrBtn->setProperty("imageName", serial);
        m_qrBtn->setProperty("imageNotResource", true);  // drawn from the serial number
        // Asked for only now because its value is appended behind the seven entries above. An
        // answer arriving before them would fail the size test and be lost.
        configAdapter()->getConfig(m_devSerialNum, QStringLiteral("Status.NatInfo"), -1);
    } else if (answer.name == QLatin1String("Status.NatInfo")) {
        const QString nat = member->value(QLatin1String("NatStatus")).toString();
        const char* key = nat == QLatin1String("DisEnable") || nat == QLatin1String("Close") ? "SDK_NAT_STATUS_DISENABLE"
                          : nat == QLatin1String("Detect")                                   ? "SDK_NAT_STATUS_PROBING"
                          : nat == QLatin1String("Connecting")                               ? "SDK_NAT_STATUS_CONNECTING"
                          : nat == QLatin1String("Conneted")                                 ? "SDK_NAT_STATUS_CONNECTED"
                          : nat == QLatin1String("Probing")                                  ? "Probing"
                                                                                             : nullptr;
        // The size test keeps the list in step: a second NAT answer finds eight entries and adds
        // nothing. An unknown state leaves the row empty.
        if (key && m_detailArray.size() == 7) m_detailArray << GUI::GUI_TS(key);
        m_table->reloadData();
    }
}

void AboutSettingViewController::onConfigWritten(const QString& name, SdkResult result) {
    if (name != QLatin1String(kTimeSetting)) return;
    // Said only once the device took the time.
    if (result.ok()) ToastView::show(this, GUI::GUI_TS("synchronous_time_success"), 2000);
    else GUI::ShowNError(result.code);
}

// Decides what a tap on the firmware row may do. A failed check leaves m_cState as it was, up to
// date sets 3, and the newer cases leave the switch and set 4. m_upMode is handed on by
// startUpgrade.
void AboutSettingViewController::onUpgradeChecked(UpgradeCheck check, SdkResult result) {
    endBusy();
    m_indicatorShown = false;
    switch (check) {
    case UpgradeCheck::Failed:
        // A failed check is not "up to date".
        setStatus(GUI::GetErrorStr(result.code));
        GUI::ShowNError(result.code);
        return;
    case UpgradeCheck::UpToDate:
        setStatus(GUI::GUI_TS("Latest_Version"));
        // Makes cellForRow show the latest-version text whenever the row is built again.
        g_checkupState = true;
        m_cState = 3;
        return;
    case UpgradeCheck::NewerOnServer: m_upMode = 1; break;
    case UpgradeCheck::NewerByDevice: m_upMode = 2; break;
    // A firmware already downloaded here goes with the mode that uploads the downloaded file (0,
    // unless an earlier answer chose another).
    case UpgradeCheck::NewerDownloaded:
    case UpgradeCheck::Newer: break;
    }
    m_cState = 4;
    setStatus(GUI::GUI_TS("New_Version_If_Upgrade"));
}

void AboutSettingViewController::onUpgradeStarted(SdkResult result) {
    // An answer is taken only while an upgrade is marked as running; otherwise it would change the
    // row of an idle screen.
    if (m_upState != 1) return;
    if (result.code == 0) {
        showSaved("To_upgrade_equipment", 1000);
        m_indicatorShown = true;
        setStatus(GUI::GUI_TS("resource_download"));
    } else {
        // Refused: back to idle so the user can try again.
        m_upState = 0;
        // Set before setStatus, which hides or shows the ring by this flag.
        m_indicatorShown = false;
        setStatus(GUI::GUI_TS("New_Version_If_Upgrade"));
        GUI::ShowNError(result.code);
    }
}

void AboutSettingViewController::onUpgradeProgress(UpgradeStage stage, int p) {
    // Every notice counts, also of an upgrade started elsewhere (another screen, an earlier
    // visit): its first stage marks it running here, so the row does not start a second one.
    if (stage == UpgradeStage::Downloading) m_upState = 1;
    switch (stage) {
    case UpgradeStage::Downloading:
    case UpgradeStage::Sending:
    case UpgradeStage::Upgrading:
        // Kept for onDeviceDisconnected, which has to tell a restart from a lost link.
        m_lastStage = (int)stage;
        // The notice carries percent: 45 becomes 0.45.
        setprogress(p / 100.0);
        if (stage == UpgradeStage::Upgrading) setStatus(GUI::GUI_TS("upgrading"));
        break;
    case UpgradeStage::Finished:
        // The number has two meanings here: 100 or more is completion, below 0 is an error code.
        // Values from 0 to 99 change nothing.
        if (p >= 100) {
            m_lastStage = (int)UpgradeStage::Finished;
            // 4 keeps didSelectRow and startUpgrade from starting the same upgrade again.
            m_upState = 4;
            showSaved("Equipment upgrade is complete, is restarted");
            m_indicatorShown = false;
            setprogress(0);
            setStatus(GUI::GUI_TS("Is the latest version"));
        } else if (p < 0) {
            // Back to idle. m_cState is not touched, so if it is 4 the row can be tapped for
            // another try.
            m_upState = 0;
            m_indicatorShown = false;
            setprogress(0);
            setStatus(GUI::GUI_TS("New_Version_If_Upgrade"));
            GUI::ShowNError(p);
        }
        break;
    case UpgradeStage::Other:
        break;
    }
}

void AboutSettingViewController::onDeviceDisconnected() {
    // With no upgrade under way a lost connection means nothing to this screen.
    if (m_upState == 0) return;
    // A restart is expected only once the device has the firmware.
    if (m_lastStage == (int)UpgradeStage::Upgrading || m_lastStage == (int)UpgradeStage::Finished) {
        showSaved("Equipment to restart success");
    } else {
        // The link broke before the device began upgrading, for example while the file was being
        // sent. Going back to idle ends the running state, which would otherwise block another
        // attempt.
        m_upState = 0;
        m_indicatorShown = false;
        setStatus(GUI::GUI_TS("Upgrade_Link_Lost"));
        showFailure("Upgrade_Link_Lost");
    }
}

// Destroys the timer, and does nothing if it is already gone. The destructor, both ways of leaving
// the screen and the back key may therefore all call it in any order.
void AboutSettingViewController::stopClock() { m_updateTimer.reset(); }

void AboutSettingViewController::viewDidDisappear() {
    BaseViewController::viewDidDisappear();
    stopClock();
}

void AboutSettingViewController::hideEvent(QHideEvent* e) {
    BaseViewController::hideEvent(e);
    stopClock();
}

void AboutSettingViewController::backAction() {
    // The user may leave while the first answer is still outstanding; the busy display must not
    // outlive the screen.
    if (isBusy()) endBusy();
    // Cleared before the screen is dismissed, so a show event on the way out does not start the
    // clock again.
    m_loaded = false;
    stopClock();
    dismissViewController(true);
}
