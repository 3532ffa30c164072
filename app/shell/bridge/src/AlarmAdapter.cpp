/*
 * Subscribes devices to alarm push, reads their channel count and manages the peripherals paired
 * with them. Requests go to the SDK with receiver(), and the replies come back through onResult.
 * Callers give no seq, so a reply is recognised by its message id and, where that id is shared, by
 * the attribute number, config name or command number it repeats. The peripheral helpers build the
 * command body and read the JSON replies, while onResult checks sizes, counts and missing data
 * before it emits.
 */
#include "shell/AlarmAdapter.h"
#include "devvalue/Readers.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <climits>
#include <cstring>
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"

namespace peripheral {

// Sets *ok when the reply is a JSON object, not when it holds a list: an object without
// peripherals gives an empty vector with ok true. That separates "none paired" from an unreadable
// reply. ok may be null.
std::vector<Entry> ParseList(const QByteArray& reply, bool* ok) {
    std::vector<Entry> out;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &err);
    if (ok) *ok = err.error == QJsonParseError::NoError && doc.isObject();
    if (!doc.isObject()) return out;
    // Each missing level turns into an empty object, so the chain ends in an undefined value that
    // the array test rejects.
    const QJsonValue list =
        doc.object().value(QLatin1String("Consumer.AddedAlarmDev")).toObject().value(QLatin1String("ConsumerAlarmDevList"));
    if (!list.isArray()) return out;
    for (const QJsonValue& v : list.toArray()) {
        // An element that is no object still adds an entry, with three empty texts.
        const QJsonObject o = v.toObject();
        out.push_back({o.value(QLatin1String("DevName")).toString(), o.value(QLatin1String("DevID")).toString(),
                       o.value(QLatin1String("DevType")).toString()});
    }
    return out;
}

QString Escaped(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == u'"') out += QLatin1String("\\\"");
        else if (c == u'\\') out += QLatin1String("\\\\");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f) out += QString::asprintf("\\u%04x", c.unicode());
        else out += c;
    }
    return out;
}

QByteArray Body(const QString& cmd, const QString& arg1, const QString& arg2) {
    // The three-argument arg() fills all places in one pass, so a "%2" inside a user's text stays
    // as typed. Chained arg() calls would replace it.
    const QString inner = QStringLiteral("{\"Cmd\" : \"%1\", \"Arg1\" : \"%2\", \"Arg2\" : \"%3\"}")
                              .arg(Escaped(cmd), Escaped(arg1), Escaped(arg2));
    // Joined with + for the same reason: inner may contain percent signs that another arg() would
    // take for places.
    return (QStringLiteral("{ \"Name\" : \"OPConsumerProCmd\", \"SessionID\" : \"0x00000002\", \"OPConsumerProCmd\" : ") + inner +
            QStringLiteral(" }"))
        .toUtf8();
}

// INT_MIN stands for "no readable Ret", which covers a reply that is no JSON object, a missing
// member and a value that RetValue rejects.
int ReplyRet(const QByteArray& reply) {
    // Read as the SDK reads every reply's "Ret" (devvalue::RetValue): the member in any letter
    // case, the first one the reply names.
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    if (!doc.isObject()) return INT_MIN;
    const QJsonObject o = doc.object();
    QJsonValue v(QJsonValue::Undefined);
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.key().compare(QLatin1String("Ret"), Qt::CaseInsensitive) == 0) {
            v = it.value();
            break;
        }
    // Stays at its default when Ret is absent, null, an array or an object; RetValue then decides.
    devvalue::Value value;
    QByteArray text;
    if (v.isDouble()) value = devvalue::Value::OfNumber(v.toDouble());
    else if (v.isString()) {
        // OfText gets only a pointer and a length, so the bytes are kept in the outer variable,
        // which lives until RetValue has read them.
        text = v.toString().toUtf8();
        value = devvalue::Value::OfText(text.constData(), (size_t)text.size());
    } else if (v.isBool()) value = devvalue::Value::OfBool(v.toBool());
    int ret = INT_MIN;
    // Resets the number after a refusal, so nothing RetValue may have written gets out.
    if (!devvalue::RetValue(value, &ret)) ret = INT_MIN;
    return ret;
}

} // namespace peripheral

namespace {

// Used both to ask for the list and to recognise its reply in onResult, so the two cannot drift
// apart.
constexpr const char* kPeripheralList = "Consumer.AddedAlarmDev";
// The device information attribute and its block (SDeviceInfoBlock).
constexpr int kInfoAttr = 4;
// The most channels of one kind a device's block is believed to carry.
constexpr int kMaxChannels = 256;

QString Text(const MsgContent& m) { return QString::fromUtf8(m.str ? m.str : ""); }
// A reply's JSON text, up to its NUL.
QByteArray Reply(const MsgContent& m) { return m.pData ? QByteArray(static_cast<const char*>(m.pData)) : QByteArray(); }

} // namespace

AlarmAdapter::AlarmAdapter(QObject* parent) : SdkAdapter(parent) {
    static const bool registered = [] {
        qRegisterMetaType<peripheral::Entry>("peripheral::Entry");
        return true;
    }();
    (void)registered;
}

void AlarmAdapter::initPush(const SMCInitInfo& info) { MC_Init(receiver(), &info, 0); }

void AlarmAdapter::linkDevice(const QString& serial) {
    MC_LinkDev(receiver(), serial.toUtf8().constData(), "", "", 0, nullptr, nullptr);
}

void AlarmAdapter::unlinkDevice(const QString& serial) { MC_UnlinkDev(receiver(), serial.toUtf8().constData(), 0); }

// Asks for exactly the size of SDeviceInfoBlock, because onResult copies that many bytes from the
// reply.
void AlarmAdapter::readChannelCount(const QString& devId) {
    TESK_DevGetAttr(receiver(), devId.toUtf8().constData(), kInfoAttr, (int)sizeof(SDeviceInfoBlock), -1, 15000, 0);
}

void AlarmAdapter::listPeripherals(const QString& devId) {
    TESK_DevGetConfigJson(receiver(), devId.toUtf8().constData(), kPeripheralList, 4096, -1, 15000, 0);
}

// These words go out as the command name and inside the body, and onResult searches the reply for
// the same words. A change here must be made there too.
const char* AlarmAdapter::commandName(PeripheralCommand cmd) {
    switch (cmd) {
    case PeripheralCommand::StartPairing: return "StartAddDev";
    case PeripheralCommand::StopPairing: return "StopAddDev";
    case PeripheralCommand::Rename: return "ChangeDevName";
    case PeripheralCommand::Delete: return "DeleteDev";
    }
    // An empty string instead of null, so the callers can always build a text from the result.
    return "";
}

// The return value is that of the SDK call itself; the device's answer comes later as
// peripheralCommandDone.
int AlarmAdapter::sendPeripheralCommand(const QString& devId, PeripheralCommand cmd, const QString& arg1, const QString& arg2) {
    const char* name = commandName(cmd);
    const QByteArray body = peripheral::Body(QLatin1String(name), arg1, arg2);
    // Pairing waits for a button on the peripheral.
    const int timeoutMs = cmd == PeripheralCommand::StartPairing ? 20000 : 5000;
    // The body goes with its terminating NUL.
    return TESK_DevCmdGeneral(receiver(), devId.toUtf8().constData(), kPeripheralCmd, name, 4096, timeoutMs, body.constData(),
                              (int)body.size() + 1, -1, 0);
}

// Cuts a block of NUL-terminated texts into copies that outlive the message. "ab\0c\0" with length
// 5 and count 2 gives "ab" and "c"; with length 4 the "c" has no NUL within the block and is
// dropped.
std::vector<QByteArray> AlarmAdapter::splitTexts(const char* data, int length, int count) {
    std::vector<QByteArray> out;
    if (!data || length <= 0 || count <= 0) return out;
    const char* p = data;
    const char* end = data + length;
    // Both limits count: a count that is too high stops at the end of the data, and bytes beyond
    // the count are ignored.
    for (int i = 0; i < count && p < end; ++i) {
        const char* nul = static_cast<const char*>(std::memchr(p, 0, (size_t)(end - p)));
        if (!nul) break;
        out.emplace_back(p, (qsizetype)(nul - p));
        p = nul + 1;
    }
    return out;
}

bool AlarmAdapter::onResult(const MsgContent& m) {
    using namespace TeskMsg;
    const SdkResult r = SdkResult::of(m.param1);
    switch (m.id) {
    case EMSG_MC_INIT_INFO: emit pushInitialised(r); break;
    case EMSG_MC_LinkDev: emit pushLinked(r, Text(m)); break;
    case EMSG_MC_UnlinkDev: emit pushUnlinked(r, Text(m)); break;
    case EMSG_MC_SearchAlarmInfo: {
        // param1: the texts' bytes; param3: how many.
        QList<QByteArray> texts;
        // param1 is a byte length only on success; after a failure it is a code and the list stays
        // empty.
        if (r.ok())
            for (QByteArray& t : splitTexts(static_cast<const char*>(m.pData), m.param1, m.param3)) texts.append(std::move(t));
        emit alarmsFound(r, Text(m), texts);
        break;
    }
    case EMSG_MC_SearchAlarmPic: emit pictureFetched(r, Text(m)); break;
    case EMSG_DEV_GET_ATTR: {
        // Another attribute's reply has the same id, so it is left unhandled.
        if (m.param3 != kInfoAttr) return false;
        // A success without data becomes kBadAnswer. Each failed read reports a channel count of
        // 1.
        if (!r.ok() || !m.pData) {
            emit channelCountLoaded(r.ok() ? SdkResult::of(kBadAnswer) : r, 1);
            break;
        }
        // The block that was asked for (SDeviceInfoBlock, its size requested).
        SDeviceInfoBlock info;
        // Copied into a local block because pData promises no alignment for the struct.
        std::memcpy(&info, m.pData, sizeof info);
        // Counts from the device: out of any device's range they are a bad block (the picker
        // lists every channel). Within it the count is their sum, none when both are 0.
        const auto sane = [](int32_t n) { return n >= 0 && n <= kMaxChannels; };
        // Checked before adding, so the sum is at most 512 and cannot overflow: 4 and 8 give 12,
        // while -1 or 257 in either field rejects the block.
        if (!sane(info.VideoInChannel) || !sane(info.DigChannel)) {
            emit channelCountLoaded(SdkResult::of(kBadAnswer), 1);
            break;
        }
        emit channelCountLoaded(r, info.VideoInChannel + info.DigChannel);
        break;
    }
    case EMSG_DEV_GET_CONFIG_JSON: {
        // ConfigAdapter's reads are answered under the same id; only the config name tells them
        // apart.
        if (Text(m) != QLatin1String(kPeripheralList)) return false;
        if (!r.ok()) {
            emit peripheralsLoaded(r, {});
            break;
        }
        bool ok = false;
        const std::vector<peripheral::Entry> list = peripheral::ParseList(Reply(m), &ok);
        emit peripheralsLoaded(ok ? r : SdkResult::of(kBadAnswer), QList<peripheral::Entry>(list.begin(), list.end()));
        break;
    }
    case EMSG_DEV_CMD_EN: {
        if (m.param3 != kPeripheralCmd) return false;
        const QString name = Text(m);
        PeripheralCommand cmd;
        // The words are searched for within the text, not compared whole. None contains another,
        // so the order of these tests does not matter.
        if (name.contains(QLatin1String("StartAddDev"))) cmd = PeripheralCommand::StartPairing;
        else if (name.contains(QLatin1String("StopAddDev"))) cmd = PeripheralCommand::StopPairing;
        else if (name.contains(QLatin1String("ChangeDevName"))) cmd = PeripheralCommand::Rename;
        else if (name.contains(QLatin1String("DeleteDev"))) cmd = PeripheralCommand::Delete;
        else return false;
        // An empty text is no reply: a success without one is a bad answer, as without data.
        const bool reply = !Reply(m).isEmpty();
        // INT_MIN also covers a failed call or an empty reply, so a listener has to look at both
        // the result and ret.
        const int ret = r.ok() && reply ? peripheral::ReplyRet(Reply(m)) : INT_MIN;
        emit peripheralCommandDone(cmd, r.ok() && !reply ? SdkResult::of(kBadAnswer) : r, ret, name);
        break;
    }
    default: return false;
    }
    return true;
}
