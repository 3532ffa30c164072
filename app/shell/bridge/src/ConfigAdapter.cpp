/*
 * Reads and writes device configuration as JSON text and runs firmware upgrade requests. A request
 * returns the SDK call's own value, and the reply reaches onResult, which emits a signal. A
 * configuration read passes through readAnswer, which sorts it into a ConfigReadState, emits it as
 * a ConfigAnswer and then wipes its own texts. Listeners use the ConfigAnswer methods to find the
 * values.
 */
#include "shell/ConfigAdapter.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QUtf8StringView>
#include <cstring>
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/GUI.h"

namespace {
void Wipe(QByteArray& b) {
    // data() on a shared array would detach and zero a fresh copy, so the reference is dropped
    // instead.
    if (!b.isEmpty() && !b.isDetached()) b = QByteArray(); // another holder keeps its copy
    if (!b.isEmpty()) std::memset(b.data(), 0, (size_t)b.size());
}
void Wipe(QString& s) {
    // A shared string is left as it is, for the same reason.
    if (!s.isEmpty() && s.isDetached()) std::memset((void*)s.data(), 0, (size_t)s.size() * sizeof(QChar));
}
} // namespace

// True for a reply that came but could not be understood; other refusals and a missing text do not
// count.
bool ConfigAnswer::unreadable() const {
    return (state == ConfigReadState::Refused && result.code == EE_BAD_REPLY) || state == ConfigReadState::NotText;
}


// Text that is no JSON object gives an empty object, which looks the same as a real "{}"; state
// tells them apart.
QJsonObject ConfigAnswer::object() const {
    if (text.isNull()) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

std::optional<QJsonObject> ConfigAnswer::member() const {
    const QJsonObject top = object();
    const QString named = top.value(QLatin1String("Name")).toString();
    // For the name "Foo", both "Foo" and "Foo.[0]" are accepted, but "FooBar" is not.
    if (named.isEmpty() || !(named == name || named.startsWith(name + QLatin1String(".[")))) return std::nullopt;
    const QJsonValue v = top.value(named);
    if (!v.isObject()) return std::nullopt;
    return v.toObject();
}

QJsonValue ConfigAnswer::values(int channel) const {
    if (!ok()) return QJsonValue(QJsonValue::Undefined);
    const QJsonObject top = object();
    // Channel 2 of "Foo" is looked up as "Foo.[2]" first; a negative channel goes straight to the
    // plain name.
    QJsonValue v = channel >= 0 ? top.value(QStringLiteral("%1.[%2]").arg(name).arg(channel)) : QJsonValue(QJsonValue::Undefined);
    // Null counts as missing, here and in the result, so callers test only for undefined.
    if (v.isUndefined() || v.isNull()) v = top.value(name);
    return v.isNull() ? QJsonValue(QJsonValue::Undefined) : v;
}

bool ConfigAnswer::bringsValues(int channel) const { return !values(channel).isUndefined(); }

ConfigAdapter::ConfigAdapter(QObject* parent) : SdkAdapter(parent) {
    static const int registered = qRegisterMetaType<ConfigAnswer>("ConfigAnswer");
    (void)registered;
}

int ConfigAdapter::getConfig(const QString& devId, const QString& name, int channel, int bufSize, int timeoutMs) {
    return TESK_DevGetConfigJson(receiver(), devId.toUtf8().constData(), name.toUtf8().constData(), bufSize, channel,
                                 timeoutMs, 0);
}

// strlen sets the length, so the text ends at its first NUL. "{}" is sent as 2 bytes, or as 3 with
// Ending::Nul.
int ConfigAdapter::setConfig(const QString& devId, const QString& name, const QByteArray& text, int channel,
                             Ending ending, int timeoutMs) {
    // QByteArray keeps a NUL after its data, so the terminated length reads within it.
    const int length = (int)std::strlen(text.constData()) + (ending == Ending::Nul ? 1 : 0);
    return TESK_DevSetConfigJson(receiver(), devId.toUtf8().constData(), name.toUtf8().constData(), text.constData(),
                                 length, channel, timeoutMs, 0);
}

int ConfigAdapter::checkUpgrade(const QString& devId) {
    return TESK_DevCheckUpgrade(receiver(), devId.toUtf8().constData(), 0);
}

int ConfigAdapter::startUpgrade(const QString& devId, int mode) {
    return TESK_DevStartUpgrade(receiver(), devId.toUtf8().constData(), mode, 0);
}

// A positive number without a name of its own, such as 7, still means a newer version; only
// negatives are failures.
UpgradeCheck ConfigAdapter::checkOf(int param1) {
    if (param1 < 0) return UpgradeCheck::Failed;
    switch (param1) {
    case 0: return UpgradeCheck::UpToDate;
    case 1: return UpgradeCheck::NewerByDevice;
    case 2: return UpgradeCheck::NewerOnServer;
    case 3: return UpgradeCheck::NewerDownloaded;
    default: return UpgradeCheck::Newer;
    }
}

// Unlisted numbers, negatives included, become Other.
UpgradeStage ConfigAdapter::stageOf(int param1) {
    switch (param1) {
    case 1: return UpgradeStage::Downloading;
    case 2: return UpgradeStage::Sending;
    case 3: return UpgradeStage::Upgrading;
    case 10: return UpgradeStage::Finished;
    default: return UpgradeStage::Other;
    }
}

bool ConfigAdapter::onResult(const MsgContent& msg) {
    const QString str = QString::fromUtf8(msg.str ? msg.str : "");
    switch (msg.id) {
    case TeskMsg::EMSG_DEV_GET_CONFIG_JSON: readAnswer(msg); return true;
    case TeskMsg::EMSG_DEV_SET_CONFIG_JSON: emit configWritten(str, SdkResult::of(msg.param1)); return true;
    case TeskMsg::EMSG_DEV_VERSION_CHECK: emit upgradeChecked(checkOf(msg.param1), SdkResult::of(msg.param1)); return true;
    case TeskMsg::EMSG_DEV_START_UPGRADE: emit upgradeStarted(SdkResult::of(msg.param1)); return true;
    case TeskMsg::EMSG_DEV_ON_UPGRADE_PROGRESS: emit upgradeProgress(stageOf(msg.param1), msg.param2); return true;
    case TeskMsg::EMSG_DEV_DISCONNECT: emit deviceDisconnected(str); return true;
    default: return false;
    }
}

void ConfigAdapter::readAnswer(const MsgContent& msg) {
    ConfigAnswer a;
    a.name = QString::fromUtf8(msg.str ? msg.str : "");
    a.result = SdkResult::of(msg.param1);
    a.param2 = msg.param2;
    a.param3 = msg.param3;
    if (msg.param1 < 0) {
        a.state = ConfigReadState::Refused;
        a.problem = QString::fromUtf8(TESK_ReplyProblem(&msg));
    } else if (!msg.pData) {
        a.state = ConfigReadState::NoText;
    } else {
        const char* data = static_cast<const char*>(msg.pData);
        a.hasData = true;
        // Reads up to the NUL and copies, so the answer does not depend on the message's memory.
        a.bytes = QByteArray(data, (qsizetype)std::strlen(data));
        a.text = GUI::ToNSStr(a.bytes);
        // An empty result from non-empty bytes means the decoding failed. Making it null lets the
        // state below and object() tell that from an empty text.
        if (a.text.isEmpty() && !a.bytes.isEmpty()) a.text = QString();
        if (a.bytes.isEmpty()) a.state = ConfigReadState::NoText;
        else if (a.text.isNull()) a.state = ConfigReadState::NotText;
        else a.state = QJsonDocument::fromJson(a.text.toUtf8()).isObject() ? ConfigReadState::Read : ConfigReadState::NotJson;
    }
    emit configRead(a);
    // Wiping has to follow the emit. A listener that kept a copy shares the buffer, and Wipe then
    // leaves that copy intact.
    Wipe(a.bytes);
    Wipe(a.text);
}
