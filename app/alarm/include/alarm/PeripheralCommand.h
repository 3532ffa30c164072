#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

// Wireless alarm peripherals of a device: the seven kinds, the device command 2012 body
// ("OPConsumerProCmd") and the list of "Consumer.AddedAlarmDev".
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

struct Entry {
    QString name;  // "DevName"
    QString id;    // "DevID"
    QString type;  // "DevType"
};
// Entries of a list reply; ok is false when the text is not a JSON object. Entries that lack
// a member get an empty text for it, so the three columns stay in step.
std::vector<Entry> ParseList(const QByteArray& reply, bool* ok = nullptr);

// A text as the inside of a JSON string: quote, backslash and control characters escaped.
QString Escaped(const QString& s);
// The command body, one line, NUL not included:
// { "Name" : "OPConsumerProCmd", "SessionID" : "0x00000002", "OPConsumerProCmd" : {"Cmd" : "...", "Arg1" : "...", "Arg2" : "..."} }
QByteArray Body(const QString& cmd, const QString& arg1, const QString& arg2);
// "Ret" of a command reply; INT_MIN when the reply is not a JSON object.
int ReplyRet(const QByteArray& reply);

enum NameCheck { NameOk, NameEmpty, NameTooLong, NameHasSpace, NameHasControl };
// A new peripheral name: at most 10 UTF-16 units, no space, no control character.
NameCheck CheckName(const QString& name);

} // namespace peripheral
