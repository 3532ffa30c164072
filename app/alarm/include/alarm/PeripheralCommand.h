#pragma once
#include <QByteArray>
#include <QString>
#include <vector>
#include "shell/AlarmAdapter.h"

// Wireless alarm peripherals of a device: the seven kinds and the name check. The list, the
// command body and its reply (peripheral::ParseList, Body, ReplyRet) are the AlarmAdapter's.
namespace peripheral {

struct Kind {
    const char* textKey;     // "Door_Magnet"
    const char* gridImage;   // "AE_0"
    int r, g, b;             // the grid circle's colour
    const char* pageClass;   // "DoorMagnetView"
    const char* hintImage;   // "door_bg"
    const char* deviceName;  // the device's own kind name, in UTF-8
};
constexpr int kKindCount = 7;
const Kind& KindAt(int index);
// The index of a kind by the device's name or by its hint page class; -1 when unknown.
int KindByDeviceName(const QString& name);
int KindByPageClass(const QString& cls);

enum NameCheck { NameOk, NameEmpty, NameTooLong, NameHasSpace, NameHasControl };
// A new peripheral name: at most 10 UTF-16 units, no space, no control character.
NameCheck CheckName(const QString& name);

} // namespace peripheral
