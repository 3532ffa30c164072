/*
 * Shows a device's total and remaining recording space and lets the user choose between
 * overwriting and stopping. viewDidLoad builds the form with blank values and then sends two
 * reads; onConfigRead stores what each answer holds and reloadData puts it on the form. The switch
 * changes m_isCover alone, until btnSaveClicked puts that choice into the kept reply m_saveDic and
 * writes the reply back whole. onConfigWritten then closes the screen or reports the failure.
 */
#include "storage/StorageSettingViewController.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <algorithm>
#include <climits>
#include "form/FormPage.h"
#include "form/FormRow.h"
#include "form/FormValues.h"
#include "shell/UISwitch.h"
#include "shell/FormLabel.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"

namespace {
const char* const kStorage = "StorageInfo";
const char* const kGeneral = "General.General";
} // namespace

StorageSettingViewController::StorageSettingViewController(QWidget* parent) : ConfigScreen(parent) {
    setObjectName(QStringLiteral("StorageSettingViewController"));
}

StorageSettingViewController::~StorageSettingViewController() = default;

// Divides by 1024 and rounds to one decimal: 1536 gives "1.5G".
QString StorageSettingViewController::GBText(int mb) { return QString::asprintf("%.1fG", (double)((float)mb * (1.0f / 1024))); }

void StorageSettingViewController::viewDidLoad() {
    ConfigScreen::viewDidLoad();
    createConfigBar({.titleKey = "Configure_Memory", .background = QColor(239, 239, 244),
                     .onSave = [this] { btnSaveClicked(); }, .onBack = [this] { btnBackClicked(); }});
    createTableView();
    // Sent after the form exists, because the answers land in its labels and switch.
    requestDeviceInfo();
}

void StorageSettingViewController::createTableView() {
    auto* page = new FormPage(this, QColor(239, 239, 244));
    page->setObjectName(QStringLiteral("storageForm"));
    page->addSpacing(20);
    auto row = [&](const char* key, double h) {
        // The row gives up one unit to the gap added after it: a height of 66 becomes a row of 65
        // and a spacing of 1.
        FormRow* r = page->addRow(FormLabel::text(GUI::GUI_TS(key)), h - 1);
        r->setObjectName(QLatin1String(key));
        page->addSpacing(1);
        return r;
    };
    auto value = [&](FormRow* r, int tag) {
        QLabel* l = r->addValue(QStringLiteral("value%1").arg(tag));
        l->setProperty("tag", tag);
        return l;
    };
    m_total = value(row("Total_Capacity", 66), 101);
    m_remain = value(row("Residual_Capacity", 66), 102);
    FormRow* cover = row("Is_Cover", 88);
    cover->setNote(GUI::GUI_TS("Is_Cover_Content"));
    m_switch = new UISwitch();
    m_switch->setObjectName(QStringLiteral("coverSwitch"));
    m_switch->setProperty("tag", 103);
    cover->addControl(m_switch);
    connect(m_switch, &UISwitch::toggled, this, [this](bool on) { selectCover(on); });
    setBody(page);
    reloadData();
}

void StorageSettingViewController::reloadData() {
    // Sizes and the switch are shown once the device gave them: a size never read is not "0.0G".
    FormValues::setValue(m_total, QString(), m_storageRead ? GBText(m_totalSpace) : QString());
    FormValues::setValue(m_remain, QString(), m_storageRead ? GBText(m_remainSpace) : QString());
    if (m_switch) {
        // Blocks toggled, so a value that came from the device does not run selectCover as if the
        // user had chosen it.
        const QSignalBlocker b(m_switch);
        m_switch->setOn(m_isCover);
        m_switch->setVisible(m_generalRead);
    }
}

void StorageSettingViewController::requestDeviceInfo() {
    showBusy();
    // The channel number goes as the read's buffer size, as the device list's screens ask.
    int r = sendRead(m_devID, QLatin1String(kStorage), -1, m_channelNum);
    // OR keeps the sign bit, so one negative result is enough to make r negative: 0 | -1 is -1.
    r |= sendRead(m_devID, QLatin1String(kGeneral), -1, m_channelNum);
    // An unreachable device sends no answer: the overlay would stay for ever.
    if (r < 0) showFailure("Get_cfg_failed");
}

void StorageSettingViewController::selectCover(bool on) { m_isCover = on; }

void StorageSettingViewController::onConfigRead(const ConfigAnswer& answer) {
    endBusy();
    const QString& name = answer.name;
    if (name.isEmpty() || !answer.result.ok()) return;
    // A text that is not an object reads as an empty one: no partitions. A text in GB 18030 is
    // read as the one it is (ConfigAnswer::text).
    const QJsonObject top = answer.object();
    if (name == QLatin1String(kStorage)) {
        // Summed wide: eight partitions of a device's largest numbers overflow an int.
        qint64 total = 0, remain = 0;
        // A missing or mistyped level turns into an empty array or object, at(0) of an empty array
        // included, so such an answer ends with no partitions and sums of 0.
        const QJsonArray parts = top.value(QLatin1String(kStorage)).toArray().at(0).toObject().value(QLatin1String("Partition")).toArray();
        for (int i = 0; i < parts.size() && i < kMaxPartitions; ++i) {
            const QJsonObject p = parts.at(i).toObject();
            total += JsonValueToInt(p.value(QLatin1String("TotalSpace")));
            remain += JsonValueToInt(p.value(QLatin1String("RemainSpace")));
        }
        // Clamped before narrowing: eight times 2147483647 is 17179869176, which becomes INT_MAX
        // instead of wrapping.
        m_totalSpace = (int)std::clamp<qint64>(total, INT_MIN, INT_MAX);
        m_remainSpace = (int)std::clamp<qint64>(remain, INT_MIN, INT_MAX);
        m_storageRead = true;
        reloadData();
    } else if (name == QLatin1String(kGeneral)) {
        if (!answer.ok()) return;
        m_saveDic = top;
        const QString w = m_saveDic.value(QLatin1String(kGeneral)).toObject().value(QLatin1String("OverWrite")).toString();
        // Any other text leaves m_isCover as it was, which is false at first.
        if (w == QLatin1String("OverWrite")) m_isCover = true;
        else if (w == QLatin1String("StopRecord")) m_isCover = false;
        m_generalRead = true;
        reloadData();
    }
}

void StorageSettingViewController::onConfigWritten(const QString& name, SdkResult result) {
    endBusy();
    if (name != QLatin1String(kGeneral)) return;
    if (!result.ok()) showFailure("Save_Failed");
    else dismissViewController(true);
}

void StorageSettingViewController::btnSaveClicked() {
    // Without a General reply there is nothing to edit, and a text built from the switch alone
    // would lack the other members.
    if (m_saveDic.isEmpty() || !m_saveDic.value(QLatin1String(kGeneral)).isObject()) return;
    // value() hands out a copy, so the edited object has to be inserted at the top level again.
    QJsonObject g = m_saveDic.value(QLatin1String(kGeneral)).toObject();
    g.insert(QStringLiteral("OverWrite"), m_isCover ? QStringLiteral("OverWrite") : QStringLiteral("StopRecord"));
    m_saveDic.insert(QLatin1String(kGeneral), g);
    const QByteArray text = QJsonDocument(m_saveDic).toJson(QJsonDocument::Indented);
    if (text.isEmpty()) return;
    // Written on the menu's channel; the text names its own configuration, so the device session
    // sends it as it is.
    if (!writeConfig(m_devID, QLatin1String(kGeneral), text, m_channelNum)) return;
    // Shown once the write has been taken; onConfigWritten ends it when the result arrives.
    showBusy();
}

void StorageSettingViewController::btnBackClicked() { dismissViewController(true); }
