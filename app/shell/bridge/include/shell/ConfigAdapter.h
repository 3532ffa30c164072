#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>
#include "shell/SdkAdapter.h"

// What a configuration read brought, in order of the checks.
enum class ConfigReadState {
    Read,     // a text that parses as a JSON object
    Refused,  // the device or the SDK answered an error (result holds the code)
    NoText,   // success without a text
    NotText,  // bytes that are neither UTF-8 nor GB 18030
    NotJson,  // a text that is not a JSON object
};

// One configuration answer, copied out of the SDK's record.
struct ConfigAnswer {
    QString name;       // the name the answer is for (a channel's "<name>.[n]" comes back as asked)
    SdkResult result;   // the answer's param1
    ConfigReadState state = ConfigReadState::NoText;
    bool hasData = false; // whether the answer carried a data block at all
    QByteArray bytes;   // the data block up to its first NUL
    QString text;       // bytes decoded: UTF-8, else GB 18030; null when neither
    int param2 = 0;
    int param3 = 0;
    // The SDK's words on an answer it refused, naming the member it found wrong
    // ("Record.[0]/PreRecord: out of range"); empty when there are none.
    QString problem;
    bool ok() const { return state == ConfigReadState::Read; }
    // The device answered, but with nothing a reader can take: the SDK found the reply
    // unreadable as sent (EE_BAD_REPLY: not JSON as it claims, not UTF-8, an escaped NUL,
    // nested beyond the parser's limit), or its text is neither UTF-8 nor GB 18030. Every
    // configuration screen says so; a refusal, a missing text or a text that is not the object
    // a screen wants stays each screen's own business.
    bool unreadable() const;
    // The text parsed (empty unless ok()); parsed on each call, so secrets are not kept twice.
    QJsonObject object() const;
    // The object the text's "Name" names, when that is the name asked ("<name>", or
    // "<name>.[<n>]" for a channel); none when the text names another configuration or its
    // member is missing or not an object.
    std::optional<QJsonObject> member() const;
    // Whether a read answer brings the values asked: a member of the name (or of "<name>.[n]"
    // for a read of channel n) that is not null. A device may answer success with only "Name"
    // and "SessionID": that is no read. (What the values must be beyond that, lists as long as
    // the channels and numbers in range among it, the SDK decides before any answer comes.)
    bool bringsValues(int channel) const;
    // The values a read of `channel` brought: the member of "<name>.[n]" (for a channel's
    // read) or of the name; undefined when the answer carries neither (or a null one).
    QJsonValue values(int channel) const;
};
Q_DECLARE_METATYPE(ConfigAnswer)

// Firmware check outcome (the answer's param1: below 0 an error, 0 up to date, 1 the device's
// own version query reports a newer one, 2 a newer one is on the upgrade server, 3 a newer one is
// already downloaded to this side, any other positive value a newer one of no known source).
enum class UpgradeCheck { Failed, UpToDate, NewerByDevice, NewerOnServer, NewerDownloaded, Newer };

// Stages of a running upgrade as its progress notices report them.
enum class UpgradeStage { Downloading = 1, Sending = 2, Upgrading = 3, Finished = 10, Other = 0 };

// The device configuration domain of the SDK: JSON configurations by name (read and
// written), the firmware check and upgrade, and the link-lost notice of the device asked.
// Requests return the C API's immediate result: below 0 no answer will come.
//
// Configuration texts carry passwords and keys: the answer's copies are wiped once every
// slot connected directly has seen them, and nothing of them is logged.
class ConfigAdapter : public SdkAdapter {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 15000;
    // How a written text ends: most writes send the terminating NUL with the text.
    enum class Ending { Nul, None };

    explicit ConfigAdapter(QObject* parent = nullptr);

    int getConfig(const QString& devId, const QString& name, int channel, int bufSize = 0, int timeoutMs = kTimeoutMs);
    int setConfig(const QString& devId, const QString& name, const QByteArray& text, int channel,
                  Ending ending = Ending::Nul, int timeoutMs = kTimeoutMs);
    int checkUpgrade(const QString& devId);
    int startUpgrade(const QString& devId, int mode);

    static UpgradeCheck checkOf(int param1);
    static UpgradeStage stageOf(int param1);

signals:
    void configRead(const ConfigAnswer& answer);
    void configWritten(const QString& name, SdkResult result);
    void upgradeChecked(UpgradeCheck check, SdkResult result);
    void upgradeStarted(SdkResult result);
    // percent for the running stages; for Finished 100 or more done, below 0 an error code.
    void upgradeProgress(UpgradeStage stage, int value);
    void deviceDisconnected(const QString& devId);

protected:
    bool onResult(const MsgContent& msg) override;

private:
    void readAnswer(const MsgContent& msg);
};
