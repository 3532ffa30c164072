#pragma once
#include <QString>
#include "jfield/JObject.h"

// A request record of a screen that sends its own configuration requests; no behaviour.
class DeviceConfig {
public:
    DeviceConfig() = default;
    explicit DeviceConfig(JObject* record) {
        if (record) {
            jObject = record;
            name = QString::fromUtf8(record->GetName());
        }
    }
    // isGet bit 0, isSet bit 1 of getSet.
    static DeviceConfig initWith(const QString& devId, int channel, int getSet, JObject* record) {
        DeviceConfig c(record);
        c.devId = devId;
        c.channel = channel;
        c.isGet = (getSet & 1) != 0;
        c.isSet = (getSet & 2) != 0;
        return c;
    }

    QString devId = QStringLiteral("Unknow");
    QString name;
    int channel = -1;
    bool isGet = true;
    bool isSet = true;
    JObject* jObject = nullptr; // not owned
    QString jLastStrCfg;
    int nCfgCommand = 0;
    int nBinary = 1024;
};
