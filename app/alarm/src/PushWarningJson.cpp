/*
 * Reads the fields of one alarm from its JSON text and derives the key under which its pictures
 * are kept. parseJsonData comes first; the getters then look in the kept object or in its
 * AlarmInfo part. A field that is missing or is not a string comes back as no value, which callers
 * can tell from an empty text.
 */
#include "alarm/PushWarningJson.h"
#include "shell/AlarmAdapter.h"
#include <QJsonDocument>
#include <QJsonValue>
#include <cstring>
#include <mutex>
#include "alarm/SearchAlarmInfo.h"
#include "shell/GUI.h"

namespace {
std::optional<QString> Text(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    return std::nullopt;
}
} // namespace

void PushWarningJson::parseJsonData(const QByteArray& utf8) {
    QJsonParseError err{};
    QJsonDocument d = QJsonDocument::fromJson(utf8, &err);
    // Bad JSON and a top level that is not an object both leave an empty object, so nothing of an
    // earlier alarm remains.
    m_json = err.error == QJsonParseError::NoError && d.isObject() ? d.object() : QJsonObject();
}

std::optional<QString> PushWarningJson::info(const char* key) const {
    QJsonValue ai = m_json.value(QLatin1String("AlarmInfo"));
    if (!ai.isObject()) return std::nullopt;
    return Text(ai.toObject().value(QLatin1String(key)));
}

std::optional<QString> PushWarningJson::getStartTime() const { return info("StartTime"); }
std::optional<QString> PushWarningJson::getEvent() const { return info("Event"); }
std::optional<QString> PushWarningJson::getChannel() const { return info("Channel"); }

std::optional<QString> PushWarningJson::getStatus() const {
    std::optional<QString> s = info("Status");
    if (!s) return s;
    return GUI::GUI_TS(s->toUtf8().constData());
}

std::optional<QString> PushWarningJson::getExtInfo() const {
    QJsonValue ai = m_json.value(QLatin1String("AlarmInfo"));
    if (!ai.isObject()) return std::nullopt;
    QJsonValue ext = ai.toObject().value(QLatin1String("ExtInfo"));
    if (ext.isObject()) {
        // The push client keeps a JSON extra message only when it names a message type;
        // that type is the word the text table can translate.
        return Text(ext.toObject().value(QLatin1String("MsgType")));
    }
    std::optional<QString> t = Text(ext);
    if (!t || t->isEmpty()) return t;
    const QStringList pieces = t->split(u',');
    // A text "a,b,c" gives "c"; "a,b" has too few pieces and is returned whole.
    return pieces.size() >= 3 ? pieces[2] : *t;
}

std::optional<QString> PushWarningJson::getPicSize() const { return Text(m_json.value(QLatin1String("picSize"))); }
std::optional<QString> PushWarningJson::getuId() const { return Text(m_json.value(QLatin1String("ID"))); }
QString PushWarningJson::pictureKey() const {
    const QString id = getuId().value_or(QString());
    const std::optional<uint64_t> v = SearchAlarmInfo::alarmId(id);
    // An ID that is missing, unreadable or 0 cannot tell alarms apart, so those alarms are keyed
    // by a hash of their fields.
    if (v && *v != 0) return QString::number((qulonglong)*v);
    // Takes the raw Status, not getStatus(), whose translated text would change the key with the
    // language.
    const QString what = getStartTime().value_or(QString()) + u'|' + getChannel().value_or(QString()) + u'|' +
                         getEvent().value_or(QString()) + u'|' + info("Status").value_or(QString()) + u'|' +
                         info("Pic").value_or(QString());
    // FNV-1a, 64 bits: stable across runs and builds, unlike qHash.
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : what.toUtf8()) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    // The leading letter keeps a hash from equalling a decimal key; with 16 padded digits the
    // result is always 17 characters long.
    return QStringLiteral("a%1").arg((qulonglong)h, 16, 16, QLatin1Char('0'));
}

std::optional<QString> PushWarningJson::getSessionID() const { return Text(m_json.value(QLatin1String("SessionID"))); }
std::optional<QString> PushWarningJson::getName() const { return Text(m_json.value(QLatin1String("Name"))); }

PushWarningJson* PushWarningJson::shareInstance() {
    static std::mutex mu;
    static PushWarningJson* one = nullptr;
    // The lock covers the creation of the instance, not later use of what it holds.
    std::lock_guard<std::mutex> g(mu);
    if (!one) one = new PushWarningJson();
    return one;
}

QString PushWarningJson::eventTextKey(const QString& event) {
    if (event == QLatin1String("VideoMotion")) return QStringLiteral("Motion_detection");
    if (event == QLatin1String("VideoBlind")) return QStringLiteral("Video_block");
    return event; // "VideoLoss", "LocalIO" and unknown events are their own keys
}

std::vector<QByteArray> PushWarningJson::splitTexts(const char* data, int length, int count) {
    return AlarmAdapter::splitTexts(data, length, count);
}
