#pragma once
#include <QString>

// The per-device fisheye view settings and the correction verdicts kept in the configuration
// folder (Config::fisheyeInfoFile, Config::correctInfoFile): small property lists of texts.
class FisheyeStore {
public:
    static void saveFisheye(const QString& key, int mode, int duty, int adjustable);
    static void saveFisheyeMode(const QString& key, int mode);
    static void saveFisheyeDuty(const QString& key, int duty);
    static void saveFisheyeAdjustable(const QString& key, int adjustable);
    // -1 when absent; the mode is also -1 while the phone is on a device's access point.
    static int fisheyeMode(const QString& key);
    static int fisheyeDuty(const QString& key);
    static int fisheyeAdjustable(const QString& key);

    static void saveCorrect(const QString& verdict, const QString& mac);
    static QString getCorrectdev(const QString& mac);
};
