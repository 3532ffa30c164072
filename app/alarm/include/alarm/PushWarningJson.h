#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

// One alarm text of a search answer (a JSON object) and the fields the alarm list shows.
// Every getter gives none when the text was not a JSON object or the key is absent.
class PushWarningJson {
public:
    void parseJsonData(const QByteArray& utf8);
    const QJsonObject& json() const { return m_json; }
    bool isEmpty() const { return m_json.isEmpty(); }

    std::optional<QString> getStartTime() const;
    std::optional<QString> getEvent() const;
    // The status word looked up in the text table.
    std::optional<QString> getStatus() const;
    // The extra message: absent -> none, "" -> "", a text of three or more comma-separated
    // pieces -> the third piece, any other text -> itself; an object -> its "MsgType".
    std::optional<QString> getExtInfo() const;
    std::optional<QString> getChannel() const;
    std::optional<QString> getPicSize() const;
    std::optional<QString> getuId() const;
    // The name this alarm's pictures are kept under: its ID when that names an alarm (1 to 20
    // digits, not 0); otherwise "a" and 16 hex digits of a hash of its time, channel, event,
    // status and picture address, so that alarms the server gave no ID ("0") never share a
    // picture file.
    QString pictureKey() const;
    std::optional<QString> getSessionID() const;
    std::optional<QString> getName() const;

    static PushWarningJson* shareInstance();

    // Text key of an event for the row's middle line ("VideoMotion" -> "Motion_detection" ...).
    static QString eventTextKey(const QString& event);
    // The texts of an alarm search answer: count NUL-terminated texts one after another, read
    // only within length bytes (a text cut by the end of the data is dropped). The
    // AlarmAdapter's reading, for the tests and fuzz target that hold it to this.
    static std::vector<QByteArray> splitTexts(const char* data, int length, int count);

private:
    std::optional<QString> info(const char* key) const;
    QJsonObject m_json;
};
