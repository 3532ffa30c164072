#pragma once
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <vector>
#include "TeskSDK/TeskRecords.h"
#include "ZQAccountAPI/MCApi.h"
#include "shell/SdkAdapter.h"

// The wire of a device's wireless alarm peripherals: the list of "Consumer.AddedAlarmDev" and
// the device command 2012 ("OPConsumerProCmd") with its reply.
namespace peripheral {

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
// "Ret" of a command reply, read as the SDK reads every reply's (devvalue::RetValue: the member
// in any letter case, a whole number or a decimal text); INT_MIN when the reply has none.
int ReplyRet(const QByteArray& reply);
// The reply's "Ret" of a successful command.
constexpr int kRetOk = 100;

} // namespace peripheral

// The alarm screens' requests and answers: the push service (init, link and unlink of a
// device, the alarm search and its pictures), the device's channel count and its wireless
// peripherals (list, pairing, rename, delete).
class AlarmAdapter : public SdkAdapter {
    Q_OBJECT
public:
    // The result of an answer whose data is missing or unreadable (the SDK's invalid-parameter
    // code, which has words of its own).
    static constexpr int kBadAnswer = EE_PARAM;
    // The device command of the peripherals.
    static constexpr int kPeripheralCmd = 2012;
    enum class PeripheralCommand { StartPairing, StopPairing, Rename, Delete };
    Q_ENUM(PeripheralCommand)

    explicit AlarmAdapter(QObject* parent = nullptr);

    // ---- push service ----
    void initPush(const SMCInitInfo& info);
    // The device's login is not the push service's business: none is sent.
    void linkDevice(const QString& serial);
    void unlinkDevice(const QString& serial);
    // The search and picture requests: SearchAlarmInfo (app/alarm) makes them with receiver().

    // ---- the device ----
    // Its information block, for the channel count.
    void readChannelCount(const QString& devId);
    void listPeripherals(const QString& devId);
    // Returns the entry point's result (below 0: no answer will come).
    int sendPeripheralCommand(const QString& devId, PeripheralCommand cmd, const QString& arg1 = QString(),
                              const QString& arg2 = QString());
    static const char* commandName(PeripheralCommand cmd);

    // The texts of an alarm search answer: count NUL-ended texts within length bytes.
    static std::vector<QByteArray> splitTexts(const char* data, int length, int count);

signals:
    void pushInitialised(SdkResult result);
    void pushLinked(SdkResult result, const QString& serial);
    void pushUnlinked(SdkResult result, const QString& serial);
    // The device the search was for, and one JSON text per alarm.
    void alarmsFound(SdkResult result, const QString& serial, const QList<QByteArray>& texts);
    // A stored picture (thumbnail or full) at path; EE_NO_SPACE when the disk was full.
    void pictureFetched(SdkResult result, const QString& path);
    // Video inputs plus digital channels (0 when the device reports none); a refusal, a
    // missing block or counts no device has (below 0, above 256 of a kind) give 1 channel.
    void channelCountLoaded(SdkResult result, int channels);
    // A reply that is not a JSON object is kBadAnswer with no entries.
    void peripheralsLoaded(SdkResult result, const QList<peripheral::Entry>& entries);
    // ret: the reply's "Ret" (peripheral::kRetOk), INT_MIN without a readable reply; name: the
    // command's name as the answer gives it.
    void peripheralCommandDone(AlarmAdapter::PeripheralCommand cmd, SdkResult result, int ret, const QString& name);

protected:
    bool onResult(const MsgContent& msg) override;
};

Q_DECLARE_METATYPE(peripheral::Entry)
