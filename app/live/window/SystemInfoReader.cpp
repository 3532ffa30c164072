/*
 * Fetches a device's hardware and build time, matches them against a firmware table and stores the
 * verdict under the device's id. A stored verdict ends the work before any request. The answer
 * arrives through the adapter's signal, and the id set beforehand serves both the request and the
 * store, so it must not change in between.
 */
#include "SystemInfoReader.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/Config.h"
#include "shell/FisheyeStore.h"
#include "shell/PlayerAdapter.h"

namespace {

struct FirmwareRow {
    const char* hardware;
    std::initializer_list<const char*> builds;
};
// Builds whose lens-correction marker is not honoured.
const FirmwareRow kFirmware[] = {
    {"FECAM360_70L10R", {"2017-03-01", "2017-03-20", "2017-04-11"}},
    {"FECAM180_50L20R", {"2017-05-08"}},
    {"PANOCAM_60H10L", {"2017-06-15"}},
    {"WIDECAM_30X20S", {"2017-07-02"}},
};

} // namespace

SystemInfoReader::SystemInfoReader(QObject* parent) : QObject(parent), m_answers(new PlayerAdapter(this)) {
    connect(m_answers, &PlayerAdapter::systemInfo, this, &SystemInfoReader::onSystemInfo);
}

void SystemInfoReader::getSystemInfo() {
    const QString v = FisheyeStore::getCorrectdev(m_deviceMac);
    // Any other stored value counts as no verdict and leads to a request.
    if (v == QStringLiteral("0") || v == QStringLiteral("1")) return;
    TESK_DevGetConfigJson(m_answers->receiver(), m_deviceMac.toUtf8().constData(), "SystemInfo", 0, -1, 15000, 0);
}

bool SystemInfoReader::checkHardWare(const QString& hardWare, const QString& buildTime) {
    bool verdict = true;
    // Both matches are by prefix: hardware "WIDECAM_30X20S" built "2017-07-02 10:00" gives false,
    // built "2017-07-03" true. Hardware matching no row stays true.
    for (const auto& row : kFirmware) {
        if (!hardWare.startsWith(QLatin1String(row.hardware))) continue;
        for (const char* b : row.builds)
            if (buildTime.startsWith(QLatin1String(b))) verdict = false;
        break;
    }
    FisheyeStore::saveCorrect(verdict ? QStringLiteral("1") : QStringLiteral("0"), m_deviceMac);
    return verdict;
}

void SystemInfoReader::onSystemInfo(SdkResult result, const SystemInfoAnswer& info) {
    // A failed or unreadable answer stores nothing: the next start asks again.
    if (!result.ok()) return;
    checkHardWare(info.hardware, info.buildTime);
}
