/*
 * Shows a device's settings as a table of entry keys and opens a screen for the tapped one.
 * viewDidLoad fills the starting keys, builds the table, then sends two config reads and a
 * capability query. Their answers arrive in onConfigRead and CapabilityControlGetResult, which may
 * insert further keys and reload the table. Taps go through didSelectRow to openEntry, which
 * compares key texts, so rows may shift without upsetting the dispatch. The device id and channel
 * go into the requests, so they must be set before the view loads.
 */
#include "menu/MenuViewController.h"
#include <utility>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QStringListModel>
#include <cstring>
#include "about/AboutSettingViewController.h"
#include "alarm/AlarmViewController.h"
#include "image/ImageSettingViewController.h"
#include "menu/ConfigPlaceholderViewController.h"
#include "network/NetworkSettingViewController.h"
#include "form/FormRow.h"
#include "record/RecordSettingViewController.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenRegistry.h"
#include "shell/TableView.h"

namespace {
const char* const kInitial[11] = {"network_set",    "networkWifi_set",        "Configure_Video", "Configure_Alarm",
                                  "Configure_Image", "Configure_Memory",      "Peripherals_Management",
                                  "Remote_View",     "Change_DEVPassword",    "Download",        "About_Quorvi"};
} // namespace

MenuViewController::MenuViewController(QWidget* parent) : ConfigScreen(parent) {
    setObjectName(QStringLiteral("MenuViewController"));
}

MenuViewController::~MenuViewController() {
    // The control was given this screen as its delegate; clearing that first keeps it from calling
    // into a screen being destroyed. m_control is still null when viewDidLoad never ran.
    if (m_control) m_control->setDelegate(nullptr);
}

QStringList MenuViewController::entryTexts() const {
    QStringList out;
    for (const QString& k : m_keys) out << GUI::GUI_TS(k.toUtf8().constData());
    return out;
}

void MenuViewController::viewDidLoad() {
    ConfigScreen::viewDidLoad();
    m_isSupportEncode = false;
    m_support433Alarm = false;
    for (const char* k : kInitial) m_keys << QLatin1String(k);
    createConfigBar({.titleKey = "Menu", .background = Qt::white, .boldTitle = false, .onBack = [this] { backAction(); }});
    m_table = new TableView(this);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setRowHeight(50);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The factory sets only what the rows share, because cells are reused; the cell function below
    // puts in the text and the entry key each time.
    m_table->registerCell(QStringLiteral("cell"), [] {
        auto* c = new FormListCell(QStringLiteral("cell"));
        FormRow* row = c->row();
        row->setSeparator(true);
        // The cell function finds the label by this object name, so both places must use the same
        // text.
        row->titleLabel()->setObjectName(QStringLiteral("textLabel"));
        row->addDisclosure();
        return c;
    });
    m_table->setCellFunction([this](TableView* t, int row) {
        TableViewCell* c = t->dequeueReusableCell(QStringLiteral("cell"));
        // The row count comes from the model's own copy of the keys, so the row is checked against
        // m_keys before the access.
        const QString key = row < m_keys.size() ? m_keys[row] : QString();
        c->setTag(row);
        c->setProperty("entryKey", key);
        c->findChild<QLabel*>(QStringLiteral("textLabel"))->setText(GUI::GUI_TS(key.toUtf8().constData()));
        return c;
    });
    m_table->setDidSelectRow([this](int row) { didSelectRow(row); });
    // The model takes a copy of the keys, so a later change to m_keys shows only after reload().
    // It must stay a QStringListModel, because reload() casts to that type without a check.
    m_table->setModel(new QStringListModel(m_keys, m_table));
    setBody(m_table);

    showBusy(GUI::GUI_TS("Loading_Cfg2"));
    // The requests go out after the table exists, because the answer handlers call reload(), which
    // uses m_table.
    configAdapter()->getConfig(m_devID, QStringLiteral("SystemInfo"), -1);
    configAdapter()->getConfig(m_devID, QStringLiteral("SystemFunction"), -1);
    m_control = std::make_unique<CapabilityControl>();
    // Delegate, device and channel are set before getCapability, so that the query concerns this
    // device and its result finds this screen.
    m_control->setDelegate(this);
    m_control->setDeviceMac(m_devID);
    m_control->setChannel(m_channelNum);
    m_control->getCapability();
}

// Needed after insertEntry, which changes m_keys alone and leaves the model's copy as it was.
void MenuViewController::reload() {
    static_cast<QStringListModel*>(m_table->model())->setStringList(m_keys);
    m_table->reloadData();
}

void MenuViewController::insertEntry(const char* key, int pos) {
    // An entry is listed once, whichever answers ask for it.
    if (m_keys.contains(QLatin1String(key))) return;
    // The position is clamped to 0..size: with 11 keys, 20 becomes 11 and the entry is appended.
    m_keys.insert(qBound(0, pos, (int)m_keys.size()), QLatin1String(key));
}

// Handles the two config reads in whichever order they arrive. A refused read closes the menu; one
// without data, or otherwise not ok, shows a message and leaves the entries as they are.
void MenuViewController::onConfigRead(const ConfigAnswer& answer) {
    const QString& name = answer.name;
    if (name != QLatin1String("SystemInfo") && name != QLatin1String("SystemFunction")) return;
    const bool functions = name == QLatin1String("SystemFunction");
    // This comes before the early returns below, so that each failure of the read settles the
    // state. Left at Reading, functionsKnown would make a tapped entry wait for an answer that has
    // already come.
    if (!answer.ok() && functions) {
        m_functions = Functions::NotRead;
        m_waitingEntry.clear();
    }
    if (answer.state == ConfigReadState::Refused) {
        showFailure("Get_cfg_failed");
        dismissViewController(true);
        return;
    }
    if (!answer.hasData) {
        showFailure("Get_cfg_failed");
        return;
    }
    if (!answer.ok()) {
        showFailure("EE_DVR_OPT_CONFIG_PARSE_ERROR");
        return;
    }
    endBusy();
    // A member missing or of another name reads as one without the values: nothing is added.
    const QJsonObject member = answer.member().value_or(QJsonObject());
    if (name == QLatin1String("SystemInfo")) {
        const int n = JsonValueToInt(member.value(QLatin1String("VideoInChannel")));
        // With a VideoInChannel of 4, channels 0 to 3 get the encoding entry and channel 4 does
        // not.
        m_isSupportEncode = m_channelNum < n;
        if (m_isSupportEncode) {
            insertEntry("Configure_Encoding", 0);
            reload();
        }
    } else {
        const QJsonValue v = member.value(QLatin1String("AlarmFunction")).toObject().value(QLatin1String("Consumer433Alarm"));
        if (JsonValueToInt(v) == 1) m_support433Alarm = true;
        // The flag and this state are both set before the waiting entry opens, because openEntry
        // asks functionsKnown again and then reads the flag. std::exchange empties the waiting key
        // first, so one tap opens one screen.
        m_functions = Functions::Read;
        // An entry tapped while this was read opens now, with what it says.
        if (!m_waitingEntry.isEmpty()) openEntry(std::exchange(m_waitingEntry, QString()));
    }
}

bool MenuViewController::functionsKnown(const QString& key) {
    if (m_functions == Functions::Read) return true;
    if (m_functions == Functions::Reading) {
        // Only one key is kept: a tap on another dependent entry during the read replaces the
        // earlier one.
        m_waitingEntry = key;
        showBusy(GUI::GUI_TS("Loading_Cfg2"));
    } else {
        // The read failed: that is what the user hears, not that the device has none.
        showFailure("Get_cfg_failed");
    }
    return false;
}

void MenuViewController::CapabilityControlGetResult() {
    // A third of the list puts the entry between Configure_Video and Configure_Alarm, whichever
    // answer comes first: 11 / 3 = 3 without the encoding entry, 12 / 3 = 4 with it at the top.
    if (m_control && m_control->NewVideoAnalyze()) insertEntry("Video_Analyze", (int)m_keys.size() / 3);
    // Both network entries are in the list from the start; the device's digital-IP flag adds
    // nothing more.
    reload();
}

void MenuViewController::didSelectRow(int row) {
    if (row >= 0 && row < m_keys.size()) openEntry(m_keys[row]);
}

// Takes over vc: without a navigation stack the screen is deleted and null returned, so callers
// must not use vc after the call.
QWidget* MenuViewController::present(QWidget* vc) {
    NavigationStack* nav = NavigationStack::of(this);
    if (!nav || !vc) {
        delete vc;
        return nullptr;
    }
    vc->resize(nav->size());
    nav->present(vc, true);
    return vc;
}

QWidget* MenuViewController::openRegistered(ScreenId id, const QString& key, const QVariantMap& fields) {
    QWidget* vc = ScreenRegistry::make(id, fields);
    // The placeholder takes just the key, which titles it; the fields are dropped.
    if (!vc) vc = new ConfigPlaceholderViewController(key);
    return present(vc);
}

// A key that matches no branch, an empty one included, does nothing. Where a screen is created
// here, its values are set before present(), which may delete it.
void MenuViewController::openEntry(const QString& key) {
    const QVariantMap devCh{{QStringLiteral("devID"), m_devID}, {QStringLiteral("channelNum"), m_channelNum}};
    if (key == QLatin1String("Configure_Encoding")) {
        QVariantMap f = devCh;
        f.insert(QStringLiteral("totalCNum"), m_totalCNum);
        openRegistered(ScreenId::PictureSettingViewController, key, f);
    } else if (key == QLatin1String("Configure_Video")) {
        auto* vc = new RecordSettingViewController();
        vc->setMyDevID(m_devID);
        vc->setChannelNum(m_channelNum);
        present(vc);
    } else if (key == QLatin1String("Configure_Alarm")) {
        // The alarm screen is told whether the wireless alarm is supported, so that must be known
        // first. If the read is still under way, onConfigRead calls openEntry again with this key.
        if (!functionsKnown(key)) return;
        auto* vc = new AlarmViewController();
        vc->setDevID(m_devID);
        vc->setChannelNum(m_channelNum);
        vc->setTotalCNum(m_totalCNum);
        vc->setSupport433Alarm(m_support433Alarm);
        present(vc);
    } else if (key == QLatin1String("Configure_Image")) {
        if (m_isFish) {
            showFailure("No_Support_Fish", 1000);
            return;
        }
        auto* vc = new ImageSettingViewController();
        vc->setDevID(m_devID);
        vc->setChannelNum(m_channelNum);
        present(vc);
    } else if (key == QLatin1String("Configure_Memory")) {
        openRegistered(ScreenId::StorageSettingViewController, key, devCh);
    } else if (key == QLatin1String("Peripherals_Management")) {
        if (!functionsKnown(key)) return;
        // SystemFunction has been read by this point, so a false flag means that the device did
        // not report Consumer433Alarm as 1.
        if (!m_support433Alarm) {
            showFailure("No_Support_Wireless", 1000);
            return;
        }
        openRegistered(ScreenId::PeripheralsManagementViewController, key, devCh);
    } else if (key == QLatin1String("Remote_View")) {
        startPlayback();
    } else if (key == QLatin1String("Change_DEVPassword")) {
        openRegistered(ScreenId::SetPasswordViewController, key, {{QStringLiteral("devID"), m_devID}});
    } else if (key == QLatin1String("networkWifi_set")) {
        openRegistered(ScreenId::WiFiSettingViewController, key, devCh);
    } else if (key == QLatin1String("network_set")) {
        auto* vc = new NetworkSettingViewController();
        vc->setDevID(m_devID);
        vc->setChannelNum(m_channelNum);
        present(vc);
    } else if (key == QLatin1String("Download")) {
        openRegistered(ScreenId::DownLoadViewController, key,
                       {{QStringLiteral("deviceMac"), m_devID}, {QStringLiteral("channelNum"), m_channelNum}, {QStringLiteral("isFish"), m_isFish}});
    } else if (key == QLatin1String("About_Quorvi")) {
        auto* vc = new AboutSettingViewController();
        vc->setDevSerialNum(m_devID);
        vc->setIfP2PFailed(m_ifP2PFailed);
        present(vc);
    } else if (key == QLatin1String("Video_Analyze")) {
        openRegistered(ScreenId::SmartAnalyticsViewController, key, devCh);
    }
}

void MenuViewController::startPlayback() {
    DevPlayInfo* info = DevPlayInfo::getInstance();
    // The playback screen is opened with an empty field map, so the mode and the one-item play
    // list must be in the shared DevPlayInfo before the screen is made.
    info->setPlayMode(1);
    PlayItemList list;
    list.append(std::make_shared<PlayItem>(m_devID, m_channelNum));
    info->setPlayArray(list);
    openRegistered(ScreenId::PlayBackViewController, QStringLiteral("Remote_View"), {});
}

void MenuViewController::backAction() { dismissViewController(true); }
