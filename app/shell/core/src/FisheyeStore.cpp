/*
 * Keeps fisheye settings per key as decimal texts in a nested plist map, and correction verdicts
 * per mac in a second plist. Each call reads its file again, and a save writes the whole map back.
 * Savers go through one merging helper, and the integer readers use -1 for a value that is not
 * there.
 */
#include "shell/FisheyeStore.h"
#include "shell/Config.h"
#include "shell/NetHelpers.h"
#include "shell/PlistFile.h"

// Fisheye store: entries of decimal texts, updated in place.
namespace {
void SaveFisheyeFields(const QString& key, const QVariantMap& fields) {
    QString path = Config::fisheyeInfoFile();
    QVariantMap store = PlistFile::readMap(path);
    // An unknown key gives an empty map, so the first save creates the entry.
    QVariantMap entry = store.value(key).toMap();
    // Only the given fields are replaced. With mode 1 and duty 2 stored, saveFisheyeDuty(key, 5)
    // leaves mode 1 and duty 5.
    for (auto it = fields.begin(); it != fields.end(); ++it) entry.insert(it.key(), it.value());
    store.insert(key, entry);
    PlistFile::write(path, store);
}

int ReadFisheyeField(const QString& key, const char* field) {
    QVariantMap entry = PlistFile::readMap(Config::fisheyeInfoFile()).value(key).toMap();
    auto it = entry.find(QLatin1String(field));
    if (it == entry.end()) return -1;
    // A stored text that is not a number reads as 0, not as -1.
    return it->toString().toInt();
}
} // namespace

void FisheyeStore::saveFisheye(const QString& key, int mode, int duty, int adjustable) {
    SaveFisheyeFields(key, {{QStringLiteral("Fisheye_model"), QString::number(mode)},
                            {QStringLiteral("Fisheye_duty"), QString::number(duty)},
                            {QStringLiteral("Fisheye_adjustable"), QString::number(adjustable)}});
}
void FisheyeStore::saveFisheyeMode(const QString& key, int mode) {
    SaveFisheyeFields(key, {{QStringLiteral("Fisheye_model"), QString::number(mode)}});
}
void FisheyeStore::saveFisheyeDuty(const QString& key, int duty) {
    SaveFisheyeFields(key, {{QStringLiteral("Fisheye_duty"), QString::number(duty)}});
}
void FisheyeStore::saveFisheyeAdjustable(const QString& key, int adjustable) {
    SaveFisheyeFields(key, {{QStringLiteral("Fisheye_adjustable"), QString::number(adjustable)}});
}
int FisheyeStore::fisheyeMode(const QString& key) {
    // While the current network name has one of the prefixes known to checkSSID, the mode is
    // reported as -1 without reading the file. Duty and adjustable have no such condition.
    if (NetHelpers::checkSSID(NetHelpers::getCurrent_SSID())) return -1;
    return ReadFisheyeField(key, "Fisheye_model");
}
int FisheyeStore::fisheyeDuty(const QString& key) { return ReadFisheyeField(key, "Fisheye_duty"); }
int FisheyeStore::fisheyeAdjustable(const QString& key) { return ReadFisheyeField(key, "Fisheye_adjustable"); }

void FisheyeStore::saveCorrect(const QString& verdict, const QString& mac) {
    QVariantMap store = PlistFile::readMap(Config::correctInfoFile());
    store.insert(mac, verdict);
    PlistFile::write(Config::correctInfoFile(), store);
}

QString FisheyeStore::getCorrectdev(const QString& mac) {
    QVariantMap store = PlistFile::readMap(Config::correctInfoFile());
    // A null text means that no verdict is stored for this mac.
    return store.contains(mac) ? store.value(mac).toString() : QString();
}
