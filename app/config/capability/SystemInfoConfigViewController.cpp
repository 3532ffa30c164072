#include "capability/SystemInfoConfigViewController.h"
#include "capability/FirmwareTable.h"
#include "shell/Config.h"
#include "shell/FisheyeStore.h"

SystemInfoConfigViewController::SystemInfoConfigViewController() : ConfigControllerBase(nullptr), m_infoCfg(nullptr, "SystemInfo") {
    setObjectName(QStringLiteral("SystemInfoConfigViewController"));
    setQuiet(true); // made at a live start and never shown: the live window says what matters
    handleinit();   // its view never loads
}

void SystemInfoConfigViewController::getSystemInfo() {
    const QString verdict = FisheyeStore::getCorrectdev(m_deviceMac);
    // Kept with a mark so an empty build time is told from none; one stored without its build
    // time (by an older version) is made again.
    const QString madeFor = FisheyeStore::getCorrectdev(buildTimeKey(m_deviceMac));
    const bool current = madeFor.startsWith(QLatin1String("b:"));
    if (verdict == QLatin1String("0") && current) {
        const QList<FirmwareTable::Row> rows = FirmwareTable::rows();
        if (!rows.isEmpty()) {
            m_object.HardWare = rows.last().hardWarePrefix;
            m_object.BuildTime = rows.last().buildDates.first();
        }
    } else if (verdict == QLatin1String("1") && current) {
        m_object.HardWare = QStringLiteral("0");
        m_object.BuildTime = QStringLiteral("0");
    }
    // Read in any case: a kept verdict stands only for the build it was made for, and a device
    // whose firmware changed (the application's own upgrade among the ways) reports another
    // build time. The session answers "SystemInfo" from what it read at its login, so a kept
    // verdict costs no exchange with the device.
    AddConfig(std::make_shared<CfgParam>(QStringLiteral("SystemInfo"), m_deviceMac, -1, &m_infoCfg, true, false));
    GetConfig();
}

void SystemInfoConfigViewController::OnGetConfig(CfgParam* p) {
    ConfigControllerBase::OnGetConfig(p);
    if (!p || p->errorCode < 1) return;
    if (p->name == QString::fromUtf8(m_infoCfg.GetName())) {
        m_object.BuildTime = QString::fromUtf8(m_infoCfg.BuildTime.Value());
        m_object.DeviceRunTime = m_infoCfg.DeviceRunTime.ToInt();
        m_object.HardWareVersion = QString::fromUtf8(m_infoCfg.HardWareVersion.Value());
        m_object.SerialNo = QString::fromUtf8(m_infoCfg.SerialNo.Value());
        m_object.SoftWareVersion = QString::fromUtf8(m_infoCfg.SoftWareVersion.Value());
        m_object.UpdataTime = QString::fromUtf8(m_infoCfg.UpdataTime.Value());
        m_object.HardWare = QString::fromUtf8(m_infoCfg.HardWare.Value());
    }
    checkHardWare(m_object.HardWare, m_object.BuildTime);
}

bool SystemInfoConfigViewController::checkHardWare(const QString& hardWare, const QString& buildTime) {
    int verdict = 1;
    for (const FirmwareTable::Row& row : FirmwareTable::rows()) {
        if (!hardWare.startsWith(row.hardWarePrefix)) continue;
        for (const QString& date : row.buildDates)
            if (buildTime.startsWith(date)) verdict = 0;
        break; // no hardware name begins with two prefixes
    }
    // Written when it changes: the same verdict for the same build is already there.
    const QString text = QString::number(verdict), madeFor = QStringLiteral("b:") + buildTime;
    if (FisheyeStore::getCorrectdev(m_deviceMac) != text) FisheyeStore::saveCorrect(text, m_deviceMac);
    if (FisheyeStore::getCorrectdev(buildTimeKey(m_deviceMac)) != madeFor)
        FisheyeStore::saveCorrect(madeFor, buildTimeKey(m_deviceMac));
    return verdict != 0;
}
