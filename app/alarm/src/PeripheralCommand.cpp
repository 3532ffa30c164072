/*
 * Finds a peripheral kind in a fixed table by its device name or page class, and checks a new name
 * before it is sent. A search gives a table index or -1, which KindAt turns into an entry.
 */
#include "alarm/PeripheralCommand.h"

namespace peripheral {

namespace {
const Kind kKinds[kKindCount] = {
    {"Door_Magnet", "AE_0", 28, 180, 103, "DoorMagnetView", "door_bg", "\xe9\x97\xa8\xe7\xa3\x81"},
    {"Bracelet", "AE_1", 237, 177, 39, "BraceletView", "bracelet_bg", "\xe6\x89\x8b\xe7\x8e\xaf\xe8\xae\xbe\xe5\xa4\x87"},
    {"Remote_Control", "AE_2", 90, 170, 49, "RemoteView", "remote_bg", "\xe9\x81\xa5\xe6\x8e\xa7\xe5\x99\xa8\xe8\xae\xbe\xe5\xa4\x87"},
    {"Smoke_Detector", "AE_3", 219, 52, 64, "SmokeDetectorView", "smoke_bg", "\xe7\x83\x9f\xe6\x84\x9f\xe6\x8e\xa2\xe6\xb5\x8b\xe5\x99\xa8"},
    {"Indoor_Curtain_Detector", "AE_4", 28, 182, 205, "IndoorCurtainDetectorView", "indoor_bg",
     "\xe5\xb9\x95\xe5\xb8\x98\xe6\x8e\xa2\xe6\xb5\x8b\xe5\x99\xa8"},
    {"Infrared_Detector", "AE_5", 90, 170, 49, "InfraredDetectorView", "infrared_bg",
     "\xe7\xba\xa2\xe5\xa4\x96\xe6\x8e\xa2\xe6\xb5\x8b\xe5\x99\xa8"},
    {"Gas_Detector", "AE_6", 237, 177, 39, "GasDetectorView", "gas_bg", "\xe7\x87\x83\xe6\xb0\x94\xe6\x8e\xa2\xe6\xb5\x8b\xe5\x99\xa8"},
};
} // namespace

// An index outside the table, the -1 of a failed search included, gives entry 0, so callers test
// for an unknown kind themselves.
const Kind& KindAt(int index) { return kKinds[index < 0 || index >= kKindCount ? 0 : index]; }

int KindByDeviceName(const QString& name) {
    for (int i = 0; i < kKindCount; ++i)
        if (name == QString::fromUtf8(kKinds[i].deviceName)) return i;
    return -1;
}

int KindByPageClass(const QString& cls) {
    for (int i = 0; i < kKindCount; ++i)
        if (cls == QLatin1String(kKinds[i].pageClass)) return i;
    return -1;
}

NameCheck CheckName(const QString& name) {
    if (name.isEmpty()) return NameEmpty;
    // Counts UTF-16 units: ten pass, eleven do not. The first rule broken decides the answer.
    if (name.size() >= 11) return NameTooLong;
    if (name.contains(QLatin1Char(' '))) return NameHasSpace;
    // Catches what the space test lets by, such as a tab (0x09).
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return NameHasControl;
    return NameOk;
}

} // namespace peripheral
